// The page as a user works it, in Debian's headless Chromium: start-up, the
// tab order, the notebook's clicks and keys, the buttons, the message box,
// the diagrams' menu, downloads and chain files. Pictures are compared with a
// second engine in the same page, drawn from the same inputs, so that what
// the page passes to the engine and paints is checked pixel for pixel.
//
// FG_WEB_SITE names the built page (default: build-web/site/ of this tree).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

import { differingPixels, exportNative, pageOptions, readPng } from "./support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(process.env.FG_WEB_SITE ?? path.join(here, "..", "..", "build-web", "site"));

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
                ".css": "text/css", ".wasm": "application/wasm", ".json": "application/json",
                ".webmanifest": "application/manifest+json", ".svg": "image/svg+xml", ".png": "image/png" };

function serve(dir) {
    const server = http.createServer((request, response) => {
        const file = path.join(dir, decodeURIComponent(new URL(request.url, "http://x").pathname));
        const name = file.endsWith(path.sep) ? path.join(file, "index.html") : file;
        if (!name.startsWith(dir) || !fs.existsSync(name) || fs.statSync(name).isDirectory()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": TYPES[path.extname(name)] ?? "application/octet-stream" });
        fs.createReadStream(name).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const DEFAULT_TEXTS = ["2", "1E-2", "2", "2", "2", "5E-2", "5E-2", "20E-3", "1E-4", "10E-2", "10E-2"];
const FIELDS_IN_READING_ORDER = ["KP", "T", "Kp_t1", "KP_t2", "Ki", "KD", "KD_t1", "T1_p", "T1_d", "T11_p", "T12_P"];
const WINDOW_TAB_ORDER = [
    "notebook", "field-KP", "check-P", "check-T", "field-T", "check-PT1", "field-Kp_t1", "field-T1_p",
    "check-PT2", "field-T11_p", "field-KP_t2", "field-T12_P", "check-I", "field-Ki", "check-D", "field-KD",
    "check-DT1", "field-T1_d", "field-KD_t1", "btn-zeichnen", "btn-loeschen",
];
// After the window's order, what the page adds above it.
const PAGE_TAB_ORDER = [...WINDOW_TAB_ORDER, "btn-kette-oeffnen", "btn-kette-speichern", "separator"];
const WINDOW_TICKS = { P: false, T: false, PT1: true, PT2: false, I: false, D: false, DT1: true };

let server;
let browser;
let address;

before(async () => {
    assert.ok(fs.existsSync(path.join(webDir, "index.html")), `no page built in ${webDir}`);
    server = await serve(webDir);
    address = `http://127.0.0.1:${server.address().port}/`;
    browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// A fresh page under `language`, at one device pixel per window pixel,
// after the timer's first draw.
async function openPage(language = "de-DE") {
    const page = await browser.newPage();
    const failures = [];
    page.on("pageerror", (error) => failures.push(error.message));
    await page.evaluateOnNewDocument((lang) => {
        Object.defineProperty(navigator, "language", { get: () => lang });
        window.downloads = [];
        window.addEventListener("fg-download", (event) =>
            window.downloads.push({ name: event.detail.name, bytes: Array.from(event.detail.bytes) }));
    }, language);
    await page.setViewport({ width: 760, height: 560, deviceScaleFactor: 1 });
    await page.goto(address);
    await page.waitForFunction(() => Number(document.body.dataset.handled) >= 1);
    page.failures = failures;
    return page;
}

const handled = (page) => page.evaluate(() => Number(document.body.dataset.handled));
const waitHandled = (page, count) =>
    page.waitForFunction((n) => Number(document.body.dataset.handled) >= n, {}, count);
const focused = (page) => page.evaluate(() => document.activeElement.id);
const frontTab = (page) => page.evaluate(() => document.querySelector('.tab[aria-selected="true"]').id);

async function setField(page, name, text) {
    await page.$eval(`#field-${name}`, (field, value) => { field.value = value; }, text);
}

// The picture of page `index` as the canvas holds it, as a digest-free array,
// once the page has caught up with the last draw (a page not in front is
// shown when the browser is idle).
async function canvasPixels(page, index) {
    await page.waitForFunction((i) => document.getElementById(`canvas-${i}`).dataset.stale === undefined,
                               {}, index);
    return page.evaluate((i) => {
        const canvas = document.getElementById(`canvas-${i}`);
        return Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data);
    }, index);
}

// What a second engine draws on page `index` from the form as it stands
// after `draws` runs of blanking and "Zeichnen" (a diagram inherits canvas
// settings from the draw before, as in the window, so the count matters),
// with the given page options; null where that page stays blank.
function enginePixels(page, index, { draws = 1, ...options } = {}) {
    return page.evaluate(async (i, runs, extra) => {
        const { loadEngine } = await import("./engine.js");
        const engine = await loadEngine();
        const texts = Array.from(document.querySelectorAll("input.field"))
            .sort((a, b) => a.dataset.step - b.dataset.step).map((field) => field.value);
        const ticks = {};
        for (const kind of ["P", "T", "PT1", "PT2", "I", "D", "DT1"])
            ticks[kind] = document.getElementById(`check-${kind}`).checked;
        for (let run = 0; run < runs; ++run) {
            engine.clear();
            engine.draw({ texts, ticks, separator: ",",
                          bodeOverlays: { elements: false, asymptotes: false },
                          phaseOverlays: { elements: false, asymptotes: false },
                          stepLoops: { open: true, closed: true }, ...extra });
        }
        const image = engine.pixels(i);
        return image && Array.from(image.rgba);
    }, index, draws, options);
}

async function rightClick(page, selector) {
    const box = await (await page.$(selector)).boundingBox();
    await page.mouse.click(box.x + 100, box.y + 100, { button: "right" });
}

describe("start-up", () => {
    it("shows the window's defaults, draws once by itself and paints the engine's pixels", async () => {
        const page = await openPage();
        const texts = await page.evaluate((names) => names.map((n) => document.getElementById(`field-${n}`).value),
                                          FIELDS_IN_READING_ORDER);
        assert.deepEqual(texts, DEFAULT_TEXTS);
        const ticked = await page.$$eval('input[type="checkbox"]:checked', (boxes) => boxes.map((b) => b.id));
        assert.deepEqual(ticked.sort(), ["check-DT1", "check-PT1"]);
        assert.equal(await frontTab(page), "tab-0");
        assert.equal(await focused(page), "notebook");
        // The timer ticks once only.
        await new Promise((resolve) => setTimeout(resolve, 200));
        assert.equal(await handled(page), 1);
        for (const index of [0, 1, 2, 3, 4]) {
            const expected = await enginePixels(page, index);
            assert.ok(expected, `page ${index} drawn`);
            assert.deepEqual(await canvasPixels(page, index), expected, `page ${index}`);
        }
        assert.deepEqual(page.failures, []);
        await page.close();
    });
});

describe("readout", () => {
    it("paints the values under the pointer in its own layer, the picture untouched", async () => {
        const page = await openPage();
        const layerInk = () => page.evaluate(() => {
            const layer = document.getElementById("readout-0");
            const data = layer.getContext("2d").getImageData(0, 0, layer.width, layer.height).data;
            let ink = 0;
            for (let i = 3; i < data.length; i += 4)
                ink += data[i] !== 0;
            return ink;
        });
        const picture = await canvasPixels(page, 0);
        const box = await (await page.$("#canvas-0")).boundingBox();
        await page.mouse.move(box.x + 200, box.y + 150);
        assert.ok(await layerInk() > 0);
        assert.deepEqual(await canvasPixels(page, 0), picture);
        await page.mouse.move(box.x - 30, box.y - 30);
        assert.equal(await layerInk(), 0);
        // A blank page has no values to show.
        await page.click("#btn-loeschen");
        await page.mouse.move(box.x + 200, box.y + 150);
        assert.equal(await layerInk(), 0);
        await page.close();
    });
});

describe("keyboard", () => {
    it("walks the window's tab order, then the chain files and the separator, round again both ways", async () => {
        const page = await openPage();
        const walked = [];
        for (let i = 0; i < PAGE_TAB_ORDER.length; ++i) {
            await page.keyboard.press("Tab");
            walked.push(await focused(page));
        }
        assert.deepEqual(walked, [...PAGE_TAB_ORDER.slice(1), PAGE_TAB_ORDER[0]]);
        await page.keyboard.down("Shift");
        await page.keyboard.press("Tab");
        await page.keyboard.up("Shift");
        assert.equal(await focused(page), "separator");
        await page.close();
    });

    it("runs the chain files and the separator from the keyboard alone", async () => {
        const page = await openPage("en-US");
        const tabTo = async (id) => {
            for (let i = 0; i < PAGE_TAB_ORDER.length && await focused(page) !== id; ++i)
                await page.keyboard.press("Tab");
            assert.equal(await focused(page), id);
        };
        // The separator: the arrow keys choose, the next draw reads with it.
        await setField(page, "T1_p", "0,02");
        await tabTo("separator");
        await page.keyboard.press("ArrowDown");
        assert.equal(await page.$eval("#separator", (list) => list.value), ",");
        await tabTo("btn-zeichnen");
        await page.keyboard.press("Enter");
        await waitHandled(page, 2);
        assert.equal(await page.$eval("#msgbox", (box) => box.open), false);

        await tabTo("btn-kette-speichern");
        await page.keyboard.press("Enter");
        const [chain] = await page.evaluate(() => window.downloads);
        assert.equal(chain.name, "kette.csv");
        await setField(page, "T1_p", "7");
        await tabTo("btn-kette-oeffnen");
        // Return on the focused button opens the file chooser. On a loaded
        // machine the browser may drop the first press while the page
        // still draws its waiting pages: press again until it opens.
        const opened = page.waitForFileChooser({ timeout: 60000 });
        let chooser = null;
        opened.then((found) => { chooser = found; }, () => {});
        for (let press = 0; press < 6 && !chooser; ++press) {
            assert.equal(await focused(page), "btn-kette-oeffnen");
            await page.keyboard.press("Enter");
            await Promise.race([opened, new Promise((resolve) => setTimeout(resolve, 5000))]).catch(() => {});
        }
        chooser = await opened;
        const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "fg-kette-")), "kette.csv");
        fs.writeFileSync(file, Buffer.from(chain.bytes));
        await chooser.accept([file]);
        await waitHandled(page, 4);
        assert.equal(await page.$eval("#field-T1_p", (field) => field.value), "0,02");
        fs.rmSync(path.dirname(file), { recursive: true, force: true });
        await page.close();
    });

    // With the notebook focused, the context-menu key and Shift+F10 open
    // the menu of the page in front beside its picture; the arrow keys and
    // Return run its items, the check items and the downloads alike.
    const menuCases = [
        { name: "Bode, context-menu key", tab: 0, keys: ["ContextMenu"], downs: 0, command: "elements",
          drawn: { bodeOverlays: { elements: true, asymptotes: false } } },
        { name: "Ortskurve, Shift+F10", tab: 1, keys: ["Shift", "F10"], downs: 2, command: "svg",
          file: "Ortskurve.svg" },
        { name: "Phasengang, Shift+F10", tab: 2, keys: ["Shift", "F10"], downs: 1, command: "asymptotes",
          drawn: { phaseOverlays: { elements: false, asymptotes: true } } },
        { name: "Sprungantwort, context-menu key", tab: 3, keys: ["ContextMenu"], downs: 1, command: "closed-loop",
          drawn: { stepLoops: { open: true, closed: false } } },
        { name: "Wurzelortskurve, context-menu key", tab: 4, keys: ["ContextMenu"], downs: 3, command: "csv",
          file: "Wurzelortskurve.csv" },
    ];
    for (const { name, tab, keys, downs, command, drawn, file } of menuCases) {
        it(`opens a diagram's menu by the keyboard and runs its items: ${name}`, async () => {
            const page = await openPage();
            await page.focus("#notebook");
            for (let i = 0; i < tab; ++i)
                await page.keyboard.press("ArrowRight");
            await waitHandled(page, 1 + tab);
            for (const key of keys)
                await page.keyboard.down(key);
            for (const key of [...keys].reverse())
                await page.keyboard.up(key);
            assert.equal(await page.$eval("#context-menu", (menu) => menu.hidden), false);
            assert.equal(await focused(page), "");
            const box = await (await page.$(`#canvas-${tab}`)).boundingBox();
            const menuBox = await (await page.$("#context-menu")).boundingBox();
            assert.deepEqual([menuBox.x, menuBox.y], [box.x, box.y]);
            for (let i = 0; i < downs; ++i)
                await page.keyboard.press("ArrowDown");
            assert.equal(await page.evaluate(() => document.activeElement.dataset.command), command);
            await page.keyboard.press("Enter");
            assert.equal(await page.$eval("#context-menu", (menu) => menu.hidden), true);
            assert.equal(await focused(page), "notebook");
            if (drawn) {
                await waitHandled(page, 2 + tab);
                assert.deepEqual(await canvasPixels(page, tab), await enginePixels(page, tab, { draws: 2, ...drawn }));
            } else {
                assert.deepEqual((await page.evaluate(() => window.downloads)).map((d) => d.name), [file]);
            }
            await page.close();
        });
    }

    it("presses a focused button with Return, a field's Return draws nothing", async () => {
        const page = await openPage();
        await page.focus("#btn-loeschen");
        await page.keyboard.press("Enter");
        await waitHandled(page, 2);
        const blank = await canvasPixels(page, 0);
        await page.focus("#field-KP");
        await page.keyboard.press("Enter");
        await page.focus("#btn-zeichnen");
        await page.keyboard.press("Enter");
        await waitHandled(page, 3);
        assert.notDeepEqual(await canvasPixels(page, 0), blank);
        assert.deepEqual(await canvasPixels(page, 0), await enginePixels(page, 0, { draws: 2 }));
        await page.close();
    });
});

describe("notebook", () => {
    it("redraws on a click on any tab, also the one in front, and on the arrow keys", async () => {
        const page = await openPage();
        await page.click("#btn-loeschen");
        const blank = await canvasPixels(page, 0);
        await page.click("#tab-0");
        await waitHandled(page, 3);
        assert.notDeepEqual(await canvasPixels(page, 0), blank);
        assert.deepEqual(await canvasPixels(page, 0), await enginePixels(page, 0, { draws: 2 }));

        await page.click("#tab-2");
        assert.equal(await frontTab(page), "tab-2");
        await page.keyboard.press("ArrowRight");
        assert.equal(await frontTab(page), "tab-3");
        assert.equal(await handled(page), 5);
        // No wrap-around: Down on the last page, Up on the first do nothing.
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        assert.equal(await frontTab(page), "tab-4");
        assert.equal(await handled(page), 6);
        await page.click("#tab-0");
        await page.keyboard.press("ArrowUp");
        assert.equal(await handled(page), 7);
        // A press on a page belongs to the page.
        await page.click("#page-0");
        assert.equal(await handled(page), 7);
        await page.close();
    });
});

describe("page switches against the exporter", () => {
    // The exporter draws each page on a canvas of its own, as the window's
    // first draw after the page came to the front does: a page brought to
    // the front by a tab or an arrow key and drawn is the exporter's page,
    // its frequency labels black after the Bode diagram left its canvas's
    // font red.
    it("draws each page brought to the front as the exporter does, by tabs and by arrow keys", async () => {
        const outputs = pageOptions.map((option, i) => [option, `page${i}.png`]);
        const native = exportNative({ texts: DEFAULT_TEXTS, ticks: WINDOW_TICKS, separator: "," }, outputs);
        assert.equal(native.status, 0, native.stderr);
        const page = await openPage();
        const differences = [];
        const compare = async (index, how) => {
            const expected = readPng(native.files[`page${index}.png`]);
            const shown = { width: expected.width, height: expected.height,
                            rgba: Uint8Array.from(await canvasPixels(page, index)) };
            const differ = differingPixels(shown, expected);
            if (differ.count)
                differences.push(`${how}, page ${index}: ${differ.count} pixels, ${differ.first.join("; ")}`);
        };
        await compare(0, "start");
        let count = 1;
        for (const index of [1, 0, 2, 0, 3, 4, 0]) {
            await page.click(`#tab-${index}`);
            await waitHandled(page, ++count);
            await compare(index, `tab ${index}`);
        }
        await page.focus("#notebook");
        for (const [key, index] of [["ArrowRight", 1], ["ArrowLeft", 0], ["ArrowDown", 1], ["ArrowDown", 2],
                                    ["ArrowUp", 1], ["ArrowUp", 0]]) {
            await page.keyboard.press(key);
            await waitHandled(page, ++count);
            await compare(index, key);
        }
        assert.deepEqual(differences, []);
        await page.close();
    });
});

describe("message box", () => {
    const cases = [
        { name: "not a number", field: "KP", text: "abc", message: "'abc' ist kein gültiger Fließkommawert." },
        { name: "empty field", field: "Kp_t1", text: "", message: "'' ist kein gültiger Fließkommawert." },
        { name: "full stop under German settings", field: "T1_p", text: "0.5",
          message: "'0.5' ist kein gültiger Fließkommawert." },
        { name: "too large for the store", field: "KD", text: "1E50", message: "Überlauf bei Fließkommaoperation." },
        { name: "negative gain in the Bode diagram", field: "KP", text: "-2", tick: "P",
          message: "Fehler bei Fließkommaoperation." },
        { name: "DT1 without time constant", field: "T1_d", text: "0", message: "Fließkommadivision durch Null." },
    ];
    for (const { name, field, text, tick, message } of cases) {
        it(`shows the window's text: ${name}`, async () => {
            const page = await openPage();
            await setField(page, field, text);
            if (tick)
                await page.click(`#check-${tick}`);
            await page.click("#tab-1");
            await waitHandled(page, 2);
            assert.equal(await page.$eval("#msgbox", (box) => box.open), true);
            assert.equal(await page.$eval("#msgbox-text", (e) => e.textContent), message);
            assert.equal(await page.$eval("#msgbox-title", (e) => e.textContent), "Frequenzgang");
            assert.equal(await focused(page), "msgbox-ok");
            // Modal: nothing else runs until OK.
            await page.keyboard.press("Tab");
            assert.equal(await focused(page), "msgbox-ok");
            await page.keyboard.press("Enter");
            assert.equal(await page.$eval("#msgbox", (box) => box.open), false);
            await page.close();
        });
    }

    it("reads numbers with the switch's separator over the browser's language", async () => {
        const page = await openPage("en-US");
        await setField(page, "T1_p", "0,02");
        await page.click("#btn-zeichnen");
        assert.equal(await page.$eval("#msgbox-text", (e) => e.textContent),
                     "'0,02' ist kein gültiger Fließkommawert.");
        await page.click("#msgbox-ok");
        await page.select("#separator", ",");
        await page.click("#btn-zeichnen");
        assert.equal(await page.$eval("#msgbox", (box) => box.open), false);
        assert.deepEqual(await canvasPixels(page, 0), await enginePixels(page, 0, { draws: 2 }));
        await page.close();
    });
});

describe("diagram menu and files", () => {
    it("switches the element curves and redraws; the step page's menu holds its loops", async () => {
        const page = await openPage();
        await rightClick(page, "#canvas-0");
        const commands = await page.$$eval("#context-menu .item", (items) => items.map((i) => i.dataset.command));
        assert.deepEqual(commands, ["elements", "asymptotes", "copy", "png", "svg", "csv"]);
        await page.click('#context-menu [data-command="elements"]');
        await waitHandled(page, 2);
        assert.deepEqual(await canvasPixels(page, 0),
                         await enginePixels(page, 0, { draws: 2, bodeOverlays: { elements: true, asymptotes: false } }));
        // The choice stays for the next draw, and the menu shows it.
        await rightClick(page, "#canvas-0");
        assert.equal(await page.$eval('#context-menu [data-command="elements"]',
                                      (item) => item.getAttribute("aria-checked")), "true");
        await page.keyboard.press("Escape");
        assert.equal(await page.$eval("#context-menu", (menu) => menu.hidden), true);

        await page.click("#tab-3");
        await waitHandled(page, 3);
        await rightClick(page, "#canvas-3");
        const stepCommands = await page.$$eval("#context-menu .item", (items) => items.map((i) => i.dataset.command));
        assert.deepEqual(stepCommands, ["open-loop", "closed-loop", "copy", "png", "svg", "csv"]);
        await page.close();
    });

    it("downloads the exporter's files of a picture, and refuses a blank page's", async () => {
        const page = await openPage();
        await rightClick(page, "#canvas-0");
        await page.click('#context-menu [data-command="png"]');
        const [png] = await page.evaluate(() => window.downloads);
        assert.equal(png.name, "Bode-Diagramm.png");
        const expected = await page.evaluate(async (texts) => {
            const { loadEngine } = await import("./engine.js");
            const engine = await loadEngine();
            engine.draw({ texts, ticks: { P: false, T: false, PT1: true, PT2: false, I: false, D: false, DT1: true },
                          separator: "," });
            return Array.from(engine.imageFile(0, "png").bytes);
        }, DEFAULT_TEXTS);
        assert.deepEqual(png.bytes, expected);

        await page.click("#btn-loeschen");
        await page.click("#tab-3");
        await page.click("#btn-loeschen");
        await rightClick(page, "#canvas-3");
        await page.click('#context-menu [data-command="csv"]');
        assert.equal(await page.$eval("#msgbox", (box) => box.open), true);
        assert.equal(await page.$eval("#msgbox-text", (e) => e.textContent),
                     "Das Diagramm „Sprungantwort“ ist nicht gezeichnet.");
        assert.equal((await page.evaluate(() => window.downloads)).length, 1);
        await page.close();
    });

    it("saves a chain file and opens it again by dropping it on the page", async () => {
        const page = await openPage();
        await setField(page, "Ki", "7,5");
        await page.click("#check-I");
        await page.click("#check-DT1");
        await page.keyboard.down("Control");
        await page.keyboard.press("s");
        await page.keyboard.up("Control");
        const [chain] = await page.evaluate(() => window.downloads);
        assert.equal(chain.name, "kette.csv");

        const fresh = await openPage();
        await fresh.evaluate((bytes) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(bytes)], "kette.csv", { type: "text/csv" }));
            for (const type of ["dragover", "drop"])
                document.getElementById("form1").dispatchEvent(
                    new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }, chain.bytes);
        await waitHandled(fresh, 2);
        assert.equal(await fresh.$eval("#field-Ki", (field) => field.value), "7,5");
        const ticked = await fresh.$$eval('input[type="checkbox"]:checked', (boxes) => boxes.map((b) => b.id));
        assert.deepEqual(ticked.sort(), ["check-I", "check-PT1"]);
        assert.deepEqual(await canvasPixels(fresh, 0), await enginePixels(fresh, 0, { draws: 2 }));

        // Anything else is refused with a message and changes nothing.
        await fresh.evaluate(() => {
            const transfer = new DataTransfer();
            transfer.items.add(new File(["kein Inhalt einer Kette"], "x.csv", { type: "text/csv" }));
            document.getElementById("form1").dispatchEvent(
                new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        });
        await fresh.waitForFunction(() => document.getElementById("msgbox").open);
        assert.equal(await fresh.$eval("#field-Ki", (field) => field.value), "7,5");
        await page.close();
        await fresh.close();
    });
});

describe("narrow screens", () => {
    // A phone held upright: the bar above the window keeps its controls
    // inside the screen on rows of their own, each caption on one line; the
    // window, its notebook below the element groups, fills the screen's
    // width below the bar, scrolls to its foot and works.
    for (const width of [360, 375]) {
        it(`keeps bar and window inside a screen ${width} px wide`, async () => {
            const page = await browser.newPage();
            await page.setViewport({ width, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
            await page.goto(address);
            await page.waitForFunction(() => Number(document.body.dataset.handled) >= 1);
            const seen = await page.evaluate(() => {
                const rect = (element) => element.getBoundingClientRect().toJSON();
                const bar = rect(document.getElementById("toolbar"));
                const controls = Array.from(document.querySelectorAll("#toolbar button, #toolbar label, #toolbar select"))
                    .map((element) => ({ name: element.id || element.textContent.trim(), ...rect(element),
                                         oneLine: element.scrollWidth <= element.clientWidth + 1 &&
                                                  element.getClientRects().length === 1 &&
                                                  rect(element).height <= 26 }));
                return { bar, controls, window: rect(document.getElementById("form1")),
                         viewport: { width: innerWidth, height: innerHeight },
                         scrollWidth: document.documentElement.scrollWidth };
            });
            assert.equal(seen.viewport.width, width);
            assert.ok(seen.scrollWidth <= width, `the page scrolls sideways: ${seen.scrollWidth}`);
            for (const control of seen.controls) {
                assert.ok(control.left >= 0 && control.right <= width, `${control.name} runs to ${control.right}`);
                assert.ok(control.top >= seen.bar.top && control.bottom <= seen.bar.bottom,
                          `${control.name} outside the bar`);
                assert.ok(control.oneLine, `${control.name} wraps`);
            }
            assert.ok(seen.window.left >= 0 && seen.window.right <= width, `window ${seen.window.left}…${seen.window.right}`);
            assert.ok(seen.window.width >= 0.9 * (width - 16), `window only ${seen.window.width} px wide`);
            assert.ok(seen.window.top >= seen.bar.bottom, "window under the bar");
            const foot = await page.evaluate(() => {
                document.getElementById("stage").scrollTop = 1e6;
                return document.getElementById("notebook").getBoundingClientRect().bottom;
            });
            assert.ok(foot <= seen.viewport.height, `the notebook's foot at ${foot}, out of reach`);
            // A touch on a tab draws; the separator list is there to choose.
            await page.tap("#tab-2");
            await waitHandled(page, 2);
            assert.equal(await frontTab(page), "tab-2");
            await page.select("#separator", ".");
            assert.equal(await page.$eval("#separator", (list) => list.value), ".");
            await page.close();
        });
    }
});

describe("offline", () => {
    // Opened once from a server, the page keeps its files: with the server
    // gone it loads again and draws, and it names itself installable.
    it("reloads and draws with the server stopped, and nothing comes from another host", async () => {
        const own = await serve(webDir);
        const origin = `http://127.0.0.1:${own.address().port}`;
        const page = await browser.newPage();
        const requested = [];
        page.on("request", (request) => requested.push(request.url()));
        await page.setViewport({ width: 760, height: 560, deviceScaleFactor: 1 });
        await page.goto(`${origin}/`);
        await page.waitForFunction(() => Number(document.body.dataset.handled) >= 1);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
        const session = await page.createCDPSession();
        const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
        assert.deepEqual(installabilityErrors.map((error) => error.errorId), []);
        const manifest = await page.evaluate(async () =>
            (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
        assert.equal(manifest.name, "Frequenzgang");

        own.closeAllConnections();
        await new Promise((done) => own.close(done));
        await page.reload();
        await page.waitForFunction(() => Number(document.body.dataset.handled) >= 1);
        assert.equal(await page.$eval("#msgbox", (box) => box.open), false);
        assert.deepEqual(await canvasPixels(page, 0), await enginePixels(page, 0));
        await page.click("#tab-4");
        await waitHandled(page, 2);
        assert.deepEqual(await canvasPixels(page, 4), await enginePixels(page, 4, { draws: 2 }));
        assert.deepEqual(requested.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith("blob:")), []);
        await page.close();
    });
});

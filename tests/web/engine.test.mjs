// The engine in headless chromium against the native program: the pages'
// pixels against the exporter's PNGs, the files byte for byte, the draw
// command's recordings against the native digest, the messages and chain
// files.
import assert from "node:assert/strict";
import {after, before, describe, test} from "node:test";

import {differingPixels, engineTab, exportNative, pageOptions, randomChains, readPng, runNative,
        startBrowser, startServer} from "./support.mjs";

const kDefaults = {
    texts: ["2", "1E-2", "2", "2", "2", "5E-2", "5E-2", "20E-3", "1E-4", "10E-2", "10E-2"],
    ticks: {P: false, T: false, PT1: true, PT2: false, I: false, D: false, DT1: true},
};
const kEveryElement = {
    texts: ["1.5", "2E-3", "3", "0.5", "4", "1E-2", "2E-2", "5E-2", "1E-3", "2E-1", "3E-2"],
    ticks: {P: true, T: true, PT1: true, PT2: true, I: true, D: true, DT1: true},
};

let server, browser, tab;

before(async () => {
    server = await startServer();
    browser = await startBrowser();
    tab = await engineTab(browser.browser, server);
});
after(async () => {
    await browser?.close();
    await server?.close();
});

// Draws `chain` as the first draw of a fresh engine (the exporter's PNG is
// the window's first draw: a canvas keeps the pen and colours a draw left
// for the next) and reads back every page's pixels.
function drawInPage(chain) {
    return tab.evaluate(async (chain) => {
        const {loadEngine} = await import("/engine.js");
        const engine = await loadEngine();
        const overlays = {elements: !!chain.elements, asymptotes: !!chain.asymptotes};
        const result = engine.draw({texts: chain.texts, ticks: chain.ticks, separator: chain.separator ?? ".",
                                    bodeOverlays: overlays, phaseOverlays: overlays});
        const pages = engine.pageNames.map((_, page) => {
            const pixels = engine.pixels(page);
            return {pixels: pixels && {width: pixels.width, height: pixels.height, rgba: Array.from(pixels.rgba)}};
        });
        return {result, pages};
    }, chain);
}

function comparePages(chain, label) {
    return async () => {
        const drawn = await drawInPage(chain);
        const outputs = pageOptions.map((option, page) => [option, `page${page}.png`]);
        const native = exportNative(chain, outputs);
        assert.equal(drawn.result.ok, native.status === 0, `${label}: ${drawn.result.message} / ${native.stderr}`);
        const differences = [];
        drawn.pages.forEach((page, index) => {
            const file = native.files[`page${index}.png`];
            if (!file)
                return;
            const nativePixels = readPng(file);
            const webPixels = {...page.pixels, rgba: Uint8Array.from(page.pixels.rgba)};
            const differ = differingPixels(webPixels, nativePixels);
            if (differ.count)
                differences.push(`${label} page ${index}: ${differ.count} pixels differ, ${differ.first.join("; ")}`);
        });
        assert.deepEqual(differences, []);
    };
}

describe("pages against the exporter's PNGs", () => {
    test("the window's start-up chain", comparePages(kDefaults, "defaults"));
    test("every element ticked, with element curves and asymptotes",
         comparePages({...kEveryElement, elements: true, asymptotes: true}, "every element"));
    test("labels with a decimal comma",
         comparePages({...kDefaults, texts: kDefaults.texts.map((t) => t.replace(".", ",")), separator: ","},
                      "comma"));
    randomChains(6).forEach((chain, i) => test(`seeded random chain ${i}`, comparePages(chain, `random ${i}`)));
});

describe("files", () => {
    // The files of every page that differ from the exporter's, of the kinds asked for.
    const differingFiles = async (kinds) => {
        const made = await tab.evaluate((chain) => {
            engine.draw({texts: chain.texts, ticks: chain.ticks, separator: "."});
            return engine.pageNames.map((_, page) => {
                const png = engine.imageFile(page, "png");
                const svg = engine.imageFile(page, "svg"), csv = engine.valuesFile(page);
                return {png: Array.from(png.bytes), pngName: png.name,
                        svg: Array.from(svg.bytes), svgName: svg.name, svgMime: svg.mime,
                        csv: Array.from(csv.bytes), csvName: csv.name};
            });
        }, kEveryElement);
        // an option once per run: the PNGs with the CSVs, then the SVGs
        const first = exportNative(kEveryElement, [
            ...pageOptions.map((option, page) => [option, `page${page}.png`]),
            ...["--csv-bode", "--csv-nyquist", "--csv-phase", "--csv-step", "--csv-wok"]
                .map((option, page) => [option, `page${page}.csv`])]);
        const second = exportNative(kEveryElement, pageOptions.map((option, page) => [option, `page${page}.svg`]));
        assert.equal(first.status, 0, first.stderr);
        assert.equal(second.status, 0, second.stderr);
        const native = {files: {...first.files, ...second.files}};
        const captions = ["Bode-Diagramm", "Ortskurve", "Phasengang", "Sprungantwort", "Wurzelortskurve"];
        const differing = [];
        const compare = (kind, bytes, file, i) => {
            if (Buffer.from(bytes).equals(file))
                return;
            const web = Buffer.from(bytes).toString("latin1").split("\n");
            const native = file.toString("latin1").split("\n");
            const lines = web.filter((line, n) => line !== native[n]).length;
            differing.push(`${kind} of page ${i}: ${lines} of ${native.length} lines differ`);
        };
        made.forEach((page, i) => {
            assert.equal(page.pngName, `${captions[i]}.png`);
            assert.equal(page.svgName, `${captions[i]}.svg`);
            assert.equal(page.svgMime, "image/svg+xml");
            assert.equal(page.csvName, `${captions[i]}.csv`);
            if (kinds.includes("PNG")) compare("PNG", page.png, native.files[`page${i}.png`], i);
            if (kinds.includes("SVG")) compare("SVG", page.svg, native.files[`page${i}.svg`], i);
            if (kinds.includes("CSV")) compare("CSV", page.csv, native.files[`page${i}.csv`], i);
        });
        return differing;
    };
    test("PNG and SVG of every page are the exporter's, byte for byte", async () => {
        assert.deepEqual(await differingFiles(["PNG", "SVG"]), []);
    });
    // The tables write the extended values to their last digit, so they hold
    // the transcendentals to the last bit as well.
    test("CSV of every page is the exporter's, byte for byte", async () => {
        assert.deepEqual(await differingFiles(["CSV"]), []);
    });

    test("a page not drawn gives the window's message instead of a file", async () => {
        const result = await tab.evaluate(() => {
            engine.clear();
            return [engine.imageFile(1, "png"), engine.valuesFile(4)];
        });
        assert.deepEqual(result, [
            {error: "Das Diagramm „Ortskurve“ ist nicht gezeichnet.", title: "Frequenzgang"},
            {error: "Das Diagramm „Wurzelortskurve“ ist nicht gezeichnet.", title: "Frequenzgang"},
        ]);
    });

    test("a chain file saved and opened again gives the texts and ticks back", async () => {
        const texts = ["1,5", "quote \" and ; separator", "", "2", "ü", "5E-2", "5E-2", "20E-3", "1E-4", "x", "10E-2"];
        const ticks = {P: true, T: false, PT1: true, PT2: true, I: false, D: false, DT1: true};
        const result = await tab.evaluate((texts, ticks) => {
            const saved = engine.saveChain({texts, ticks, separator: ","});
            const text = new TextDecoder().decode(saved.bytes);
            return {name: saved.name, mime: saved.mime, text, opened: engine.openChain(saved.bytes, saved.name)};
        }, texts, ticks);
        assert.equal(result.name, "kette.csv");
        assert.ok(result.text.startsWith('"chain";"P.P";'), result.text);
        assert.deepEqual(result.opened, {texts, ticks});
    });

    test("a file that is no chain file gives the window's message", async () => {
        const opened = await tab.evaluate(() => [
            engine.openChain(new TextEncoder().encode("chain,PT1.Kp\nPT1,2\nI,3\n"), "zwei.csv"),
            engine.openChain(Uint8Array.from([0x63, 0x68, 0x61, 0x69, 0x6E, 0x2C, 0x50, 0x54, 0x31, 0x2E,
                                              0x4B, 0x70, 0x0A, 0x50, 0x54, 0x31, 0x2C, 0xE4, 0x0A]), "latin1.csv"),
        ]);
        assert.deepEqual(opened, [
            {error: "Die Kettendatei 'zwei.csv' enthält 2 Ketten; geöffnet wird genau eine.", title: "Frequenzgang"},
            {error: "Die Kettendatei 'latin1.csv' ist keine Textdatei in UTF-8.", title: "Frequenzgang"},
        ]);
    });
});

describe("the draw command", () => {
    test("its recordings equal the native ones for the defaults and 200 seeded chains", async () => {
        const native = runNative("tests/web/recording_digest", ["200"]);
        const web = await tab.evaluate(async () => {
            const {default: createModule} = await import("/digest/fg_web_digest.js");
            const module = await createModule({locateFile: (name) => "/digest/" + name});
            return module.digests(200);
        });
        const nativeLines = native.trimEnd().split("\n"), webLines = web.trimEnd().split("\n");
        assert.equal(webLines.length, 201);
        const differing = webLines.filter((line, i) => line !== nativeLines[i]);
        assert.deepEqual(differing, [], "chains whose recordings differ (web lines)");
    });

    // The four messages the window's box shows for a draw, with its title,
    // and how the draw left each page: "k" kept (never begun: its picture
    // and readout of the draw before), "d" drawn anew with its readout, "f"
    // begun and failed, without a readout. Once the texts are stored, the
    // pages beyond the two diagrams are drawn whatever those make of them.
    const kMessages = [
        ["a rejected text", {texts: {1: " 2 0 "}}, "' 2 0 ' ist kein gültiger Fließkommawert.", "kkkkk"],
        ["a value beyond Real48", {texts: {5: "1E50"}}, "Überlauf bei Fließkommaoperation.", "kkkkk"],
        ["a negative P gain in the Bode curve", {texts: {0: "-2"}, ticks: {P: true}},
         "Fehler bei Fließkommaoperation.", "fkddd"],
        ["DT1 with no time constant in the Ortskurve", {texts: {8: "0"}},
         "Fließkommadivision durch Null.", "dfddd"],
    ];
    for (const [name, change, message, pages] of kMessages) {
        test(`${name}: the window's message and the pages it leaves`, async () => {
            const texts = [...kDefaults.texts];
            Object.entries(change.texts).forEach(([i, text]) => { texts[i] = text; });
            const ticks = {...kDefaults.ticks, ...(change.ticks ?? {})};
            const result = await tab.evaluate((defaults, texts, ticks) => {
                engine.draw({texts: defaults.texts, ticks: defaults.ticks, separator: "."});
                const before = engine.pageNames.map((_, page) => Array.from(engine.pixels(page).rgba));
                const drawn = engine.draw({texts, ticks, separator: "."});
                const kept = engine.pageNames.map((_, page) =>
                    Array.from(engine.pixels(page).rgba).every((value, i) => value === before[page][i]));
                const readouts = engine.pageNames.map((_, page) => engine.readout(page, 200, 200));
                return {drawn, kept, readouts};
            }, kDefaults, texts, ticks);
            assert.deepEqual(result.drawn, {ok: false, message, title: "Frequenzgang"});
            const native = exportNative({texts, ticks}, [["--bode", "b.png"], ["--nyquist", "n.png"]]);
            assert.equal(native.status, 1);
            assert.ok(native.stderr.includes(message.slice(0, -1)), native.stderr);
            result.kept.forEach((kept, page) => assert.equal(kept, pages[page] === "k", `page ${page} kept`));
            result.readouts.forEach((readout, page) =>
                assert.equal(readout === null, pages[page] === "f", `page ${page} readout`));
        });
    }

    test("readouts of a whole draw: the window's lines and marks", async () => {
        const readouts = await tab.evaluate((chain) => {
            engine.draw({texts: chain.texts, ticks: chain.ticks, separator: ","});
            return [engine.readout(0, 50, 10), engine.readout(1, 225, 220), engine.readout(0, 10, 10)];
        }, kDefaults);
        assert.deepEqual(readouts[0].lines, ["ω = 1 rad/s", "|G| = 0,09998 = -20,00 dB"]);
        assert.equal(readouts[0].marker, null);
        assert.equal(readouts[1].lines.length, 5);
        assert.ok(readouts[1].marker && Number.isInteger(readouts[1].marker.x));
        assert.equal(readouts[2], null, "left of ω = 1 the Bode page has no values");
    });
});

describe("pages held back", () => {
    // drawFront draws the page in front with the Bode diagram and the
    // Ortskurve and holds the others back; drawn later (drawWaiting), or
    // first thing when read, they are the pages of a whole draw, pixel for
    // pixel and readout for readout, also with the canvases' settings
    // carried from draw to draw.
    test("drawn later or when read, as a whole draw draws them", async () => {
        const chains = [kDefaults, {...kEveryElement, elements: true, asymptotes: true}, ...randomChains(8, 0xF1A5n)];
        const differences = await tab.evaluate(async (chains) => {
            const {loadEngine} = await import("/engine.js");
            const whole = await loadEngine();
            const held = await loadEngine();
            const found = [];
            const samePixels = (a, b) => {
                if (a === null || b === null)
                    return a === b;
                if (a.rgba.length !== b.rgba.length)
                    return false;
                for (let i = 0; i < a.rgba.length; ++i)
                    if (a.rgba[i] !== b.rgba[i])
                        return false;
                return true;
            };
            chains.forEach((chain, c) => {
                const front = c % 5;
                const overlays = {elements: !!chain.elements, asymptotes: !!chain.asymptotes};
                const args = {texts: chain.texts, ticks: chain.ticks, separator: chain.separator ?? ".",
                              bodeOverlays: overlays, phaseOverlays: overlays};
                // now and then blanked before the draw, as a click on a tab does
                if (c % 3 === 0) {
                    whole.clear();
                    held.clear();
                }
                const wholeResult = whole.draw(args);
                const heldResult = held.drawFront({...args, front});
                if (wholeResult.ok !== heldResult.ok || wholeResult.message !== heldResult.message)
                    found.push(`chain ${c}: ${JSON.stringify(wholeResult)} / ${JSON.stringify(heldResult)}`);
                const waiting = [0, 1, 2, 3, 4].filter((page) => held.waiting(page));
                const expected = heldResult.ok ? [2, 3, 4].filter((page) => page !== front) : [];
                if (JSON.stringify(waiting) !== JSON.stringify(expected))
                    found.push(`chain ${c}: waiting ${waiting}, not ${expected}`);
                // every other draw left unread: the next draw draws its
                // waiting pages first
                if (c % 2 === 0 && c + 1 < chains.length)
                    return;
                if (front !== 4)
                    held.drawWaiting(4);
                for (let page = 0; page < 5; ++page) {
                    for (let x = 15; x < 440; x += 70)
                        for (let y = 15; y < 440; y += 70) {
                            const a = JSON.stringify(whole.readout(page, x, y));
                            const b = JSON.stringify(held.readout(page, x, y));
                            if (a !== b)
                                found.push(`chain ${c} page ${page} readout at ${x},${y}: ${a} / ${b}`);
                        }
                    if (!samePixels(whole.pixels(page), held.pixels(page)))
                        found.push(`chain ${c} front ${front}: page ${page} differs`);
                }
            });
            return found;
        }, chains);
        assert.deepEqual(differences, []);
    });
});

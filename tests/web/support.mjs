// What the browser tests share: a local server for the built site, Debian's
// chromium started headless through puppeteer-core, the native exporter's
// files for a chain, and a PNG reader for them.
import {execFileSync} from "node:child_process";
import {mkdtempSync, readFileSync, rmSync, statSync} from "node:fs";
import {createServer} from "node:http";
import {tmpdir} from "node:os";
import {extname, join, normalize, resolve} from "node:path";
import {inflateSync} from "node:zlib";
import puppeteer from "puppeteer-core";

const here = new URL(".", import.meta.url).pathname;
export const site = process.env.FG_WEB_SITE ?? resolve(here, "../../build-web/site");
export const nativeBuild = process.env.FG_NATIVE_BUILD ?? resolve(here, "../../build");
const digestFolder = resolve(site, "../digest");

const kTypes = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript",
                ".css": "text/css", ".wasm": "application/wasm", ".png": "image/png",
                ".svg": "image/svg+xml", ".csv": "text/csv", ".json": "application/json",
                ".webmanifest": "application/manifest+json"};

// Serves the site (or another built site, `root`) at / and the digest
// module at /digest/ on 127.0.0.1; /blank.html is an empty page of the same
// origin for the engine's tests.
export async function startServer(root = site) {
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
        if (path === "/blank.html") {
            response.writeHead(200, {"content-type": kTypes[".html"]});
            response.end("<!doctype html><meta charset=utf-8><title>blank</title>");
            return;
        }
        const [folder, rest] = path.startsWith("/digest/") ? [digestFolder, path.slice(8)]
                                                           : [root, path === "/" ? "index.html" : path];
        const file = normalize(join(folder, rest));
        if (!file.startsWith(folder)) {
            response.writeHead(403).end();
            return;
        }
        try {
            if (!statSync(file).isFile())
                throw new Error("no file");
            response.writeHead(200, {"content-type": kTypes[extname(file)] ?? "application/octet-stream"});
            response.end(readFileSync(file));
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    return {url: `http://127.0.0.1:${server.address().port}/`,
            close: () => new Promise((done) => server.close(done))};
}

// Debian's chromium, headless, with nothing of its own online and a fresh
// profile; `close` removes the profile too.
export async function startBrowser() {
    const profile = mkdtempSync(join(tmpdir(), "fg-chromium-"));
    const browser = await puppeteer.launch({
        executablePath: process.env.FG_CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               `--user-data-dir=${profile}`, "--force-device-scale-factor=1"],
    });
    return {browser, close: async () => { await browser.close(); rmSync(profile, {recursive: true, force: true}); }};
}

// A page of the server's origin with the engine loaded as `window.engine`.
export async function engineTab(browser, server) {
    const tab = await browser.newPage();
    await tab.goto(server.url + "blank.html");
    await tab.evaluate(async () => {
        const {loadEngine} = await import("/engine.js");
        window.engine = await loadEngine();
    });
    return tab;
}

// The fields in the window's reading order, as the exporter names them.
export const fieldNames = ["P.P", "T.T", "PT1.Kp", "PT2.Kp", "I.Ki", "D.KD", "DT1.KD", "PT1.T1",
                           "DT1.T1", "PT2.T11", "PT2.T12"];
export const tickNames = ["P", "T", "PT1", "PT2", "I", "D", "DT1"];
export const pageOptions = ["--bode", "--nyquist", "--phase", "--step", "--wok"];

// Runs the native exporter on a chain, asking for `outputs` (option and
// file name pairs) in a fresh folder; its files by name, its exit status
// and its standard error.
export function exportNative(chain, outputs) {
    const folder = mkdtempSync(join(tmpdir(), "fg-export-"));
    const ticked = tickNames.filter((name) => chain.ticks[name]).join(",");
    const args = ["--chain", ticked, "--separator", chain.separator ?? "."];
    chain.texts.forEach((text, i) => args.push(`${fieldNames[i]}=${text}`));
    if (chain.elements)
        args.push("--einzelglieder");
    if (chain.asymptotes)
        args.push("--asymptoten");
    for (const [option, name] of outputs)
        args.push(option, join(folder, name));
    let status = 0, stderr = "";
    try {
        execFileSync(join(nativeBuild, "export/frequenzgang-export"), args,
                     {stdio: ["ignore", "ignore", "pipe"], env: {...process.env, LC_ALL: "C"}});
    } catch (failure) {
        status = failure.status;
        stderr = String(failure.stderr);
    }
    const files = {};
    for (const [, name] of outputs) {
        try { files[name] = readFileSync(join(folder, name)); } catch { /* not written */ }
    }
    rmSync(folder, {recursive: true, force: true});
    return {files, status, stderr};
}

// The pixels of a PNG without interlacing as the exporter writes them
// (8-bit RGB or RGBA, or a palette of 1 to 8 bits), as RGBA.
export function readPng(bytes) {
    let at = 8, width = 0, height = 0, depth = 8, colourType = 0, palette = null;
    const data = [];
    while (at < bytes.length) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.toString("latin1", at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            depth = body[8];
            colourType = body[9];
            const known = (colourType === 2 || colourType === 6) ? depth === 8 : colourType === 3;
            if (!known || body[12] !== 0)
                throw new Error(`readPng: colour type ${colourType}, depth ${depth}, interlace ${body[12]}`);
        } else if (type === "PLTE") {
            palette = body;
        } else if (type === "IDAT") {
            data.push(body);
        }
        at += 12 + length;
    }
    const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 1;
    const raw = inflateSync(Buffer.concat(data));
    const stride = Math.ceil(width * channels * depth / 8);
    const step = Math.max(1, channels * depth / 8);  // bytes back to the pixel on the left
    const rgba = new Uint8Array(width * height * 4);
    let previous = new Uint8Array(stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; ++i) {
            const left = i >= step ? line[i - step] : 0;
            const up = previous[i];
            const upLeft = i >= step ? previous[i - step] : 0;
            let add = 0;
            if (filter === 1) add = left;
            else if (filter === 2) add = up;
            else if (filter === 3) add = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft;
                const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            line[i] = (line[i] + add) & 0xFF;
        }
        for (let x = 0; x < width; ++x) {
            const o = (y * width + x) * 4;
            if (channels === 1) {
                const bit = x * depth;
                const index = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
                rgba.set([palette[3 * index], palette[3 * index + 1], palette[3 * index + 2], 255], o);
            } else {
                rgba[o] = line[x * channels];
                rgba[o + 1] = line[x * channels + 1];
                rgba[o + 2] = line[x * channels + 2];
                rgba[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
            }
        }
        previous = line;
    }
    return {width, height, rgba};
}

// The pixels that differ between two images of the same size: their count
// and the first few as "x,y: web rgba / native rgba".
export function differingPixels(web, native) {
    if (web.width !== native.width || web.height !== native.height)
        return {count: Infinity, first: [`size ${web.width}x${web.height} / ${native.width}x${native.height}`]};
    let count = 0;
    const first = [];
    for (let i = 0; i < web.rgba.length; i += 4) {
        if (web.rgba[i] !== native.rgba[i] || web.rgba[i + 1] !== native.rgba[i + 1] ||
            web.rgba[i + 2] !== native.rgba[i + 2] || web.rgba[i + 3] !== native.rgba[i + 3]) {
            if (++count <= 5) {
                const p = i / 4;
                first.push(`${p % web.width},${Math.floor(p / web.width)}: ` +
                           `${Array.from(web.rgba.subarray(i, i + 4))} / ${Array.from(native.rgba.subarray(i, i + 4))}`);
            }
        }
    }
    return {count, first};
}

// Seeded chains (splitmix64, as the native digest draws them): random ticks
// and texts, mostly numbers, some of them failing.
export function randomChains(count, seed = 0x5EEDn) {
    let state = seed;
    const next = () => {
        state = (state + 0x9E3779B97F4A7C15n) & 0xFFFFFFFFFFFFFFFFn;
        let z = state;
        z = ((z ^ (z >> 30n)) * 0xBF58476D1CE4E5B9n) & 0xFFFFFFFFFFFFFFFFn;
        z = ((z ^ (z >> 27n)) * 0x94D049BB133111EBn) & 0xFFFFFFFFFFFFFFFFn;
        return z ^ (z >> 31n);
    };
    const chains = [];
    for (let c = 0; c < count; ++c) {
        const mask = Number(next() % 128n);
        const ticks = Object.fromEntries(tickNames.map((name, bit) => [name, (mask & (1 << bit)) !== 0]));
        const texts = fieldNames.map((name) => {
            const gain = /\.(K|P$)/.test(name);
            const digits = Number(next() % 90000n) + 10000;
            const exponent = Number(next() % 9n) - 4;
            const sign = gain && next() % 20n === 0n ? "-" : "";
            return `${sign}${Math.floor(digits / 10000)}.${digits % 10000}E${exponent}`;
        });
        chains.push({texts, ticks, separator: ".", elements: next() % 3n === 0n, asymptotes: next() % 3n === 0n});
    }
    return chains;
}

export function runNative(program, args) {
    return execFileSync(join(nativeBuild, program), args, {encoding: "utf8", maxBuffer: 1 << 26});
}

// The program's engine in the browser: the WebAssembly module built from
// web/fg_web.cpp, which runs the window's draw command, messages, readouts
// and files on the same code as the desktop program, with the extended
// format's arithmetic in software.
//
//   const engine = await loadEngine();
//   engine.pageNames          ["Bode-Diagramm", "Ortskurve", "Phasengang",
//                              "Sprungantwort", "Wurzelortskurve"]
//   engine.pageSize(page)     {width, height} of page 0..4's paint box
//   engine.draw({texts, ticks, separator, bodeOverlays, phaseOverlays, stepLoops})
//       "Zeichnen": texts are the eleven field texts in the window's
//       reading order, ticks {P, T, PT1, PT2, I, D, DT1} booleans, separator
//       "," or "."; bodeOverlays/phaseOverlays {elements, asymptotes},
//       stepLoops {open, closed} (both default to the window's start).
//       {ok: true}, or {ok: false, message, title} with the message box's
//       text and title exactly as the window shows them. A failure leaves
//       the pages as the window's does: those it never reached keep their
//       pictures, unless it had begun the Ortskurve, which blanks the pages
//       after it.
//   engine.drawFront({..., front})  "Zeichnen" as draw, with the pages after
//       the Ortskurve other than `front` held back: they keep their last
//       picture until drawWaiting draws them, or anything that reads them
//       (pixels, readout, pageToFront, clear, the next draw) draws them
//       first, each exactly as draw would have
//   engine.waiting(page)      true while the page is held back
//   engine.drawWaiting(page)  draws the page if it is held back
//   engine.clear()            "Löschen": every page white, framed in its pen
//   engine.pageToFront(page)  the page came to the front of the notebook: its
//                             canvas takes the window text colour for its
//                             font and the page's colour for its brush, as
//                             the window's does
//   engine.pixels(page)       null before the first draw or clear, else
//                             {width, height, rgba: Uint8ClampedArray}
//   engine.readout(page, x, y)  null or {lines: [...], marker: {x, y} | null}:
//                             the readout at pixel (x, y) of a whole page
//   engine.verdict()          null or {text, x, y, width, height}: the closed
//                             loop's verdict that the window writes over a
//                             whole Ortskurve, and its box there
//   engine.fieldTexts()       null: the window never writes its fields back
//   engine.imageFile(page, "png" | "svg")  {name, mime, bytes}: the file the
//                             exporter writes for the page's chain, or
//                             {error, title} where the page is not whole
//   engine.valuesFile(page)   {name, mime, bytes} (CSV), or {error, title}
//   engine.saveChain({texts, ticks, separator})  {name, mime, bytes}: the
//                             chain file the window saves
//   engine.openChain(bytes, name)  {texts, ticks}, or {error, title} with the
//                             window's message for a file it cannot open
//   engine.defaults()         {texts, ticks}: the window's start values
//   engine.drawTime()         milliseconds the last draw took in the module
//
// Pixel coordinates are the page's own (0..width-1, 0..height-1).
import createModule from "./fg_web.js";

const kTickNames = ["P", "T", "PT1", "PT2", "I", "D", "DT1"];

function tickMask(ticks) {
    let mask = 0;
    kTickNames.forEach((name, bit) => {
        if (ticks && ticks[name])
            mask |= 1 << bit;
    });
    return mask;
}

function ticksOf(mask) {
    const ticks = {};
    kTickNames.forEach((name, bit) => { ticks[name] = (mask & (1 << bit)) !== 0; });
    return ticks;
}

function textsOf(texts) {
    if (!Array.isArray(texts) || texts.length !== 11)
        throw new TypeError("engine: eleven field texts expected");
    return texts.map(String);
}

// Bytes the module handed over live in its memory, which the next call may
// reuse or move: copy them out at once.
function copied(view) {
    return view === null ? null : new Uint8Array(view);
}

// The module's pixels (0xAARRGGBB words in its memory) as a canvas takes
// them, R, G, B, A bytes, in a copy of their own; a word at a time, as the
// platform's byte order is little-endian.
function canvasBytes(pixels) {
    const bytes = new Uint8ClampedArray(pixels.length * 4);
    const words = new Uint32Array(bytes.buffer);
    for (let i = 0; i < pixels.length; ++i) {
        const pixel = pixels[i];
        words[i] = (pixel & 0xFF00FF00) | ((pixel >>> 16) & 0xFF) | ((pixel & 0xFF) << 16);
    }
    return bytes;
}

function fileOf(result) {
    if (result.error !== undefined)
        return {error: result.error, title: result.title};
    return {name: result.name, mime: result.mime, bytes: copied(result.bytes)};
}

export async function loadEngine() {
    const module = await createModule({locateFile: (name) => new URL(name, import.meta.url).href});
    const core = new module.Engine();
    const pageNames = Array.from({length: core.pageCount()}, (_, i) => core.pageName(i));
    let lastDrawTime = 0;

    return {
        pageNames,
        pageSize(page) {
            return {width: core.pageWidth(page), height: core.pageHeight(page)};
        },
        draw(chain) {
            return this.drawFront({...chain, front: pageNames.length});
        },
        drawFront({texts, ticks, separator = ".", bodeOverlays = {}, phaseOverlays = {},
                   stepLoops = {open: true, closed: true}, front}) {
            const started = performance.now();
            const result = core.drawFront(textsOf(texts), tickMask(ticks), String(separator),
                                          !!bodeOverlays.elements, !!bodeOverlays.asymptotes,
                                          !!phaseOverlays.elements, !!phaseOverlays.asymptotes,
                                          stepLoops.open !== false, stepLoops.closed !== false,
                                          Number(front));
            lastDrawTime = performance.now() - started;
            return result.ok ? {ok: true} : {ok: false, message: result.message, title: result.title};
        },
        waiting(page) { return core.waiting(page); },
        drawWaiting(page) { core.drawWaiting(page); },
        clear() { core.clear(); },
        pageToFront(page) { core.pageToFront(page); },
        pixels(page) {
            const view = core.pixels(page);
            if (view === null)
                return null;
            const {width, height} = this.pageSize(page);
            return {width, height, rgba: canvasBytes(view)};
        },
        readout(page, x, y) { return core.readout(page, Number(x), Number(y)); },
        verdict() { return core.verdict(); },
        fieldTexts() { return null; },
        imageFile(page, format) { return fileOf(core.imageFile(page, String(format))); },
        valuesFile(page) { return fileOf(core.valuesFile(page)); },
        saveChain({texts, ticks, separator = "."}) {
            return fileOf(core.saveChain(textsOf(texts), tickMask(ticks), String(separator)));
        },
        openChain(bytes, name = "kette.csv") {
            const result = core.openChain(new Uint8Array(bytes), String(name));
            if (result.error !== undefined)
                return {error: result.error, title: result.title};
            return {texts: result.texts, ticks: ticksOf(result.ticks)};
        },
        defaults() {
            const result = core.defaults();
            return {texts: result.texts, ticks: ticksOf(result.ticks)};
        },
        drawTime() { return lastDrawTime; },
    };
}

// The window in the browser: the form, the notebook with the diagram pages,
// the message box, the readout under the pointer, the diagrams' context menu,
// downloads and chain files. Everything the window computes comes from the
// engine (engine.js); this module only does what the window's controls do.
import { loadEngine } from "./engine.js";

// The window's client area, in its own pixels.
const FORM_WIDTH = 726;
const FORM_HEIGHT = 494;
// Room kept around the window inside the browser's viewport.
const STAGE_MARGIN = 8;
// The notebook's place in the window, and the window with the notebook
// below the element groups, for a screen held upright; that arrangement
// is taken where it makes the window this much larger at least.
const NOTEBOOK_LEFT = 264;
const NOTEBOOK_TOP = 8;
const STACKED_FORM = { width: 466, height: 975, notebookLeft: 4, notebookTop: 489 };
const MIN_STACKED_GAIN = 1.15;
// How much of the viewport a whole number of device pixels per window pixel
// may leave unused (as a factor) before the window is scaled to fit exactly.
const MAX_WHOLE_SCALE_LOSS = 1.2;

// The start-up timer's period; its first tick comes after the first paint.
const TIMER_INTERVAL_MS = 20;
// A page not in front is shown after a draw when the browser is idle, or
// after this long at the latest.
const IDLE_REFRESH_TIMEOUT_MS = 1000;

// The notebook's tab row and border, as the window lays them out.
const NOTEBOOK_WIDTH = 457;
const FIRST_TAB_X = 2;
const NOTEBOOK_BORDER = 4;
const TAB_PADDING = 12;
const TAB_FONT = '11px "DejaVu Sans", "Verdana", sans-serif';

// The readout box: its distance from the pointer, its padding, the mark.
const READOUT_OFFSET = 14;
const READOUT_PADDING = 3;
const MARK_RADIUS = 5;
const READOUT_FONT = '13px "DejaVu Sans", "Verdana", sans-serif';
const READOUT_BOX_COLOR = "rgb(255, 255, 225)";
const MARK_COLOR = "rgb(0, 0, 160)";
const NOTE_GAP = 3;

// The window's pages, shown at once; the engine's names replace them.
const PAGE_NAMES = ["Bode-Diagramm", "Ortskurve", "Phasengang", "Sprungantwort", "Wurzelortskurve"];
// Which pages carry which check items in their menu.
const BODE_PAGE = 0;
const NYQUIST_PAGE = 1;
const PHASE_PAGE = 2;
const STEP_PAGE = 3;

const KINDS = ["P", "T", "PT1", "PT2", "I", "D", "DT1"];

// Tab moves the focus in the window's order, then through what the page
// adds above the window (chain files, the decimal separator), around again
// after the last.
const TAB_ORDER = [
    "notebook",
    "field-KP", "check-P",
    "check-T", "field-T",
    "check-PT1", "field-Kp_t1", "field-T1_p",
    "check-PT2", "field-T11_p", "field-KP_t2", "field-T12_P",
    "check-I", "field-Ki",
    "check-D", "field-KD",
    "check-DT1", "field-T1_d", "field-KD_t1",
    "btn-zeichnen",
    "btn-loeschen",
    "btn-kette-oeffnen",
    "btn-kette-speichern",
    "separator",
];

const DEFAULT_TITLE = "Frequenzgang";

const $ = (id) => document.getElementById(id);

// The eleven fields in the draw command's reading order (data-step).
const fieldsInReadingOrder = Array.from(document.querySelectorAll("input.field"))
    .sort((a, b) => Number(a.dataset.step) - Number(b.dataset.step));

const state = {
    engine: null,
    pageIndex: 0,
    pages: [],            // {tab, page, box, picture, overlay, width, height, image}
    scale: 1,             // CSS pixels per window pixel
    deviceScale: 1,       // integer device pixels per window pixel, where it is one
    bodeOverlays: { elements: false, asymptotes: false },
    phaseOverlays: { elements: false, asymptotes: false },
    stepLoops: { open: true, closed: true },
    separatorChoice: "auto",
    pointer: null,        // {page, x, y} while the pointer is over a picture
    notebookPressed: false,
    timerDone: false,
};

// ---------------------------------------------------------------------------
// The decimal separator: the browser's language decides, as the locale does
// on the desktop, unless the switch says otherwise.

function languageSeparator() {
    const language = (navigator.language || "").toLowerCase();
    return language.startsWith("de") ? "," : ".";
}

function decimalSeparator() {
    return state.separatorChoice === "auto" ? languageSeparator() : state.separatorChoice;
}

function describeAutoSeparator() {
    const option = $("separator").querySelector('option[value="auto"]');
    option.textContent = `wie die Sprache des Browsers (${languageSeparator() === "," ? "Komma" : "Punkt"})`;
}

// ---------------------------------------------------------------------------
// Scaling: the window as a whole, to the largest size that fits, rounded down
// to a whole number of device pixels per window pixel where that costs
// little room: the pictures are then enlarged pixel for pixel and stay sharp.

//
// On a screen held upright, where the window side by side would come out
// small, the notebook stands below the element groups instead: the window
// then fills the screen's width, and the stage scrolls up and down.

function arrangement(stage) {
    const width = stage.clientWidth - 2 * STAGE_MARGIN;
    const height = stage.clientHeight - 2 * STAGE_MARGIN;
    const sideBySide = Math.min(width / FORM_WIDTH, height / FORM_HEIGHT);
    const stacked = width / STACKED_FORM.width;
    if (height > width && stacked > sideBySide * MIN_STACKED_GAIN)
        return { stacked: true, fit: stacked, width: STACKED_FORM.width, height: STACKED_FORM.height };
    return { stacked: false, fit: sideBySide, width: FORM_WIDTH, height: FORM_HEIGHT };
}

function arrange(stacked) {
    const form = $("form1");
    const notebook = $("notebook");
    form.classList.toggle("stacked", stacked);
    form.style.width = `${stacked ? STACKED_FORM.width : FORM_WIDTH}px`;
    form.style.height = `${stacked ? STACKED_FORM.height : FORM_HEIGHT}px`;
    notebook.style.left = `${stacked ? STACKED_FORM.notebookLeft : NOTEBOOK_LEFT}px`;
    notebook.style.top = `${stacked ? STACKED_FORM.notebookTop : NOTEBOOK_TOP}px`;
    $("stage").classList.toggle("scrolls", stacked);
}

function layout() {
    const stage = $("stage");
    const ratio = window.devicePixelRatio || 1;
    const place = arrangement(stage);
    arrange(place.stacked);
    const fit = place.fit;
    const deviceFit = fit * ratio;
    let deviceScale;
    let scale;
    if (deviceFit >= 1 && deviceFit / Math.floor(deviceFit) <= MAX_WHOLE_SCALE_LOSS) {
        deviceScale = Math.floor(deviceFit);
        scale = deviceScale / ratio;
    } else {
        // The pictures enlarged pixel for pixel to the next whole scale and
        // scaled down from there, which keeps their lines even.
        deviceScale = Math.max(1, Math.ceil(deviceFit));
        scale = Math.max(fit, 0.1);
    }
    const snap = (v) => Math.round(v * ratio) / ratio;
    const left = snap(Math.max(0, (stage.clientWidth - place.width * scale) / 2));
    const top = snap(Math.max(0, (stage.clientHeight - place.height * scale) / 2));
    $("form1").style.transform = `translate(${left}px, ${top}px) scale(${scale})`;
    const changed = deviceScale !== state.deviceScale || scale !== state.scale;
    state.scale = scale;
    state.deviceScale = deviceScale;
    const whole = Math.abs(scale * ratio - deviceScale) < 1e-9;
    for (const entry of state.pages) {
        entry.picture.classList.toggle("pixelated", whole);
        entry.overlay.classList.toggle("pixelated", whole);
    }
    if (changed)
        for (let i = 0; i < state.pages.length; ++i) {
            sizePage(i);
            paintPicture(i);
            paintOverlay(i);
        }
}

function watchDeviceRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => {
        layout();
        watchDeviceRatio();
    }, { once: true });
}

// ---------------------------------------------------------------------------
// The notebook.

let measureContext = null;
function textWidth(text, font) {
    measureContext ??= document.createElement("canvas").getContext("2d");
    measureContext.font = font;
    return Math.round(measureContext.measureText(text).width);
}

// The tabs share the row as in the window: 12 pixels either side of each
// caption where all fit, less (down to 3) where they would run past its end.
function tabGeometry(names) {
    const widths = names.map((name) => textWidth(name, TAB_FONT));
    const captions = widths.reduce((a, b) => a + b, 0);
    const room = NOTEBOOK_WIDTH - FIRST_TAB_X - NOTEBOOK_BORDER - captions;
    const padding = names.length > 0
        ? Math.min(Math.max(Math.trunc(room / (2 * names.length)), 3), TAB_PADDING) : TAB_PADDING;
    let x = FIRST_TAB_X;
    return widths.map((width) => {
        const tab = { left: x, width: width + 2 * padding };
        x += tab.width;
        return tab;
    });
}

function buildNotebook(names) {
    const tabs = $("tabs");
    const pages = $("pages");
    tabs.replaceChildren();
    pages.replaceChildren();
    state.pages = [];
    const geometry = tabGeometry(names);
    names.forEach((name, i) => {
        const tab = document.createElement("div");
        tab.className = "tab";
        tab.id = `tab-${i}`;
        tab.setAttribute("role", "tab");
        tab.setAttribute("aria-controls", `page-${i}`);
        tab.style.left = `${geometry[i].left}px`;
        tab.style.width = `${geometry[i].width}px`;
        const caption = document.createElement("span");
        caption.textContent = name;
        tab.append(caption);
        tabs.append(tab);

        const page = document.createElement("div");
        page.className = "page";
        page.id = `page-${i}`;
        page.setAttribute("role", "tabpanel");
        page.setAttribute("aria-label", name);
        const box = document.createElement("div");
        box.className = "box";
        const picture = document.createElement("canvas");
        picture.id = `canvas-${i}`;
        picture.setAttribute("role", "img");
        picture.setAttribute("aria-label", `${name}: leer`);
        const overlay = document.createElement("canvas");
        overlay.id = `readout-${i}`;
        overlay.className = "readout";
        overlay.setAttribute("aria-hidden", "true");
        box.append(picture, overlay);
        page.append(box);
        pages.append(page);

        // The window's paint boxes: the Bode and phase pages 433 x 441, the
        // others 450 x 441 (wider than their page, cut off at its edge).
        const wide = i === NYQUIST_PAGE || i > PHASE_PAGE;
        const entry = { name, tab, page, box, picture, overlay,
                        width: wide ? 450 : 433, height: 441, image: null, readout: null };
        state.pages.push(entry);
        bindPicture(i, entry);
        sizePage(i);
    });
    showPage(state.pageIndex < names.length ? state.pageIndex : 0);
}

function showPage(index) {
    state.pageIndex = index;
    state.pages.forEach((entry, i) => {
        const front = i === index;
        entry.tab.setAttribute("aria-selected", String(front));
        entry.page.hidden = !front;
    });
    $("notebook").setAttribute("aria-activedescendant", `tab-${index}`);
}

// Brings page `index` to the front; out of range does nothing. Fires nothing.
// The page's canvas takes its font and brush colours again, as the window's.
function setPageIndex(index) {
    if (index < 0 || index >= state.pages.length || index === state.pageIndex)
        return;
    // A stale page is shown (a page held back drawn) before it comes to the
    // front, from the draw it belongs to.
    if (state.engine && isStale(index))
        refreshPicture(index);
    showPage(index);
    state.engine?.pageToFront(index);
}

function isNotebookOwnArea(target) {
    return target instanceof Element && target.closest("#notebook") !== null &&
        target.closest(".page") === null;
}

function isMenuKey(event) {
    return (event.key === "ContextMenu" && !event.shiftKey) || (event.key === "F10" && event.shiftKey);
}

// From the keyboard the menu stands at the picture's top left corner, where
// no pointer tells a place.
function openMenuByKeyboard() {
    const rect = state.pages[state.pageIndex].picture.getBoundingClientRect();
    openMenu(state.pageIndex, rect.left, rect.top);
}

function bindNotebook() {
    const notebook = $("notebook");
    // A press on a tab brings its page to the front at once; the release on
    // the notebook's own area (tabs and border) is its click, also on the
    // tab already in front. A press on a page fires nothing.
    notebook.addEventListener("mousedown", (event) => {
        if (event.button !== 0 || !isNotebookOwnArea(event.target))
            return;
        state.notebookPressed = true;
        const tab = event.target.closest(".tab");
        if (tab)
            setPageIndex(state.pages.findIndex((entry) => entry.tab === tab));
    });
    // Where the browser turns the context-menu key into a context menu event
    // of its own, it comes to the focused notebook: its front page's menu.
    notebook.addEventListener("contextmenu", (event) => {
        if (event.target !== notebook)
            return;
        event.preventDefault();
        if ($("context-menu").hidden)
            openMenuByKeyboard();
    });
    document.addEventListener("mouseup", (event) => {
        if (event.button !== 0 || !state.notebookPressed)
            return;
        state.notebookPressed = false;
        if (isNotebookOwnArea(event.target))
            runHandler(TabbedNotebook1Click);
    });
    // The arrow keys move to the neighbouring page, without wrapping round,
    // and click the notebook when they did. The context-menu key and
    // Shift+F10 open the menu of the page in front.
    notebook.addEventListener("keydown", (event) => {
        if (event.target !== notebook || event.altKey || event.ctrlKey || event.metaKey)
            return;
        if (isMenuKey(event)) {
            event.preventDefault();
            if (!event.repeat)
                openMenuByKeyboard();
            return;
        }
        const step = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[event.key];
        if (step === undefined)
            return;
        event.preventDefault();
        const target = state.pageIndex + step;
        if (target < 0 || target >= state.pages.length)
            return;
        setPageIndex(target);
        runHandler(TabbedNotebook1Click);
    });
}

// ---------------------------------------------------------------------------
// The pictures: each page's image from the engine in a canvas whose backing
// store has one pixel per device pixel.

function sizePage(i) {
    const entry = state.pages[i];
    entry.box.style.width = `${entry.width}px`;
    entry.box.style.height = `${entry.height}px`;
    for (const canvas of [entry.picture, entry.overlay]) {
        canvas.width = entry.width * state.deviceScale;
        canvas.height = entry.height * state.deviceScale;
    }
    entry.overlayInked = false;  // a canvas sized anew is clear
    entry.picture.dataset.scale = String(state.deviceScale);
}

let stagingCanvas = null;
function paintPicture(i) {
    const entry = state.pages[i];
    const context = entry.picture.getContext("2d");
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, entry.picture.width, entry.picture.height);
    const image = entry.image;
    if (!image)
        return;
    // The engine's copy, which nothing changes: the canvas copies it again.
    const data = new ImageData(image.rgba, image.width, image.height);
    if (state.deviceScale === 1) {
        context.putImageData(data, 0, 0);
        return;
    }
    stagingCanvas ??= document.createElement("canvas");
    stagingCanvas.width = image.width;
    stagingCanvas.height = image.height;
    stagingCanvas.getContext("2d").putImageData(data, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(stagingCanvas, 0, 0, image.width * state.deviceScale,
                      image.height * state.deviceScale);
}

// Takes page i's picture from the engine and shows it with its layer; a
// page the engine held back is drawn now.
function refreshPicture(i) {
    const entry = state.pages[i];
    entry.image = state.engine.pixels(i);
    entry.picture.setAttribute("aria-label", `${entry.name}: ${entry.image ? "gezeichnet" : "leer"}`);
    paintPicture(i);
    delete entry.picture.dataset.stale;
    paintOverlay(i);
}

// After a draw or "Löschen" every picture is stale: the page in front shows
// its new one in the next frame, in a task of its own apart from the
// draw's; the others (the engine may have held them back) when the browser
// is idle, or before they come to the front. Each canvas's first painting
// is costly in a page just loaded, and a hidden page need not hold up the
// one the user looks at.
function refreshPictures() {
    for (const entry of state.pages)
        entry.picture.dataset.stale = "1";
    requestAnimationFrame(() => {
        if (isStale(state.pageIndex))
            refreshPicture(state.pageIndex);
        refreshReadout();
    });
    refreshStaleWhenIdle();
}

function isStale(i) {
    return state.pages[i].picture.dataset.stale !== undefined;
}

// One stale page per idle period: each is a task of its own.
let idleRefresh = null;
function refreshStaleWhenIdle() {
    if (idleRefresh !== null)
        return;
    const later = window.requestIdleCallback ?? ((run) => setTimeout(run, 1));
    idleRefresh = later(() => {
        idleRefresh = null;
        const next = state.pages.findIndex((_, i) => isStale(i));
        if (next < 0)
            return;
        refreshPicture(next);
        refreshStaleWhenIdle();
    }, { timeout: IDLE_REFRESH_TIMEOUT_MS });
}

// ---------------------------------------------------------------------------
// The readout and the closed loop's verdict: painted over the picture in a
// layer of their own, never into it.

function lineHeight(context) {
    const metrics = context.measureText("Ag");
    return Math.round(metrics.fontBoundingBoxAscent) + Math.round(metrics.fontBoundingBoxDescent);
}

// Where the readout's text goes: beside the pointer, turned to the other side
// where it would leave the box, and kept inside it.
function readoutBox(lines, x, y, width, height, context) {
    const textWidthMax = Math.max(0, ...lines.map((line) => Math.round(context.measureText(line).width)));
    const boxWidth = textWidthMax + 2 * READOUT_PADDING + 1;
    const boxHeight = lines.length * lineHeight(context) + 2 * READOUT_PADDING;
    let left = x + READOUT_OFFSET;
    if (left + boxWidth > width)
        left = x - READOUT_OFFSET - boxWidth;
    let top = y + READOUT_OFFSET;
    if (top + boxHeight > height)
        top = y - READOUT_OFFSET - boxHeight;
    left = Math.min(Math.max(left, 0), Math.max(0, width - boxWidth));
    top = Math.min(Math.max(top, 0), Math.max(0, height - boxHeight));
    return { left, top, width: boxWidth, height: boxHeight };
}

function verdictOf(i) {
    const engine = state.engine;
    if (i !== NYQUIST_PAGE || !engine || typeof engine.verdict !== "function" || !state.pages[i].image)
        return null;
    return engine.verdict();
}

function paintOverlay(i) {
    const entry = state.pages[i];
    const verdict = verdictOf(i);
    // A layer that is clear and stays clear is left alone: its canvas's
    // first use is costly in a page just loaded.
    if (!entry.overlayInked && !(verdict && verdict.text) && !entry.readout)
        return;
    const context = entry.overlay.getContext("2d");
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, entry.overlay.width, entry.overlay.height);
    entry.overlayInked = false;
    context.setTransform(state.deviceScale, 0, 0, state.deviceScale, 0, 0);
    context.font = READOUT_FONT;
    context.textBaseline = "alphabetic";

    if (verdict && verdict.text) {
        entry.overlayInked = true;
        const width = verdict.width ?? Math.round(context.measureText(verdict.text).width) + 10;
        const height = verdict.height ?? lineHeight(context) + 4;
        const x = verdict.x ?? NOTE_GAP;
        const y = verdict.y ?? entry.height - NOTE_GAP - height;
        context.fillStyle = "#fff";
        context.fillRect(x, y, width, height);
        context.strokeStyle = "#000";
        context.lineWidth = 1;
        context.strokeRect(x + 0.5, y + 0.5, width - 1, height - 1);
        // The line centred in its frame by the font's height, as the window
        // centres it.
        const ascent = Math.round(context.measureText("Ag").fontBoundingBoxAscent);
        context.fillStyle = "#000";
        context.fillText(verdict.text, x + 4, y + (height - lineHeight(context)) / 2 + ascent);
    }

    const readout = entry.readout;
    if (!readout)
        return;
    entry.overlayInked = true;
    if (readout.marker) {
        context.strokeStyle = MARK_COLOR;
        context.lineWidth = 2;
        context.beginPath();
        context.arc(readout.marker.x, readout.marker.y, MARK_RADIUS, 0, 2 * Math.PI);
        context.stroke();
    }
    const place = readoutBox(readout.lines, readout.x, readout.y, entry.width, entry.height, context);
    context.fillStyle = "#000";
    context.fillRect(place.left, place.top, place.width, place.height);
    context.fillStyle = READOUT_BOX_COLOR;
    context.fillRect(place.left + 1, place.top + 1, place.width - 2, place.height - 2);
    context.fillStyle = "#000";
    const ascent = Math.round(context.measureText("Ag").fontBoundingBoxAscent);
    const step = lineHeight(context);
    let baseline = place.top + READOUT_PADDING + ascent;
    for (const line of readout.lines) {
        context.fillText(line, place.left + READOUT_PADDING, baseline);
        baseline += step;
    }
}

// Asks the engine for the values under the pointer and repaints the layer.
function refreshReadout() {
    state.pages.forEach((entry, i) => {
        const pointer = state.pointer;
        let readout = null;
        if (state.engine && pointer && pointer.page === i) {
            const found = state.engine.readout(i, pointer.x, pointer.y);
            if (found && found.lines && found.lines.length > 0)
                readout = { lines: found.lines, marker: found.marker ?? null, x: pointer.x, y: pointer.y };
        }
        entry.readout = readout;
        if (!isStale(i))
            paintOverlay(i);
    });
}

function pagePixel(entry, event) {
    const rect = entry.picture.getBoundingClientRect();
    const x = Math.floor((event.clientX - rect.left) * entry.width / rect.width);
    const y = Math.floor((event.clientY - rect.top) * entry.height / rect.height);
    if (x < 0 || y < 0 || x >= entry.width || y >= entry.height)
        return null;
    return { x, y };
}

function bindPicture(i, entry) {
    entry.picture.addEventListener("mousemove", (event) => {
        const at = pagePixel(entry, event);
        state.pointer = at ? { page: i, ...at } : null;
        refreshReadout();
    });
    entry.picture.addEventListener("mouseleave", () => {
        state.pointer = null;
        refreshReadout();
    });
    entry.picture.addEventListener("contextmenu", (event) => {
        event.preventDefault();
        openMenu(i, event.clientX, event.clientY);
    });
}

// ---------------------------------------------------------------------------
// The window's handlers. Each runs to completion; a failure ends it and goes
// to the message box.

function fieldTexts() {
    return fieldsInReadingOrder.map((field) => field.value);
}

function tickedElements() {
    const ticks = {};
    for (const kind of KINDS)
        ticks[kind] = $(`check-${kind}`).checked;
    return ticks;
}

class HandlerFailure extends Error {
    constructor(message, title) {
        super(message);
        this.title = title;
    }
}

function ZeichnenClick() {
    // The page in front first; the others when shown or when the browser is
    // idle, as the window would have drawn them.
    const result = state.engine.drawFront({
        front: state.pageIndex,
        texts: fieldTexts(),
        ticks: tickedElements(),
        separator: decimalSeparator(),
        bodeOverlays: { ...state.bodeOverlays },
        phaseOverlays: { ...state.phaseOverlays },
        stepLoops: { ...state.stepLoops },
    });
    // What the command drew before a failure stays, and shows behind the box.
    refreshPictures();
    if (!result.ok)
        throw new HandlerFailure(result.message, result.title);
}

function ClearDiagrams() {
    state.engine.clear();
    refreshPictures();
}

function Loeschen_BtnClick() {
    ClearDiagrams();
}

// ClearDiagrams and "Zeichnen" in one handler: the blank pictures would
// never show before the draw paints over them, and painting them costs the
// first draw after loading as much as the draw itself; the draw shows every
// page it blanked and did not hold back, a failed one too.
function clearAndDraw() {
    state.engine.clear();
    ZeichnenClick();
}

function TabbedNotebook1Click() {
    clearAndDraw();
}

function Timer1Timer() {
    state.timerDone = true;
    clearAndDraw();
}

function ChainFileOpened() {
    clearAndDraw();
}

// Runs a handler as the event loop does: nothing escapes; a failure shows in
// the message box, then the page carries on.
function runHandler(handler, ...args) {
    if (!state.engine || $("msgbox").open)
        return;
    try {
        handler(...args);
    } catch (failure) {
        showFailure(failure);
    } finally {
        document.body.dataset.handled = String(Number(document.body.dataset.handled) + 1);
    }
}

// ---------------------------------------------------------------------------
// The message box.

// The box's text: the message, with "." after it when its last character
// sorts after "." by code point. An empty message stays empty.
function errorBoxText(message) {
    const characters = Array.from(message);
    if (characters.length === 0)
        return message;
    return characters[characters.length - 1].codePointAt(0) > 0x2e ? `${message}.` : message;
}

function showFailure(failure) {
    const message = failure instanceof Error ? failure.message : String(failure);
    showMessage(message, failure instanceof HandlerFailure ? failure.title : undefined);
}

let focusBeforeBox = null;
function showMessage(message, title) {
    const box = $("msgbox");
    $("msgbox-title").textContent = title || DEFAULT_TITLE;
    $("msgbox-text").textContent = errorBoxText(message ?? "");
    if (box.open)
        return;
    focusBeforeBox = document.activeElement;
    closeMenu();
    box.showModal();
    $("msgbox-ok").focus();
}

function bindMessageBox() {
    const box = $("msgbox");
    $("msgbox-ok").addEventListener("click", () => box.close());
    // Enter presses OK once, not again while held.
    $("msgbox-ok").addEventListener("keydown", (event) => {
        if (event.key === "Enter") {
            event.preventDefault();
            if (!event.repeat)
                box.close();
        }
    });
    // The box's one button keeps the focus, as Tab finds nothing else.
    box.addEventListener("keydown", (event) => {
        if (event.key === "Tab") {
            event.preventDefault();
            $("msgbox-ok").focus();
        }
    });
    box.addEventListener("close", () => {
        if (focusBeforeBox && document.contains(focusBeforeBox))
            focusBeforeBox.focus();
        focusBeforeBox = null;
    });
}

// ---------------------------------------------------------------------------
// Files: downloads of the exporter's files and of chain files, and chain
// files opened through the chooser or dropped on the page.

function download(file) {
    const blob = new Blob([file.bytes], { type: file.mime });
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = file.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
    window.dispatchEvent(new CustomEvent("fg-download", { detail: file }));
}

// A file from the engine, or the German failure that it reports instead.
function engineFile(make) {
    const file = make();
    if (!file || file.error !== undefined)
        throw new HandlerFailure(file ? file.error : "Unbekannter Fehler", file && file.title);
    return file;
}

function saveImage(page, format) {
    download(engineFile(() => state.engine.imageFile(page, format)));
}

function saveValues(page) {
    download(engineFile(() => state.engine.valuesFile(page)));
}

async function copyImage(page) {
    let file;
    try {
        file = engineFile(() => state.engine.imageFile(page, "png"));
    } catch (failure) {
        showFailure(failure);
        return;
    }
    try {
        await navigator.clipboard.write([
            new ClipboardItem({ [file.mime]: new Blob([file.bytes], { type: file.mime }) }),
        ]);
    } catch {
        showMessage("Das Bild konnte nicht in die Zwischenablage kopiert werden");
    }
}

function saveChain() {
    download(engineFile(() => state.engine.saveChain({
        texts: fieldTexts(),
        ticks: tickedElements(),
        separator: decimalSeparator(),
    })));
}

// Puts a chain file's texts into the fields as saved and ticks its
// elements, then blanks and draws; a file that is no chain file changes
// nothing and shows why.
async function openChainFile(file) {
    if (!state.engine || $("msgbox").open)
        return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const chain = state.engine.openChain(bytes, file.name);
    if (!chain || chain.error !== undefined) {
        showMessage(chain ? chain.error : "Unbekannter Fehler", chain && chain.title);
        document.body.dataset.handled = String(Number(document.body.dataset.handled) + 1);
        return;
    }
    putChain(chain);
    runHandler(ChainFileOpened);
}

function putChain(chain) {
    fieldsInReadingOrder.forEach((field, step) => { field.value = chain.texts[step] ?? ""; });
    for (const kind of KINDS)
        $(`check-${kind}`).checked = Boolean(chain.ticks[kind]);
}

function bindFiles() {
    const chooser = $("chain-file");
    $("btn-kette-oeffnen").addEventListener("click", () => chooser.click());
    $("btn-kette-speichern").addEventListener("click", () => runHandler(saveChain));
    chooser.addEventListener("change", () => {
        const file = chooser.files && chooser.files[0];
        chooser.value = "";
        if (file)
            openChainFile(file);
    });
    // One file dropped anywhere on the page opens it as a chain file.
    const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
    window.addEventListener("dragover", (event) => {
        if (!hasFiles(event))
            return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        document.body.classList.add("dragging");
    });
    window.addEventListener("dragleave", (event) => {
        if (event.relatedTarget === null)
            document.body.classList.remove("dragging");
    });
    window.addEventListener("drop", (event) => {
        document.body.classList.remove("dragging");
        if (!hasFiles(event))
            return;
        event.preventDefault();
        const files = event.dataTransfer.files;
        if (files.length === 1)
            openChainFile(files[0]);
    });
}

// ---------------------------------------------------------------------------
// The diagrams' context menu.

function menuItems(page) {
    const items = [];
    const overlays = page === BODE_PAGE ? state.bodeOverlays : page === PHASE_PAGE ? state.phaseOverlays : null;
    if (overlays) {
        items.push({ command: "elements", text: "Einzelglieder anzeigen", checked: overlays.elements,
                     run: () => toggle(overlays, "elements") });
        items.push({ command: "asymptotes", text: "Asymptoten anzeigen", checked: overlays.asymptotes,
                     run: () => toggle(overlays, "asymptotes") });
    }
    if (page === STEP_PAGE) {
        items.push({ command: "open-loop", text: "Offenen Kreis anzeigen", checked: state.stepLoops.open,
                     run: () => toggle(state.stepLoops, "open") });
        items.push({ command: "closed-loop", text: "Geschlossenen Kreis anzeigen", checked: state.stepLoops.closed,
                     run: () => toggle(state.stepLoops, "closed") });
    }
    if (items.length > 0)
        items.push(null);
    items.push({ command: "copy", text: "Bild kopieren", run: () => copyImage(page) });
    items.push({ command: "png", text: "Bild speichern (PNG)", run: () => runHandler(saveImage, page, "png") });
    items.push({ command: "svg", text: "Bild speichern (SVG)", run: () => runHandler(saveImage, page, "svg") });
    items.push({ command: "csv", text: "Werte speichern (CSV)", run: () => runHandler(saveValues, page) });
    return items;
}

// A check item keeps its choice for every later draw and draws as
// "Zeichnen" does.
function toggle(choices, key) {
    choices[key] = !choices[key];
    runHandler(ZeichnenClick);
}

let focusBeforeMenu = null;
function openMenu(page, clientX, clientY) {
    const menu = $("context-menu");
    menu.replaceChildren();
    for (const item of menuItems(page)) {
        if (item === null) {
            menu.append(document.createElement("hr"));
            continue;
        }
        const element = document.createElement("div");
        element.className = "item";
        element.tabIndex = -1;
        element.dataset.command = item.command;
        element.textContent = item.text;
        if (item.checked !== undefined) {
            element.setAttribute("role", "menuitemcheckbox");
            element.setAttribute("aria-checked", String(item.checked));
        } else {
            element.setAttribute("role", "menuitem");
        }
        element.addEventListener("click", () => {
            closeMenu();
            item.run();
        });
        menu.append(element);
    }
    focusBeforeMenu = document.activeElement;
    menu.hidden = false;
    // Beside the pointer, kept inside the viewport.
    const width = menu.offsetWidth;
    const height = menu.offsetHeight;
    menu.style.left = `${Math.max(0, Math.min(clientX, innerWidth - width))}px`;
    menu.style.top = `${Math.max(0, Math.min(clientY, innerHeight - height))}px`;
    menu.querySelector(".item").focus();
}

function closeMenu() {
    const menu = $("context-menu");
    if (menu.hidden)
        return;
    menu.hidden = true;
    if (focusBeforeMenu && document.contains(focusBeforeMenu))
        focusBeforeMenu.focus();
    focusBeforeMenu = null;
}

function bindMenu() {
    const menu = $("context-menu");
    document.addEventListener("mousedown", (event) => {
        if (!menu.hidden && !menu.contains(event.target))
            closeMenu();
    }, true);
    window.addEventListener("blur", closeMenu);
    window.addEventListener("resize", closeMenu);
    menu.addEventListener("contextmenu", (event) => event.preventDefault());
    menu.addEventListener("keydown", (event) => {
        const items = Array.from(menu.querySelectorAll(".item"));
        const at = items.indexOf(document.activeElement);
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
            event.preventDefault();
            const step = event.key === "ArrowDown" ? 1 : -1;
            items[(at + step + items.length) % items.length].focus();
        } else if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            if (at >= 0)
                items[at].click();
        } else if (event.key === "Escape" || event.key === "Tab") {
            event.preventDefault();
            closeMenu();
        }
    });
}

// ---------------------------------------------------------------------------
// The keyboard: the window's tab order, Enter on the buttons, and the
// window's shortcuts for chain files and copying.

function bindKeyboard() {
    const order = TAB_ORDER.map((id) => $(id));
    document.addEventListener("keydown", (event) => {
        if ($("msgbox").open || !$("context-menu").hidden)
            return;
        if (event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) {
            const at = order.indexOf(document.activeElement);
            if (at < 0 && !$("form1").contains(document.activeElement))
                return;
            event.preventDefault();
            const step = event.shiftKey ? -1 : 1;
            const next = order[((at < 0 ? (step > 0 ? -1 : 0) : at) + step + order.length) % order.length];
            next.focus();
            if (next.classList.contains("field"))
                next.select();
            return;
        }
        const plainCtrl = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
        if (plainCtrl && (event.key === "s" || event.key === "S")) {
            event.preventDefault();
            runHandler(saveChain);
        } else if (plainCtrl && (event.key === "o" || event.key === "O")) {
            event.preventDefault();
            $("chain-file").click();
        } else if (plainCtrl && (event.key === "c" || event.key === "C") &&
                   !(document.activeElement instanceof HTMLInputElement) && state.engine) {
            // In a field, Ctrl+C copies its text; elsewhere the page in front.
            event.preventDefault();
            copyImage(state.pageIndex);
        }
    });
    // Return presses the focused button as Space does; a held key's repeats
    // press nothing.
    for (const button of [$("btn-zeichnen"), $("btn-loeschen")]) {
        button.addEventListener("keydown", (event) => {
            if (event.key !== "Enter" || event.ctrlKey || event.altKey || event.metaKey || event.shiftKey)
                return;
            event.preventDefault();
            if (!event.repeat)
                button.click();
        });
    }
    $("btn-zeichnen").addEventListener("click", () => runHandler(ZeichnenClick));
    $("btn-loeschen").addEventListener("click", () => runHandler(Loeschen_BtnClick));
}

// ---------------------------------------------------------------------------
// Start-up: the form at once; the engine's defaults, page names and sizes
// once it has loaded; then, after the first paint, the timer's one tick.

function startTimer() {
    requestAnimationFrame(() => requestAnimationFrame(() => {
        setTimeout(() => {
            if (!state.timerDone)
                runHandler(Timer1Timer);
            keepForOffline();
        }, TIMER_INTERVAL_MS);
    }));
}

// The service worker keeps the site's files for use without a network, and
// with it the browser offers to install the page as an app. It needs a
// secure origin (HTTPS, localhost); elsewhere, and from a file share, the
// page works as before, online only. It is asked for after the first
// picture, which it must not delay.
function keepForOffline() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext)
        return;
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
}

async function start() {
    describeAutoSeparator();
    window.addEventListener("languagechange", describeAutoSeparator);
    $("separator").addEventListener("change", (event) => {
        state.separatorChoice = event.target.value;
    });
    $("form1").inert = true;
    buildNotebook(PAGE_NAMES);
    bindNotebook();
    bindMessageBox();
    bindMenu();
    bindKeyboard();
    bindFiles();
    layout();
    // The stage changes size with the viewport and with the bar above it,
    // which takes another row when its text grows or the screen narrows.
    new ResizeObserver(() => layout()).observe($("stage"));
    watchDeviceRatio();

    let engine;
    try {
        engine = await loadEngine();
    } catch (failure) {
        $("status").textContent = `Die Rechenmaschine konnte nicht geladen werden: ${failure.message ?? failure}`;
        document.body.dataset.state = "failed";
        return;
    }
    state.engine = engine;
    const names = Array.from(engine.pageNames);
    if (names.join("\n") !== PAGE_NAMES.join("\n"))
        buildNotebook(names);
    state.pages.forEach((entry, i) => {
        const size = engine.pageSize(i);
        entry.width = size.width;
        entry.height = size.height;
        sizePage(i);
    });
    layout();
    // The page in front was shown when the window opened.
    engine.pageToFront(state.pageIndex);
    putChain(engine.defaults());
    $("form1").inert = false;
    $("status").textContent = "";
    document.body.dataset.state = "ready";
    // The first control in the order has the focus when the window opens.
    $("notebook").focus({ preventScroll: true });
    startTimer();
}

start();

// The first picture after loading (scripts/web.sh bench): the page opened
// afresh (empty cache) from a local server in headless chromium, several
// times; for each, the load event, the moment the page in front shows the
// start-up draw (the timer's handler done), the moment every page is drawn,
// and the main thread's long tasks (over 50 ms) until then. Reported as
// medians, beside the load event of the same runs.
//
//   node tests/web/first_picture.mjs [site folder ...]
// With folders given, each is served and measured in turn in the same
// browser (a site before and after a change, side by side).
import {resolve} from "node:path";

import {site, startBrowser, startServer} from "./support.mjs";

const kRuns = Number(process.env.FG_FIRST_PICTURE_RUNS ?? 7);

// Before anything of the page runs: long tasks and the moment the page in
// front shows a drawn picture (its canvas says so), both in the page's own
// clock (from navigation start).
function watchFirstPicture() {
    window.fgLongTasks = [];
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
            window.fgLongTasks.push({start: entry.startTime, duration: entry.duration});
    }).observe({type: "longtask", buffered: true});
    new MutationObserver(() => {
        const front = document.getElementById("canvas-0");
        if (window.fgFirstPicture === undefined && front &&
            /: gezeichnet$/.test(front.getAttribute("aria-label") ?? ""))
            window.fgFirstPicture = performance.now();
    }).observe(document, {subtree: true, attributes: true, attributeFilter: ["aria-label"]});
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
};

async function measure(browser, root) {
    const server = await startServer(root);
    const url = server.url;
    const runs = [];
    for (let run = 0; run < kRuns; ++run) {
        const context = await browser.createBrowserContext();
        const tab = await context.newPage();
        await tab.setViewport({width: 1280, height: 800, deviceScaleFactor: 1});
        await tab.evaluateOnNewDocument(watchFirstPicture);
        await tab.goto(url);
        await tab.waitForFunction(() => window.fgFirstPicture !== undefined, {timeout: 20000});
        // every page drawn: the pages not in front come when the browser is idle
        await tab.waitForFunction(() => Array.from(document.querySelectorAll(".page canvas[role=img]"))
            .every((canvas) => canvas.dataset.stale === undefined && !/: leer$/.test(canvas.getAttribute("aria-label"))),
                                  {timeout: 20000});
        await new Promise((done) => setTimeout(done, 300));
        runs.push(await tab.evaluate(() => {
            const [navigation] = performance.getEntriesByType("navigation");
            return {load: navigation.loadEventStart, first: window.fgFirstPicture,
                    tasks: window.fgLongTasks.map((task) => task.duration)};
        }));
        await context.close();
    }
    await server.close();
    return runs;
}

const roots = process.argv.length > 2 ? process.argv.slice(2).map((folder) => resolve(folder)) : [site];
const {browser, close} = await startBrowser();
try {
    for (const root of roots) {
        const runs = await measure(browser, root);
        const longest = runs.map((run) => Math.max(0, ...run.tasks));
        console.log(`${root} (${kRuns} loads, medians):`);
        console.log(`  load event ${median(runs.map((r) => r.load)).toFixed(0)} ms, ` +
                    `front page drawn ${median(runs.map((r) => r.first)).toFixed(0)} ms after navigation, ` +
                    `${median(runs.map((r) => r.first - r.load)).toFixed(0)} ms after the load event`);
        console.log(`  longest main-thread task ${median(longest).toFixed(0)} ms ` +
                    `(each run: ${longest.map((t) => t.toFixed(0)).join(", ")})`);
        console.log(`  after the load event, each run: ` +
                    runs.map((r) => (r.first - r.load).toFixed(0)).join(", ") + " ms");
    }
} finally {
    await close();
}

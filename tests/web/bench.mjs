// The page's figures (scripts/web.sh bench): one "Zeichnen" with all five
// pages timed in headless chromium with performance.now, against the native
// command (bench_web_native) timed in the same run; the page's load time
// from a local server; and its size as a server sends it gzipped.
import {execFileSync} from "node:child_process";
import {readdirSync, readFileSync} from "node:fs";
import {join} from "node:path";
import {gzipSync} from "node:zlib";

import {nativeBuild, site, startBrowser, startServer} from "./support.mjs";

const kAllSeven = {P: true, T: true, PT1: true, PT2: true, I: true, D: true, DT1: true};
const kChains = {
    default_chain: {P: false, T: false, PT1: true, PT2: false, I: false, D: false, DT1: true},
    all_seven: kAllSeven,
};
const kRuns = 30;

// The native command, in milliseconds per draw.
const nativeReport = JSON.parse(execFileSync(join(nativeBuild, "bench/bench_web_native"),
    ["--benchmark_format=json", "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
    {encoding: "utf8", env: {...process.env, QT_QPA_PLATFORM: "offscreen"}}));
const native = {};
for (const run of nativeReport.benchmarks)
    if (run.aggregate_name === "median")
        native[run.run_name.split("/")[1]] = run.real_time;

const server = await startServer();
const browser = await startBrowser();
try {
    const tab = await browser.browser.newPage();
    // The page itself: from navigation to the engine ready and the first
    // draw shown, where the page is there; else the engine alone.
    const hasPage = readdirSync(site).includes("index.html");
    const loadStart = Date.now();
    if (hasPage) {
        await tab.goto(server.url);
        await tab.waitForFunction(() => Number(document.body.dataset.handled ?? 0) >= 1, {timeout: 10000});
    } else {
        await tab.goto(server.url + "blank.html");
        await tab.evaluate(async () => { await import("/engine.js").then((m) => m.loadEngine()); });
    }
    const loadTime = Date.now() - loadStart;
    const pageLoad = await tab.evaluate(() => {
        const [navigation] = performance.getEntriesByType("navigation");
        return navigation ? navigation.loadEventEnd - navigation.startTime : null;
    });

    await tab.goto(server.url + "blank.html");
    const web = await tab.evaluate(async (chains, runs) => {
        const {loadEngine} = await import("/engine.js");
        const engine = await loadEngine();
        const {texts} = engine.defaults();
        const result = {};
        for (const [name, ticks] of Object.entries(chains)) {
            for (let i = 0; i < 3; ++i)
                engine.draw({texts, ticks, separator: "."});
            const times = [];
            for (let i = 0; i < runs; ++i) {
                const start = performance.now();
                engine.draw({texts, ticks, separator: "."});
                times.push(performance.now() - start);
            }
            times.sort((a, b) => a - b);
            result[name] = times[Math.floor(times.length / 2)];
        }
        return result;
    }, kChains, kRuns);

    let raw = 0, gzipped = 0;
    for (const name of readdirSync(site)) {
        const bytes = readFileSync(join(site, name));
        raw += bytes.length;
        gzipped += gzipSync(bytes, {level: 6}).length;
    }

    console.log(`Zeichnen, all five pages (median of ${kRuns} in chromium, of 5 natively):`);
    for (const name of Object.keys(kChains))
        console.log(`  ${name}: web ${web[name].toFixed(2)} ms, native ${native[name].toFixed(2)} ms, ` +
                    `ratio ${(web[name] / native[name]).toFixed(1)}`);
    console.log(`load: ${loadTime} ms until ${hasPage ? "the timer's first draw" : "the engine is ready"}` +
                (pageLoad !== null ? ` (load event after ${pageLoad.toFixed(0)} ms)` : ""));
    console.log(`size: ${(raw / 1024).toFixed(0)} KiB, gzip -6 ${(gzipped / 1024).toFixed(0)} KiB`);
} finally {
    await browser.close();
    await server.close();
}

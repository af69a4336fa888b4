#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release, runs them all and
# prints two Markdown tables: first the draw command's ratio to its floor
# (the arithmetic it cannot avoid plus painting the images), then each
# benchmark's median wall and CPU time, target and whether it is met.
# Exits non-zero when a benchmark program fails; a missed target only shows.
# Environment: BUILD_DIR (default build-bench), REPETITIONS (default 10; the
# draw command and start-up set their own counts).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test

build_dir=${BUILD_DIR:-build-bench}
repetitions=${REPETITIONS:-10}
ratio_rounds=${RATIO_ROUNDS:-5}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DFG_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" \
  --target bench_model bench_diagrams bench_step bench_app startup_bench export_bench >/dev/null

results=$(mktemp)
messages=$(mktemp)
rounds=$(mktemp)
trap 'rm -f "$results" "$messages" "$rounds"' EXIT

failed=0
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for program in bench_app startup_bench bench_diagrams bench_step bench_model export_bench; do
  echo "running $program ..." >&2
  status=0
  "$build_dir/bench/$program" --benchmark_format=csv \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    2>"$messages" | tail -n +2 >>"$results" || status=$?
  if ((status != 0)); then
    cat "$messages" >&2
    echo "\"$program\",,,,,,,,true,\"exited with status $status\"" >>"$results"
    failed=1
  fi
done

# The draw command against its floor in rounds taken close together, so that
# a change in the machine's load falls on both alike: each round times the
# window's draw command, then both diagrams into images and the floor.
for ((round = 1; round <= ratio_rounds; round++)); do
  echo "ratio round $round of $ratio_rounds ..." >&2
  for run in "bench_app" \
             "bench_diagrams --benchmark_filter=^(drawCommandOnRaster|drawCommandFloor|fourPagesOnRaster|fourPagesFloor|fivePagesOnRaster|fivePagesFloor)/ --benchmark_repetitions=3"; do
    # shellcheck disable=SC2086 # the program and its options
    $build_dir/bench/$run --benchmark_format=csv --benchmark_report_aggregates_only=true \
      2>"$messages" | tail -n +2 | sed "s/^/$round,/" >>"$rounds" ||
      { cat "$messages" >&2; failed=1; }
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
echo
echo "Machine: ${model:-unknown CPU}, $(nproc) cores; $(date +%F);" \
  "load average ${load_before} before, ${load_after} after"
echo

# Google Benchmark's times in nanoseconds, whatever unit a row gives.
awk_ns='
function ns(value, unit) {
  if (unit == "ms") return value * 1e6
  if (unit == "us") return value * 1e3
  if (unit == "s") return value * 1e9
  return value
}
'

# Rows of $rounds: round, then the CSV row. Per round, the median CPU time of
# the draw command over that of its floor (CPU time: a busy machine disturbs
# it less than wall time); shown is the median over the rounds, with the
# smallest and largest.
awk -F, "$awk_ns"'
{
  gsub(/"/, "")
  if ($2 !~ /_median$/) next
  name = $2; sub(/_median$/, "", name); sub(/\/repeats:[0-9]+/, "", name)
  cpu[$1, name] = ns($5, $6)
  if ($1 > last) last = $1
}
function median(values, n,    i, j, t) {
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && values[j - 1] > values[j]; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
  return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
# "1.14 (1.10–1.19)" for the command over its reference (the floor unless
# named), or "missing"
function ratioOf(command, chain, reference,    r, n, values, v) {
  if (reference == "") reference = "drawCommandFloor"
  n = 0
  for (r = 1; r <= last; r++)
    if (((r, command "/" chain) in cpu) && ((r, reference "/" chain) in cpu))
      values[++n] = cpu[r, command "/" chain] / cpu[r, reference "/" chain]
  if (n == 0) return "missing"
  v = median(values, n)
  worst = v > worst ? v : worst
  return sprintf("%.2f (%.2f–%.2f)", v, values[1], values[n])
}
function row(command, label, reference,    d, a, met) {
  worst = 0
  d = ratioOf(command, "default_chain", reference); a = ratioOf(command, "all_seven", reference)
  met = (d != "missing" && a != "missing" && worst <= 1.3) ? "yes" : "**no**"
  if (reference == "drawCommandOnRaster" || reference == "fourPagesOnRaster")
    printf "| %s | %s | %s | | |\n", label, d, a
  else
    printf "| %s | %s | %s | ≤ 1.3 | %s |\n", label, d, a, met
}
END {
  printf "Draw command ÷ its floor, median of %d rounds (smallest–largest):\n\n", last
  print "| draw command | default chain | all seven | target | met |"
  print "|---|---|---|---|---|"
  row("drawCommandOnRaster", "both diagrams into two images (`drawCommandOnRaster`)")
  row("drawCommand", "a click in the shown window, all five pages (`drawCommand`) ÷ `fivePagesFloor`", "fivePagesFloor")
  row("fourPagesOnRaster", "all four pages into four images (`fourPagesOnRaster`) ÷ `fourPagesFloor`", "fourPagesFloor")
  row("fivePagesOnRaster", "all five pages into five images (`fivePagesOnRaster`) ÷ `fivePagesFloor`", "fivePagesFloor")
  row("fourPagesOnRaster", "what the phase and step pages add: `fourPagesOnRaster` ÷ `drawCommandOnRaster`", "drawCommandOnRaster")
  row("fivePagesOnRaster", "what the root locus page adds: `fivePagesOnRaster` ÷ `fourPagesOnRaster`", "fourPagesOnRaster")
  print ""
}' "$rounds"

# CSV rows: name, iterations, real_time, cpu_time, time_unit, bytes/s, items/s,
# label, error_occurred, error_message, then the user counters (peak_rss_MB).
awk -F, "$awk_ns"'
function show(t) {
  if (t >= 1e6) return sprintf("%.3f ms", t / 1e6)
  if (t >= 1e3) return sprintf("%.1f µs", t / 1e3)
  return sprintf("%.0f ns", t)
}
# target in ns (0: none) for a benchmark name without its aggregate suffix;
# the absolute ones of the draw command hold for the two diagrams they were
# set for (the click now draws four pages, held to its floor instead)
function target(name) {
  if (name == "drawCommandOnRaster/default_chain") return 1.0e6
  if (name == "drawCommandOnRaster/all_seven") return 2.0e6
  if (name == "startUpToFirstDiagram") return 250e6
  if (name == "exporterTwoPngs") return 25e6
  return 0
}
function targetText(name) {
  if (name == "drawCommandOnRaster/default_chain") return "≤ 1.0 ms"
  if (name == "drawCommandOnRaster/all_seven") return "≤ 2.0 ms"
  if (name == "startUpToFirstDiagram") return "≤ 250 ms"
  if (name == "exporterTwoPngs") return "≤ 25 ms"
  return ""
}
{
  gsub(/"/, "")
  name = $1
  base = name; sub(/_(mean|median|stddev|cv|min|max)$/, "", base)
  sub(/\/repeats:[0-9]+/, "", base); sub(/\/iterations:[0-9]+/, "", base); sub(/\/manual_time/, "", base)
  # a benchmark that skipped with an error reports each run, no aggregates
  if ($9 == "true") { failed[base] = $10; order(base); next }
  if (name !~ /_(median|min|max)$/) next
  aggregate = name; sub(/.*_/, "", aggregate)
  t = ns($3, $5)
  # a manually timed benchmark (start-up) has no CPU time of its own
  if (aggregate == "median") {
    median[base] = t; order(base)
    if (name !~ /manual_time/) cpu[base] = ns($4, $5)
  }
  if (aggregate == "min") low[base] = t
  if (aggregate == "max") { high[base] = t; if ($11 != "") rss = $11 }
}
function order(base) { if (!(base in seen)) { seen[base] = 1; names[++count] = base } }
END {
  print "| benchmark | median | median CPU | target | met |"
  print "|---|---|---|---|---|"
  for (i = 1; i <= count; i++) {
    b = names[i]
    if (b in failed) { printf "| %s | failed: %s | | | **no** |\n", b, failed[b]; continue }
    goal = target(b)
    shown = show(median[b])
    if (b in low) shown = shown sprintf(" (min %s, max %s)", show(low[b]), show(high[b]))
    met = goal == 0 ? "" : (median[b] <= goal ? "yes" : "**no**")
    printf "| %s | %s | %s | %s | %s |\n", b, shown, (b in cpu) ? show(cpu[b]) : "", targetText(b), met
    if (b == "startUpToFirstDiagram" && rss != "")
      printf "| peak RSS of the start-up (largest of its runs) | %.1f MB | | ≤ 80 MB | %s |\n",
             rss, rss <= 80 ? "yes" : "**no**"
  }
  exporterRatios()
  readoutRatios()
  closedStepRatios()
  rootLocusRatios()
}
# the exporter against its references of the same run
function ratio(label, value, goalText, met) {
  printf "| %s | %.2f | %s | %s |\n", label, value, goalText, goalText == "" ? "" : (met ? "yes" : "**no**")
}
function exporterRatios(  one, two, draw) {
  # the two pairs timed in turns (export_bench.cpp)
  if ("exporterTwoPngs" in median && "naiveTwoPngs" in median)
    ratio("exporterTwoPngs / naiveTwoPngs (the same two PNG files from a naive C++ program)",
          median["exporterTwoPngs"] / median["naiveTwoPngs"], "≤ 1.5",
          median["exporterTwoPngs"] <= 1.5 * median["naiveTwoPngs"])
  if ("exporterHelp" in median && "processStartTrue" in median)
    ratio("exporterHelp / processStartTrue", median["exporterHelp"] / median["processStartTrue"], "", 0)
  if ("exporterTwoPngs" in median && "processStartTrue" in median)
    ratio("exporterTwoPngs / processStartTrue", median["exporterTwoPngs"] / median["processStartTrue"], "", 0)
  if ("exporterTwoPngs" in median && "exporterHelp" in median)
    ratio("exporterTwoPngs / exporterHelp", median["exporterTwoPngs"] / median["exporterHelp"], "", 0)
  if ("exporterTwoPngs" in median && "matplotlibTwoPngs" in median)
    ratio("matplotlibTwoPngs / exporterTwoPngs", median["matplotlibTwoPngs"] / median["exporterTwoPngs"],
          "≥ 30", median["matplotlibTwoPngs"] >= 30 * median["exporterTwoPngs"])
  one = median["batchToCsv/jobs:1"]; two = median["batchToCsv/jobs:2"]
  draw = median["drawCommandOnRaster/default_chain"]
  if (one > 0 && two > 0)
    ratio("batchToCsv jobs:1 / jobs:2", one / two, "≥ 1.8", one >= 1.8 * two)
  if (one > 0 && draw > 0) {
    ratio("batchToCsv/jobs:1 per chain / drawCommandOnRaster/default_chain", one / 10000 / draw, "≤ 1.5", one / 10000 <= 1.5 * draw)
    ratio("batchToCsv/jobs:2 per chain × 2 / drawCommandOnRaster/default_chain", two * 2 / 10000 / draw, "≤ 1.5", two * 2 / 10000 <= 1.5 * draw)
  }
}
# the step curve of the closed loop (response, samples, characteristics) beside the Bode page
function closedStepRatios(  chain, c, b) {
  split("default_chain all_seven", chains, " ")
  for (chain = 1; chain <= 2; chain++) {
    c = median["closedStepCurve/" chains[chain]]; b = median["bodeOnNullSurface/" chains[chain]]
    if (c > 0 && b > 0)
      ratio("closedStepCurve / bodeOnNullSurface, " chains[chain], c / b, "≤ 1", c <= b)
  }
}
# the root locus page beside the Bode page on the same kind of surface:
# computed alone (null), kept (recording) and painted (raster)
function rootLocusRatios(  chain, surface, r, b) {
  split("default_chain all_seven", chains, " ")
  split("onNullSurface onRecordingSurface onRasterSurface", surfaces, " ")
  for (surface = 1; surface <= 3; surface++)
    for (chain = 1; chain <= 2; chain++) {
      r = median[surfaces[surface] "/root_locus_" chains[chain]]
      b = median[surfaces[surface] "/bode_" chains[chain]]
      if (r > 0 && b > 0)
        ratio(surfaces[surface] "/root_locus / bode, " chains[chain], r / b, "≤ 1", r <= b)
    }
}
# a pointer move over a diagram (event, readout, repaint) beside a repaint of the box
function readoutRatios(  page) {
  split("bode ortskurve", pages, " ")
  for (page = 1; page <= 2; page++)
    if (("pointerMove/" pages[page]) in median && ("repaintBox/" pages[page]) in median)
      ratio("pointerMove/" pages[page] " / repaintBox/" pages[page],
            median["pointerMove/" pages[page]] / median["repaintBox/" pages[page]], "", 0)
}' "$results"
exit "$failed"

#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release, runs them all and
# prints two Markdown tables: first the draw command's ratio to its floor
# (the arithmetic it cannot avoid plus painting both images), then each
# benchmark's median wall and CPU time, target and whether it is met.
# Exits non-zero when a benchmark program fails; a missed target only shows.
# Environment: BUILD_DIR (default build-bench), REPETITIONS (default 10; the
# draw command and start-up set their own counts).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test

build_dir=${BUILD_DIR:-build-bench}
repetitions=${REPETITIONS:-10}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DFG_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" \
  --target bench_model bench_diagrams bench_app startup_bench >/dev/null

results=$(mktemp)
messages=$(mktemp)
trap 'rm -f "$results" "$messages"' EXIT

failed=0
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for program in bench_app startup_bench bench_diagrams bench_model; do
  echo "running $program ..." >&2
  status=0
  # repetitions of different benchmarks interleaved, so that a change in the
  # machine's load falls on the draw command and its floor alike
  "$build_dir/bench/$program" --benchmark_format=csv \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    2>"$messages" | tail -n +2 >>"$results" || status=$?
  if ((status != 0)); then
    cat "$messages" >&2
    echo "\"$program\",,,,,,,,true,\"exited with status $status\"" >>"$results"
    failed=1
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
echo
echo "Machine: ${model:-unknown CPU}, $(nproc) cores; $(date +%F);" \
  "load average ${load_before} before, ${load_after} after"
echo

# CSV rows: name, iterations, real_time, cpu_time, time_unit, bytes/s, items/s,
# label, error_occurred, error_message, then the user counters (peak_rss_MB).
awk -F, '
function ns(value, unit) {
  if (unit == "ms") return value * 1e6
  if (unit == "us") return value * 1e3
  if (unit == "s") return value * 1e9
  return value
}
function show(t) {
  if (t >= 1e6) return sprintf("%.3f ms", t / 1e6)
  if (t >= 1e3) return sprintf("%.1f µs", t / 1e3)
  return sprintf("%.0f ns", t)
}
# target in ns (0: none) for a benchmark name without its aggregate suffix
function target(name) {
  if (name == "drawCommand/default_chain") return 1.0e6
  if (name == "drawCommand/all_seven") return 2.0e6
  if (name == "startUpToFirstDiagram") return 250e6
  return 0
}
function targetText(name) {
  if (name == "drawCommand/default_chain") return "≤ 1.0 ms"
  if (name == "drawCommand/all_seven") return "≤ 2.0 ms"
  if (name == "startUpToFirstDiagram") return "≤ 250 ms"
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
# the draw command (benchmark name without its chain) to its floor, by
# median CPU time, which a busy machine disturbs less than wall time
function ratio(command, chain) {
  if (!((command "/" chain) in cpu) || !(("drawCommandFloor/" chain) in cpu)) return ""
  return cpu[command "/" chain] / cpu["drawCommandFloor/" chain]
}
function ratioRow(command, label,    d, a, met) {
  d = ratio(command, "default_chain"); a = ratio(command, "all_seven")
  if (d == "" || a == "") { printf "| %s | missing | missing | ≤ 1.3 | **no** |\n", label; return }
  met = (d <= 1.3 && a <= 1.3) ? "yes" : "**no**"
  printf "| %s | %.2f | %.2f | ≤ 1.3 | %s |\n", label, d, a, met
}
END {
  print "| draw command ÷ its floor (median CPU time) | default chain | all seven | target | met |"
  print "|---|---|---|---|---|"
  ratioRow("drawCommandOnRaster", "both diagrams into two images (drawCommandOnRaster)")
  ratioRow("drawCommand", "a click in the shown window (drawCommand)")
  print ""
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
}' "$results"
exit "$failed"

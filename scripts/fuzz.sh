#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on
# a scratch copy of its seed corpus, so the corpus in the repository never
# grows here. Exits non-zero on any finding (crash, sanitizer report, failed
# check, hang, leak or memory blow-up); the inputs that caused it are kept in
# <build dir>/fuzz-findings/<target>/.
# Usage: scripts/fuzz.sh [seconds per target]   (default 60)
# Environment: FUZZ_BUILD_DIR (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_numtext fuzz_pipeline fuzz_export_input)

if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: seconds must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

# clang with libFuzzer and the sanitizer runtimes (clang, libclang-rt-14-dev)
scripts/deps.sh ci
probe=$(mktemp -d)
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe/probe" 2>"$probe/log"; then
  cat "$probe/log" >&2
  echo "fuzz.sh: clang++ cannot link a libFuzzer target (packages clang, libclang-rt-14-dev)" >&2
  rm -rf "$probe"
  exit 2
fi
rm -rf "$probe"

cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ \
  -DFG_BUILD_FUZZ=ON -DFG_BUILD_APP=OFF -DFG_BUILD_TESTS=OFF -DFG_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j 2 --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/corpus-$target"
  mkdir -p "$work/findings-$target"
  log="$work/$target.log"
  echo "== $target: ${seconds} s"
  set +e
  # -timeout: one input running longer than 10 s counts as a hang
  "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/findings-$target/" \
    "$work/corpus-$target" >"$log" 2>&1
  rc=$?
  set -e

  # the last status line carries coverage and corpus; the final stats the rest
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  speed=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
  cov=$(sed -nE 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/.*/cov \1, ft \2, corpus \3/p' <<<"$last")
  findings=$(find "$work/findings-$target" -type f | wc -l)

  if [[ $rc -eq 0 && $findings -eq 0 ]]; then
    echo "$target: no findings; ${runs:-?} runs, ${speed:-?} exec/s, ${cov:-coverage unknown}"
    passed=$((passed + 1))
  else
    echo "$target: FINDING (exit code $rc)" >&2
    grep -A 12 -E '\*\*\* FINDING|ERROR: |SUMMARY: ' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    mkdir -p "$build_dir/fuzz-findings/$target"
    cp -r "$work/findings-$target/." "$build_dir/fuzz-findings/$target/"
    echo "$target: inputs kept in $build_dir/fuzz-findings/$target/" >&2
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

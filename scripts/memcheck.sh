#!/usr/bin/env bash
# Runs the model and diagrams test programs under valgrind memcheck.
# Usage: scripts/memcheck.sh BUILD_DIR
#
# Only memcheck's own findings count here. valgrind emulates the x87 unit
# with 64-bit doubles and without its status flags, so the bit-exact and
# fault assertions of these suites cannot hold under it; they are judged in
# the plain and sanitizer runs. A memcheck error exits with 99, a crash with
# a signal status; both fail this script. So does a program that runs longer
# than MEMCHECK_SECONDS (default 600; each takes seconds): a loop whose end
# rests on the extended format's precision or range shows here as a hang.
set -uo pipefail
build_dir=${1:?usage: scripts/memcheck.sh BUILD_DIR}
limit=${MEMCHECK_SECONDS:-600}

# Left out under memcheck: the bulk comparisons with the unit, which valgrind
# does not emulate (its x87 has 64-bit doubles), and the sweeps over many
# seeded chains, pages or glyphs, which take the code paths of the smaller
# cases beside them again and again and would take hours at valgrind's pace.
# The sanitizer build runs all of them.
declare -A left_out=(
  [model_tests]='*AgainstTheUnit*:Verdict.BothWaysAgreeOnRandomChains:RootLocus.RandomChains*:CriticalGain.ThreeLags*:ComplexDivision.EqualsTheCompilersDivisionOnTheUnit'
  [diagrams_tests]=''
  [raster_tests]='*SeededPages.*:CarriedGlyphs.EveryCharacterAloneAndInEveryPair*'
)

status=0
for test in tests/model/model_tests tests/diagrams/diagrams_tests tests/diagrams/raster/raster_tests; do
  exe="$build_dir/$test"
  filter=()
  [[ -n "${left_out[$(basename "$test")]}" ]] && filter=(--gtest_filter="-${left_out[$(basename "$test")]}")
  if [[ ! -x "$exe" ]]; then
    echo "memcheck: $exe not built" >&2
    status=1
    continue
  fi
  log=$(mktemp)
  timeout --kill-after=30 "$limit" \
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --log-file="$log" "$exe" --gtest_brief=1 "${filter[@]}" >/dev/null 2>&1
  rc=$?
  if [[ $rc -eq 124 || $rc -eq 137 ]]; then
    echo "memcheck $(basename "$exe"): not finished within $limit s" >&2
    status=1
    rm -f "$log"
    continue
  fi
  errors=$(grep -E "ERROR SUMMARY" "$log" | tail -1)
  echo "memcheck $(basename "$exe"): ${errors#==*== }"
  if [[ $rc -eq 99 || $rc -ge 128 ]]; then
    cat "$log" >&2
    status=1
  fi
  rm -f "$log"
done
exit $status

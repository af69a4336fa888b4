#!/usr/bin/env bash
# Runs every example of the exporter's documentation as written: the command
# lines of README.md's Export section, of --help and of both manual pages,
# with the README's ketten.csv beside them, each in a fresh folder, under the
# C locale and under a German one. The German locale is made with localedef
# in a folder of the test's own (the machine may have none installed); the
# test is skipped (status 77) only where localedef is missing.
# Usage: doc_examples.sh EXPORTER SOURCE_DIR
set -euo pipefail

exporter=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v localedef >/dev/null; then
  echo "doc_examples: localedef missing, no German locale to run under" >&2
  exit 77
fi
mkdir -p "$work/locales"
localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" >/dev/null 2>&1 || true
if [[ ! -e "$work/locales/de_DE.UTF-8/LC_NUMERIC" ]]; then
  echo "doc_examples: localedef could not make de_DE.UTF-8" >&2
  exit 1
fi

# The program under the name the examples use.
mkdir -p "$work/bin"
ln -s "$(cd "$(dirname "$exporter")" && pwd)/$(basename "$exporter")" "$work/bin/frequenzgang-export"

# README: the command lines of the Export section, comments removed, and
# the block after "`ketten.csv`" as the batch file.
export_section=$(sed -n '/^## Export$/,/^## /p' "$source_dir/README.md")
readme=$(grep -E '^frequenzgang-export ' <<<"$export_section" | sed -E 's/[[:space:]]+#.*$//')
awk '/^`ketten.csv`/ {found = 1} found && /^```$/ {inside = !inside; if (!inside) exit; next}
     found && inside' <<<"$export_section" >"$work/ketten.csv"
if [[ ! -s "$work/ketten.csv" ]]; then
  echo "doc_examples: README.md shows no ketten.csv" >&2
  exit 1
fi

help=$("$exporter" --help | sed -n '/^Beispiele:/,/^$/p' | grep -E '^ +frequenzgang-export ' | sed -E 's/^ +//')

# A manual page's examples: the lines of its example section's .nf blocks
# that call the program, with groff's escapes undone.
man_examples() {
  sed -n '/^\.SH \(EXAMPLES\|BEISPIELE\)/,/^\.SH [^BE]/p' "$1" | grep -E '^frequenzgang-export ' |
    sed -e 's/\\-/-/g' -e 's/\\&//g'
}
man_en=$(man_examples "$source_dir/data/man/frequenzgang-export.1")
man_de=$(man_examples "$source_dir/data/man/de/frequenzgang-export.1")

# Every manual page shows the README's batch file.
for page in "$source_dir/data/man/frequenzgang-export.1" "$source_dir/data/man/de/frequenzgang-export.1"; do
  shown=$(awk '/^chain;/ {inside = 1} inside && /^\.fi/ {exit} inside' "$page" | sed -e 's/\\-/-/g')
  if [[ "$shown" != "$(cat "$work/ketten.csv")" ]]; then
    echo "doc_examples: $page shows another ketten.csv than README.md" >&2
    exit 1
  fi
done

failed=0
count=0
run_all() {  # SOURCE LOCALE-SETTINGS... ; the examples on standard input
  local source=$1
  shift
  local example
  while IFS= read -r example; do
    [[ -n "$example" ]] || continue
    count=$((count + 1))
    local folder
    folder=$(mktemp -d "$work/run.XXXXXX")
    cp "$work/ketten.csv" "$folder/"
    set +e
    (cd "$folder" && env "$@" PATH="$work/bin:$PATH" bash -c "$example" >"$folder/.out" 2>"$folder/.err")
    local status=$?
    set -e
    # head stops reading after its lines: the program, still writing, says
    # that the reader went away (status 3, no file written), and nothing else
    if [[ "$example" == *"| head"* ]]; then
      grep -vxF "frequenzgang-export: Die Standardausgabe kann nicht geschrieben werden: der Empfänger hat die Verbindung geschlossen" \
        "$folder/.err" >"$folder/.err-other" || true
      mv "$folder/.err-other" "$folder/.err"
    fi
    if [[ $status -ne 0 || -s "$folder/.err" ]]; then
      echo "FAILED ($source, $*): $example" >&2
      echo "  status $status; standard error:" >&2
      sed 's/^/    /' "$folder/.err" | head -n 10 >&2
      failed=$((failed + 1))
    fi
  done
}

for settings in "LC_ALL=C LANG=C" "LOCPATH=$work/locales LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8"; do
  # shellcheck disable=SC2086
  run_all README.md $settings <<<"$readme"
  # shellcheck disable=SC2086
  run_all --help $settings <<<"$help"
  # shellcheck disable=SC2086
  run_all frequenzgang-export.1 $settings <<<"$man_en"
  # shellcheck disable=SC2086
  run_all de/frequenzgang-export.1 $settings <<<"$man_de"
done

# each source shows its examples: none may lose them unnoticed
for source in readme help man_en man_de; do
  if [[ $(grep -c . <<<"${!source}") -lt 7 ]]; then
    echo "doc_examples: fewer than 7 examples found in $source" >&2
    failed=$((failed + 1))
  fi
done

echo "doc_examples: $count runs, $failed failed"
[[ $failed -eq 0 ]]

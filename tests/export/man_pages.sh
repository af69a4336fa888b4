#!/usr/bin/env bash
# The manual pages name what the programs show and take: the five page
# captions in both pages (English and German) of the window and of the
# exporter, every option that frequenzgang-export --help lists and every
# batch column that the exporter's message for an unknown column lists in
# both of the exporter's pages, the columns in their batch section (BATCHES,
# STAPEL). Names are looked for in the groff source with its
# escapes undone (\- is -, \f. and \& are dropped), each as a whole word, so
# that --bode is not found inside --bode-size.
# Usage: man_pages.sh EXPORTER SOURCE_DIR
set -euo pipefail

exporter=$1
source_dir=$2

plain() { sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\f[BIRP]//g' "$1"; }

# $1 names $2 as a whole word: no letter, digit or '-' on either side
names() { grep -qE -- "(^|[^A-Za-z0-9-])$2([^A-Za-z0-9-]|\$)" <<<"$1"; }

options=$("$exporter" --help | grep -oE -- '(^|[^A-Za-z0-9-])--?[a-z][a-z-]*' | sed -E 's/^[^-]//' |
          sort -u)
if [[ $(wc -l <<<"$options") -lt 20 ]]; then
  echo "man_pages: --help lists only these options: $options" >&2
  exit 1
fi

# the columns a batch header may name, from the exporter's own message
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf 'no-such-column\n' >"$folder/columns.csv"
message=$("$exporter" --batch "$folder/columns.csv" 2>&1 >/dev/null || true)
columns=$(sed -n 's/.*bekannt sind \(.*\) und die Felder.*/\1/p' <<<"$message" | tr -d ',')
if [[ $(wc -w <<<"$columns") -lt 10 ]]; then
  echo "man_pages: the exporter names only these batch columns: $message" >&2
  exit 1
fi

# the section of a groff text from the heading $2 to the next heading
section() { awk -v heading=".SH $2" '$0 == heading { on = 1; next } /^\.SH / { on = 0 } on' <<<"$1"; }

missing=0
for page in frequenzgang.1 de/frequenzgang.1 frequenzgang-export.1 de/frequenzgang-export.1; do
  text=$(plain "$source_dir/data/man/$page")
  for caption in Bode-Diagramm Ortskurve Phasengang Sprungantwort Wurzelortskurve; do
    if ! names "$text" "$caption"; then
      echo "data/man/$page does not name the page \"$caption\"" >&2
      missing=1
    fi
  done
  if [[ $page == *frequenzgang-export.1 ]]; then
    for option in $options; do
      if ! names "$text" "$option"; then
        echo "data/man/$page does not name the option $option of --help" >&2
        missing=1
      fi
    done
    heading=BATCHES
    [[ $page == de/* ]] && heading=STAPEL
    batches=$(section "$text" "$heading")
    for column in $columns; do
      if ! names "$batches" "$column"; then
        echo "data/man/$page does not name the batch column $column in $heading" >&2
        missing=1
      fi
    done
  fi
done
exit $missing

#!/usr/bin/env bash
# False alarms of the built-in roots in ordinary Russian text, with the three disguise switches
# on, without and with the extended list, without and with tools/allow-example.txt as
# allow.txt: the words the filter changes, per
# 10,000 words, and the most frequent of them. The corpora are what a Debian system carries:
# its Russian manual pages, and its Russian message catalogs in two halves (every other
# catalog), the second half kept out of the choice of the example's lines.
# Usage: bench/false-alarms.sh [BUILD]   (BUILD: a native build folder, default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
need=()
command -v groff >/dev/null || need+=(groff)
command -v msgunfmt >/dev/null || need+=(gettext)
[ -d /usr/share/man/ru ] || need+=(manpages-ru)
if [ "${#need[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update && apt-get install -y --no-install-recommends "${need[@]}"
  else
    echo "as root: apt-get install -y ${need[*]}" >&2
    exit 1
  fi
fi
[ -x "$build/quorv" ] || { echo "no $build/quorv: run make build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in /usr/share/man/ru/man*/*; do
  zcat -f "$f" | preconv -e utf-8 2>/dev/null | groff -man -Tutf8 -P-c 2>/dev/null | sed 's/\x08.//g'
done >"$work/manual-pages.txt"
i=0
: >"$work/catalogs-1.txt"
: >"$work/catalogs-2.txt"
for f in /usr/share/locale/ru/LC_MESSAGES/*.mo; do
  msgunfmt "$f" 2>/dev/null | grep '^msgstr' | sed 's/^msgstr[^"]*"//; s/"$//; s/\\n/ /g' \
    >>"$work/catalogs-$((i % 2 + 1)).txt"
  i=$((i + 1))
done
mkdir -p "$work/host/plugins"
cp "$build/quorv" "$work/host/"
cp "$build/plugins/filter.qvx" "$work/host/plugins/"
: >"$work/host/plugins/words.txt"
for corpus in manual-pages catalogs-1 catalogs-2; do
  for extended in off on; do
    printf 'lookalikes = on\nrepeats = on\nspaced = on\nextended = %s\n' "$extended" \
      >"$work/host/plugins/filter.ini"
    for allow in none allow-example.txt; do
      rm -f "$work/host/plugins/allow.txt"
      [ "$allow" = none ] || cp "$top/tools/allow-example.txt" "$work/host/plugins/allow.txt"
      python3 "$top/bench/false_alarms.py" "$work/$corpus.txt" "$work/host" \
        "$corpus, extended = $extended, allow.txt: $allow"
    done
  done
done

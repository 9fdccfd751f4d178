#!/usr/bin/env bash
# False alarms in ordinary text, with the three disguise switches on: of the built-in roots,
# with tools/allow-example.txt as allow.txt, with the extended list, and with it and the Latin
# spellings: the words the filter changes, per 10,000 words, and the most frequent of them.
# The corpora are what a Debian system carries: its Russian manual pages, its Russian message
# catalogs in two halves (every other catalog; the second half kept out of the choice of the
# example's lines and the lists' exceptions), English manual pages, and the word forms of the
# Russian dictionary. Then the share of bench/obscene-forms.txt each setting catches.
# Usage: bench/false-alarms.sh [BUILD]   (BUILD: a native build folder, default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
need=()
command -v groff >/dev/null || need+=(groff)
command -v msgunfmt >/dev/null || need+=(gettext)
command -v unmunch >/dev/null || need+=(hunspell-tools)
[ -f /usr/share/hunspell/ru_RU.dic ] || need+=(hunspell-ru)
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
# English manual pages (every 25th), for the Latin spellings; the Russian dictionary's word
# forms (hunspell-ru, unmunched), rare forms and some obscene words among them.
ls /usr/share/man/man[1-8]/* | awk 'NR % 25 == 0' | while read -r f; do
  zcat -f "$f" | groff -man -Tutf8 -P-c 2>/dev/null | sed 's/\x08.//g'
done >"$work/english-pages.txt"
unmunch /usr/share/hunspell/ru_RU.dic /usr/share/hunspell/ru_RU.aff 2>/dev/null >"$work/dictionary.txt"
# Each setting against the one it adds to: the built-in roots with the three switches; with
# allow-example.txt; with the extended list; with it and the Latin spellings.
settings() {
  printf 'lookalikes = on\nrepeats = on\nspaced = on\nextended = %s\ntranslit = %s\n' "$1" "$2" \
    >"$work/host/plugins/filter.ini"
  rm -f "$work/host/plugins/allow.txt"
  [ "$3" = none ] || cp "$top/tools/allow-example.txt" "$work/host/plugins/allow.txt"
}
for corpus in manual-pages catalogs-1 catalogs-2 english-pages dictionary; do
  for row in "off off none" "off off allow" "on off none" "on on none" "on on allow"; do
    set -- $row
    settings "$1" "$2" "$3"
    python3 "$top/bench/false_alarms.py" "$work/$corpus.txt" "$work/host" \
      "$corpus, extended = $1, translit = $2, allow-example.txt: $3"
  done
done
# The share of a table of obscene forms each setting catches, plain, disguised, in Latin.
for row in "off off none" "on off none" "off on none" "on on none" "on on allow"; do
  set -- $row
  settings "$1" "$2" "$3"
  python3 "$top/bench/coverage.py" "$top/bench/obscene-forms.txt" "$work/host" \
    "extended = $1, translit = $2, allow-example.txt: $3"
done

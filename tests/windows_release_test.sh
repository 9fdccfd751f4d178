#!/bin/sh
# The release archive under Wine, as a Windows user gets it: the sum matches, it holds the
# module, the word tool and the read-me (no words.txt), and both run from where it was
# unpacked: the module in a host's plug-in folder, the tool beside it on the words.txt that
# Notepad saved (UTF-8), exit codes as documented. Wine runs with a Russian locale, so the
# tool speaks Russian, as to our users.
# Usage: windows_release_test.sh WINE QUORV_EXE ZIP
set -eu
wine=$1
quorv=$2
zip=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
to1251() { iconv -f UTF-8 -t CP1251; }
from1251() { iconv -f CP1251 -t UTF-8; }

(cd "$(dirname "$zip")" && sha256sum -c "$(basename "$zip").sha256" >/dev/null) || fail "SHA-256 sum does not match"
mkdir -p "$dir/plugins"
(cd "$dir/plugins" && cmake -E tar xf "$zip")
files=$(cd "$dir/plugins" && ls | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "README.txt allow-example.txt filter-example.ini filter.qvx filtercheck.exe " ] || fail "the archive holds: $files"
# Both texts start with the UTF-8 byte order mark: older Notepad and most viewers show UTF-8
# without it as mojibake.
for f in README.txt filter-example.ini allow-example.txt; do
  [ "$(head -c 3 "$dir/plugins/$f" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$f has no byte order mark"
done
grep -q 'filter.ini' "$dir/plugins/README.txt" || fail "the read-me does not mention filter.ini"
grep -q 'words.txt' "$dir/plugins/README.txt" || fail "the read-me does not mention words.txt"
cp "$quorv" "$dir/quorv.exe"

# The module, unpacked into the host's plug-in folder: first start, then masking.
out=$(printf 'Ну ты ИДИОТ, Вася\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>/dev/null) | from1251 | tr -d '\r')
[ "$out" = "Ну ты *****, Вася" ] || fail "module from the archive gave: $out"
[ -f "$dir/plugins/words.txt" ] || fail "no words.txt created beside the module"

# The example settings, copied as filter.ini, are what the module reads and the tool finds clean.
cp "$dir/plugins/filter-example.ini" "$dir/plugins/filter.ini"
(cd "$dir/plugins" && "$wine" filtercheck.exe --check >"$dir/out" 2>&1) || fail "check with the example settings: $(cat "$dir/out")"
sed -i 's/^notice = on/notice = off/' "$dir/plugins/filter.ini"
out=$(printf 'хер\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>"$dir/err") | from1251 | tr -d '\r')
[ "$out" = "***" ] || fail "with notice = off the module gave: $out"
if from1251 <"$dir/err" | grep -q 'Ташвик'; then fail "notice = off still posts the notice"; fi
# The disguises switched on in the example settings: the DLL masks them, the tool names them.
sed -i 's/^lookalikes = off/lookalikes = on/; s/^repeats = off/repeats = on/; s/^spaced = off/spaced = on/' "$dir/plugins/filter.ini"
out=$(printf 'xуууй и х у й, debate\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>/dev/null) | from1251 | tr -d '\r')
[ "$out" = "***** и *****, debate" ] || fail "with the disguises on the module gave: $out"
out=$(printf 'xуй\n' | (cd "$dir/plugins" && "$wine" filtercheck.exe --explain 2>/dev/null) | tr -d '\r')
expected=$(printf "***\n  встроенный корень №5 'хуй', позиция 1: 'xуй' (lookalikes)")
[ "$out" = "$expected" ] || fail "explain with the disguises gave: $out"
rm "$dir/plugins/filter.ini"

# The example allow list, copied as allow.txt: what the built-in roots mask in ordinary words
# keeps its letters, the roots themselves do not.
cp "$dir/plugins/allow-example.txt" "$dir/plugins/allow.txt"
out=$(printf 'Команда рубля, хлеба: идиот\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>/dev/null) | from1251 | tr -d '\r')
[ "$out" = "Команда рубля, хлеба: *****" ] || fail "with allow-example.txt the module gave: $out"
rm "$dir/plugins/allow.txt"

# The tool beside it: the empty words.txt is clean.
(cd "$dir/plugins" && "$wine" filtercheck.exe --check >"$dir/out" 2>&1) || fail "check of the empty file: $(cat "$dir/out")"

# words.txt as Notepad saves it (UTF-8, no mark): read by the module, checked by the tool.
printf 'козел\r\nдебил\r\nдебил\r\n' >"$dir/plugins/words.txt"
out=$(printf 'Козел, ДЕБИЛ\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>/dev/null) | from1251 | tr -d '\r')
[ "$out" = "*****, *****" ] || fail "UTF-8 words.txt: the module gave: $out"
status=0
(cd "$dir/plugins" && "$wine" filtercheck.exe --check >"$dir/out" 2>&1) || status=$?
[ "$status" = 1 ] || fail "check exit status $status: $(cat "$dir/out")"
grep -q "примечание: прочитан в кодировке UTF-8 и перекодирован в Windows-1251" "$dir/out" || fail "no encoding note: $(cat "$dir/out")"
grep -q "строка 3 'дебил': то же, что строка 2 'дебил'" "$dir/out" || fail "no duplicate finding: $(cat "$dir/out")"
# A user whose interface language is English (the code page still Russian) reads English.
(cd "$dir/plugins" && env -u LC_ALL LANG=ru_RU.UTF-8 LC_MESSAGES=en_US.UTF-8 "$wine" filtercheck.exe --check >"$dir/out" 2>&1) || true
grep -q "line 3 'дебил': duplicate of line 2 'дебил'" "$dir/out" && grep -q "note: read as UTF-8, converted to Windows-1251" "$dir/out" || fail "in English: $(cat "$dir/out")"
out=$(printf 'Козел!\n' | (cd "$dir/plugins" && "$wine" filtercheck.exe --explain 2>/dev/null) | tr -d '\r')
expected=$(printf "*****!\n  строка 1 'козел', позиция 1: 'Козел'")
[ "$out" = "$expected" ] || fail "explain gave: $out"

# --explain with allow.txt: the line as the module hands it (the undone masking left out),
# and which line of allow.txt undid what.
printf 'команд\r\n' >"$dir/plugins/allow.txt"
out=$(printf 'команда идиот\n' | (cd "$dir/plugins" && "$wine" filtercheck.exe --explain 2>/dev/null) | tr -d '\r')
expected=$(printf "команда *****\n  встроенный корень №8 'манд', позиция 3: 'манд', отменено строкой 1 'команд' из allow.txt\n  встроенный корень №19 'идиот', позиция 9: 'идиот'")
[ "$out" = "$expected" ] || fail "explain with allow.txt gave: $out"
rm "$dir/plugins/allow.txt"

# Text piped in from a Russian console (code page 866) or saved in Windows-1251 is read as such.
for cp in CP866 CP1251; do
  out=$(printf 'Козел!\n' | iconv -f UTF-8 -t $cp | (cd "$dir/plugins" && "$wine" filtercheck.exe --explain 2>/dev/null) | tr -d '\r' | head -n 1)
  [ "$out" = "*****!" ] || fail "explain of $cp text gave: $out"
done

# Started where it was unpacked, away from the module: it says where it belongs.
mkdir "$dir/unpacked"
cp "$dir/plugins/filtercheck.exe" "$dir/unpacked/"
status=0
(cd "$dir/unpacked" && "$wine" filtercheck.exe --check </dev/null >"$dir/out" 2>&1) || status=$?
[ "$status" = 2 ] && grep -q "filtercheck.exe должен лежать рядом с filter.qvx" "$dir/out" || fail "away from the module: $status $(cat "$dir/out")"

# Options of the stand-in host, and two modes at once, are refused by name.
for args in "--about" "--plugin x" "--check --explain"; do
  status=0
  (cd "$dir/plugins" && "$wine" filtercheck.exe $args </dev/null >"$dir/out" 2>&1) || status=$?
  [ "$status" = 2 ] || fail "filtercheck $args: exit status $status"
  case "$args" in
    --about) grep -q "неизвестный параметр '--about'" "$dir/out" || fail "--about: $(cat "$dir/out")" ;;
    --plugin*) grep -q "неизвестный параметр '--plugin'" "$dir/out" || fail "--plugin: $(cat "$dir/out")" ;;
    *) grep -q -- "--check и --explain нельзя указать вместе" "$dir/out" || fail "both: $(cat "$dir/out")" ;;
  esac
done

status=0
(cd "$dir/plugins" && "$wine" filtercheck.exe --check nowhere.txt >/dev/null 2>&1) || status=$?
[ "$status" = 2 ] || fail "check of a missing file: exit status $status"
mkdir "$dir/plugins/folder"
status=0
(cd "$dir/plugins" && "$wine" filtercheck.exe --check folder >"$dir/out" 2>&1) || status=$?
[ "$status" = 2 ] && grep -q "это папка, а не файл со словами" "$dir/out" || fail "check of a folder: $status $(cat "$dir/out")"
echo "windows release archive: ok"

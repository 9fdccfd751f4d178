#!/bin/sh
# The release archive under Wine, as a Windows user gets it: the sum matches, it holds the
# module, the word tool and the read-me (no words.txt), and both run from where it was
# unpacked: the module in a host's plug-in folder, the tool beside it on the words.txt that
# Notepad saved (UTF-8), exit codes as documented.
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
[ "$files" = "README.txt filter.qvx filtercheck.exe " ] || fail "the archive holds: $files"
grep -q 'words.txt' "$dir/plugins/README.txt" || fail "the read-me does not mention words.txt"
cp "$quorv" "$dir/quorv.exe"

# The module, unpacked into the host's plug-in folder: first start, then masking.
out=$(printf 'Ну ты ИДИОТ, Вася\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>/dev/null) | from1251 | tr -d '\r')
[ "$out" = "Ну ты *****, Вася" ] || fail "module from the archive gave: $out"
[ -f "$dir/plugins/words.txt" ] || fail "no words.txt created beside the module"

# The tool beside it: the empty words.txt is clean.
(cd "$dir/plugins" && "$wine" filtercheck.exe --check >"$dir/out" 2>&1) || fail "check of the empty file: $(cat "$dir/out")"

# words.txt as Notepad saves it (UTF-8, no mark): read by the module, checked by the tool.
printf 'козел\r\nдебил\r\nдебил\r\n' >"$dir/plugins/words.txt"
out=$(printf 'Козел, ДЕБИЛ\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>/dev/null) | from1251 | tr -d '\r')
[ "$out" = "*****, *****" ] || fail "UTF-8 words.txt: the module gave: $out"
status=0
(cd "$dir/plugins" && "$wine" filtercheck.exe --check >"$dir/out" 2>&1) || status=$?
[ "$status" = 1 ] || fail "check exit status $status: $(cat "$dir/out")"
grep -q "note: read as UTF-8, converted to Windows-1251" "$dir/out" || fail "no encoding note: $(cat "$dir/out")"
grep -q "line 3 'дебил': duplicate of line 2 'дебил'" "$dir/out" || fail "no duplicate finding: $(cat "$dir/out")"
out=$(printf 'Козел!\n' | (cd "$dir/plugins" && "$wine" filtercheck.exe --explain 2>/dev/null) | tr -d '\r')
expected=$(printf "*****!\n  line 1 'козел' at 1: 'Козел'")
[ "$out" = "$expected" ] || fail "explain gave: $out"

status=0
(cd "$dir/plugins" && "$wine" filtercheck.exe --check nowhere.txt >/dev/null 2>&1) || status=$?
[ "$status" = 2 ] || fail "check of a missing file: exit status $status"
mkdir "$dir/plugins/folder"
status=0
(cd "$dir/plugins" && "$wine" filtercheck.exe --check folder >"$dir/out" 2>&1) || status=$?
[ "$status" = 2 ] && grep -q "is a folder" "$dir/out" || fail "check of a folder: $status $(cat "$dir/out")"
echo "windows release archive: ok"

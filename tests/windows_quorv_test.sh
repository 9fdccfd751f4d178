#!/bin/sh
# The Windows stand-in host under Wine: Windows-1251 lines in, filtered lines out, and an init
# failure printed while the host goes on.
# Usage: windows_quorv_test.sh WINE QUORV_EXE MODULE
set -eu
wine=$1
quorv=$2
module=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/plugins"
cp "$quorv" "$dir/quorv.exe"
cp "$module" "$dir/plugins/filter.qvx"
to1251() { iconv -f UTF-8 -t CP1251; }
from1251() { iconv -f CP1251 -t UTF-8; }

out=$(printf 'Ну ты ИДИОТ, Вася\nкоманда\nПривет\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>"$dir/err") | from1251 | tr -d '\r')
expected=$(printf 'Ну ты *****, Вася\nко****а\nПривет')
[ "$out" = "$expected" ] || fail "output was: $out"
from1251 <"$dir/err" | grep -q 'Ташвик: Не ругайтесь!' || fail "no notice on standard error"
[ -f "$dir/plugins/words.txt" ] && [ ! -s "$dir/plugins/words.txt" ] || fail "words.txt not created empty"

rm "$dir/plugins/words.txt"
mkdir "$dir/plugins/words.txt"
out=$(printf 'хер\n' | to1251 | (cd "$dir" && "$wine" quorv.exe 2>"$dir/err") | from1251 | tr -d '\r')
[ "$out" = "хер" ] || fail "after a failed init the output was: $out"
grep -q 'init failed: File access denied' "$dir/err" || fail "init failure not printed: $(cat "$dir/err")"
echo "windows stand-in host: ok"

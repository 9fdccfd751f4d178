#!/bin/sh
# filtercheck.exe as a double click starts it: with a console of its own (here a terminal of
# its own under Wine, through script(1)), it checks the words.txt beside it, writes the
# findings to the console as UTF-16 (a Cyrillic finding, and a folder name in Chinese, come
# out whole), then waits for Enter before the window would close.
# Usage: windows_console_test.sh WINE FILTERCHECK_EXE
set -eu
wine=$1
tool=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# On a failure the tool may still be waiting for Enter: stop it, or the test would wait too.
stop() { [ -z "${job:-}" ] || { pkill -P "$job" 2>/dev/null; kill "$job" 2>/dev/null; } || true; }
fail() { echo "FAIL: $*"; [ -f "$dir/out" ] && cat "$dir/out"; stop; exit 1; }
folder="$dir/词典"
mkdir -p "$folder"
cp "$tool" "$folder/filtercheck.exe"
printf 'дебил\r\nдебил\r\n' >"$folder/words.txt"
mkfifo "$dir/keys"
# The console's input: held open until the test types Enter.
(set +e; cd "$folder" && script -qfec "$wine filtercheck.exe" /dev/null <"$dir/keys" >"$dir/out" 2>&1; echo $? >"$dir/status") &
job=$!
exec 3>"$dir/keys"
for _ in $(seq 1 600); do
  grep -q "Нажмите Enter, чтобы закрыть окно" "$dir/out" 2>/dev/null && break
  sleep 0.1
done
grep -q "Нажмите Enter, чтобы закрыть окно" "$dir/out" || fail "no prompt for Enter"
sleep 1
[ ! -f "$dir/status" ] || fail "it did not wait for Enter"
# Enter, again now and then while it runs: the console may take a moment before it reads what
# is typed. (Once it has ended, nothing reads the keys any more.)
trap '' PIPE
for i in $(seq 1 150); do
  [ -f "$dir/status" ] && break
  [ $((i % 10)) = 1 ] && { printf '\r' >&3 || true; }
  sleep 0.2
done
exec 3>&-
[ -f "$dir/status" ] || fail "still running after Enter"
[ "$(cat "$dir/status")" = 1 ] || fail "exit status $(cat "$dir/status"), not 1 (findings)"
out=$(tr -d '\r' <"$dir/out" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\n')
case "$out" in
  *"词典"*) ;;
  *) fail "the folder's Chinese name did not come out whole" ;;
esac
case "$out" in
  *"'дебил': то же, что строка 1 'дебил'"*) ;;
  *) fail "the Cyrillic finding did not come out whole" ;;
esac
echo "windows tool's own console: ok"

#!/bin/sh
# Checks the structure of the Windows module: a PE32 i386 DLL whose export directory is named
# filter.qvx, exporting category, processor, about and init with ordinals 1 to 4, importing
# SayText from quorv.exe and otherwise only system DLLs, carrying the 138-byte WORDS resource.
# Usage: windows_pe_test.sh OBJDUMP MODULE
set -eu
export LC_ALL=C  # the tools' own messages, untranslated
objdump=$1
module=$2
fail() { echo "FAIL: $*"; exit 1; }
dump=$("$objdump" -p "$module")

"$objdump" -f "$module" | grep -q 'file format pei-i386' || fail "not a PE32 i386 file"
echo "$dump" | grep -q 'DLL' || fail "not a DLL"
echo "$dump" | grep -E -q '^Name[[:space:]]+[0-9a-f]+ filter\.qvx$' || fail "export directory not named filter.qvx"

# [Ordinal/Name Pointer] Table: "[   i] name" with the ordinal i + base (1).
exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\2 \1/p' |
          awk '{print $1, $2 + 1}' | sort)
expected=$(printf 'about 3\ncategory 1\ninit 4\nprocessor 2\n')
[ "$exports" = "$expected" ] || fail "exports are: $exports"

dlls=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
for dll in $dlls; do
  case "$dll" in
    KERNEL32.dll|USER32.dll|msvcrt.dll|quorv.exe|api-ms-win-*) ;;
    *) fail "imports $dll: the module must need no DLL beside it" ;;
  esac
done
sayText=$(echo "$dump" | sed -n '/DLL Name: quorv.exe/,/^$/p' | grep -c 'SayText$' || true)
[ "$sayText" = 1 ] || fail "SayText is not imported from quorv.exe"
[ "$(echo "$dump" | sed -n '/DLL Name: quorv.exe/,/^$/p' | grep -c -E '^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]')" = 1 ] ||
  fail "quorv.exe supplies more than SayText"

echo "$dump" | grep -q 'Entry: ID: 0x00000a' || fail "no RT_RCDATA resource"
echo "$dump" | grep -q 'name: .*WORDS' || fail "no resource named WORDS"
echo "$dump" | grep -q 'Size: 0x00008a' || fail "WORDS is not 138 bytes"
echo "windows module structure: ok ($dlls)"

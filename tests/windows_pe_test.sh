#!/bin/sh
# Checks the structure of the Windows module: a PE32 i386 DLL whose export directory is named
# filter.qvx, exporting category, processor, about and init with ordinals 1 to 4, importing
# SayText from quorv.exe and otherwise only system DLLs, reading no environment variable or
# registry value, carrying the 138-byte WORDS resource.
# Both the module and the word tool carry a version resource with the project's version (read
# back with windres), the one the about text shows.
# Usage: windows_pe_test.sh OBJDUMP MODULE WINDRES VERSION TOOL
set -eu
export LC_ALL=C  # the tools' own messages, untranslated
objdump=$1
module=$2
windres=$3
version=$4
tool=$5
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

# The module reads no setting beyond its files: no environment variable, no registry value.
settings=$(echo "$dump" | grep -E -i '[[:space:]](_?w?getenv(_s)?|_?w?dupenv_s|GetEnvironmentVariable[AW]?|GetEnvironmentStrings[AW]?|Reg[A-Za-z]+)$' || true)
[ -z "$settings" ] || fail "reads settings: $settings"

echo "$dump" | grep -q 'Entry: ID: 0x00000a' || fail "no RT_RCDATA resource"
echo "$dump" | grep -q 'name: .*WORDS' || fail "no resource named WORDS"
echo "$dump" | grep -q 'Size: 0x00008a' || fail "WORDS is not 138 bytes"
# The version resource: what Explorer's Properties -> Details shows.
IFS=. read -r major minor patch <<EOF_VERSION
$version
EOF_VERSION
for file in "$module" "$tool"; do
  name=$(basename "$file")
  rc=$("$windres" -i "$file" -O rc 2>/dev/null) || fail "$name: no resources to read back"
  echo "$rc" | grep -q "^ FILEVERSION $major, $minor, $patch, 0$" || fail "$name: file version is not $version"
  echo "$rc" | grep -q "^ PRODUCTVERSION $major, $minor, $patch, 0$" || fail "$name: product version is not $version"
  for key in FileVersion ProductVersion; do
    [ "$(echo "$rc" | grep -c "VALUE \"$key\", \"$version\"")" = 2 ] || fail "$name: $key is not $version in both languages"
  done
  [ "$(echo "$rc" | grep -c "VALUE \"OriginalFilename\", \"$name\"")" = 2 ] || fail "$name: original file name is not $name"
  echo "$rc" | grep -q 'VALUE "ProductName", "Word filter"' || fail "$name: no English product name"
  # "Фильтр слов", as windres writes UTF-16 back.
  echo "$rc" | grep -q 'VALUE "ProductName", L"\\x0424\\x0438\\x043b\\x044c\\x0442\\x0440 \\x0441\\x043b\\x043e\\x0432"' ||
    fail "$name: no Russian product name"
  echo "$rc" | grep -q 'VALUE "Translation", 0x419, 1200, 0x409, 1200' || fail "$name: no translations"
done
echo "windows module structure: ok ($dlls; version $version)"

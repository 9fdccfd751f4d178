#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing: the
# native toolchain and GoogleTest, clang's fuzzing runtime, the 32-bit Windows cross compiler
# and Wine, and the ru_RU.UTF-8 locale (Wine takes its ANSI code page 1251 from it, and file
# names in UTF-8).
# Run as root (as CI does); otherwise it prints the commands to run and fails.
# Usage: install-deps.sh [native | bench]   (native: only what the native build and its tests
# need; bench: also Google Benchmark and Hyperscan, the benchmark's yardstick)
set -euo pipefail
scope=${1:-all}

need=()
i386=0
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg googletest || need+=(googletest)
have_locale() { locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; }
if [ "$scope" != native ]; then
  have_cmd clang++ || need+=(clang)
  have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
  have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
  have_cmd wine || need+=(wine)
  have_cmd zip || need+=(zip)
  have_cmd script || need+=(bsdutils)
  have_pkg wine32:i386 || { need+=(wine32:i386); i386=1; }
  have_cmd localedef || need+=(locales)
else
  have_locale() { true; }
fi
if [ "$scope" = bench ]; then
  have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
  have_pkg libhyperscan-dev || need+=(libhyperscan-dev)
fi

cmds=()
if [ "${#need[@]}" -gt 0 ]; then
  [ "$i386" -eq 1 ] && cmds+=("dpkg --add-architecture i386")
  cmds+=("apt-get update" "apt-get install -y --no-install-recommends ${need[*]}")
fi
have_locale || cmds+=("localedef -i ru_RU -f UTF-8 ru_RU.UTF-8")
[ "${#cmds[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing for the build and tests: ${need[*]:-} (and the locale ru_RU.UTF-8 if listed below)" >&2
  echo "Run as root:" >&2
  for c in "${cmds[@]}"; do echo "  $c" >&2; done
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
for c in "${cmds[@]}"; do
  echo "+ $c"
  $c
done

#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing.
# Usage: install-deps.sh [SCOPE...], each scope one of
#   native   the native toolchain and GoogleTest (the module, the stand-in host, its tests,
#            the Debug and sanitizer builds)
#   clang    clang and its fuzzing runtime (the fuzz targets, the clang build)
#   windows  the 32-bit Windows cross compiler, GoogleTest's sources, zip, Wine and the
#            ru_RU.UTF-8 locale (Wine takes its ANSI code page 1251 from it, and file names in
#            UTF-8), script(1) for the console test
#   bench    Google Benchmark, Hyperscan (the benchmark's yardstick), gnuplot (the plot)
# No scope: all but bench (what `make test` needs).
# Run as root (as CI does); otherwise it prints the commands to run and fails.
set -euo pipefail
scopes=("$@")
[ "${#scopes[@]}" -gt 0 ] || scopes=(native clang windows)
wants() {
  local s
  for s in "${scopes[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}
for s in "${scopes[@]}"; do
  case "$s" in native | clang | windows | bench) ;; *) echo "unknown scope: $s" >&2; exit 2 ;; esac
done

need=()
i386=0
locale=0
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
have_locale() { locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; }

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg googletest || need+=(googletest)
if wants clang; then
  have_cmd clang++ || need+=(clang)
  have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
fi
if wants windows; then
  have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
  have_cmd wine || need+=(wine)
  have_pkg wine32:i386 || { need+=(wine32:i386); i386=1; }
  have_cmd zip || need+=(zip)
  have_cmd script || need+=(bsdutils)
  have_cmd localedef || need+=(locales)
  have_locale || locale=1
fi
if wants bench; then
  have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
  have_pkg libhyperscan-dev || need+=(libhyperscan-dev)
  have_cmd gnuplot || need+=(gnuplot-nox)
fi

cmds=()
if [ "${#need[@]}" -gt 0 ]; then
  [ "$i386" -eq 1 ] && cmds+=("dpkg --add-architecture i386")
  cmds+=("apt-get update" "apt-get install -y --no-install-recommends ${need[*]}")
fi
[ "$locale" -eq 1 ] && cmds+=("localedef -i ru_RU -f UTF-8 ru_RU.UTF-8")
[ "${#cmds[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing for ${scopes[*]}: ${need[*]:-} (and the locale ru_RU.UTF-8 if listed below)" >&2
  echo "Run as root:" >&2
  for c in "${cmds[@]}"; do echo "  $c" >&2; done
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
for c in "${cmds[@]}"; do
  echo "+ $c"
  $c
done

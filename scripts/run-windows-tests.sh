#!/usr/bin/env bash
# Runs the Windows suites under Wine, in the environment of scripts/wine-env.sh.
# Usage: run-windows-tests.sh [windows | windows-debug] [ctest options]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=windows
case "${1:-}" in windows | windows-debug) preset=$1; shift ;; esac
source "$top/scripts/wine-env.sh"
cd "$top"
ctest --preset "$preset" "$@"

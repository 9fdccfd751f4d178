#!/usr/bin/env bash
# Runs the Windows suites under Wine, in the environment of scripts/wine-env.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/wine-env.sh"
cd "$top"
ctest --preset windows "$@"

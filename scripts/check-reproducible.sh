#!/usr/bin/env bash
# Builds the release twice from the committed sources, in two clones in different folders one
# after the other, and checks that filter.qvx, filtercheck.exe and the archive come out the
# same bytes. (It builds what is committed: uncommitted changes play no part.)
# Usage: check-reproducible.sh [JOBS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {  # folder
  git clone -q --no-hardlinks "$top" "$1"
  cmake -S "$1" -B "$1/build" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DFILTER_BUILD_TESTS=OFF >/dev/null
  cmake --build "$1/build" --target dist -j "$jobs" >/dev/null
}
build "$work/one"
sleep 1  # another second on every clock the build reads
build "$work/a-longer-folder-name/two"
status=0
for f in plugins/filter.qvx filtercheck.exe; do
  if cmp -s "$work/one/build/$f" "$work/a-longer-folder-name/two/build/$f"; then
    echo "same: $f $(sha256sum <"$work/one/build/$f" | cut -d' ' -f1)"
  else
    echo "DIFFERENT: $f"; status=1
  fi
done
for zip in "$work"/one/build/dist/*.zip; do
  name=$(basename "$zip")
  if cmp -s "$zip" "$work/a-longer-folder-name/two/build/dist/$name"; then
    echo "same: $name $(cut -d' ' -f1 <"$zip.sha256")"
  else
    echo "DIFFERENT: $name"; status=1
  fi
done
exit $status

#!/bin/sh
# The files compiled for one instruction set each share no code with the rest of the module:
# every symbol they define is local or one of their own entry points (filter::simd::<set>::),
# none is a weak or common one that the linker could take for another file's copy of the same
# inline function, and they call nothing but the C library's memory functions (and what the
# compiler's own instrumentation and runtime add: the sanitizers' checks, the stack checks).
# Usage: vector_objects_test.sh NM OBJECT...
set -eu
nm=$1
shift
status=0
for object in "$@"; do
  # nm fails on a file it cannot read: so does the test.
  symbols=$("$nm" -C --defined-only "$object")
  shared=$(printf '%s\n' "$symbols" | awk '$2 !~ /^[a-zN]$/' |
           grep -v -E ' [TR] _?filter::simd::(ssse3|avx2|avx512)::| V DW\.ref\.__gxx_personality_v0$' ||
           true)
  if [ -n "$shared" ]; then
    echo "$object defines symbols other code could share:"
    echo "$shared"
    status=1
  fi
  undefined=$("$nm" -C --undefined-only "$object")
  runtime='_?_?(memcpy|memset|memmove)|_GLOBAL_OFFSET_TABLE_|__gxx_personality_v0|__stack_chk_fail'
  runtime="$runtime|_?__chkstk_ms|__(asan|ubsan|sanitizer|sancov)_[A-Za-z0-9_]*"
  calls=$(printf '%s\n' "$undefined" | grep -v -E "^ *U ($runtime)\$" | grep . || true)
  if [ -n "$calls" ]; then
    echo "$object calls code compiled for another set:"
    echo "$calls"
    status=1
  fi
done
[ "$#" -gt 0 ] || { echo "no files given"; exit 1; }
[ "$status" -eq 0 ] && echo "$# files, no shared code"
exit "$status"

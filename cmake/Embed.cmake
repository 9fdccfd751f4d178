# Writes a C++ source holding the bytes of a binary file as filter::data::<NAME> (default
# kWords) and its size as <NAME>Size, as plugin/platform/embedded.h declares them.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<source> [-DNAME=<name>] -P Embed.cmake
if(NOT NAME)
  set(NAME kWords)
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"platform/embedded.h\"\n"
  "namespace filter::data {\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n"
  "}\n")

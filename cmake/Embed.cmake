# Writes a C++ source holding the bytes of a binary file as filter::data::<NAME> (default
# kWords) and its size as <NAME>Size.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<source> [-DNAME=<name> -DHEADER=<header>] -P Embed.cmake
if(NOT NAME)
  set(NAME kWords)
endif()
if(NOT HEADER)
  set(HEADER words_data.h)
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"${HEADER}\"\n"
  "namespace filter::data {\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n"
  "}\n")

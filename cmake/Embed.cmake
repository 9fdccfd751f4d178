# Writes a C++ source holding the bytes of a binary file as filter::data::kWords.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<source> -P Embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"words_data.h\"\n"
  "namespace filter::data {\n"
  "extern const unsigned char kWords[] = {${bytes}};\n"
  "extern const std::size_t kWordsSize = ${size};\n"
  "}\n")

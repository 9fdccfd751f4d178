// Fuzzes the word file: arbitrary contents of words.txt through init() and processor(); the
// result must be that of the literal procedure over the file's entries (decoded from its
// encoding) and the built-in roots.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hoststring.h"
#include "list/encoding.h"
#include "list/wordfile.h"
#include "literal_mask.h"
#include "platform/platform.h"
#include "plugins.h"

extern "C" int32_t QV_CALL SayText(const char*, int32_t, int32_t) { return 0; }

namespace {
std::string wordFile;
const std::string kMessage = "Ну ты идиот, abab aaaa ** x\x01y \xC0\xE0 \xFF";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  wordFile = filter::wordFilePath(filter::platform::moduleFileName(), "/");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::ofstream(wordFile, std::ios::binary | std::ios::trunc) << content;
  init();
  qv::HostStringBuffer message(kMessage);
  std::vector<char> out(QV_OUT_SIZE);
  processor(message.chars(), out.data());
  // The file's text as the module reads it: up to the end of its list, in its encoding.
  filter::WordList list = filter::splitLines(filter::decodeWordFile(content).text);
  const filter::WordList builtins = filter::splitLines(*filter::platform::builtinWords());
  list.insert(list.end(), builtins.begin(), builtins.end());
  const std::string expected = filter::testing::literalMask(kMessage, list).text;
  if (std::string(out.data()) != expected.substr(0, expected.find('\0'))) std::abort();
  return 0;
}

// Fuzzes the word file: arbitrary contents of words.txt through init() and processor(); the
// result must be that of the literal procedure over the file's entries and the built-in roots.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "literal_mask.h"
#include "platform.h"
#include "plugins.h"
#include "wordfile.h"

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
  std::vector<int32_t> storage((8 + kMessage.size() + 1 + 3) / 4 + 1);
  storage[0] = 1;
  storage[1] = static_cast<int32_t>(kMessage.size());
  char* text = reinterpret_cast<char*>(storage.data()) + 8;
  std::memcpy(text, kMessage.data(), kMessage.size() + 1);
  std::vector<char> out(QV_OUT_SIZE);
  processor(text, out.data());
  filter::WordList list = filter::splitLines(content);
  const filter::WordList builtins = filter::splitLines(filter::platform::builtinWords());
  list.insert(list.end(), builtins.begin(), builtins.end());
  const std::string expected = filter::testing::literalMask(kMessage, list).text;
  if (std::string(out.data()) != expected.substr(0, expected.find('\0'))) std::abort();
  return 0;
}

// The word list: cutting text into entries and the build that init runs.
#include "wordlist.h"

#include <cstring>

namespace filter {

void appendLines(WordList& list, std::string_view block) {
  // Nothing after the first zero byte counts, so cut the block there once.
  if (const void* z = std::memchr(block.data(), '\0', block.size()))
    block = block.substr(0, static_cast<const char*>(z) - block.data());
  std::size_t i = 0;
  while (i < block.size()) {
    const std::size_t end = block.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      list.emplace_back(block.substr(i));
      return;
    }
    list.emplace_back(block.substr(i, end - i));
    i = end;
    if (block[i] == '\r') ++i;
    if (i < block.size() && block[i] == '\n') ++i;
  }
}

WordList splitLines(std::string_view block) {
  WordList list;
  appendLines(list, block);
  return list;
}

std::optional<Failure> buildWordList(WordList& list, std::string_view builtin,
                                     const WordFileStep& wordFileStep) {
  list.clear();
  const WordList builtinRoots = splitLines(builtin);
  if (wordFileStep) {
    if (auto failure = wordFileStep(list)) {
      list.clear();  // neither the file's nor the built-in roots stay
      return failure;
    }
  }
  list.insert(list.end(), builtinRoots.begin(), builtinRoots.end());
  return std::nullopt;
}

}  // namespace filter

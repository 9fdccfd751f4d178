// The word list: cutting text into entries and the build that init runs.
#include "list/wordlist.h"

#include <cstring>

namespace filter {

// Every cut, count and visit here goes through this one loop, so entry indexes agree between them.
// Each line is passed as a view into block, so a visitor that keeps it must copy it, as
// appendLines does.
void forEachLine(std::string_view block, const std::function<void(std::string_view)>& visit) {
  // Nothing after the first zero byte counts, so cut the block there once.
  if (block.empty()) return;
  if (const void* z = std::memchr(block.data(), '\0', block.size()))
    block = block.substr(0, static_cast<const char*>(z) - block.data());
  std::size_t i = 0;
  while (i < block.size()) {
    const std::size_t end = block.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      visit(block.substr(i));
      return;
    }
    visit(block.substr(i, end - i));
    i = end;
    if (block[i] == '\r') ++i;
    // The bound check matters when CR is the block's last byte. "a\r\n\nb" gives "a", "", "b": CR
    // LF is taken as one break, and the next LF ends an empty line.
    if (i < block.size() && block[i] == '\n') ++i;
  }
}

void appendLines(WordList& list, std::string_view block) {
  forEachLine(block, [&](std::string_view line) { list.emplace_back(line); });
}

WordList splitLines(std::string_view block) {
  WordList list;
  appendLines(list, block);
  return list;
}

void WordListBlocks::forEach(const std::function<void(std::string_view)>& visit) const {
  // Each block is cut separately, so a zero byte or an unfinished last line in one doesn't affect
  // the next.
  forEachLine(fileText, visit);
  forEachLine(builtin, visit);
  forEachLine(own, visit);
}

// Recounts by cutting both texts on each call; nothing is cached.
std::size_t WordListBlocks::ownFrom() const {
  std::size_t n = 0;
  const auto count = [&](std::string_view) { ++n; };
  forEachLine(fileText, count);
  forEachLine(builtin, count);
  return n;
}

std::size_t WordListBlocks::size() const {
  std::size_t n = ownFrom();
  forEachLine(own, [&](std::string_view) { ++n; });
  return n;
}

WordList WordListBlocks::entries() const {
  WordList list;
  forEach([&](std::string_view e) { list.emplace_back(e); });
  return list;
}

std::optional<Failure> buildWordList(WordListBlocks& list, std::string_view builtin,
                                     const WordFileStep& wordFileStep) {
  // This clears own too, so it must be set after the build.
  list = {};
  if (wordFileStep) {
    if (auto failure = wordFileStep(list.fileText)) {
      list = {};  // neither the file's nor the built-in roots stay
      return failure;
    }
  }
  // Only a view is stored: the built-in bytes must outlive list.
  list.builtin = builtin;
  return std::nullopt;
}

}  // namespace filter

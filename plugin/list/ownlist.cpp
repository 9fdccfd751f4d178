// The module's own lists, from the data embedded at build time.
#include "list/ownlist.h"

#include "list/wordlist.h"
#include "platform/embedded.h"
#include "text/cp1251.h"

namespace filter {

// Splits embedded UTF-8 data into a text of roots and a text of exceptions. Each accessor parses
// its data on the first call and keeps the result in a local static, so later calls return the
// same object.
OwnList parseOwnList(std::string_view utf8) {
  OwnList list;
  std::string* into = &list.roots;
  forEachLine(utf8, [&](std::string_view line) {
    // Only the very first byte is tested, so a "#" after a space starts an entry.
    if (line.empty() || line.front() == '#') return;
    if (line == "[exceptions]") {
      into = &list.exceptions;
      return;
    }
    *into += cp1251::fromUtf8(line);
    *into += '\n';
  });
  return list;
}

namespace {

OwnList parsed(const unsigned char* data, std::size_t size) {
  return parseOwnList({reinterpret_cast<const char*>(data), size});
}

}  // namespace

const OwnList& extendedList() {
  // If parsing throws, the static stays unset and the next call parses again.
  static const OwnList list = parsed(data::kExtended, data::kExtendedSize);
  return list;
}

const OwnList& translitList() {
  static const OwnList list = parsed(data::kTranslit, data::kTranslitSize);
  return list;
}

const OwnList& translitExtendedList() {
  static const OwnList list = parsed(data::kTranslitExtended, data::kTranslitExtendedSize);
  return list;
}

}  // namespace filter

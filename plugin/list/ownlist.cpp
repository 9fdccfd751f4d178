// The module's own lists, from the data embedded at build time.
#include "list/ownlist.h"

#include "list/wordlist.h"
#include "platform/embedded.h"
#include "text/cp1251.h"

namespace filter {

OwnList parseOwnList(std::string_view utf8) {
  OwnList list;
  std::string* into = &list.roots;
  forEachLine(utf8, [&](std::string_view line) {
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

const OwnList& extendedList() {
  static const OwnList list =
      parseOwnList({reinterpret_cast<const char*>(data::kExtended), data::kExtendedSize});
  return list;
}

}  // namespace filter

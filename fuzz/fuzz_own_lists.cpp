// Fuzzes the filter with the module's own lists (the extended list and the Latin spellings),
// every disguise switch and an allow list, as filter.ini and allow.txt set them: the first byte
// picks which are on, the rest is the message. What the host is handed must be the message's
// first characters with some turned into "*" and no other change, the notice due whenever one
// was; the cut at the host's length must agree with masking the whole message; a second run
// in the same working space must give the same.
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "list/ownlist.h"
#include "list/wordlist.h"
#include "masking/filter.h"
#include "platform/platform.h"
#include "plugins.h"
#include "text/cp1251.h"

namespace {

using namespace filter;

const std::string kAllow = cp1251::fromUtf8("команд\nblyat\nмудак\nх у й\n");

const Filter& filterFor(unsigned bits) {
  static std::array<std::unique_ptr<Filter>, 64> built;
  std::unique_ptr<Filter>& f = built[bits & 63];
  if (f) return *f;
  Settings settings;
  settings.disguises = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
  settings.extended = bits & 8;
  settings.translit = bits & 16;
  const bool allow = bits & 32;
  WordListBlocks list;
  list.builtin = platform::builtinWords().value_or("");
  std::optional<Filter::OwnExceptions> own;
  if (settings.extended) {
    list.own = extendedList().roots;
    own = {[](const auto& visit) { forEachLine(extendedList().exceptions, visit); },
           list.ownFrom()};
  }
  std::optional<Filter::Spellings> spellings;
  if (settings.translit) spellings = moduleSpellings(settings.extended, list.size());
  const search::EachEntry allowLines = [](const auto& visit) { forEachLine(kAllow, visit); };
  f = std::make_unique<Filter>([&](const auto& visit) { list.forEach(visit); },
                               allow ? &allowLines : nullptr, settings, cp1251::kFold, std::nullopt,
                               own ? &*own : nullptr, spellings ? &*spellings : nullptr);
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const Filter& f = filterFor(data[0]);
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
  static Filter::Workspace work;
  std::string_view result;
  const bool masked = f.run(work, message, QV_OUT_CHARS, result);
  const std::string handed(result);
  if (handed.size() != std::min<std::size_t>(message.size(), QV_OUT_CHARS)) std::abort();
  bool changed = false;
  for (std::size_t i = 0; i < handed.size(); ++i) {
    if (handed[i] == message[i]) continue;
    if (handed[i] != '*') std::abort();
    changed = true;
  }
  if (changed && !masked) std::abort();
  // The same again, and the whole message masked: the handed part agrees.
  std::string_view again;
  if (f.run(work, message, QV_OUT_CHARS, again) != masked || again != handed) std::abort();
  std::string_view whole;
  const bool wholeMasked = f.run(work, message, std::string_view::npos, whole);
  if (wholeMasked != masked || whole.substr(0, handed.size()) != handed) std::abort();
  return 0;
}

// Helpers shared by the tests: Windows-1251 texts written as UTF-8, and the built-in roots.
#ifndef FILTER_TESTS_TEST_SUPPORT_H
#define FILTER_TESTS_TEST_SUPPORT_H

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "list/wordlist.h"
#include "text/cp1251.h"
#include "version.h"

namespace filter::testing {

// A Windows-1251 text from its UTF-8 spelling.
inline std::string cp(std::string_view utf8) { return cp1251::fromUtf8(utf8); }

// A list of Windows-1251 entries from their UTF-8 spellings.
inline WordList cpList(const std::vector<std::string>& utf8) {
  WordList list;
  for (const auto& s : utf8) list.push_back(cp(s));
  return list;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether this build runs under the sanitizers, whose own bookkeeping (memory, descriptors)
// would count in some checks.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The built-in data file, as embedded in the module.
inline std::string builtinData() { return readFile(FILTER_WORDS_BIN); }

// The 24 built-in roots, in order.
inline const std::vector<std::string>& builtinRootsUtf8() {
  static const std::vector<std::string> roots = {
      "дур",   "говн",  "жоп",   "пизд",  "хуй",   "хуе",  "хуя",  "манд",
      "пидар", "ублюд", "мраз",  "козе",  "дерьм", "бля",  "хер",  "еба",
      "еби",   "чмо",   "идиот", "письк", "сука",  "fuck", "crap", "bitch"};
  return roots;
}

// The about text, Windows-1251, as the module hands it out.
inline std::string expectedAbout() {
  return cp("Фильтр слов\rВерсия " FILTER_VERSION
            "\r\rМодуль фильтрующий слова. Список слов в файле \"words.txt\"\rДобавляя корни "
            "слов в фильтр не забудьте перезапустить программу");
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_TEST_SUPPORT_H

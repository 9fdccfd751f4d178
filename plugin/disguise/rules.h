// The usual disguises of a root, and the character rules they rest on (filter.ini's lookalikes,
// repeats and spaced; all off by default, and then nothing here is used).
//
// Letters, digits, words and separators are as text/classes.h says.
//
// An entry occurs at a place of the text (as earlier maskings left it, folded) when one of
// these holds; the occurrence covers the characters given:
//  - exact: the folded text there is the folded entry (as without the options);
//  - lookalikes: the entry is made of word characters, the stretch lies inside one word that
//    holds a Cyrillic letter, and each character of the stretch is the entry's, or mapped
//    (lookalike()) is the entry's mapped (entryLookalike(): an entry's ё matches only ё);
//  - repeats: the text's runs of one character (never "*", each of which stands alone) match
//    the entry's runs one for one, each at least as long, and are covered whole ("хуууй" for
//    "хуй"); with lookalikes too, the same on the mapped characters inside one such word;
//  - spaced: the entry has two or more characters and no separator or "*"; each of its
//    characters stands for one character of the text (with repeats, one whole run of it) that
//    matches it (equal folded, or with lookalikes equal mapped inside a word holding a
//    Cyrillic letter) and stands alone (no letter or digit just before or after), with one run
//    of separators between each two; the occurrence runs from the first to the last.
// Of the occurrences the leftmost is masked first, and of those at one place the longest.
#ifndef FILTER_PLUGIN_DISGUISE_RULES_H
#define FILTER_PLUGIN_DISGUISE_RULES_H

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "list/settings.h"
#include "text/classes.h"
#include "text/cp1251.h"

namespace filter {

namespace disguise {

using text::isCyrillic;
using text::isLetterOrDigit;
using text::isSeparator;
using text::isWordChar;
using text::kSeparators;

// The Cyrillic letter a folded character counts as with lookalikes (itself when none):
// a b c e h k m o p t x y 0 3 4 6 @ and ё.
inline constexpr std::array<unsigned char, 256> kLookalike = [] {
  std::array<unsigned char, 256> m{};
  for (int b = 0; b < 256; ++b) m[b] = static_cast<unsigned char>(b);
  constexpr std::pair<char, unsigned char> pairs[] = {
      {'a', 0xE0}, {'b', 0xE1}, {'c', 0xF1}, {'e', 0xE5}, {'h', 0xED}, {'k', 0xEA},
      {'m', 0xEC}, {'o', 0xEE}, {'p', 0xF0}, {'t', 0xF2}, {'x', 0xF5}, {'y', 0xF3},
      {'0', 0xEE}, {'3', 0xE7}, {'4', 0xF7}, {'6', 0xE1}, {'@', 0xE0},
  };
  for (const auto& [from, to] : pairs) m[static_cast<unsigned char>(from)] = to;
  m[0xB8] = 0xE5;  // ё -> е
  return m;
}();

constexpr unsigned char lookalike(unsigned char folded) { return kLookalike[folded]; }

// The same for a character of an entry: an entry's ё stays ё, so that it matches only ё in the
// text (no character of the text maps to ё), while an entry's е matches е and ё. Someone who
// writes ё in a root means that letter.
constexpr unsigned char entryLookalike(unsigned char folded) {
  return folded == 0xB8 ? folded : kLookalike[folded];
}

}  // namespace disguise
}  // namespace filter

#endif  // FILTER_PLUGIN_DISGUISE_RULES_H

// The usual disguises of a root, and the character rules they rest on (filter.ini's lookalikes,
// repeats and spaced; all off by default, and then nothing here is used).
//
// Characters, in Windows-1251, whatever the fold table:
//  - a letter is a byte of a case pair (A-Z, a-z, А-я, Ё ё and the other Cyrillic pairs);
//    a Cyrillic letter is a letter above 127; a digit is 0-9;
//  - a word is a run of letters, digits and "@";
//  - a separator is a space, a tab or one of . , - _ ! ? : ; ' " ~ + = / \ | ( ) [ ] { } < >
//    ("*" is neither a letter nor a separator).
//
// An entry occurs at a place of the text (as earlier maskings left it, folded) when one of
// these holds; the occurrence covers the characters given:
//  - exact: the folded text there is the folded entry (as without the options);
//  - lookalikes: the entry is made of word characters, the stretch lies inside one word that
//    holds a Cyrillic letter, and the stretch mapped (lookalike()) is the entry mapped;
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

#include "cp1251.h"

namespace filter {

// Which disguises are caught.
struct Disguises {
  bool lookalikes = false;
  bool repeats = false;
  bool spaced = false;
  bool any() const { return lookalikes || repeats || spaced; }
};

namespace disguise {

enum : uint8_t { kLetter = 1, kCyrillic = 2, kDigit = 4, kWord = 8, kSeparator = 16 };

// The separators, as listed above.
inline constexpr std::string_view kSeparators = " \t.,-_!?:;'\"~+=/\\|()[]{}<>";

// The classes above of every byte.
inline constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 256; ++b) {
    const int lower = cp1251::kFold[b];
    if (lower != b) {
      c[b] |= kLetter;
      c[lower] |= kLetter;
    }
  }
  for (int b = 128; b < 256; ++b)
    if (c[b] & kLetter) c[b] |= kCyrillic;
  for (int b = '0'; b <= '9'; ++b) c[b] |= kDigit;
  for (int b = 0; b < 256; ++b)
    if ((c[b] & (kLetter | kDigit)) || b == '@') c[b] |= kWord;
  for (const char s : kSeparators) c[static_cast<unsigned char>(s)] |= kSeparator;
  return c;
}();

constexpr bool isLetterOrDigit(unsigned char b) { return kClass[b] & (kLetter | kDigit); }
constexpr bool isCyrillic(unsigned char b) { return kClass[b] & kCyrillic; }
constexpr bool isWordChar(unsigned char b) { return kClass[b] & kWord; }
constexpr bool isSeparator(unsigned char b) { return kClass[b] & kSeparator; }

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

}  // namespace disguise
}  // namespace filter

#endif  // FILTER_PLUGIN_DISGUISE_RULES_H

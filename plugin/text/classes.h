// The classes of characters the disguises' rules speak of, in Windows-1251, whatever the fold
// table:
//  - a letter is a byte of a case pair (A-Z, a-z, А-я, Ё ё and the other Cyrillic pairs);
//    a Cyrillic letter is a letter above 127; a digit is 0-9;
//  - a word is a run of letters, digits and "@";
//  - a separator is a space, a tab or one of . , - _ ! ? : ; ' " ~ + = / \ | ( ) [ ] { } < >
//    ("*" is neither a letter nor a separator).
#ifndef FILTER_PLUGIN_TEXT_CLASSES_H
#define FILTER_PLUGIN_TEXT_CLASSES_H

#include <array>
#include <cstdint>
#include <string_view>

#include "text/cp1251.h"

namespace filter::text {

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

}  // namespace filter::text

#endif  // FILTER_PLUGIN_TEXT_CLASSES_H

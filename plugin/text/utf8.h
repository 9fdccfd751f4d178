// Reading UTF-8: the one decoder of the module, its tools and its tests.
#ifndef FILTER_PLUGIN_TEXT_UTF8_H
#define FILTER_PLUGIN_TEXT_UTF8_H

#include <cstddef>
#include <string_view>

namespace filter::utf8 {

// The code point of the UTF-8 text at index i (advanced past it); -1 if the bytes there are
// not a valid sequence (overlong forms, surrogates and values past U+10FFFF included; i is
// then left as it was).
constexpr long next(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return ++i, b0;
  const std::size_t len = (b0 & 0xE0) == 0xC0   ? 2
                          : (b0 & 0xF0) == 0xE0 ? 3
                          : (b0 & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (len == 0 || i + len > s.size()) return -1;
  long cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  constexpr long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += len;
  return cp;
}

}  // namespace filter::utf8

#endif  // FILTER_PLUGIN_TEXT_UTF8_H

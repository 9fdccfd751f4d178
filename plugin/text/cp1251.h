// Windows-1251, the 8-bit code page of every text the filter holds: case folding by table, and
// conversion to and from UTF-8 (for texts written in this source as UTF-8 literals and for
// showing texts on a UTF-8 terminal).
#ifndef FILTER_PLUGIN_TEXT_CP1251_H
#define FILTER_PLUGIN_TEXT_CP1251_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace filter::cp1251 {

// Unicode code points of the bytes 0x80..0xFF; 0x98 is unassigned (U+FFFD here).
inline constexpr std::array<char32_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

// Lower-case byte for every byte: the Unicode simple lowercase mapping within the code page.
// A-Z, А-Я (0xC0-0xDF), Ё (0xA8) and the 14 other capitals fold; every other byte, those above
// 127 included, stays as it is. A table, not <cctype>: the result must not depend on the locale.
inline constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) t[b] = static_cast<unsigned char>(b + 0x20);
  for (int b = 0xC0; b <= 0xDF; ++b) t[b] = static_cast<unsigned char>(b + 0x20);
  constexpr unsigned char pairs[][2] = {
      {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
      {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
      {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
  };
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}();

// Encodes UTF-8 text as Windows-1251 into out (room for n bytes is enough); returns the number
// of bytes written, or SIZE_MAX if the text is not valid UTF-8 or holds a character the code
// page lacks.
constexpr std::size_t fromUtf8(const char* in, std::size_t n, char* out) {
  const std::string_view text(in, n);
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    const long cp = utf8::next(text, i);
    if (cp < 0) return SIZE_MAX;
    if (cp < 0x80) {
      out[o++] = static_cast<char>(cp);
      continue;
    }
    std::size_t hit = 128;
    for (std::size_t k = 0; k < 128 && hit == 128; ++k)
      if (kHighHalf[k] == static_cast<char32_t>(cp) && cp != 0xFFFD) hit = k;
    if (hit == 128) return SIZE_MAX;
    out[o++] = static_cast<char>(0x80 + hit);
  }
  return o;
}

// A zero-terminated Windows-1251 text made at compile time from a UTF-8 literal.
template <std::size_t N>
struct Text {
  char data[N]{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {data, size}; }
};

template <std::size_t N>
consteval Text<N> literal(const char (&utf8)[N]) {
  Text<N> t;
  t.size = fromUtf8(utf8, N - 1, t.data);
  if (t.size == SIZE_MAX) throw std::logic_error("text outside Windows-1251");
  return t;
}

// Windows-1251 text as UTF-8 (for a terminal); the unassigned byte 0x98 becomes U+FFFD.
inline std::string toUtf8(std::string_view text) {
  std::string s;
  s.reserve(text.size() * 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const char32_t cp = b < 0x80 ? b : kHighHalf[b - 0x80];
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return s;
}

// UTF-8 text as Windows-1251; throws std::invalid_argument where that is not possible.
inline std::string fromUtf8(std::string_view utf8) {
  std::string s(utf8.size(), '\0');
  const std::size_t n = fromUtf8(utf8.data(), utf8.size(), s.data());
  if (n == SIZE_MAX) throw std::invalid_argument("text is not representable in Windows-1251");
  s.resize(n);
  return s;
}

}  // namespace filter::cp1251

#endif  // FILTER_PLUGIN_TEXT_CP1251_H

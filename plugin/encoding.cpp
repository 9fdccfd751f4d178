// Detecting words.txt's encoding and converting it to Windows-1251.
#include "encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "cp1251.h"
#include "utf8.h"

namespace filter {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kUtf16LeMark = "\xFF\xFE",
                           kUtf16BeMark = "\xFE\xFF";

// Windows-1251 byte for each code point up to the highest the code page holds; 0 where none.
constexpr char32_t kHighest = 0x2122;
const std::array<unsigned char, kHighest + 1>& byteOf() {
  static const auto table = [] {
    std::array<unsigned char, kHighest + 1> t{};
    for (char32_t c = 1; c < 0x80; ++c) t[c] = static_cast<unsigned char>(c);
    for (std::size_t k = 0; k < 128; ++k)
      if (cp1251::kHighHalf[k] <= kHighest)
        t[cp1251::kHighHalf[k]] = static_cast<unsigned char>(0x80 + k);
    return t;
  }();
  return table;
}

bool isCyrillicLetter(long cp) { return cp >= 0x400 && cp <= 0x4FF; }

// Whether text is valid UTF-8 with a multi-byte sequence and a Cyrillic letter, and every
// character below U+0800 in it is one Windows-1251 holds. Two-byte sequences are what
// Windows-1251 text forms by accident ("Сё", D1 B8, reads as U+0478): a file holding such a
// character is taken for Windows-1251. Longer sequences do not arise that way, so a line with
// an emoji or a Chinese letter still marks a UTF-8 file (and is left out).
bool looksLikeUtf8(std::string_view s) {
  const auto& table = byteOf();
  bool multi = false, cyrillic = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const long cp = utf8::next(s, i);
    if (cp < 0) return false;
    if (cp >= 0x80 && cp < 0x800 && !table[static_cast<std::size_t>(cp)]) return false;
    multi |= i - at > 1;
    cyrillic |= isCyrillicLetter(cp);
  }
  return multi && cyrillic;
}

}  // namespace

const char* encodingName(Encoding e) {
  switch (e) {
    case Encoding::Windows1251: return "Windows-1251";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf8WithMark: return "UTF-8 with a byte order mark";
    case Encoding::Utf16Le: return "UTF-16 LE";
    case Encoding::Utf16Be: return "UTF-16 BE";
  }
  return "";
}

bool looksLikeUtf16(std::string_view bytes) {
  return startsWith(bytes, kUtf16LeMark) || startsWith(bytes, kUtf16BeMark);
}

bool isUtf16(std::string_view bytes) { return looksLikeUtf16(bytes) && bytes.size() % 2 == 0; }

std::size_t listEnd(std::string_view bytes, std::size_t from) {
  if (looksLikeUtf16(bytes)) {
    for (std::size_t i = std::max<std::size_t>(2, from & ~std::size_t{1}); i + 1 < bytes.size();
         i += 2)
      if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
    return std::string_view::npos;
  }
  return bytes.find('\0', from);
}

DecodedText decodeWordFile(std::string bytes) {
  DecodedText out;
  const std::string_view all = bytes;
  Encoding e = Encoding::Windows1251;
  std::string_view body = all;
  if (startsWith(all, kUtf8Mark)) {
    e = Encoding::Utf8WithMark, body = all.substr(3);
  } else if (isUtf16(all)) {
    e = static_cast<unsigned char>(all[0]) == 0xFF ? Encoding::Utf16Le : Encoding::Utf16Be;
    body = all.substr(2);
  } else if (looksLikeUtf8(all)) {
    e = Encoding::Utf8;
  }
  out.encoding = e;
  if (e == Encoding::Windows1251) {
    out.text = std::move(bytes);
    return out;
  }
  // Code point by code point into Windows-1251; a line holding one that the code page lacks
  // is left empty. Line breaks are ASCII in every encoding, so lines are cut as in the file.
  const auto& table = byteOf();
  std::string& t = out.text;
  t.reserve(body.size());
  std::size_t line = 1, lineStart = 0;
  bool bad = false, afterCr = false;
  auto endLine = [&] {
    if (bad) {
      t.resize(lineStart);
      out.unrepresentable.push_back(line);
    }
    bad = false;
  };
  auto put = [&](long cp) {
    if (cp == '\r' || cp == '\n') {
      if (!(cp == '\n' && afterCr)) {  // CR LF ends one line
        endLine();
        ++line;
      }
      afterCr = cp == '\r';
      t += static_cast<char>(cp);
      lineStart = t.size();
      return;
    }
    afterCr = false;
    if (cp >= 0 && cp <= static_cast<long>(kHighest) && table[static_cast<std::size_t>(cp)]) {
      t += static_cast<char>(table[static_cast<std::size_t>(cp)]);
    } else {
      bad = true;  // also an invalid sequence in a file marked as UTF-8
    }
  };
  if (e == Encoding::Utf16Le || e == Encoding::Utf16Be) {
    const bool le = e == Encoding::Utf16Le;
    auto unit = [&](std::size_t i) -> unsigned {
      const auto a = static_cast<unsigned char>(body[i]),
                 b = static_cast<unsigned char>(body[i + 1]);
      return le ? a | (b << 8) : (a << 8) | b;
    };
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
      const unsigned u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < body.size()) {  // a pair: outside the code page
        const unsigned low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) i += 2;
        put(-1);
        continue;
      }
      put(u >= 0xD800 && u <= 0xDFFF ? -1 : static_cast<long>(u));
    }
    if (body.size() % 2) put(-1);  // an odd byte at the end
  } else {
    for (std::size_t i = 0; i < body.size();) {
      const long cp = utf8::next(body, i);
      if (cp < 0) ++i;
      put(cp);
    }
  }
  endLine();
  return out;
}

}  // namespace filter

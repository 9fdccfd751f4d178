// Telling the code page of a piped line (see console_text.h).
#include "console_text.h"

#include <array>
#include <cstdint>

#include "text/cp1251.h"

namespace quorv {

namespace {

// Windows-1251 bytes of the code page 866 bytes 0x80..0xFF (0: none, shown as "?").
constexpr std::array<unsigned char, 128> k866To1251 = [] {
  std::array<unsigned char, 128> t{};
  for (int b = 0x80; b <= 0x9F; ++b) t[b - 0x80] = static_cast<unsigned char>(b + 0x40);  // А-Я
  for (int b = 0xA0; b <= 0xAF; ++b) t[b - 0x80] = static_cast<unsigned char>(b + 0x40);  // а-п
  for (int b = 0xE0; b <= 0xEF; ++b) t[b - 0x80] = static_cast<unsigned char>(b + 0x10);  // р-я
  // Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space.
  constexpr unsigned char kTail[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                                       0xB0, 0xB7, 0xB7, 0,    0xB9, 0xA4, 0,    0xA0};
  for (int k = 0; k < 16; ++k) t[0x70 + k] = kTail[k];
  return t;
}();

// How often each Russian letter а..я (then ё) is written, as 10 x the natural logarithm of its
// share per ten thousand letters; a byte that is no Russian letter weighs kNoLetter.
constexpr int8_t kWeight[33] = {
    // а  б   в   г   д   е   ж   з   и   й   к   л   м   н   о   п
    67, 51, 61, 51, 57, 67, 45, 51, 66, 48, 59, 61, 58, 65, 70, 56,
    // р  с   т   у   ф   х   ц   ч   ш   щ   ъ   ы   ь   э   ю   я   ё
    62, 63, 64, 56, 33, 46, 39, 50, 43, 36, 14, 52, 52, 35, 42, 53, 14};
constexpr int kNoLetter = -30;

// The letter index (0 а .. 31 я, 32 ё) of a Windows-1251 byte, or -1.
int letterOf1251(unsigned char b) {
  if (b >= 0xC0) return (b - 0xC0) % 32;
  if (b == 0xA8 || b == 0xB8) return 32;
  return -1;
}

int weigh1251(std::string_view bytes) {
  int score = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) continue;
    const int letter = letterOf1251(b);
    score += letter < 0 ? kNoLetter : kWeight[letter];
  }
  return score;
}

int weigh866(std::string_view bytes) {
  int score = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) continue;
    const unsigned char as1251 = k866To1251[b - 0x80];
    const int letter = as1251 ? letterOf1251(as1251) : -1;
    score += letter < 0 ? kNoLetter : kWeight[letter];
  }
  return score;
}

bool isWindows1251Utf8(std::string_view bytes) {
  bool multiByte = false;
  for (const char c : bytes) multiByte |= static_cast<unsigned char>(c) >= 0x80;
  if (!multiByte) return false;
  std::string out(bytes.size(), '\0');
  return filter::cp1251::fromUtf8(bytes.data(), bytes.size(), out.data()) != SIZE_MAX;
}

}  // namespace

Reading pipedReading(std::string_view bytes, int consoleCodePage) {
  if (isWindows1251Utf8(bytes)) return Reading::Utf8;
  const int as866 = weigh866(bytes), as1251 = weigh1251(bytes);
  if (as866 != as1251) return as866 > as1251 ? Reading::Cp866 : Reading::Cp1251;
  return consoleCodePage == 866 ? Reading::Cp866 : Reading::Cp1251;
}

std::string from866(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) continue;
    const unsigned char to = k866To1251[b - 0x80];
    c = to ? static_cast<char>(to) : '?';
  }
  return out;
}

}  // namespace quorv

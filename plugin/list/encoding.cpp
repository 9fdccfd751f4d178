// Detecting words.txt's encoding and converting it to Windows-1251.
#include "list/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/cp1251.h"
#include "text/utf8.h"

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

constexpr bool isBreakOrZero(unsigned char b) { return b == '\r' || b == '\n' || b == 0; }

bool isMark(std::string_view head, std::string_view mark) {
  return head.size() >= mark.size() && startsWith(head, mark);
}

// The length of the UTF-8 sequence that lead byte b starts (0 for a byte that starts none).
std::size_t sequenceLength(unsigned char b) {
  return b < 0x80             ? 1
         : (b & 0xE0) == 0xC0 ? 2
         : (b & 0xF0) == 0xE0 ? 3
         : (b & 0xF8) == 0xF0 ? 4
                              : 0;
}

// Whether the bytes from i to the end of s are the start of a valid sequence that the next
// piece may complete.
bool cutSequence(std::string_view s, std::size_t i) {
  const std::size_t len = sequenceLength(static_cast<unsigned char>(s[i]));
  if (len <= 1 || i + len <= s.size()) return false;
  for (std::size_t k = i + 1; k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
  return true;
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

// --- the first pass -----------------------------------------------------------------------------

bool EncodingSniffer::feed(std::string_view piece) {
  if (head_.size() < 3) head_.append(piece.substr(0, 3 - head_.size()));
  length_ += piece.size();
  if (!ended_ && valid_) {
    const std::size_t zero = piece.find('\0');
    if (zero != std::string_view::npos) ended_ = true;
    checkUtf8(piece.substr(0, zero));
  }
  if (isMark(head_, kUtf8Mark)) return false;
  // A UTF-16 mark needs the whole length; anything else only the list.
  const bool utf16Mark =
      head_.size() < 2 || isMark(head_, kUtf16LeMark) || isMark(head_, kUtf16BeMark);
  return utf16Mark || (valid_ && !ended_);
}

// Valid UTF-8 so far, with a multi-byte sequence and a Cyrillic letter, and below U+0800 only
// characters Windows-1251 holds. Two-byte sequences are what Windows-1251 text forms by
// accident ("Сё", D1 B8, reads as U+0478): a file holding such a character is taken for
// Windows-1251. Longer sequences do not arise that way, so a line with an emoji or a Chinese
// letter still marks a UTF-8 file (and is left out).
void EncodingSniffer::checkUtf8(std::string_view bytes) {
  std::string joined;
  if (!carry_.empty()) {
    joined = carry_ + std::string(bytes);
    bytes = joined;
    carry_.clear();
  }
  const auto& table = byteOf();
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {  // ASCII: valid, one byte
      ++i;
      continue;
    }
    const std::size_t at = i;
    const long cp = utf8::next(bytes, i);
    if (cp < 0) {
      if (!ended_ && cutSequence(bytes, at)) {
        carry_.assign(bytes.substr(at));
        return;
      }
      valid_ = false;
      return;
    }
    if (cp >= 0x80 && cp < 0x800 && !table[static_cast<std::size_t>(cp)]) {
      valid_ = false;
      return;
    }
    multi_ |= i - at > 1;
    cyrillic_ |= isCyrillicLetter(cp);
  }
}

Encoding EncodingSniffer::encoding() const {
  if (isMark(head_, kUtf8Mark)) return Encoding::Utf8WithMark;
  if (length_ % 2 == 0 && isMark(head_, kUtf16LeMark)) return Encoding::Utf16Le;
  if (length_ % 2 == 0 && isMark(head_, kUtf16BeMark)) return Encoding::Utf16Be;
  if (valid_ && carry_.empty() && multi_ && cyrillic_) return Encoding::Utf8;
  return Encoding::Windows1251;
}

// --- the second pass ----------------------------------------------------------------------------

LineDecoder::LineDecoder(Encoding encoding, Sink sink, std::size_t maxLine)
    : encoding_(encoding),
      sink_(std::move(sink)),
      maxLine_(maxLine),
      skip_(encoding == Encoding::Utf8WithMark                               ? 3
            : encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be ? 2
                                                                             : 0) {}

void LineDecoder::deliver(std::string_view ending) {
  sink_({line_, ending, number_++, representable_, longer_});
  line_.clear();
  seen_ = 0;
  representable_ = true, longer_ = false;
}

void LineDecoder::put(long c) {
  if (afterCr_) {
    afterCr_ = false;
    if (c == '\n') return deliver("\r\n");
    deliver("\r");
  }
  if (c == '\r') {
    afterCr_ = true;
    return;
  }
  if (c == '\n') return deliver("\n");
  ++seen_;
  if (c < 0) {
    representable_ = false;
  } else if (line_.size() < maxLine_) {
    line_ += static_cast<char>(c);
  } else if (c != ' ' && c != '\t') {
    longer_ = true;
  }
}

void LineDecoder::putRun(std::string_view run) {
  if (run.empty()) return;
  if (afterCr_) {
    afterCr_ = false;
    deliver("\r");
  }
  seen_ += run.size();
  const std::size_t room = maxLine_ - std::min(maxLine_, line_.size());
  line_.append(run.substr(0, room));
  if (run.size() > room && run.substr(room).find_first_not_of(" \t") != std::string_view::npos)
    longer_ = true;
}

void LineDecoder::finish() {
  if (ended_) return;
  if (!carry_.empty() || highSurrogate_ >= 0) put(-1);  // cut off by the end of the file
  carry_.clear(), highSurrogate_ = -1;
  if (afterCr_) {
    afterCr_ = false;
    deliver("\r");
  } else if (seen_ > 0) {
    deliver("");
  }
}

// After the end of the list: the lines there, counted as forEachLine would cut them.
void LineDecoder::countRest(std::string_view bytes) {
  const bool utf16 = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be;
  std::string joined;
  if (utf16 && !carry_.empty()) {
    joined = carry_ + std::string(bytes);
    bytes = joined;
    carry_.clear();
  }
  const std::size_t step = utf16 ? 2 : 1;
  std::size_t i = 0;
  for (; i + step <= bytes.size(); i += step) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const unsigned c = !utf16 ? a
                       : encoding_ == Encoding::Utf16Be
                           ? (a << 8) | static_cast<unsigned char>(bytes[i + 1])
                           : a | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    const bool cr = c == '\r', lf = c == '\n';
    if (cr || (lf && !restAfterCr_)) ++breaksAfter_;
    restAfterCr_ = cr;
    lastWasBreak_ = cr || lf;
  }
  if (i < bytes.size()) carry_.assign(bytes.substr(i));
}

bool LineDecoder::feed(std::string_view piece, bool countAfterEnd) {
  if (ended_) {
    if (countAfterEnd) countRest(piece);
    return countAfterEnd;
  }
  const std::size_t skipped = std::min(skip_, piece.size());
  skip_ -= skipped;
  piece.remove_prefix(skipped);
  const bool utf16 = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be;
  const std::size_t after = encoding_ == Encoding::Windows1251 ? feed1251(piece)
                            : utf16                            ? feedUtf16(piece)
                                                               : feedUtf8(piece);
  if (after == kNotEnded) return true;
  // The list ends here: the line before the zero is the last, what follows is only counted.
  if (afterCr_) {
    afterCr_ = false;
    deliver("\r");
  } else if (seen_ > 0) {
    deliver("");
  }
  ended_ = true;
  carry_.clear();
  if (countAfterEnd) countRest(piece.substr(after));
  return countAfterEnd;
}

// The bytes are the text: a run at a time between the breaks.
std::size_t LineDecoder::feed1251(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size();) {
    std::size_t j = i;
    while (j < piece.size() && !isBreakOrZero(static_cast<unsigned char>(piece[j]))) ++j;
    putRun(piece.substr(i, j - i));
    if (j == piece.size()) break;
    if (piece[j] == '\0') return j + 1;
    put(static_cast<unsigned char>(piece[j]));
    i = j + 1;
  }
  return kNotEnded;
}

// One character by its code point: its byte in the code page, or none.
void LineDecoder::putCodePoint(long cp) {
  const auto& table = byteOf();
  put(cp >= 0 && cp <= static_cast<long>(kHighest) && table[static_cast<std::size_t>(cp)]
          ? table[static_cast<std::size_t>(cp)]
          : -1);
}

// The piece after what the last one left cut (then copied into one text).
std::string_view LineDecoder::joinCarry(std::string_view piece, std::string& joined) {
  if (carry_.empty()) return piece;
  joined = carry_ + std::string(piece);
  carry_.clear();
  return joined;
}

std::size_t LineDecoder::feedUtf16(std::string_view piece) {
  std::string joined;
  const std::string_view bytes = joinCarry(piece, joined);
  const std::size_t carried = bytes.size() - piece.size();
  const bool le = encoding_ == Encoding::Utf16Le;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned u = le ? a | (b << 8) : (a << 8) | b;
    // A surrogate pair stands for one character outside the code page; a lone half for none.
    if (highSurrogate_ >= 0) {
      highSurrogate_ = -1;
      put(-1);
      if (u >= 0xDC00 && u <= 0xDFFF) continue;
    }
    if (u == 0) return i + 2 - carried;
    if (u >= 0xD800 && u <= 0xDBFF) {
      highSurrogate_ = u;
      continue;
    }
    putCodePoint(u >= 0xD800 && u <= 0xDFFF ? -1 : static_cast<long>(u));
  }
  if (i < bytes.size()) carry_.assign(bytes.substr(i));
  return kNotEnded;
}

std::size_t LineDecoder::feedUtf8(std::string_view piece) {
  std::string joined;
  const std::string_view bytes = joinCarry(piece, joined);
  const std::size_t carried = bytes.size() - piece.size();
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII reads the same in both: a run at a time.
    std::size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80 &&
           !isBreakOrZero(static_cast<unsigned char>(bytes[j])))
      ++j;
    if (j > i) {
      putRun(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    if (bytes[i] == '\0') return i + 1 - carried;
    const std::size_t at = i;
    const long cp = utf8::next(bytes, i);
    if (cp >= 0) {
      putCodePoint(cp);
      continue;
    }
    if (cutSequence(bytes, at)) {
      carry_.assign(bytes.substr(at));
      break;
    }
    ++i;  // an invalid byte: no character Windows-1251 holds
    put(-1);
  }
  return kNotEnded;
}

DecodedText decodeWordFile(std::string_view bytes) {
  DecodedText out;
  EncodingSniffer sniffer;
  sniffer.feed(bytes);
  out.encoding = sniffer.encoding();
  LineDecoder decoder(out.encoding, [&](const LineDecoder::Line& line) {
    if (line.representable)
      out.text += line.text;
    else
      out.unrepresentable.push_back(line.number);
    out.text += line.ending;
  });
  decoder.feed(bytes);
  decoder.finish();
  return out;
}

}  // namespace filter

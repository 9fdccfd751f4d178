// The encodings words.txt (and allow.txt, filter.ini) is read in: Windows-1251 as it stands, or
// UTF-8 and UTF-16 as editors save it (Notepad's default is UTF-8), converted to Windows-1251.
//
// Which one a file is in:
//  - it starts with the byte order mark of UTF-8 (EF BB BF): UTF-8; with that of UTF-16 LE
//    (FF FE) or UTF-16 BE (FE FF), and its length in bytes is even: that UTF-16 (a
//    Windows-1251 file that begins with "яю" or "юя" and has an odd length, such as "яюшка",
//    stays Windows-1251);
//  - up to the end of its list it is entirely valid UTF-8, holds at least one multi-byte
//    sequence, decodes to text with at least one Cyrillic letter, and every character it
//    decodes to below U+0800 is one that Windows-1251 holds: UTF-8 (Windows-1251 text rarely
//    looks like that: every letter of the upper half would have to pair up into valid
//    sequences of such characters, as in "РґСѓСЂ");
//  - anything else: Windows-1251, byte for byte (ASCII reads the same either way).
// The list ends at the first zero character: a zero byte, or in UTF-16 a zero unit.
//
// A file is read in two passes, each a piece at a time (EncodingSniffer, then LineDecoder), so
// that reading it holds no more than its text in Windows-1251 (and, for filter.ini, not even
// that: one line at a time).
#ifndef FILTER_PLUGIN_LIST_ENCODING_H
#define FILTER_PLUGIN_LIST_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

enum class Encoding { Windows1251, Utf8, Utf8WithMark, Utf16Le, Utf16Be };

// "Windows-1251", "UTF-8", "UTF-8 with a byte order mark", "UTF-16 LE", "UTF-16 BE".
const char* encodingName(Encoding e);

// The first pass over a file: its bytes from the start, a piece at a time, tell its encoding.
class EncodingSniffer {
 public:
  // Takes the next piece; false once nothing read after it can change the encoding.
  bool feed(std::string_view piece);
  // The encoding, by the rules above, of the bytes fed (all of the file, or up to where feed
  // said no more was needed).
  Encoding encoding() const;

 private:
  void checkUtf8(std::string_view bytes);
  std::string head_;     // the first bytes, up to three, for the marks
  uint64_t length_ = 0;  // of what was fed
  std::string carry_;    // a UTF-8 sequence cut by the end of a piece
  bool valid_ = true;    // as UTF-8, so far
  bool multi_ = false, cyrillic_ = false;
  bool ended_ = false;  // the list ended (a zero byte): no later byte counts
};

// The second pass: a file's bytes in a known encoding, from the start (its mark included), a
// piece at a time, into its lines in Windows-1251, up to the end of its list. Lines are cut as
// forEachLine (wordlist.h) cuts them: at CR, LF or CR LF, a break at the very end adding no
// empty line.
class LineDecoder {
 public:
  struct Line {
    std::string_view text;    // in Windows-1251 (at most the decoder's maxLine bytes of it)
    std::string_view ending;  // the break that ended it as in the file: "\r", "\n", "\r\n" or ""
    std::size_t number;       // from 1
    // Whether every character of it is one Windows-1251 holds (and, in UTF-8 or UTF-16, was
    // validly encoded); a line that is not could never match a message.
    bool representable;
    bool longer;  // it went on past maxLine bytes with more than spaces and tabs
  };
  using Sink = std::function<void(const Line&)>;

  LineDecoder(Encoding encoding, Sink sink, std::size_t maxLine = SIZE_MAX);
  // Takes the next piece of the file; false once its list has ended (a zero character) and
  // nothing after it counts, unless countAfterEnd, which counts the lines there.
  bool feed(std::string_view piece, bool countAfterEnd = false);
  // The last line, when the file ends without a break after it.
  void finish();

  bool ended() const { return ended_; }
  // Lines of the file after the one holding the zero character that ended the list (counted
  // only with countAfterEnd).
  std::size_t linesAfterEnd() const { return breaksAfter_ - (lastWasBreak_ ? 1 : 0); }

 private:
  void put(long cp);                  // one character of the file (-1: none Windows-1251 holds)
  void putRun(std::string_view run);  // characters of no break, in Windows-1251
  void deliver(std::string_view ending);
  void countRest(std::string_view bytes);
  // Each encoding's reading of a piece: the index in piece just past the zero that ends the
  // list, or kNotEnded.
  static constexpr std::size_t kNotEnded = SIZE_MAX;
  std::size_t feed1251(std::string_view piece);
  std::size_t feedUtf8(std::string_view piece);
  std::size_t feedUtf16(std::string_view piece);
  void putCodePoint(long cp);
  std::string_view joinCarry(std::string_view piece, std::string& joined);
  Encoding encoding_;
  Sink sink_;
  std::size_t maxLine_;
  std::size_t skip_;   // bytes of the mark still to skip
  std::string carry_;  // a UTF-8 sequence or UTF-16 unit cut by the end of a piece
  long highSurrogate_ = -1;
  std::string line_;      // the current line, up to maxLine bytes
  std::size_t seen_ = 0;  // characters of the current line, kept or not
  bool representable_ = true, longer_ = false, afterCr_ = false, ended_ = false;
  std::size_t number_ = 1;
  std::size_t breaksAfter_ = 0;
  bool restAfterCr_ = false, lastWasBreak_ = false;
};

struct DecodedText {
  std::string text;  // Windows-1251, one line per entry as in the file, up to the end of its list
  Encoding encoding = Encoding::Windows1251;
  // Lines (from 1) holding a character that Windows-1251 cannot hold: they could never match
  // a message, so they are left empty (the lines after them keep their numbers).
  std::vector<std::size_t> unrepresentable;
};

// The text of a file held whole (both passes over it).
DecodedText decodeWordFile(std::string_view bytes);

}  // namespace filter

#endif  // FILTER_PLUGIN_LIST_ENCODING_H

// The encodings words.txt is read in: Windows-1251 as it stands, or UTF-8 and UTF-16 as editors
// save it (Notepad's default is UTF-8), converted to Windows-1251.
//
// Which one a file is in:
//  - it starts with the byte order mark of UTF-8 (EF BB BF), of UTF-16 LE (FF FE) or of
//    UTF-16 BE (FE FF): that encoding (a Windows-1251 file that begins with "яю" or "юя" is
//    taken for UTF-16, unless its byte count is odd);
//  - it is entirely valid UTF-8, holds at least one multi-byte sequence, decodes to text with
//    at least one Cyrillic letter, and every character it decodes to below U+0800 is one that
//    Windows-1251 holds: UTF-8 (Windows-1251 text rarely looks like that: every letter of the
//    upper half would have to pair up into valid sequences of such characters, as in "РґСѓСЂ");
//  - anything else: Windows-1251, byte for byte (ASCII reads the same either way).
// The list ends at the first zero character: a zero byte, or in UTF-16 a zero unit.
#ifndef FILTER_PLUGIN_ENCODING_H
#define FILTER_PLUGIN_ENCODING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

enum class Encoding { Windows1251, Utf8, Utf8WithMark, Utf16Le, Utf16Be };

// "Windows-1251", "UTF-8", "UTF-8 with a byte order mark", "UTF-16 LE", "UTF-16 BE".
const char* encodingName(Encoding e);

// Whether the first bytes of a file start with a UTF-16 byte order mark.
bool looksLikeUtf16(std::string_view bytes);

// Whether a file's bytes up to the end of its list are UTF-16: the mark, then whole units (an
// odd count is Windows-1251 text that starts with "яю" or "юя", such as "яюшка").
bool isUtf16(std::string_view bytes);

// Where the list ends in the first bytes of a file (its first zero character: a zero unit
// where the bytes start with a UTF-16 mark), looking from index from on; npos if it does not
// end within them.
std::size_t listEnd(std::string_view bytes, std::size_t from = 0);

struct DecodedText {
  std::string text;  // Windows-1251, one line per entry as in the file
  Encoding encoding = Encoding::Windows1251;
  // Lines (from 1) holding a character that Windows-1251 cannot hold: they could never match
  // a message, so they are left empty (the lines after them keep their numbers).
  std::vector<std::size_t> unrepresentable;
};

// The text of a file's bytes up to the end of its list.
DecodedText decodeWordFile(std::string bytes);

}  // namespace filter

#endif  // FILTER_PLUGIN_ENCODING_H

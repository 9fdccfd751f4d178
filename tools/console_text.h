// Text piped into filtercheck.exe from cmd.exe: in the console's code page (866 on a Russian
// Windows), in Windows-1251 (from a file saved as ANSI), or in UTF-8. Which one a line is
// written in is told by the line itself.
#ifndef FILTER_TOOLS_CONSOLE_TEXT_H
#define FILTER_TOOLS_CONSOLE_TEXT_H

#include <string>
#include <string_view>

namespace quorv {

enum class Reading { Utf8, Cp866, Cp1251 };

// UTF-8 when the line is valid UTF-8 with at least one multi-byte character and every
// character is one Windows-1251 holds (the bytes E0 A0 A4, "рад" in 866, are valid UTF-8 for a
// character it lacks); otherwise the one of 866 and Windows-1251 in which the line's bytes
// above 127 read most like the letters of ordinary Russian words (each weighed by how often the
// letter is written, a byte that reads as no Russian letter counting against), consoleCodePage
// (0: none) deciding a tie, Windows-1251 when it does not.
Reading pipedReading(std::string_view bytes, int consoleCodePage);

// Code page 866 text as Windows-1251; "?" for what that lacks (the box-drawing characters).
std::string from866(std::string_view bytes);

}  // namespace quorv

#endif  // FILTER_TOOLS_CONSOLE_TEXT_H

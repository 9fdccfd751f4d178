// The word file: words.txt in the module's own folder, read ahead of the built-in roots, and
// created empty (with the about box shown) on the first start.
#ifndef FILTER_PLUGIN_LIST_WORDFILE_H
#define FILTER_PLUGIN_LIST_WORDFILE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/failure.h"
#include "list/encoding.h"
#include "list/filepath.h"
#include "list/settings.h"
#include "list/wordlist.h"

namespace filter {

// What reading a word file found, for the tools that check it.
struct WordFileInfo {
  Encoding encoding = Encoding::Windows1251;
  std::vector<std::size_t> unrepresentable;  // lines left empty (see DecodedText)
  bool endsAtZero = false;                   // the list ended at a zero character
  std::size_t linesAfterZero = 0;            // lines of the file after that one, ignored
};

// Reads the word file at path into text: up to the end of its list, in any of the encodings
// of encoding.h, converted to Windows-1251. The file must exist; what cannot be read is a
// failure "Cannot open file <path>". With info, also tells what it found (and then reads on
// past the end of the list, without keeping it, to count the lines there).
std::optional<Failure> readWordFile(const std::string& path, std::string& text,
                                    WordFileInfo* info = nullptr);

// The word-file step of the build: gives the text of the word file beside this module, or,
// when no file is there, creates it empty and shows the about box.
std::optional<Failure> wordFileStep(std::string& fileText);

// The allow-file step: the text of allow.txt beside this module (read as words.txt is), or
// nothing when there is none (no such name, or a link to nothing). It is never created. A
// file that is there but cannot be read is a failure "Cannot open file <path>".
std::optional<Failure> allowFileStep(std::optional<std::string>& text);

// The settings step: filter.ini beside this module, read a line at a time (in memory that does
// not grow with the file), or the defaults when there is none; the failures as allowFileStep's.
std::optional<Failure> settingsFileStep(Settings& settings);

}  // namespace filter

#endif  // FILTER_PLUGIN_LIST_WORDFILE_H

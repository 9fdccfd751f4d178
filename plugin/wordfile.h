// The word file: words.txt in the module's own folder, read ahead of the built-in roots, and
// created empty (with the about box shown) on the first start.
#ifndef FILTER_PLUGIN_WORDFILE_H
#define FILTER_PLUGIN_WORDFILE_H

#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "wordlist.h"

namespace filter {

// The folder part of moduleFileName (everything up to and including its last separator)
// followed by "words.txt".
std::string wordFilePath(std::string_view moduleFileName, std::string_view separators);

// Reads the word file at path into content (its bytes up to the end of the list) and closes
// it. The file must exist; what cannot be read is a failure "Cannot open file <path>".
std::optional<Failure> readWordFile(const std::string& path, std::string& content);

// The word-file step of the build: gives the text of the word file beside this module, or,
// when no file is there, creates it empty and shows the about box.
std::optional<Failure> wordFileStep(std::string& fileText);

}  // namespace filter

#endif  // FILTER_PLUGIN_WORDFILE_H

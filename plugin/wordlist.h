// The word list: the ordered roots the filter masks, the rule that cuts a block of text into
// entries, and the build that init runs (word file first, built-in roots last).
#ifndef FILTER_PLUGIN_WORDLIST_H
#define FILTER_PLUGIN_WORDLIST_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace filter {

// Ordered roots, exactly as read: not trimmed, folded, sorted or de-duplicated; empty entries
// allowed. Only ever appended to.
using WordList = std::vector<std::string>;

// Appends the lines of block to list. A line ends at CR, LF or CR LF; LF CR ends a line and then
// an empty one; a break at the very end adds no empty entry; the first zero byte (or the end of
// the block) ends the whole block, and nothing after it is read.
void appendLines(WordList& list, std::string_view block);

// The entries of block, cut as appendLines does.
WordList splitLines(std::string_view block);

// Step of the build that adds the word file's entries to the list (or creates the file);
// returns the failure that must end the build, if any.
using WordFileStep = std::function<std::optional<Failure>(WordList&)>;

// Builds list anew: empties it, cuts the built-in block, runs the word-file step, then appends
// the built-in entries. On a failure of the step the list is left empty and the failure is
// returned.
std::optional<Failure> buildWordList(WordList& list, std::string_view builtin,
                                     const WordFileStep& wordFileStep);

}  // namespace filter

#endif  // FILTER_PLUGIN_WORDLIST_H

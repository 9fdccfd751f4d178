// The word list: the ordered roots the filter masks, the rule that cuts a block of text into
// entries, and the build that init runs (word file first, built-in roots last).
#ifndef FILTER_PLUGIN_LIST_WORDLIST_H
#define FILTER_PLUGIN_LIST_WORDLIST_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/failure.h"

namespace filter {

// Ordered roots, exactly as read: not trimmed, folded, sorted or de-duplicated; empty entries
// allowed. Only ever appended to.
using WordList = std::vector<std::string>;

// Calls visit with every line of block. A line ends at CR, LF or CR LF; LF CR ends a line and
// then an empty one; a break at the very end adds no empty entry; the first zero byte (or the
// end of the block) ends the whole block, and nothing after it is read.
void forEachLine(std::string_view block, const std::function<void(std::string_view)>& visit);

// Appends the lines of block to list, cut as forEachLine does.
void appendLines(WordList& list, std::string_view block);

// The entries of block, cut as forEachLine does.
WordList splitLines(std::string_view block);

// The word list as the build makes it, kept as the texts it is cut from: the word file's text,
// the built-in data, then the module's own lists that filter.ini switches on (none by
// default). Its entries are cut when they are asked for, so a long list is not held twice (as
// text and as entries).
struct WordListBlocks {
  std::string fileText;
  std::string_view builtin;
  std::string_view own;
  // Calls visit with every entry, in list order: the file's lines, the built-in ones, then
  // the module's own.
  void forEach(const std::function<void(std::string_view)>& visit) const;
  WordList entries() const;
  // How many entries come before the module's own: the file's and the built-in ones.
  std::size_t ownFrom() const;
  // How many entries there are.
  std::size_t size() const;
};

// Step of the build that gives the word file's text (or creates the file and gives none);
// returns the failure that must end the build, if any.
using WordFileStep = std::function<std::optional<Failure>(std::string& fileText)>;

// Builds list anew: empties it, runs the word-file step, then adds the built-in block. On a
// failure of the step the list is left empty (not even the built-in entries) and the failure
// is returned.
std::optional<Failure> buildWordList(WordListBlocks& list, std::string_view builtin,
                                     const WordFileStep& wordFileStep);

}  // namespace filter

#endif  // FILTER_PLUGIN_LIST_WORDLIST_H

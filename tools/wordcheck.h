// The stand-in host's help for people who edit words.txt: checking the file, and explaining
// which entry masked what.
#ifndef FILTER_TOOLS_WORDCHECK_H
#define FILTER_TOOLS_WORDCHECK_H

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mask.h"
#include "wordlist.h"

namespace quorv {

// The list as the module builds it, with where each entry came from.
struct SourcedList {
  filter::WordList list;
  std::size_t fileEntries = 0;  // entries [0, fileEntries) are the file's lines, in order
  std::string filePath;
};

// Describes entry i: "line N" of the file or "built-in #k", with the entry shown readably.
std::string describe(const SourcedList& s, std::size_t i);

// An entry or text shown readably on a UTF-8 terminal: Windows-1251 converted (or UTF-8 kept
// as it is), control bytes as \xNN, between quotes.
std::string readable(std::string_view text);

// Reads the word file at path (its bytes into raw) and appends the built-in roots; returns
// false (with the same error text as init in error) when the file cannot be read.
bool loadList(const std::string& path, SourcedList& out, std::string& raw, std::string& error);

// Prints the findings of --check; returns the exit status: 0 no finding, 1 findings.
int check(const SourcedList& s, std::string_view rawFile, std::ostream& out);

// Prints every masking step for one message (Windows-1251), as the module performs them.
void explain(const SourcedList& s, const filter::Matcher& m, std::string_view message,
             std::ostream& out);

}  // namespace quorv

#endif  // FILTER_TOOLS_WORDCHECK_H

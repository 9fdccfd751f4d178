// The word tools for people who edit words.txt, on Linux (quorv) and Windows (filtercheck.exe):
// checking the file, and explaining which entry masked what, with the module's own list
// building and masking code.
#ifndef FILTER_TOOLS_WORDCHECK_H
#define FILTER_TOOLS_WORDCHECK_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "list/wordfile.h"
#include "list/wordlist.h"
#include "masking/allow.h"
#include "masking/filter.h"
#include "masking/mask.h"

namespace quorv {

// A text file of entries, one a line, as the module reads it.
struct SourcedFile {
  std::string path;
  std::string text;                 // Windows-1251, up to the end of the list
  std::vector<uint32_t> lineStart;  // per line: where it starts in text
  filter::WordFileInfo info;
  std::size_t lines() const { return lineStart.size(); }
  std::string_view line(std::size_t i) const;
  // Reads path (words.txt or allow.txt) as init does; false with init's message in error.
  bool load(const std::string& path, std::string& error);
};

// The list as the module builds it, with where each entry came from, and allow.txt beside
// the word file if there is one.
struct SourcedList {
  filter::WordListBlocks blocks;  // fileText is file.text
  SourcedFile file;
  filter::WordList builtins;
  filter::WordList extended;  // when filter.ini switches the extended list on
  filter::WordList translit;  // the Latin spellings, when filter.ini switches them on
  bool hasAllow = false;
  SourcedFile allow;
  bool hasSettings = false;
  SourcedFile settings;  // filter.ini
  std::size_t fileEntries() const { return file.lines(); }
  std::size_t extendedFrom() const { return file.lines() + builtins.size(); }
  std::size_t translitFrom() const { return extendedFrom() + extended.size(); }
  std::size_t size() const { return translitFrom() + translit.size(); }
  std::string_view entry(std::size_t i) const;
  const std::string& filePath() const { return file.path; }
};

// Describes entry i: "line N" of the file, "built-in #k", "extended #k" or "translit #k",
// with the entry shown readably.
std::string describe(const SourcedList& s, std::size_t i);

// Describes what undid a masking: allow.txt's line (from 1) or, past its lines, the
// extended list's exception; or the Latin spellings' exception (from 1).
std::string undoneBy(const SourcedList& s, std::size_t line, std::size_t spellingException = 0);

// An entry or text shown readably as UTF-8: Windows-1251 converted, control bytes as \xNN,
// between quotes.
std::string readable(std::string_view text);

// Reads the word file at path as init does and adds the built-in roots, and reads allow.txt
// from the same folder if it is there; returns false (with the same error text as init, or
// saying that path is a folder, in error) when it cannot.
bool loadList(const std::string& path, SourcedList& out, std::string& error);

// What --check is asked besides the list: every note on the built-in roots (else one line with
// their count), and a word file the user may have meant for the module's (the words.txt of the
// folder the tool was started from), if any.
struct CheckOptions {
  bool allNotes = true;
  std::string strayWordFile;
};

// Prints the findings of --check (UTF-8), then the notes, then the counts; returns the exit
// status: 0 no finding, 1 findings.
int check(const SourcedList& s, std::ostream& out, const CheckOptions& options = {});

// The module's matcher for the list, and its allow list (with the extended list's exceptions
// when it is on).
filter::Matcher matcherOf(const SourcedList& s);
filter::AllowList allowOf(const SourcedList& s);

// The extended list's exceptions, for the filter, when it is on.
std::optional<filter::Filter::OwnExceptions> ownExceptionsOf(const SourcedList& s);

// The module's filter of the list, allow.txt and filter.ini, built once for all the messages.
filter::Filter filterOf(const SourcedList& s);

// The message (Windows-1251) as the module hands it to the host: masked, allow.txt's
// maskings undone, the first 15,001 characters up to a zero character.
std::string filtered(const filter::Filter& f, std::string_view message);

// Prints every masking step for one message (Windows-1251), as the module performs them, for
// the part of it that the host is handed, each with the disguises it needed; then one line on
// the rest, if any.
void explain(const SourcedList& s, const filter::Filter& f, std::string_view message,
             std::ostream& out);

}  // namespace quorv

#endif  // FILTER_TOOLS_WORDCHECK_H

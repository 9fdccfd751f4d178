// --check: what the module's word list does, told to its editors (--explain: explain.cpp).
#include "wordcheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "list/ownlist.h"
#include "list/settings.h"
#include "platform/embedded.h"
#include "platform/platform.h"
#include "plugins.h"
#include "text/cp1251.h"
#include "texts.h"

namespace quorv {

namespace {

// At most this many findings are printed; the count in the last line covers them all.
constexpr std::size_t kShownFindings = 100;

std::vector<std::string> commonWords() {
  const std::string_view data(reinterpret_cast<const char*>(filter::data::kCommonWords),
                              filter::data::kCommonWordsSize);
  std::vector<std::string> words;
  for (const std::string& line : filter::splitLines(data)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      if (end > i) words.push_back(filter::cp1251::fromUtf8(line.substr(i, end - i)));
      i = end + 1;
    }
  }
  return words;
}

std::string lines(std::size_t first, std::size_t count) {
  return count == 1 ? say(Text::Line, {std::to_string(first)})
                    : say(Text::Lines, {std::to_string(first), std::to_string(first + count - 1)});
}

std::string encodingShown(filter::Encoding e) {
  return e == filter::Encoding::Utf8WithMark ? say(Text::EncodingUtf8WithMark)
                                             : filter::encodingName(e);
}

// A failure to read a list, in the tools' language (the module's own message in English).
std::string failureText(const filter::Failure& f) {
  using Kind = filter::Failure::Kind;
  if (language() == Language::English || f.kind == Kind::Resource) return f.message;
  if (f.kind == Kind::FileOpen) {
    std::string_view path = f.message;
    if (path.starts_with(filter::kCannotOpenFile))
      path.remove_prefix(filter::kCannotOpenFile.size());
    return say(Text::CannotOpen, {path});
  }
  switch (f.code) {
    case filter::kFileNotFound: return say(Text::FileNotFound);
    case filter::kFileAccessDenied: return say(Text::AccessDenied);
    case filter::kInvalidFilename: return say(Text::InvalidFilename);
    case filter::kTooManyOpenFiles: return say(Text::TooManyOpenFiles);
    case filter::kReadBeyondEndOfFile: return say(Text::ReadBeyondEnd);
    case filter::kOutOfMemory: return say(Text::OutOfMemory, {std::to_string(f.code)});
    default: return say(Text::IoError, {std::to_string(f.code)});
  }
}

// Paths are UTF-8 here, as the platform layer holds them.
std::filesystem::path nativePath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
  return std::filesystem::path(utf8);
#endif
}

bool hasStraySpace(std::string_view e) {
  return !e.empty() && (e.front() == ' ' || e.back() == ' ' || e.find('\t') != e.npos);
}

}  // namespace

std::string_view SourcedFile::line(std::size_t i) const {
  const std::string_view t = text;
  const std::size_t from = lineStart[i];
  const std::size_t end = std::min(t.find_first_of("\r\n", from), t.size());
  return t.substr(from, end - from);
}

bool SourcedFile::load(const std::string& where, std::string& error) {
  path = where;
  std::error_code ec;
  if (std::filesystem::is_directory(nativePath(where), ec)) {
    error = say(Text::IsFolder);
    return false;
  }
  if (!filter::platform::isFile(where)) {
    error = failureText({filter::Failure::Kind::InOut, filter::kFileNotFound,
                         filter::ioMessage(filter::kFileNotFound)});
    return false;
  }
  if (auto failure = filter::readWordFile(where, text, &info)) {
    error = failureText(*failure);
    return false;
  }
  const std::string_view t = text;
  filter::forEachLine(t, [&](std::string_view l) {
    lineStart.push_back(static_cast<uint32_t>(l.data() - t.data()));
  });
  return true;
}

std::string_view SourcedList::entry(std::size_t i) const {
  if (i >= translitFrom()) return translit[i - translitFrom()];
  if (i >= extendedFrom()) return extended[i - extendedFrom()];
  return i >= file.lines() ? std::string_view(builtins[i - file.lines()]) : file.line(i);
}

std::string readable(std::string_view text) {
  const std::string shown = filter::cp1251::toUtf8(text);
  std::string out = "'";
  for (char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string describe(const SourcedList& s, std::size_t i) {
  if (i < s.fileEntries())
    return say(Text::Line, {std::to_string(i + 1)}) + " " + readable(s.entry(i));
  if (i >= s.translitFrom())
    return say(Text::Translit, {std::to_string(i - s.translitFrom() + 1)}) + " " +
           readable(s.entry(i));
  if (i >= s.extendedFrom())
    return say(Text::Extended, {std::to_string(i - s.extendedFrom() + 1)}) + " " +
           readable(s.entry(i));
  return say(Text::BuiltIn, {std::to_string(i - s.fileEntries() + 1)}) + " " + readable(s.entry(i));
}

std::string undoneBy(const SourcedList& s, std::size_t line, std::size_t spellingException) {
  if (spellingException) {
    filter::WordList exceptions = filter::splitLines(filter::translitList().exceptions);
    if (!s.extended.empty())
      filter::appendLines(exceptions, filter::translitExtendedList().exceptions);
    const std::size_t k = spellingException - 1;
    return say(Text::UndoneBySpellingException,
               {readable(k < exceptions.size() ? exceptions[k] : "")});
  }
  if (line <= s.allow.lines())
    return say(Text::UndoneBy, {std::to_string(line), readable(s.allow.line(line - 1))});
  const filter::WordList exceptions = filter::splitLines(filter::extendedList().exceptions);
  const std::size_t k = line - s.allow.lines() - 1;
  return say(Text::UndoneByException, {readable(k < exceptions.size() ? exceptions[k] : "")});
}

namespace {

// Reads the file called name beside the word file at path into file, if it is there (found
// tells); false, with the path and init's message in error, when it is there but unreadable.
bool loadBeside(const std::string& path, std::string_view name, SourcedFile& file, bool& found,
                std::string& error) {
  const std::string beside = filter::wordFilePath(path, filter::platform::kFolderSeparators, name);
  if (!filter::platform::exists(beside)) return true;
  std::string why;
  if (!file.load(beside, why)) {
    error = beside + ": " + why;
    return false;
  }
  found = true;
  return true;
}

}  // namespace

bool loadList(const std::string& path, SourcedList& out, std::string& error) {
  out = {};
  if (!out.file.load(path, error)) return false;
  // The module's own build: the file's entries, then the built-in ones.
  filter::buildWordList(out.blocks, filter::platform::builtinWords().value_or(""),
                        [&](std::string& text) {
                          text = out.file.text;
                          return std::optional<filter::Failure>();
                        });
  out.builtins = filter::splitLines(out.blocks.builtin);
  if (!loadBeside(path, "allow.txt", out.allow, out.hasAllow, error) ||
      !loadBeside(path, "filter.ini", out.settings, out.hasSettings, error))
    return false;
  const filter::Settings settings =
      out.hasSettings ? filter::parseSettings(out.settings.text) : filter::Settings{};
  if (settings.extended) {
    out.blocks.own = filter::extendedList().roots;
    out.extended = filter::splitLines(out.blocks.own);
  }
  if (settings.translit) {
    out.translit = filter::splitLines(filter::translitList().roots);
    if (settings.extended) filter::appendLines(out.translit, filter::translitExtendedList().roots);
  }
  return true;
}

filter::Matcher matcherOf(const SourcedList& s) {
  return filter::Matcher([&](const auto& visit) { s.blocks.forEach(visit); }, {});
}

std::optional<filter::Filter::OwnExceptions> ownExceptionsOf(const SourcedList& s) {
  if (s.extended.empty()) return std::nullopt;
  return filter::Filter::OwnExceptions{
      [](const auto& visit) { filter::forEachLine(filter::extendedList().exceptions, visit); },
      s.extendedFrom()};
}

filter::AllowList allowOf(const SourcedList& s) {
  const auto own = ownExceptionsOf(s);
  if (!s.hasAllow && !own) return {};
  const filter::search::EachEntry lines = [&](const filter::search::EntryVisitor& visit) {
    if (s.hasAllow) filter::forEachLine(s.allow.text, visit);
    if (own) own->lines(visit);
  };
  return filter::AllowList(lines, filter::cp1251::kFold, filter::AllowList::kPiece, {}, {},
                           filter::disguise::kWindow,
                           {s.hasAllow ? s.allow.lines() : 0, own ? own->fromEntry : 0});
}

namespace {

// What --check prints, and the counts for its last line: the findings first, in the order
// found, then the notes on the user's files, then those on the built-in roots (or one line
// with their count).
struct Report {
  const SourcedList& s;
  std::size_t findings = 0, notes = 0;
  const std::string* where = &s.file.path;  // the file the findings are about
  std::vector<std::string> shownFindings{}, fileNotes{}, builtInNotes{};

  void finding(const std::string& text) {
    if (findings++ < kShownFindings) shownFindings.push_back(*where + ": " + text);
  }
  void note(const std::string& text, bool builtIn = false) {
    ++notes;
    (builtIn ? builtInNotes : fileNotes).push_back(*where + ": " + say(Text::NotePrefix) + text);
  }
  // Runs of lines with the same finding are told once.
  void runs(const std::vector<std::size_t>& lineNumbers, const std::string& one,
            const std::string& many) {
    for (std::size_t k = 0; k < lineNumbers.size();) {
      std::size_t n = 1;
      while (k + n < lineNumbers.size() && lineNumbers[k + n] == lineNumbers[k] + n) ++n;
      finding(lines(lineNumbers[k], n) + ": " + (n == 1 ? one : many));
      k += n;
    }
  }
};

// The line of a file that holds the zero character ending its list: the last line read, or
// the next one when the text read ends with a line break (or is empty).
std::size_t zeroLine(const SourcedFile& f) {
  const bool broken = f.text.empty() || f.text.back() == '\r' || f.text.back() == '\n';
  return f.lines() + (broken ? 1 : 0);
}

// What both files are checked for: how they were read, and stray spaces.
void checkAsRead(Report& r, const SourcedFile& f, Text straySpace) {
  r.where = &f.path;
  if (f.info.encoding != filter::Encoding::Windows1251)
    r.note(say(Text::ReadAs, {encodingShown(f.info.encoding)}));
  r.runs(f.info.unrepresentable, say(Text::Unrepresentable), say(Text::UnrepresentableLines));
  if (f.info.endsAtZero)
    r.finding(say(Text::ZeroEndsList, {std::to_string(zeroLine(f)),
                                       plural(Text::LinesAfterIgnored, f.info.linesAfterZero)}));
  std::vector<std::size_t> spaced;
  for (std::size_t i = 0; i < f.lines(); ++i)
    if (hasStraySpace(f.line(i))) spaced.push_back(i + 1);
  for (std::size_t k = 0; k < spaced.size();) {
    std::size_t n = 1;
    while (k + n < spaced.size() && spaced[k + n] == spaced[k] + n) ++n;
    if (n < 3) n = 1;  // short runs line by line, with the entry shown
    r.finding(say(straySpace, {n == 1 ? lines(spaced[k], 1) + " " + readable(f.line(spaced[k] - 1))
                                      : lines(spaced[k], n)}));
    k += n;
  }
}

bool isLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

// Whether text holds at least two stretches with a letter, separated by commas or semicolons:
// "дурак, идиот, лох".
bool isListOfWords(std::string_view text) {
  std::size_t parts = 0;
  bool letter = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == ';') {
      parts += letter;
      letter = false;
    } else {
      letter |= isLetter(static_cast<unsigned char>(text[i]));
    }
  }
  return parts >= 2 && text.find_first_of(",;") != std::string_view::npos;
}

// Whether text stands between a pair of quotes (Windows-1251: " ' « » „ “ ”).
bool isQuoted(std::string_view text) {
  if (text.size() < 3) return false;
  const auto a = static_cast<unsigned char>(text.front()),
             b = static_cast<unsigned char>(text.back());
  return (a == '"' && b == '"') || (a == '\'' && b == '\'') || (a == 0xAB && b == 0xBB) ||
         ((a == 0x84 || a == 0x93) && (b == 0x93 || b == 0x94));
}

// The mistakes of someone writing a list for the first time: several words on one line, a
// line meant as a comment, quotes around an entry. (A phrase with only spaces is a real entry.)
void checkMistakes(Report& r, const SourcedFile& f) {
  r.where = &f.path;
  for (std::size_t i = 0; i < f.lines(); ++i) {
    const std::string_view line = f.line(i);
    const std::size_t from = line.find_first_not_of(" \t");
    if (from == std::string_view::npos) continue;
    const std::string_view t = line.substr(from, line.find_last_not_of(" \t") + 1 - from);
    const std::string at = lines(i + 1, 1) + " " + readable(line);
    if (t[0] == '#' || t[0] == ';' || t.substr(0, 2) == "//")
      r.finding(say(Text::LooksLikeComment, {at}));
    else if (isListOfWords(t))
      r.finding(say(Text::SeveralWords, {at}));
    else if (isQuoted(t))
      r.finding(say(Text::Quoted, {at}));
  }
}

// filter.ini's lines that init leaves out or that a later line overrides.
void checkSettingsFile(Report& r) {
  const SourcedFile& f = r.s.settings;
  r.where = &f.path;
  if (f.info.encoding != filter::Encoding::Windows1251)
    r.note(say(Text::ReadAs, {encodingShown(f.info.encoding)}));
  r.runs(f.info.unrepresentable, say(Text::SettingUnreadable), say(Text::SettingsUnreadable));
  if (f.info.endsAtZero)
    r.finding(
        say(Text::ZeroEndsSettings,
            {std::to_string(zeroLine(f)), plural(Text::LinesAfterIgnored, f.info.linesAfterZero)}));
  std::vector<filter::SettingsProblem> problems;
  filter::parseSettings(f.text, &problems);
  std::string known;
  for (const std::string_view k : filter::settingKeys())
    known += (known.empty() ? "" : ", ") + std::string(k);
  using Kind = filter::SettingsProblem::Kind;
  for (const filter::SettingsProblem& p : problems) {
    const std::string line = std::to_string(p.line);
    switch (p.kind) {
      case Kind::UnknownKey:
        r.finding(say(Text::UnknownSetting, {line, readable(p.key), known}));
        break;
      case Kind::BadValue: r.finding(say(Text::BadValue, {line, readable(p.value), p.key})); break;
      case Kind::NotASetting: r.finding(say(Text::NotASetting, {line, readable(p.value)})); break;
      case Kind::Repeated:
        r.finding(say(Text::SetAgain, {line, p.key, std::to_string(p.earlier)}));
        break;
    }
  }
}

void checkAllowFile(Report& r) {
  const SourcedList& s = r.s;
  checkAsRead(r, s.allow, Text::StraySpaceAllow);
  checkMistakes(r, s.allow);
  std::vector<std::size_t> empty;
  for (std::size_t i = 0; i < s.allow.lines(); ++i)
    if (s.allow.line(i).empty()) empty.push_back(i + 1);
  r.runs(empty, say(Text::EmptyAllowLine), say(Text::EmptyAllowLines));
}

// The entries that can never mask, and why.
void checkInactive(Report& r, const filter::Matcher& matcher) {
  const SourcedList& s = r.s;
  using Reason = filter::Matcher::Inactive::Reason;
  const auto& inactive = matcher.inactive();
  for (std::size_t k = 0; k < inactive.size(); ++k) {
    const auto& d = inactive[k];
    if (d.entry >= s.fileEntries()) {  // a built-in root: only noted, it cannot be removed
      const bool same = filter::lowerCase(s.entry(d.entry)) == filter::lowerCase(s.entry(d.other));
      r.note(say(same ? Text::BuiltInDuplicate : Text::BuiltInContains,
                 {describe(s, d.entry), describe(s, d.other)}),
             true);
      continue;
    }
    std::string why;
    if (d.reason == Reason::Empty) {
      why = say(d.count == 1 ? Text::EmptyLine : Text::EmptyLines);
    } else if (d.reason == Reason::OnlyStars) {
      why = say(d.count == 1 ? Text::OnlyStars : Text::OnlyStarsLines);
    } else {
      // Consecutive duplicates of the same earlier entry are told once.
      const std::string other = filter::lowerCase(s.entry(d.other));
      auto duplicate = [&](std::size_t e) { return filter::lowerCase(s.entry(e)) == other; };
      std::size_t n = 1;
      if (duplicate(d.entry))
        while (k + n < inactive.size() && inactive[k + n].reason == Reason::Contains &&
               inactive[k + n].other == d.other && inactive[k + n].entry == d.entry + n &&
               inactive[k + n].entry < s.fileEntries() && duplicate(inactive[k + n].entry))
          ++n;
      if (n > 1)
        r.finding(say(Text::Duplicates, {lines(d.entry + 1, n), describe(s, d.other)}));
      else if (duplicate(d.entry))
        r.finding(say(Text::Duplicate, {describe(s, d.entry), describe(s, d.other)}));
      else
        r.finding(say(Text::Contains, {describe(s, d.entry), describe(s, d.other)}));
      k += n - 1;
      continue;
    }
    r.finding((d.count == 1 ? describe(s, d.entry) : lines(d.entry + 1, d.count)) + ": " + why);
  }
}

void checkCommonWords(Report& r, const filter::Matcher& matcher) {
  const SourcedList& s = r.s;
  // Entries that mask common innocent words (those allow.txt does not keep), with a few of
  // them; the words themselves are the allow.txt lines that would keep them.
  const filter::AllowList allow = allowOf(s);
  std::map<std::size_t, std::vector<std::string>> hits;
  std::map<std::size_t, std::size_t> counts;
  for (const std::string& word : commonWords()) {
    std::vector<filter::MaskStep> steps;
    allow.mask(matcher, word, std::string::npos, &steps);
    std::set<std::size_t> seen;
    for (const auto& st : steps) {
      if (!seen.insert(st.entry).second) continue;
      ++counts[st.entry];
      if (hits[st.entry].size() < 5) hits[st.entry].push_back(filter::cp1251::toUtf8(word));
    }
  }
  for (const auto& [entry, words] : hits) {
    std::string list;
    for (const auto& w : words) list += (list.empty() ? "" : ", ") + w;
    const std::string text =
        plural(Text::CommonWords, counts[entry], {describe(s, entry), list, words.front()});
    if (entry < s.fileEntries())
      r.finding(text);
    else
      r.note(text + say(entry >= s.extendedFrom() ? Text::ExtendedRoot : Text::CannotBeRemoved),
             true);
  }
}

// Files beside the word file that the module does not read but the user meant it to: names
// with the extension twice (Explorer hides the last one), a words.txt elsewhere that the user
// edits, an example settings file never copied to its name.
void checkFolder(Report& r, const CheckOptions& options) {
  const std::string& words = r.s.file.path;
  const auto beside = [&](std::string_view name) {
    return filter::wordFilePath(words, filter::platform::kFolderSeparators, name);
  };
  constexpr std::pair<std::string_view, std::string_view> kDoubled[] = {
      {"words.txt.txt", "words.txt"},
      {"allow.txt.txt", "allow.txt"},
      {"filter.ini.ini", "filter.ini"},
      {"filter.ini.txt", "filter.ini"}};
  for (const auto& [doubled, meant] : kDoubled) {
    const std::string path = beside(doubled);
    if (!filter::platform::exists(path)) continue;
    r.where = &path;
    r.finding(say(Text::DoubledExtension, {std::string(meant), std::string(doubled)}));
  }
  r.where = &words;
  std::error_code ec;
  if (!options.strayWordFile.empty() && filter::platform::exists(options.strayWordFile) &&
      !std::filesystem::equivalent(nativePath(options.strayWordFile), nativePath(words), ec)) {
    r.where = &options.strayWordFile;
    r.finding(say(Text::OtherWordFile, {words}));
    r.where = &words;
  }
  // An example unpacked beside the module with no file of its own name: a note only (having no
  // settings and no allow list is no mistake).
  for (const auto& [exampleName, realName, text] :
       {std::tuple{"filter-example.ini", "filter.ini", Text::ExampleOnly},
        std::tuple{"allow-example.txt", "allow.txt", Text::AllowExampleOnly}}) {
    const std::string example = beside(exampleName), real = beside(realName);
    if (filter::platform::exists(example) && !filter::platform::exists(real)) {
      r.where = &example;
      r.note(say(text, {real}));
      r.where = &words;
    }
  }
}

}  // namespace

int check(const SourcedList& s, std::ostream& out, const CheckOptions& options) {
  Report r{s};
  if (s.hasSettings) checkSettingsFile(r);
  if (s.hasAllow) checkAllowFile(r);
  checkAsRead(r, s.file, Text::StraySpaceRoot);
  checkMistakes(r, s.file);
  r.where = &s.file.path;
  const filter::Matcher matcher = matcherOf(s);
  checkInactive(r, matcher);
  checkCommonWords(r, matcher);
  checkFolder(r, options);
  for (const std::string& line : r.shownFindings) out << line << "\n";
  if (r.findings > kShownFindings)
    out << s.filePath() << ": " << plural(Text::MoreNotShown, r.findings - kShownFindings) << "\n";
  for (const std::string& line : r.fileNotes) out << line << "\n";
  if (options.allNotes) {
    for (const std::string& line : r.builtInNotes) out << line << "\n";
  } else if (!r.builtInNotes.empty()) {
    out << plural(Text::BuiltInNotes, r.builtInNotes.size()) << "\n";
  }
  const std::string allow =
      (s.extended.empty() ? "" : say(Text::FromExtended, {std::to_string(s.extended.size())})) +
      (s.translit.empty() ? "" : say(Text::FromTranslit, {std::to_string(s.translit.size())})) +
      (s.hasAllow ? say(Text::FromAllow, {std::to_string(s.allow.lines()), s.allow.path}) : "");
  out << say(Text::EntriesRead, {std::to_string(s.size()), std::to_string(s.fileEntries()),
                                 s.filePath(), std::to_string(s.builtins.size()), allow});
  out << "; " << plural(Text::Findings, r.findings) << ", " << plural(Text::Notes, r.notes) << "\n";
  return r.findings == 0 ? 0 : 1;
}

}  // namespace quorv

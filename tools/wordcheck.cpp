// --check: what the module's word list does, told to its editors (--explain: explain.cpp).
#include "wordcheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "list/settings.h"
#include "platform/embedded.h"
#include "platform/platform.h"
#include "plugins.h"
#include "text/cp1251.h"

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
  return count == 1 ? "line " + std::to_string(first)
                    : "lines " + std::to_string(first) + "-" + std::to_string(first + count - 1);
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
#ifdef _WIN32
  // Paths are UTF-8 here, as the platform layer holds them.
  const std::filesystem::path native(
      std::u8string(reinterpret_cast<const char8_t*>(where.data()), where.size()));
#else
  const std::filesystem::path native(where);
#endif
  if (std::filesystem::is_directory(native, ec)) {
    error = "is a folder, not a word file";
    return false;
  }
  if (!filter::platform::isFile(where)) {
    error = filter::ioMessage(filter::kFileNotFound);
    return false;
  }
  if (auto failure = filter::readWordFile(where, text, &info)) {
    error = failure->message;
    return false;
  }
  const std::string_view t = text;
  filter::forEachLine(t, [&](std::string_view l) {
    lineStart.push_back(static_cast<uint32_t>(l.data() - t.data()));
  });
  return true;
}

std::string_view SourcedList::entry(std::size_t i) const {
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
  if (i < s.fileEntries()) return "line " + std::to_string(i + 1) + " " + readable(s.entry(i));
  return "built-in #" + std::to_string(i - s.fileEntries() + 1) + " " + readable(s.entry(i));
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
  return loadBeside(path, "allow.txt", out.allow, out.hasAllow, error) &&
         loadBeside(path, "filter.ini", out.settings, out.hasSettings, error);
}

filter::Matcher matcherOf(const SourcedList& s) {
  return filter::Matcher([&](const auto& visit) { s.blocks.forEach(visit); }, {});
}

filter::AllowList allowOf(const SourcedList& s) {
  if (!s.hasAllow) return {};
  return filter::AllowList([&](const auto& visit) { filter::forEachLine(s.allow.text, visit); });
}

namespace {

// What --check prints, and the counts for its last line.
struct Report {
  const SourcedList& s;
  std::ostream& out;
  std::size_t findings = 0, notes = 0;
  const std::string* where = &s.file.path;  // the file the findings are about

  void finding(const std::string& text) {
    if (findings++ < kShownFindings) out << *where << ": " << text << "\n";
  }
  void note(const std::string& text) {
    ++notes;
    out << *where << ": note: " << text << "\n";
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
void checkAsRead(Report& r, const SourcedFile& f, const char* verb) {
  r.where = &f.path;
  if (f.info.encoding != filter::Encoding::Windows1251)
    r.note(std::string("read as ") + filter::encodingName(f.info.encoding) +
           ", converted to Windows-1251");
  r.runs(f.info.unrepresentable,
         std::string("holds a character that Windows-1251 cannot hold: it can never match a "
                     "message and is left out"),
         std::string("hold characters that Windows-1251 cannot hold: they can never match a "
                     "message and are left out"));
  if (f.info.endsAtZero)
    r.finding("line " + std::to_string(zeroLine(f)) +
              ": a zero character ends the list there: the " +
              std::to_string(f.info.linesAfterZero) + " line" +
              (f.info.linesAfterZero == 1 ? " after it is ignored" : "s after it are ignored"));
  std::vector<std::size_t> spaced;
  for (std::size_t i = 0; i < f.lines(); ++i)
    if (hasStraySpace(f.line(i))) spaced.push_back(i + 1);
  for (std::size_t k = 0; k < spaced.size();) {
    std::size_t n = 1;
    while (k + n < spaced.size() && spaced[k + n] == spaced[k] + n) ++n;
    if (n < 3) n = 1;  // short runs line by line, with the entry shown
    r.finding((n == 1 ? "line " + std::to_string(spaced[k]) + " " + readable(f.line(spaced[k] - 1))
                      : lines(spaced[k], n)) +
              ": leading or trailing space, or a tab: it " + verb +
              " only where the same spacing stands");
    k += n;
  }
}

// filter.ini's lines that init leaves out or that a later line overrides.
void checkSettingsFile(Report& r) {
  const SourcedFile& f = r.s.settings;
  r.where = &f.path;
  if (f.info.encoding != filter::Encoding::Windows1251)
    r.note(std::string("read as ") + filter::encodingName(f.info.encoding) +
           ", converted to Windows-1251");
  r.runs(f.info.unrepresentable,
         "holds a character that Windows-1251 cannot hold, or a byte that is not UTF-8: the "
         "line is left out",
         "hold characters that Windows-1251 cannot hold, or bytes that are not UTF-8: the "
         "lines are left out");
  if (f.info.endsAtZero)
    r.finding("line " + std::to_string(zeroLine(f)) +
              ": a zero character ends the settings there: the " +
              std::to_string(f.info.linesAfterZero) + " line" +
              (f.info.linesAfterZero == 1 ? " after it is ignored" : "s after it are ignored"));
  std::vector<filter::SettingsProblem> problems;
  filter::parseSettings(f.text, &problems);
  std::string known;
  for (const std::string_view k : filter::settingKeys())
    known += (known.empty() ? "" : ", ") + std::string(k);
  using Kind = filter::SettingsProblem::Kind;
  for (const filter::SettingsProblem& p : problems) {
    const std::string at = "line " + std::to_string(p.line) + ": ";
    switch (p.kind) {
      case Kind::UnknownKey:
        r.finding(at + "unknown setting " + readable(p.key) +
                  ": the line is left out (known: " + known + ")");
        break;
      case Kind::BadValue:
        r.finding(at + readable(p.value) + " is not a value for " + p.key +
                  ": the line is left out (on/off, yes/no, true/false, 1/0)");
        break;
      case Kind::NotASetting:
        r.finding(at + readable(p.value) +
                  " is not \"key = value\", a comment or [filter]: the line is left out");
        break;
      case Kind::Repeated:
        r.finding(at + p.key + " again: this line wins over line " + std::to_string(p.earlier));
        break;
    }
  }
}

void checkAllowFile(Report& r) {
  const SourcedList& s = r.s;
  checkAsRead(r, s.allow, "allows");
  std::vector<std::size_t> empty;
  for (std::size_t i = 0; i < s.allow.lines(); ++i)
    if (s.allow.line(i).empty()) empty.push_back(i + 1);
  r.runs(empty, "empty line: allows nothing", "empty lines: they allow nothing");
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
      r.note(describe(s, d.entry) + (same ? ": duplicate of " : ": contains ") +
             describe(s, d.other) + (same ? "" : ", which always masks first"));
      continue;
    }
    std::string why;
    if (d.reason == Reason::Empty) {
      why = d.count == 1 ? "empty line: masks nothing" : "empty lines: they mask nothing";
    } else if (d.reason == Reason::OnlyStars) {
      why = d.count == 1 ? "only \"*\": masks nothing" : "only \"*\": they mask nothing";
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
        r.finding(lines(d.entry + 1, n) + ": duplicates of " + describe(s, d.other) +
                  ": they never mask anything");
      else if (duplicate(d.entry))
        r.finding(describe(s, d.entry) + ": duplicate of " + describe(s, d.other) +
                  ": never masks anything");
      else
        r.finding(describe(s, d.entry) + ": contains " + describe(s, d.other) +
                  ", which always masks first: this entry never masks anything");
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
    const std::string text = describe(s, entry) + " masks " + std::to_string(counts[entry]) +
                             " common word" + (counts[entry] == 1 ? "" : "s") + ", e.g. " + list +
                             "; allow.txt keeps a word when it holds it as a line, as '" +
                             words.front() + "'";
    if (entry < s.fileEntries())
      r.finding(text);
    else
      r.note(text + " (a built-in root; it cannot be removed)");
  }
}

}  // namespace

int check(const SourcedList& s, std::ostream& out) {
  Report r{s, out};
  if (s.hasSettings) checkSettingsFile(r);
  if (s.hasAllow) checkAllowFile(r);
  checkAsRead(r, s.file, "matches (and masks)");
  r.where = &s.file.path;
  const filter::Matcher matcher = matcherOf(s);
  checkInactive(r, matcher);
  checkCommonWords(r, matcher);
  const std::size_t findings = r.findings, notes = r.notes;
  if (findings > kShownFindings)
    out << s.filePath() << ": ... " << findings - kShownFindings << " more findings not shown\n";
  out << s.size() << " entries read: " << s.fileEntries() << " from " << s.filePath() << ", "
      << s.builtins.size() << " built-in";
  if (s.hasAllow) out << ", " << s.allow.lines() << " from " << s.allow.path;
  out << "; " << findings << " finding" << (findings == 1 ? "" : "s") << ", " << notes << " note"
      << (notes == 1 ? "" : "s") << "\n";
  return findings == 0 ? 0 : 1;
}

}  // namespace quorv

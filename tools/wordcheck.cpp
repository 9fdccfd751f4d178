// --check and --explain: what the module's word list does, told to its editors.
#include "wordcheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "common_words_data.h"
#include "cp1251.h"
#include "platform.h"
#include "plugins.h"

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

std::string_view SourcedList::entry(std::size_t i) const {
  if (i >= lineStart.size()) return builtins[i - lineStart.size()];
  const std::string_view text = blocks.fileText;
  const std::size_t from = lineStart[i];
  const std::size_t end = std::min(text.find_first_of("\r\n", from), text.size());
  return text.substr(from, end - from);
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

bool loadList(const std::string& path, SourcedList& out, std::string& error) {
  out = {};
  out.filePath = path;
  std::error_code ec;
#ifdef _WIN32
  // Paths are UTF-8 here, as the platform layer holds them.
  const std::filesystem::path native(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
#else
  const std::filesystem::path native(path);
#endif
  if (std::filesystem::is_directory(native, ec)) {
    error = "is a folder, not a word file";
    return false;
  }
  if (!filter::platform::isFile(path)) {
    error = filter::ioMessage(filter::kFileNotFound);
    return false;
  }
  // The module's own build, with the word file read from path.
  const auto failure = filter::buildWordList(
      out.blocks, filter::platform::builtinWords().value_or(""),
      [&](std::string& text) { return filter::readWordFile(path, text, &out.info); });
  if (failure) {
    error = failure->message;
    return false;
  }
  const std::string_view text = out.blocks.fileText;
  filter::forEachLine(text, [&](std::string_view line) {
    out.lineStart.push_back(static_cast<uint32_t>(line.data() - text.data()));
  });
  out.builtins = filter::splitLines(out.blocks.builtin);
  return true;
}

filter::Matcher matcherOf(const SourcedList& s) {
  return filter::Matcher([&](const auto& visit) { s.blocks.forEach(visit); }, {});
}

int check(const SourcedList& s, std::ostream& out) {
  std::size_t findings = 0, notes = 0;
  auto finding = [&](const std::string& text) {
    if (findings++ < kShownFindings) out << s.filePath << ": " << text << "\n";
  };
  auto note = [&](const std::string& text) {
    ++notes;
    out << s.filePath << ": note: " << text << "\n";
  };
  // Runs of lines with the same finding are told once.
  auto runs = [&](const std::vector<std::size_t>& lineNumbers, const std::string& one,
                  const std::string& many) {
    for (std::size_t k = 0; k < lineNumbers.size();) {
      std::size_t n = 1;
      while (k + n < lineNumbers.size() && lineNumbers[k + n] == lineNumbers[k] + n) ++n;
      finding(lines(lineNumbers[k], n) + ": " + (n == 1 ? one : many));
      k += n;
    }
  };

  if (s.info.encoding != filter::Encoding::Windows1251)
    note(std::string("read as ") + filter::encodingName(s.info.encoding) +
         ", converted to Windows-1251");
  runs(s.info.unrepresentable,
       "holds a character that Windows-1251 cannot hold: it can never match a message and is "
       "left out",
       "hold characters that Windows-1251 cannot hold: they can never match a message and are "
       "left out");
  if (s.info.endsAtZero)
    finding("line " + std::to_string(s.fileEntries() + (s.fileEntries() == 0 ? 1 : 0)) +
            ": a zero character ends the list there: the " + std::to_string(s.info.linesAfterZero) +
            " line" + (s.info.linesAfterZero == 1 ? "" : "s") + " after it are ignored");
  {
    std::vector<std::size_t> spaced;
    for (std::size_t i = 0; i < s.fileEntries(); ++i)
      if (hasStraySpace(s.entry(i))) spaced.push_back(i + 1);
    for (std::size_t k = 0; k < spaced.size();) {
      std::size_t n = 1;
      while (k + n < spaced.size() && spaced[k + n] == spaced[k] + n) ++n;
      if (n < 3) n = 1;  // short runs line by line, with the entry shown
      finding((n == 1 ? describe(s, spaced[k] - 1) : lines(spaced[k], n)) +
              ": leading or trailing space, or a tab: it matches only where the same spacing "
              "stands, and masks it too");
      k += n;
    }
  }

  const filter::Matcher matcher = matcherOf(s);
  using Reason = filter::Matcher::Inactive::Reason;
  const auto& inactive = matcher.inactive();
  for (std::size_t k = 0; k < inactive.size(); ++k) {
    const auto& d = inactive[k];
    if (d.entry >= s.fileEntries()) {  // a built-in root: only noted, it cannot be removed
      const bool same = filter::lowerCase(s.entry(d.entry)) == filter::lowerCase(s.entry(d.other));
      note(describe(s, d.entry) + (same ? ": duplicate of " : ": contains ") +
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
        finding(lines(d.entry + 1, n) + ": duplicates of " + describe(s, d.other) +
                ": they never mask anything");
      else if (duplicate(d.entry))
        finding(describe(s, d.entry) + ": duplicate of " + describe(s, d.other) +
                ": never masks anything");
      else
        finding(describe(s, d.entry) + ": contains " + describe(s, d.other) +
                ", which always masks first: this entry never masks anything");
      k += n - 1;
      continue;
    }
    finding((d.count == 1 ? describe(s, d.entry) : lines(d.entry + 1, d.count)) + ": " + why);
  }

  // Entries that mask common innocent words, with a few of them.
  std::map<std::size_t, std::vector<std::string>> hits;
  std::map<std::size_t, std::size_t> counts;
  for (const std::string& word : commonWords()) {
    std::vector<filter::MaskStep> steps;
    matcher.mask(word, &steps);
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
                             " common word" + (counts[entry] == 1 ? "" : "s") + ", e.g. " + list;
    if (entry < s.fileEntries())
      finding(text);
    else
      note(text + " (a built-in root; it cannot be removed)");
  }

  if (findings > kShownFindings)
    out << s.filePath << ": ... " << findings - kShownFindings << " more findings not shown\n";
  out << s.size() << " entries read: " << s.fileEntries() << " from " << s.filePath << ", "
      << s.builtins.size() << " built-in; " << findings << " finding" << (findings == 1 ? "" : "s")
      << ", " << notes << " note" << (notes == 1 ? "" : "s") << "\n";
  return findings == 0 ? 0 : 1;
}

void explain(const SourcedList& s, const filter::Matcher& m, std::string_view message,
             std::ostream& out) {
  std::vector<filter::MaskStep> steps;
  const filter::MaskResult r = m.mask(message, &steps, QV_OUT_CHARS);
  for (const auto& st : steps)
    out << "  " << describe(s, st.entry) << " at " << st.pos + 1 << ": "
        << readable(message.substr(st.pos, st.length)) << "\n";
  if (message.size() > QV_OUT_CHARS)
    out << "  (the message is " << message.size() << " characters long; the host is handed the "
        << "first " << QV_OUT_CHARS << ", and maskings after them are not listed"
        << (r.masked ? ")" : "; nothing was masked)") << "\n";
}

}  // namespace quorv

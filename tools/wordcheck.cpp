// quorv --check and --explain: what the module's word list does, told to its editors.
#include "wordcheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common_words_data.h"
#include "cp1251.h"
#include "platform.h"
#include "wordfile.h"

namespace quorv {

namespace {

// Whether text is valid UTF-8 holding at least one Cyrillic letter in two bytes.
bool looksLikeUtf8Cyrillic(std::string_view text) {
  bool cyrillic = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80             ? 1
                      : (b & 0xE0) == 0xC0 ? 2
                      : (b & 0xF0) == 0xE0 ? 3
                      : (b & 0xF8) == 0xF0 ? 4
                                           : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    if (len == 2 && (b == 0xD0 || b == 0xD1)) cyrillic = true;
    i += len;
  }
  return cyrillic;
}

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

}  // namespace

std::string readable(std::string_view text) {
  std::string shown =
      looksLikeUtf8Cyrillic(text) ? std::string(text) : filter::cp1251::toUtf8(text);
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
  if (i < s.fileEntries) return "line " + std::to_string(i + 1) + " " + readable(s.list[i]);
  return "built-in #" + std::to_string(i - s.fileEntries + 1) + " " + readable(s.list[i]);
}

bool loadList(const std::string& path, SourcedList& out, std::string& content, std::string& error) {
  out = {};
  out.filePath = path;
  if (!filter::platform::isFile(path)) {
    error = filter::ioMessage(filter::kFileNotFound);
    return false;
  }
  // The module's own build, with the word file read from path.
  filter::WordListBlocks blocks;
  const auto failure =
      filter::buildWordList(blocks, filter::platform::builtinWords().value_or(""),
                            [&](std::string& text) { return filter::readWordFile(path, text); });
  if (failure) {
    error = failure->message;
    return false;
  }
  content = blocks.fileText;
  out.list = blocks.entries();
  out.fileEntries = out.list.size() - filter::splitLines(blocks.builtin).size();
  return true;
}

int check(const SourcedList& s, std::string_view rawFile, std::ostream& out) {
  std::size_t findings = 0, notes = 0;
  auto finding = [&](const std::string& text) {
    ++findings;
    out << s.filePath << ": " << text << "\n";
  };

  if (rawFile.substr(0, 3) == "\xEF\xBB\xBF")
    finding(
        "line 1: starts with a UTF-8 byte-order mark: the file is UTF-8, not Windows-1251; "
        "re-save it as Windows-1251 (iconv -f UTF-8 -t CP1251)");
  for (std::size_t i = 0; i < s.fileEntries; ++i) {
    const std::string& e = s.list[i];
    if (looksLikeUtf8Cyrillic(e))
      finding(describe(s, i) +
              ": UTF-8 text, which never matches Windows-1251 messages; "
              "re-save the file as Windows-1251 (iconv -f UTF-8 -t CP1251)");
    if (!e.empty() && (e.front() == ' ' || e.back() == ' ' || e.find('\t') != std::string::npos))
      finding(describe(s, i) +
              ": leading or trailing space, or a tab: it matches only where the "
              "same spacing stands, and masks it too");
  }

  const filter::Matcher matcher(s.list);
  for (const auto& d : matcher.inactive()) {
    std::string why;
    using Reason = filter::Matcher::Inactive::Reason;
    if (d.count > 1 && d.entry + d.count <= s.fileEntries) {  // a run of lines in the file
      finding("lines " + std::to_string(d.entry + 1) + "-" + std::to_string(d.entry + d.count) +
              (d.reason == Reason::Empty ? " are empty" : " are only \"*\"") +
              ": they mask nothing");
      continue;
    }
    if (d.reason == Reason::Empty) {
      why = "empty line: masks nothing";
    } else if (d.reason == Reason::OnlyStars) {
      why = "only \"*\": masks nothing";
    } else if (filter::lowerCase(s.list[d.entry]) == filter::lowerCase(s.list[d.other])) {
      why = "duplicate of " + describe(s, d.other) + ": never masks anything";
    } else {
      why = "contains " + describe(s, d.other) +
            ", which always masks first: this entry never masks anything";
    }
    if (d.entry < s.fileEntries)
      finding(describe(s, d.entry) + ": " + why);
    else
      ++notes, out << s.filePath << ": note: " << describe(s, d.entry) << ": " << why << "\n";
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
    if (entry < s.fileEntries)
      finding(text);
    else
      ++notes,
          out << s.filePath << ": note: " << text << " (a built-in root; it cannot be removed)\n";
  }

  out << s.list.size() << " entries read: " << s.fileEntries << " from " << s.filePath << ", "
      << s.list.size() - s.fileEntries << " built-in; " << findings << " finding"
      << (findings == 1 ? "" : "s") << ", " << notes << " note" << (notes == 1 ? "" : "s") << "\n";
  return findings == 0 ? 0 : 1;
}

void explain(const SourcedList& s, const filter::Matcher& m, std::string_view message,
             std::ostream& out) {
  std::vector<filter::MaskStep> steps;
  m.mask(message, &steps);
  for (const auto& st : steps)
    out << "  " << describe(s, st.entry) << " at " << st.pos + 1 << ": "
        << readable(message.substr(st.pos, st.length)) << "\n";
}

}  // namespace quorv

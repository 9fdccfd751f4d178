// The Latin chat spellings: finding their maskings in a message.
#include "masking/translit.h"

#include <algorithm>

namespace filter {

namespace {

bool isLatinLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text holds a Latin letter: a block of 64 bytes at a time, with no branch inside one
// (most messages hold none, and then no spelling is looked for).
bool holdsLatinLetter(std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    unsigned any = 0;
    for (std::size_t k = 0; k < 64; ++k)
      any |= static_cast<unsigned char>((t[i + k] | 0x20) - 'a') < 26 ? 1u : 0u;
    if (any) return true;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>((t[i] | 0x20) - 'a') < 26) return true;
  return false;
}

bool onlyLowerLatin(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

Translit::Translit(const search::EachEntry& spellings, const search::EachEntry& exceptions,
                   std::size_t firstEntry)
    : firstEntry_(firstEntry) {
  std::vector<std::string> texts;
  spellings([&](std::string_view e) { texts.emplace_back(e); });
  entries_ = texts.size();
  exceptions([&](std::string_view e) {
    std::string folded(e);
    for (char& c : folded) c = lowerLatin(c);
    if (!folded.empty()) exceptions_.push_back(std::move(folded));
  });
  // Longest first: the automaton drops an entry that contains an earlier one, and here a
  // shorter spelling inside a longer one never counts (it would not start a word), so only
  // exact copies go.
  std::vector<uint32_t> order;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (onlyLowerLatin(texts[i])) order.push_back(static_cast<uint32_t>(i));
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return texts[a].size() > texts[b].size(); });
  search::Entries entries;
  std::vector<uint32_t> indexOf;
  for (const uint32_t k : order) {
    entries.text += texts[k];
    entries.start.push_back(static_cast<uint32_t>(entries.text.size()));
    entries.kind.push_back(search::Kind::Plain);
    indexOf.push_back(k);
  }
  std::vector<search::Contained> dropped;
  search_ = Automaton(entries, dropped, cp1251::kFold);
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (entries.kind[k] == search::Kind::Plain) {
      entryOf_.push_back(indexOf[k]);
      maxLength_ = std::max(maxLength_, entries[k].size());
    }
  if (entryOf_.empty()) entries_ = 0;
}

void Translit::find(Workspace& work, std::string_view text, std::size_t from, std::size_t to,
                    std::vector<Step>& out, bool withUndone) const {
  if (empty() || from >= to || from >= text.size()) return;
  const std::size_t end = std::min(text.size(), to + maxLength_);
  if (!holdsLatinLetter(text.substr(from, end - from))) return;
  work.hits.clear();
  search_.find(text.substr(from, end - from), work.hits, work.search);
  // The automaton gives the longest spelling ending at each place; a shorter one ending there
  // starts later, after a letter, so it never counts.
  const std::size_t first = out.size();
  for (const search::Occurrence& o : work.hits) {
    const std::size_t pos = from + o.start, length = search_.patternLength(o.pattern);
    if (pos >= to || (pos > 0 && isLatinLetter(text[pos - 1]))) continue;
    if (length <= 3 && pos + length < text.size() && isLatinLetter(text[pos + length])) continue;
    const MaskStep s{firstEntry_ + entryOf_[o.pattern], pos, length};
    // Occurrences at different places do not overlap, so in order of their ends they are in
    // order of their starts, those at one place side by side: of them the first in the list.
    if (out.size() > first && out.back().step.pos == pos) {
      if (s.entry < out.back().step.entry) out.back() = {s, 0};
    } else {
      out.push_back({s, 0});
    }
  }
  std::size_t kept = first;
  for (std::size_t k = first; k < out.size(); ++k) {
    out[k].exception = exceptionCovering(text, out[k].step);
    if (out[k].exception == 0 || withUndone) out[kept++] = out[k];
  }
  out.resize(kept);
}

std::size_t Translit::exceptionCovering(std::string_view text, const MaskStep& s) const {
  for (std::size_t x = 0; x < exceptions_.size(); ++x) {
    const std::string& e = exceptions_[x];
    if (e.size() < s.length) continue;
    const std::size_t lowest = s.pos + s.length >= e.size() ? s.pos + s.length - e.size() : 0;
    for (std::size_t j = lowest; j <= s.pos && j + e.size() <= text.size(); ++j) {
      std::size_t k = 0;
      while (k < e.size() && lowerLatin(text[j + k]) == e[k]) ++k;
      if (k == e.size()) return x + 1;
    }
  }
  return 0;
}

}  // namespace filter

// Long messages: the part of a message that decides the characters the host is handed, and
// whether anything would be masked in the rest (for the notice), in bounded memory.
#include <algorithm>

#include "mask.h"

namespace filter {

using search::Occurrence;

std::size_t Matcher::maxLength() const {
  return std::max(std::visit([](const auto& s) { return s.maxLength(); }, search_), starredMax_);
}

// Where the text past the window may still matter for the first limit characters: masking of
// entry e up to x depends on what earlier entries masked up to x + len(e) - 1, and so on down
// the list, so the first limit characters depend on the text up to limit plus the sum of
// len - 1 over the entries that occur there. One pass with that sum over every entry gives a
// window; the entries that occur in it give a smaller one that is just as safe. An entry
// holding "*" has no such bound: each masking makes stars that its next occurrence, further
// left, may need ("a*" on "aaa*" masks from the right end back to the start), so with one the
// whole text counts.
std::size_t Matcher::window(std::string_view text, std::size_t limit) const {
  const std::size_t n = text.size();
  if (!starred_.empty() || limit + sumLength_ >= n) return n;
  std::size_t w = limit + sumLength_;
  Scratch& sc = scratch_;
  sc.found.clear();
  std::visit([&](const auto& s) { s.find(text.substr(0, w), sc.found); }, search_);
  const auto* automaton = std::get_if<Automaton>(&search_);
  std::size_t sum = 0;
  sc.newEpoch(patternLength_.size());
  for (const Occurrence& o : sc.found)
    for (uint32_t q = o.pattern; q != search::kNone && sc.stamp[q] != sc.epoch;
         q = automaton ? automaton->shorter(q) : search::kNone) {
      sc.stamp[q] = sc.epoch;
      sum += patternLength_[q] - 1;
    }
  return std::min(w, limit + sum);
}

// Whether any entry occurs in text as it stands (the folded message, "*" matching "*"),
// looked at in pieces of bounded size.
bool Matcher::occursIn(std::string_view text) const {
  const std::size_t overlap = maxLength() - 1, piece = std::size_t{1} << 20;
  std::string& folded = scratch_.lw;
  for (std::size_t from = 0; from < text.size(); from += piece) {
    const std::string_view part = text.substr(from, piece + overlap);
    if (std::visit([&](const auto& s) { return s.occursIn(part); }, search_)) return true;
    if (!starred_.empty()) {
      folded = lowerCase(part, fold_);
      for (const StarredEntry& e : starred_)
        if (folded.find(e.literal) != std::string::npos) return true;
    }
    if (from + piece + overlap >= text.size()) break;
  }
  return false;
}

}  // namespace filter

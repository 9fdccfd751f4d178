// The automaton form's scans: prefiltered, whole, in parts, and by the four-letter filter.
#include <algorithm>

#include "search/automaton.h"
#include "simd/bitscan.h"

namespace filter {

using search::Occurrence;

// The whole text in one pass, the automaton run only from the places where a pattern can start
// (and on until it is back at the root): elsewhere it would stay at the root, or in a state no
// occurrence can come of, since every occurrence starts at such a place.
template <Automaton::Step S, bool kFirst>
bool Automaton::scanFiltered(const unsigned char* t, std::size_t n, std::vector<Occurrence>& hits,
                             std::vector<uint64_t>& marks) const {
  prefilter_.mark(t, n, marks);
  const Stepper<S> step(*this);
  const std::size_t words = marks.size();
  std::size_t i = 0;  // the next place the automaton has not read
  std::size_t w = 0;  // the word of marks at hand, and its marks not yet taken
  uint64_t m = words ? marks[0] : 0;
  for (;;) {
    while (m == 0) {
      if (++w >= words) return false;
      m = marks[w];
    }
    i = w * 64 + lowestSet(m);
    if (!starts3_.empty() && i + 2 < n && !startsHere(t, i)) {
      m &= m - 1;
      continue;
    }
    uint32_t s = 0;
    do {
      s = step.next(s, t[i]);
      if (step.matches(s)) [[unlikely]] {
        if constexpr (kFirst) return true;
        hits.push_back(occurrence(i, step.matchIndex(s)));
      }
      ++i;
    } while (s != 0 && i < n);
    if (i >= n) return false;
    // On from the place the automaton stopped at: the marks before it were read on the way.
    if (i >> 6 != w) w = i >> 6, m = marks[w];
    m &= ~uint64_t{0} << (i & 63);
  }
}

// The whole text in one pass.
template <Automaton::Step S>
void Automaton::scanWhole(const unsigned char* t, std::size_t n,
                          std::vector<Occurrence>& hits) const {
  const Stepper<S> step(*this);
  uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) {
    s = step.next(s, t[i]);
    if (step.matches(s)) [[unlikely]]
      hits.push_back(occurrence(i, step.matchIndex(s)));
  }
}

// Long texts are cut into K parts scanned in lockstep, so that K independent chains of table
// lookups are in flight at once; each part after the first starts scanning the length of the
// longest pattern early, so that occurrences ending in it are found whole.
template <std::size_t K, Automaton::Step S>
void Automaton::scanParts(const unsigned char* t, std::size_t n, std::vector<Occurrence>& hits,
                          std::vector<Occurrence>* more) const {
  static_assert(K <= kMaxParts);
  const std::size_t part = n / K;
  const Stepper<S> step(*this);
  auto found = [&](std::size_t i, uint32_t s) { return occurrence(i, step.matchIndex(s)); };
  uint32_t s[K] = {};
  for (std::size_t k = 1; k < K; ++k) {
    more[k - 1].clear();
    const std::size_t begin = k * part;
    for (std::size_t i = begin - (maxLength_ - 1); i < begin; ++i) s[k] = step.next(s[k], t[i]);
  }
  for (std::size_t i = 0; i < part; ++i) {
    // One test for the K states: the top bit of matchInTopBit tells a match state.
    uint32_t any = 0;
    for (std::size_t k = 0; k < K; ++k) {
      s[k] = step.next(s[k], t[k * part + i]);
      any |= step.matchInTopBit(s[k]);
    }
    if (any >> 31) [[unlikely]] {
      for (std::size_t k = 0; k < K; ++k)
        if (step.matches(s[k])) (k == 0 ? hits : more[k - 1]).push_back(found(k * part + i, s[k]));
    }
  }
  // The rest after the last part, continuing its state.
  std::vector<Occurrence>& last = more[K - 2];
  uint32_t st = s[K - 1];
  for (std::size_t i = K * part; i < n; ++i) {
    st = step.next(st, t[i]);
    if (step.matches(st)) last.push_back(found(i, st));
  }
  for (std::size_t k = 0; k + 1 < K; ++k) hits.insert(hits.end(), more[k].begin(), more[k].end());
}

template <Automaton::Step S>
bool Automaton::occursWith(std::string_view text) const {
  const Stepper<S> step(*this);
  uint32_t s = 0;
  for (const char c : text) {
    s = step.next(s, static_cast<unsigned char>(c));
    if (step.matches(s)) return true;
  }
  return false;
}

// Every pattern starting at each place the filter lets through; then, of those ending at one
// place, the one starting first (the longest: the others are down its chain), in order of
// position. Occurrences are collected in order of start, shorter ones first at one start.
// A message where the filter lets through many places (a text of one letter repeated, say), or
// whose places hold many long patterns at once, is scanned with the table instead: so its
// time stays bounded by its length, whatever the list.
template <bool kFirst>
bool Automaton::findByGrams(const unsigned char* t, std::size_t n, std::vector<Occurrence>& hits,
                            search::Workspace& work) const {
  grams_.mark(t, n, work.marks, gramLevel_);
  std::vector<Occurrence>& found = work.parts[0];
  found.clear();
  const std::size_t places = starts_.sift(t, n, work.marks, work.places);
  std::size_t budget = 2 * n + 4096;
  bool confirmed = places <= n / 8 + 64;
  for (std::size_t k = 0; k < places && confirmed; ++k) {
    confirmed = starts_.startsAt(t, n, work.places[k], found, budget);
    if (kFirst && !found.empty()) return true;
  }
  if (!confirmed) {
    if constexpr (kFirst) {
      return occursWith<Step::Classes>({reinterpret_cast<const char*>(t), n});
    } else {
      scanTable(t, n, hits, work, Table::ClassesEightParts);
      return false;
    }
  }
  const auto end = [&](const Occurrence& o) { return o.start + patternLength_[o.pattern]; };
  bool sorted = true;
  for (std::size_t k = 1; k < found.size() && sorted; ++k)
    sorted = end(found[k - 1]) < end(found[k]);
  if (!sorted)
    std::sort(found.begin(), found.end(), [&](const Occurrence& a, const Occurrence& b) {
      return end(a) != end(b) ? end(a) < end(b) : a.start < b.start;
    });
  for (std::size_t k = 0; k < found.size(); ++k)
    if (k == 0 || end(found[k]) != end(found[k - 1])) hits.push_back(found[k]);
  return !found.empty();
}

// The same scans as find(), stopping at the first occurrence: the prefiltered one where the
// prefilter is on (a long clean message is then looked at mostly 32 bytes at a time).
bool Automaton::occursIn(std::string_view text, search::Workspace& work) const {
  if (patternLength_.empty()) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<Occurrence> none;
  if (table_ == Table::Grams) return findByGrams<true>(t, text.size(), none, work);
  if (prefilter_.on())
    return table_ == Table::Bytes
               ? scanFiltered<Step::Direct, true>(t, text.size(), none, work.marks)
               : scanFiltered<Step::Classes, true>(t, text.size(), none, work.marks);
  return table_ == Table::Bytes ? occursWith<Step::Direct>(text) : occursWith<Step::Classes>(text);
}

void Automaton::find(std::string_view text, std::vector<Occurrence>& hits,
                     search::Workspace& work) const {
  if (patternLength_.empty()) return;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (table_ == Table::Grams) return (void)findByGrams<false>(t, n, hits, work);
  if (prefilter_.on())
    return (void)(table_ == Table::Bytes
                      ? scanFiltered<Step::Direct, false>(t, n, hits, work.marks)
                      : scanFiltered<Step::Classes, false>(t, n, hits, work.marks));
  scanTable(t, n, hits, work, table_);
}

void Automaton::findInTable(std::string_view text, std::vector<Occurrence>& hits,
                            search::Workspace& work) const {
  if (table_ != Table::Grams) return find(text, hits, work);
  if (patternLength_.empty()) return;
  scanTable(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hits, work,
            Table::ClassesEightParts);
}

void Automaton::findByWalk(std::string_view text, std::vector<Occurrence>& hits) const {
  if (patternLength_.empty()) return;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  if (table_ == Table::Bytes)
    scanWhole<Step::Direct>(t, text.size(), hits);
  else
    scanWhole<Step::Classes>(t, text.size(), hits);
}

// The whole text through the table, in parts where it is long enough for them.
void Automaton::scanTable(const unsigned char* t, std::size_t n, std::vector<Occurrence>& hits,
                          search::Workspace& work, Table table) const {
  const std::size_t parts = table == Table::ClassesEightParts ? 8 : 4;
  if (n / parts < 64 || n / parts < 4 * maxLength_)
    return table == Table::Bytes ? scanWhole<Step::Direct>(t, n, hits)
                                 : scanWhole<Step::Classes>(t, n, hits);
  switch (table) {
    case Table::Bytes: return scanParts<4, Step::Direct>(t, n, hits, &work.parts[1]);
    case Table::ClassesEightParts: return scanParts<8, Step::Classes>(t, n, hits, &work.parts[1]);
    default: return scanParts<4, Step::Classes>(t, n, hits, &work.parts[1]);
  }
}

}  // namespace filter

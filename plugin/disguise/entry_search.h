// One entry's search for its occurrences with disguises caught (disguise/rules.h), in the text
// of one message as the earlier maskings left it: the kinds of occurrence at a place, and the
// procedure's loop (leftmost first, masked, searched again) over the places where the entry
// can start.
#ifndef FILTER_PLUGIN_DISGUISE_ENTRY_SEARCH_H
#define FILTER_PLUGIN_DISGUISE_ENTRY_SEARCH_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "disguise/rules.h"
#include "simd/simd.h"
#include "text/fold.h"

namespace filter::disguise {

inline constexpr std::size_t kNoMatch = SIZE_MAX;

// The end of the run of byte c at f[q] (the first place from q on, up to n, not holding c),
// eight bytes at a time.
inline std::size_t runEnd(const unsigned char* f, std::size_t q, std::size_t n, unsigned char c) {
  const uint64_t all = 0x0101010101010101u * c;
  for (; q + 8 <= n; q += 8) {
    uint64_t word;
    std::memcpy(&word, f + q, 8);
    if (word != all) break;
  }
  while (q < n && f[q] == c) ++q;
  return q;
}

// The start of the run of byte c that ends just before q (q itself if f[q - 1] is not c).
inline std::size_t runBegin(const unsigned char* f, std::size_t q, unsigned char c) {
  const uint64_t all = 0x0101010101010101u * c;
  for (; q >= 8; q -= 8) {
    uint64_t word;
    std::memcpy(&word, f + q - 8, 8);
    if (word != all) break;
  }
  while (q > 0 && f[q - 1] == c) --q;
  return q;
}

// A stretch [start, end) of the text.
struct Range {
  uint32_t start, end;
};

// The message's text as the search reads it, masked as it goes: folded; per character whether
// it lies in a word holding a Cyrillic letter (worked out for a word when first asked); per
// "*", a later place up to which all are "*" (a forest with paths halved: masking only ever
// adds stars); how often each byte occurs (counted when first asked).
struct TextState {
  std::string folded;
  std::vector<uint32_t> live;
  std::size_t size() const { return folded.size(); }
  // The fold through the vector kernel at level when fold is Windows-1251's own. starless:
  // text holds no "*" (known already), so the table that skips runs of them needs no making.
  void read(std::string_view text, const FoldTable& fold, simd::Level level, bool starless = false);
  // Whether place i lies in a word holding a Cyrillic letter.
  bool cyrillic(std::size_t i) const {
    if (marks_[i] == kUnknown) markWord(i);
    return marks_[i] != 0;
  }
  const std::array<uint32_t, 256>& count() const;
  // How many places hold "*" with "*" after them.
  std::size_t starPairs() const;
  // The first place from i on that does not hold "*" (size() if none). The table that skips
  // runs of "*" is made the first time one is met (kept up by mask() from then on, or from the
  // start when the text holds none): most messages hold none. Only the places holding "*" have
  // an entry in it that is read.
  std::size_t nextLive(std::size_t i) {
    if (i >= size() || folded[i] != '*') return i;
    if (!liveMade_) makeLive();
    while (i < size() && folded[i] == '*') {
      const uint32_t next = live[i];
      if (next < size() && folded[next] == '*') live[i] = live[next];
      i = next;
    }
    return i;
  }
  // Masks [p, to) in the folded text, and takes the Cyrillic mark off the rest of a word that
  // no longer holds a Cyrillic letter.
  void mask(std::size_t p, std::size_t to);
  void releaseLarge();

 private:
  static constexpr uint8_t kUnknown = 2;
  static constexpr std::size_t kMarkedStretches = 64;
  void markWord(std::size_t i) const;
  void makeLive();
  // marks_[from, to) written: noted, so that the next message sets back only those places.
  void marked(std::size_t from, std::size_t to) const;
  void forgetMarks(std::size_t n);
  bool liveMade_ = false;  // live: per place holding "*", a later one, all "*" up to it
  // Per place: 0, 1 or kUnknown. Set only in the stretches markedStretches_ lists (with
  // markedMany_, anywhere before markedEnd_), kUnknown everywhere else, past the text's end too.
  mutable std::vector<uint8_t> marks_;
  mutable std::vector<Range> markedStretches_;
  mutable std::size_t markedEnd_ = 0;
  mutable bool markedMany_ = false;
  mutable std::array<uint32_t, 256> count_{};
  mutable bool counted_ = false;
  mutable std::size_t starPairs_ = 0;
  mutable bool pairsCounted_ = false;
  std::size_t starPairsIn(std::size_t from, std::size_t to) const;
};

// An entry as the search needs it: folded, and mapped with lookalike().
struct EntryText {
  const unsigned char* folded;
  const unsigned char* mapped;
  uint32_t size;
  uint32_t stars;  // how many "*" it holds
  bool wordOnly;   // made of word characters: lookalikes apply
  bool spaceable;  // two or more characters, no separator, no "*": spaced applies
  bool starPair;   // holds "**"
};

class EntrySearch {
 public:
  // Occurrences that are not exact count only when they end by edge (the window's);
  // exact ones anywhere in the text.
  EntrySearch(const Disguises& d, const EntryText& e, TextState& text, std::size_t edge = SIZE_MAX)
      : d_(d),
        entry_(e),
        e_(e.folded),
        m_(e.mapped),
        text_(text),
        f_(reinterpret_cast<unsigned char*>(text.folded.data())),
        n_(text.size()),
        edge_(edge) {}

  // Calls take with the end of every kind of occurrence at p (kNoMatch where one is not).
  template <class Take>
  void eachAt(std::size_t p, Take take) const {
    if (!mayStart(p)) return;
    const std::size_t size = entry_.size;
    const bool exact = p + size <= n_ && std::memcmp(f_ + p, e_, size) == 0;
    if (exact) take(p + size);
    if (p >= edge_) return;
    const auto disguised = [&](std::size_t end) {
      if (end != kNoMatch && end <= edge_) take(end);
    };
    const bool mapped = d_.lookalikes && entry_.wordOnly;
    if (mapped && !exact) disguised(mappedAt(p));
    if (d_.repeats) {
      disguised(runsAt(
          p, e_, [&](std::size_t i) { return int{f_[i]}; }, true));
      if (mapped)
        disguised(runsAt(
            p, m_, [&](std::size_t i) { return mappedKey(i); }, false));
    }
    if (d_.spaced && entry_.spaceable) disguised(spacedAt(p));
  }

  // The end of the longest occurrence at p, or kNoMatch.
  std::size_t longestAt(std::size_t p) const {
    std::size_t best = kNoMatch;
    eachAt(p, [&](std::size_t end) {
      if (end != kNoMatch && (best == kNoMatch || end > best)) best = end;
    });
    return best;
  }

  // The procedure for an entry without "*" whose occurrences all start in ranges (in order,
  // apart): sink(start, end) gets each masking.
  template <class Sink>
  void maskFrom(const std::vector<Range>& ranges, Sink sink);

  // The same for an entry holding "*": every occurrence has a first star, which stands a known
  // way after its start.
  template <class Sink>
  void maskByStars(Sink sink);

 private:
  bool mayStart(std::size_t p) const {
    return f_[p] == e_[0] || (d_.lookalikes && text_.cyrillic(p) && lookalike(f_[p]) == m_[0]);
  }
  int mappedKey(std::size_t i) const { return text_.cyrillic(i) ? int{lookalike(f_[i])} : -1; }
  bool unitMatches(std::size_t q, std::size_t i) const {
    return q < n_ &&
           (f_[q] == e_[i] || (d_.lookalikes && text_.cyrillic(q) && lookalike(f_[q]) == m_[i]));
  }
  std::size_t mappedAt(std::size_t p) const;
  template <class Key>
  std::size_t runsAt(std::size_t p, const unsigned char* entry, Key key, bool plain) const;
  std::size_t spacedAt(std::size_t p) const;
  bool mayOccur() const;
  std::size_t runStartBefore(std::size_t z, std::size_t firstStar) const;
  void mask(std::size_t p, std::size_t to) { text_.mask(p, to); }

  const Disguises& d_;
  const EntryText& entry_;
  const unsigned char* e_;  // the folded entry
  const unsigned char* m_;  // the same mapped
  TextState& text_;
  unsigned char* f_;  // the folded text
  std::size_t n_;
  std::size_t edge_;
};

// The text's runs from p (which must start one) match the entry's runs, each at least as long;
// key(i) is the character a run is of (-1: none); plain when that is the folded byte itself.
template <class Key>
std::size_t EntrySearch::runsAt(std::size_t p, const unsigned char* entry, Key key,
                                bool plain) const {
  if (f_[p] != '*' && (key(p) < 0 || (p > 0 && key(p - 1) == key(p)))) return kNoMatch;
  // A run that reaches past the window's edge makes an occurrence that does not count, however
  // far it goes: the runs are followed no further than one place past the edge.
  const std::size_t limit = edge_ < n_ ? edge_ + 1 : n_;
  std::size_t q = p;
  for (std::size_t i = 0; i < entry_.size;) {
    const unsigned char c = entry[i];
    if (c == '*') {
      if (q >= n_ || f_[q] != '*') return kNoMatch;
      ++q, ++i;
      continue;
    }
    std::size_t want = 1;
    while (i + want < entry_.size && entry[i + want] == c) ++want;
    const std::size_t from = q;
    if (plain)
      q = runEnd(f_, q, limit, c);
    else
      while (q < limit && key(q) == int{c}) ++q;
    if (q - from < want) return kNoMatch;
    i += want;
  }
  return q;
}

// The candidate places are the live ones in the ranges. A masking at p can make an earlier
// place an occurrence (a character before it now stands alone), but only one after the
// entry's previous masking: no occurrence of an entry without "*" holds a "*". So the search
// goes back there, and looks at each place at most twice.
template <class Sink>
void EntrySearch::maskFrom(const std::vector<Range>& ranges, Sink sink) {
  std::size_t r = 0, p = 0, previousEnd = 0;
  while (r < ranges.size()) {
    p = text_.nextLive(std::max<std::size_t>(p, ranges[r].start));
    if (p >= ranges[r].end) {
      ++r;
      continue;
    }
    const std::size_t to = longestAt(p);
    if (to == kNoMatch) {
      ++p;
      continue;
    }
    mask(p, to);
    sink(p, to);
    // Back to the first range reaching past the previous masking.
    std::size_t lo = 0, hi = r;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      ranges[mid].end > previousEnd ? hi = mid : lo = mid + 1;
    }
    r = lo, p = previousEnd, previousEnd = to;
  }
}

// Each place of the text holding the entry's rarest character there, left to right, as the
// first of it in the entry: the occurrence starts as many places before it as the entry has
// before that character (with repeats, also where the runs before it start, when the place
// starts a run of it). A masking can make an occurrence only where it holds a new star: one
// starting at most the entry's length before the masking; with repeats (runs of any length
// before the anchor), anywhere, so the search starts again.
template <class Sink>
void EntrySearch::maskByStars(Sink sink) {
  if (!mayOccur()) return;
  std::size_t anchor = 0;  // where the rarest character first stands in the entry
  for (std::size_t i = 1; i < entry_.size; ++i)
    if (text_.count()[e_[i]] < text_.count()[e_[anchor]]) anchor = i;
  const unsigned char c = e_[anchor];
  anchor = static_cast<std::size_t>(
      static_cast<const unsigned char*>(std::memchr(e_, c, anchor + 1)) - e_);
  std::size_t z = anchor;
  while (z < n_) {
    z += simd::findByte(reinterpret_cast<const char*>(f_) + z, n_ - z, static_cast<char>(c));
    if (z == n_) return;
    const bool runStart = c == '*' || z == 0 || f_[z - 1] != c;
    const std::size_t starts[2] = {d_.repeats && runStart ? runStartBefore(z, anchor) : kNoMatch,
                                   z - anchor};
    bool masked = false;
    for (const std::size_t s : starts) {
      if (s == kNoMatch || masked) continue;
      if (const std::size_t to = longestAt(s); to != kNoMatch) {
        mask(s, to);
        sink(s, to);
        masked = true;
        z = d_.repeats ? anchor : std::max<std::size_t>(s + anchor + 1, entry_.size) - entry_.size;
        z = std::max(z, anchor);
      }
    }
    if (!masked) ++z;
  }
}

}  // namespace filter::disguise

#endif  // FILTER_PLUGIN_DISGUISE_ENTRY_SEARCH_H

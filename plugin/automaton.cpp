// The automaton form: the trie of the "*"-free entries with failure links, the pruning of
// entries that contain an earlier one, output chains, the tables, and the scans.
#include "automaton.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace filter {

using search::Contained;
using search::Kind;
using search::kNone;
using search::Occurrence;

namespace {

// Classes of the folded bytes: 0 for bytes of no pattern, 1.. for the others in byte order.
std::array<uint32_t, 256> classesOf(const search::Entries& folded, uint32_t& count) {
  std::array<uint32_t, 256> classOf{};
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (folded.kind[i] == Kind::Plain)
      for (unsigned char b : folded[i]) classOf[b] = 1;
  count = 1;
  for (auto& c : classOf)
    if (c) c = count++;
  return classOf;
}

}  // namespace

bool Automaton::fits(const search::Entries& folded) {
  uint32_t classes = 0;
  const std::array<uint32_t, 256> classOf = classesOf(folded, classes);
  const std::size_t cap = kMaxTableBytes / (std::size_t{classes} * sizeof(uint32_t));
  std::size_t bytes = 0;  // bounds the states: usually enough to tell
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (folded.kind[i] == Kind::Plain) bytes += folded[i].size();
  if (bytes < cap) return true;
  // The trie's states, counted by building it bare, up to the cap.
  std::vector<uint32_t> firstChild(1, kNone), nextSibling(1, kNone);
  std::vector<uint8_t> label(1, 0);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] != Kind::Plain) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) {
      const uint32_t c = classOf[b];
      uint32_t t = firstChild[s];
      while (t != kNone && label[t] != c) t = nextSibling[t];
      if (t == kNone) {
        if (label.size() >= cap) return false;
        t = static_cast<uint32_t>(label.size());
        label.push_back(static_cast<uint8_t>(c));
        nextSibling.push_back(firstChild[s]);
        firstChild.push_back(kNone);
        firstChild[s] = t;
      }
      s = t;
    }
  }
  return true;
}

Automaton::Automaton(search::Entries& folded, std::vector<Contained>& contained,
                     const FoldTable& fold, Table table, Prefilter::Level prefilter) {
  const std::size_t n = folded.size();
  const std::array<uint32_t, 256> classOf = classesOf(folded, classes_);
  const std::size_t C = classes_;
  for (int b = 0; b < 256; ++b) class_[b] = classOf[fold[b]];

  // The trie, as first-child and next-sibling links (its size is proportional to the entries'
  // length whatever the alphabet), with failure links in breadth-first order. term: the first
  // list index ending at the state; minOut: the first list index of any entry that is a suffix
  // of the state's text.
  std::vector<uint32_t> firstChild, nextSibling, term, fail, minOut, bfs;
  std::vector<uint8_t> label;
  auto child = [&](std::size_t s, uint32_t c) {
    uint32_t t = firstChild[s];
    while (t != kNone && label[t] != c) t = nextSibling[t];
    return t;
  };
  auto step = [&](uint32_t s, uint32_t c) {  // the automaton's transition
    for (;;) {
      const uint32_t t = child(s, c);
      if (t != kNone) return t;
      if (s == 0) return uint32_t{0};
      s = fail[s];
    }
  };
  auto buildTrie = [&] {
    firstChild.assign(1, kNone), nextSibling.assign(1, kNone), term.assign(1, kNone);
    label.assign(1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (folded.kind[i] != Kind::Plain) continue;
      std::size_t s = 0;
      for (unsigned char b : folded[i]) {
        uint32_t t = child(s, classOf[b]);
        if (t == kNone) {
          if (term.size() >= kNone / 2) throw std::length_error("word list too large");
          t = static_cast<uint32_t>(term.size());
          term.push_back(kNone);
          label.push_back(static_cast<uint8_t>(classOf[b]));
          nextSibling.push_back(firstChild[s]);
          firstChild.push_back(kNone);
          firstChild[s] = t;
        }
        s = t;
      }
      term[s] = std::min<uint32_t>(term[s], static_cast<uint32_t>(i));
    }
    const std::size_t states = term.size();
    fail.assign(states, 0), minOut.assign(states, kNone), bfs.clear();
    bfs.reserve(states);
    bfs.push_back(0);
    for (std::size_t head = 0; head < bfs.size(); ++head) {
      const uint32_t s = bfs[head];
      for (uint32_t t = firstChild[s]; t != kNone; t = nextSibling[t]) {
        fail[t] = s == 0 ? 0 : step(fail[s], label[t]);
        minOut[t] = std::min(term[t], minOut[fail[t]]);
        bfs.push_back(t);
      }
    }
    return states;
  };
  std::size_t states = buildTrie();

  // Drop the entries that contain an earlier "*"-free entry.
  bool droppedPlain = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (folded.kind[i] == Kind::Skip) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) {
      s = step(s, classOf[b]);  // a byte of no pattern has class 0 and leads to the root
      if (minOut[s] < i) {
        droppedPlain |= folded.kind[i] == Kind::Plain;
        folded.kind[i] = Kind::Skip;
        contained.push_back({i, minOut[s]});
        break;
      }
    }
  }
  // Without them the automaton is smaller, and faster to scan with.
  if (droppedPlain) states = buildTrie();
  term = {};
  minOut = {};

  // Pattern ids for the kept "*"-free entries, in list order.
  std::vector<uint32_t> patternAt(states, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    if (folded.kind[i] != Kind::Plain) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) s = child(s, classOf[b]);
    patternAt[s] = static_cast<uint32_t>(patternLength_.size());
    patternLength_.push_back(static_cast<uint32_t>(folded[i].size()));
    maxLength_ = std::max(maxLength_, folded[i].size());
  }
  if (patternLength_.empty()) {  // nothing to find
    table_ = table == Table::Auto ? Table::Bytes : table;
    return;
  }

  // Output chains: the longest kept pattern ending at each state, then shorter ones.
  std::vector<uint32_t> outState(states, kNone);  // nearest state on the fail chain with one
  nextPattern_.assign(patternLength_.size(), kNone);
  for (uint32_t s : bfs) {
    const uint32_t up = s == 0 ? kNone : outState[fail[s]];
    if (patternAt[s] != kNone) {
      outState[s] = s;
      if (up != kNone) nextPattern_[patternAt[s]] = patternAt[up];
    } else {
      outState[s] = up;
    }
  }
  for (uint32_t q : nextPattern_) chains_ |= q != kNone;
  if (chains_) {
    // Number the chain forest depth first: q is down the chain of p exactly when p's number
    // lies in q's range.
    const std::size_t P = patternLength_.size();
    std::vector<uint32_t> firstLonger(P, kNone), nextLonger(P, kNone), stack;
    for (uint32_t q = 0; q < P; ++q)
      if (nextPattern_[q] != kNone) {
        nextLonger[q] = firstLonger[nextPattern_[q]];
        firstLonger[nextPattern_[q]] = q;
      }
    enter_.assign(P, 0), leave_.assign(P, 0);
    uint32_t clock = 0;
    for (uint32_t root = 0; root < P; ++root) {
      if (nextPattern_[root] != kNone) continue;
      stack.push_back(root);
      enter_[root] = clock++;
      while (!stack.empty()) {
        uint32_t& top = stack.back();
        // firstLonger doubles as the cursor over a node's children.
        const uint32_t c = firstLonger[top];
        if (c == kNone) {
          leave_[top] = clock;
          stack.pop_back();
          continue;
        }
        firstLonger[top] = nextLonger[c];
        enter_[c] = clock++;
        stack.push_back(c);
      }
    }
  }

  // The full table, match states last (see the header). Rows are filled in breadth-first
  // order, so the row of a state's failure link is complete before the state's own.
  std::vector<uint32_t> newId(states);
  uint32_t next = 0;
  for (uint32_t s : bfs)
    if (outState[s] == kNone) newId[s] = next++;
  const uint32_t plainStates = next;
  for (uint32_t s : bfs)
    if (outState[s] != kNone) newId[s] = next++;
  firstMatch_ = static_cast<uint32_t>(plainStates * C);
  delta_.assign(states * C, 0);
  match_.assign(states - plainStates, {kNone, 0});
  for (uint32_t s : bfs) {
    uint32_t* row = &delta_[std::size_t{newId[s]} * C];
    if (s != 0) std::memcpy(row, &delta_[std::size_t{newId[fail[s]]} * C], C * sizeof(uint32_t));
    for (uint32_t t = firstChild[s]; t != kNone; t = nextSibling[t])
      row[label[t]] = static_cast<uint32_t>(newId[t] * C);
    if (outState[s] != kNone) {
      const uint32_t q = patternAt[outState[s]];
      match_[newId[s] - plainStates] = {q, patternLength_[q]};
    }
  }
  inverse_ = ((uint64_t{1} << 32) + C - 1) / C;

  const bool inCache = delta_.size() * sizeof(uint32_t) <= (32u << 10);
  if (table == Table::Auto)
    table = !inCache                ? Table::ClassesEightParts
            : states <= kByteStates ? Table::Bytes
                                    : Table::Classes;
  if (table == Table::Bytes && states > kByteStates) table = Table::Classes;
  table_ = table;
  if (table_ == Table::Bytes) {
    firstMatchDirect_ = plainStates << 8;
    direct_.resize(states << 8);
    for (std::size_t id = 0; id < states; ++id)
      for (int b = 0; b < 256; ++b)
        direct_[(id << 8) | b] = static_cast<uint16_t>((delta_[id * C + class_[b]] / C) << 8);
  }
  // Where a pattern can start, from its first bytes: for tables in the first-level cache,
  // where the scan is quick anyway once it runs only near the candidates.
  if (inCache && (table_ == Table::Bytes || table_ == Table::Classes) &&
      prefilter != Prefilter::Level::Off) {
    for (std::size_t i = 0; i < n; ++i)
      if (folded.kind[i] == Kind::Plain) prefilter_.add(folded[i]);
    prefilter_.finish(prefilter, fold);
  }
}

std::size_t Automaton::memoryBytes() const {
  return sizeof(*this) + delta_.capacity() * sizeof(uint32_t) +
         direct_.capacity() * sizeof(uint16_t) + match_.capacity() * sizeof(Match) +
         (nextPattern_.capacity() + patternLength_.capacity() + enter_.capacity() +
          leave_.capacity()) *
             sizeof(uint32_t);
}

// The whole text in one pass, the automaton run only from the places where a pattern can start
// (and on until it is back at the root): elsewhere it would stay at the root, or in a state no
// occurrence can come of, since every occurrence starts at such a place.
template <Automaton::Step S>
void Automaton::scanFiltered(const unsigned char* t, std::size_t n,
                             std::vector<Occurrence>& hits) const {
  prefilter_.mark(t, n, marks_);
  const Stepper<S> step(*this);
  const std::size_t words = marks_.size();
  std::size_t i = 0;  // the next place the automaton has not read
  std::size_t w = 0;  // the word of marks at hand, and its marks not yet taken
  uint64_t m = words ? marks_[0] : 0;
  for (;;) {
    while (m == 0) {
      if (++w >= words) return;
      m = marks_[w];
    }
    i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(m));
    uint32_t s = 0;
    do {
      s = step.next(s, t[i]);
      if (step.matches(s)) [[unlikely]]
        hits.push_back(occurrence(i, step.matchIndex(s)));
      ++i;
    } while (s != 0 && i < n);
    if (i >= n) return;
    // On from the place the automaton stopped at: the marks before it were read on the way.
    if (i >> 6 != w) w = i >> 6, m = marks_[w];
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
void Automaton::scanParts(const unsigned char* t, std::size_t n,
                          std::vector<Occurrence>& hits) const {
  static_assert(K <= kMaxParts);
  const std::size_t part = n / K;
  std::vector<Occurrence>* more = &parts_[1];
  const Stepper<S> step(*this);
  auto found = [&](std::size_t i, uint32_t s) { return occurrence(i, step.matchIndex(s)); };
  uint32_t s[K] = {};
  for (std::size_t k = 1; k < K; ++k) {
    more[k - 1].clear();
    const std::size_t begin = k * part;
    for (std::size_t i = begin - (maxLength_ - 1); i < begin; ++i) s[k] = step.next(s[k], t[i]);
  }
  for (std::size_t i = 0; i < part; ++i) {
    // The top bit of step.below(s) tells a match state: one test for the K states.
    uint32_t any = 0;
    for (std::size_t k = 0; k < K; ++k) {
      s[k] = step.next(s[k], t[k * part + i]);
      any |= step.below(s[k]);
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

bool Automaton::occursIn(std::string_view text) const {
  if (patternLength_.empty()) return false;
  return occursWith<Step::Classes>(text);
}

void Automaton::find(std::string_view text, std::vector<Occurrence>& hits) const {
  if (patternLength_.empty()) return;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (prefilter_.on())
    return table_ == Table::Bytes ? scanFiltered<Step::Direct>(t, n, hits)
                                  : scanFiltered<Step::Classes>(t, n, hits);
  const std::size_t parts = table_ == Table::ClassesEightParts ? 8 : 4;
  if (n / parts < 64 || n / parts < 4 * maxLength_)
    return table_ == Table::Bytes ? scanWhole<Step::Direct>(t, n, hits)
                                  : scanWhole<Step::Classes>(t, n, hits);
  switch (table_) {
    case Table::Bytes: return scanParts<4, Step::Direct>(t, n, hits);
    case Table::ClassesEightParts: return scanParts<8, Step::Classes>(t, n, hits);
    default: return scanParts<4, Step::Classes>(t, n, hits);
  }
}

// Drops the entries that contain an earlier short "*"-free entry, with a small automaton of the
// short ones alone. In large lists the short entries come early and are few, and they make
// most longer entries redundant (random lines: an entry of one letter is in nearly every
// later line); without those the search form is chosen on what is left.
void Automaton::dropContainingShort(search::Entries& folded, std::vector<Contained>& contained,
                                    const FoldTable& fold) {
  // At most this many bytes of short entries: their table (states times classes) stays small.
  constexpr std::size_t kShort = 8, kBudget = std::size_t{32} << 10;
  std::vector<Kind> probe(folded.size(), Kind::Skip);
  std::size_t bytes = 0, shortOnes = 0;
  for (std::size_t i = 0; i < folded.size() && bytes < kBudget; ++i)
    if (folded.kind[i] == Kind::Plain && folded[i].size() <= kShort) {
      probe[i] = Kind::Plain;
      bytes += folded[i].size();
      ++shortOnes;
    }
  if (shortOnes == 0 || shortOnes == folded.size()) return;  // the forms do the rest
  std::vector<Contained> found;
  // The small automaton is built over the same texts with the kinds of the probe.
  folded.kind.swap(probe);
  const Automaton small(folded, found, fold, Automaton::Table::Classes);
  folded.kind.swap(probe);
  for (const auto& c : found) folded.kind[c.entry] = Kind::Skip;
  contained.insert(contained.end(), found.begin(), found.end());
  std::vector<uint32_t> entryOf;  // per pattern of the small automaton: its entry
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (probe[i] == Kind::Plain) entryOf.push_back(static_cast<uint32_t>(i));
  std::vector<Occurrence> hits;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] == Kind::Skip || probe[i] == Kind::Plain) continue;
    hits.clear();
    small.find(folded[i], hits);  // folding the folded text again changes nothing
    uint32_t first = search::kNone;
    for (const Occurrence& o : hits)
      for (uint32_t q = o.pattern; q != search::kNone; q = small.shorter(q))
        first = std::min(first, entryOf[q]);
    if (first < i) {
      folded.kind[i] = Kind::Skip;
      contained.push_back({i, first});
    }
  }
}

}  // namespace filter

// The automaton form: the trie of the "*"-free entries with failure links, the pruning of
// entries that contain an earlier one, output chains, the tables, and the choice of the
// four-letter filter (the scans are in automaton_scan.cpp).
#include "search/automaton.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "search/trie.h"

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

// The trie of the entries of kind Plain (they are far fewer than kNone / 2 states: the list
// would not fit in memory otherwise, and a larger one is refused).
Trie trieOf(const search::Entries& folded, const std::array<uint32_t, 256>& classOf) {
  Trie trie(classOf);
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (folded.kind[i] == Kind::Plain && trie.insert(folded[i], kNone / 2) == kNone)
      throw std::length_error("word list too large");
  trie.link();
  return trie;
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
  Trie trie(classOf);
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (folded.kind[i] == Kind::Plain && trie.insert(folded[i], cap) == kNone) return false;
  return true;
}

Automaton::Automaton(search::Entries& folded, std::vector<Contained>& contained,
                     const FoldTable& fold, Table table, simd::Level level, bool prefilterAlways,
                     bool startsTested) {
  const simd::Level gramKernel = level >= simd::Level::Avx2 ? simd::Level::Avx2 : simd::Level::Off;
  const std::array<uint32_t, 256> classOf = classesOf(folded, classes_);
  for (int b = 0; b < 256; ++b) class_[b] = classOf[fold[b]];
  Trie trie = trieOf(folded, classOf);
  // Without the entries that contain an earlier one the automaton is smaller, and faster to
  // scan with.
  if (dropContaining(folded, contained, trie, classOf)) trie = trieOf(folded, classOf);
  const std::vector<uint32_t> patternAt = numberPatterns(folded, trie, classOf);
  if (patternLength_.empty()) {  // nothing to find
    table_ = table == Table::Auto ? Table::Bytes : table;
    if (table_ == Table::Grams) gramLevel_ = gramKernel;
    return;
  }
  const std::vector<uint32_t> outState = buildChains(trie, patternAt);
  // The four-letter filter's tables first, for a table that will be out of cache.
  const bool outOfCache = std::size_t{trie.states()} * classes_ * sizeof(uint32_t) > kCacheBytes;
  if ((table == Table::Auto && outOfCache) || table == Table::Grams)
    chooseGrams(folded, fold, table, gramKernel);
  buildTables(trie, patternAt, outState, table_ == Table::Grams ? Table::Grams : table);
  // Where a pattern can start, from its first bytes: for tables in the first-level cache,
  // where the scan is quick anyway once it runs only near the candidates.
  const bool inCache = delta_.size() * sizeof(uint32_t) <= kCacheBytes;
  if (inCache && (table_ == Table::Bytes || table_ == Table::Classes) &&
      level != simd::Level::Off) {
    for (std::size_t i = 0; i < folded.size(); ++i)
      if (folded.kind[i] == Kind::Plain) prefilter_.add(folded[i]);
    prefilter_.finish(level, prefilterAlways, fold);
    if (startsTested && prefilter_.on()) buildStarts3(folded, classOf);
  }
}

void Automaton::buildStarts3(const search::Entries& folded,
                             const std::array<uint32_t, 256>& classOf) {
  const std::size_t c = classes_, keys = c * c * c;
  if (keys > kStarts3Bits) return;
  starts3_.assign((keys + 7) / 8, 0);
  const auto set = [&](std::size_t key) {
    starts3_[key >> 3] = static_cast<uint8_t>(starts3_[key >> 3] | 1u << (key & 7));
  };
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] != Kind::Plain) continue;
    const std::string_view p = folded[i];
    const std::size_t c0 = classOf[static_cast<unsigned char>(p[0])];
    const std::size_t c1 = p.size() > 1 ? classOf[static_cast<unsigned char>(p[1])] : 0;
    if (p.size() == 1) {
      for (std::size_t k = 0; k < c * c; ++k) set(c0 * c * c + k);
    } else if (p.size() == 2) {
      for (std::size_t k = 0; k < c; ++k) set((c0 * c + c1) * c + k);
    } else {
      set((c0 * c + c1) * c + classOf[static_cast<unsigned char>(p[2])]);
    }
  }
}

// Sets to Skip (and lists in contained) the entries, of either searched kind, that contain an
// earlier Plain entry: once that entry is done the text holds none of its occurrences, so
// neither does it hold one of theirs. Returns whether a Plain entry was dropped.
bool Automaton::dropContaining(search::Entries& folded, std::vector<Contained>& contained,
                               const Trie& trie, const std::array<uint32_t, 256>& classOf) {
  // ending[s]: the first list index ending at state s; firstSuffix[s]: the first list index of
  // any entry that is a suffix of the state's text.
  std::vector<uint32_t> ending(trie.states(), kNone), firstSuffix(trie.states(), kNone);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] != Kind::Plain) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) s = trie.child(s, classOf[b]);
    ending[s] = std::min<uint32_t>(ending[s], static_cast<uint32_t>(i));
  }
  for (const uint32_t s : trie.breadthFirst())
    if (s != 0) firstSuffix[s] = std::min(ending[s], firstSuffix[trie.fail(s)]);
  bool droppedPlain = false;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] == Kind::Skip) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) {
      s = trie.step(s, classOf[b]);  // a byte of no pattern has class 0 and leads to the root
      if (firstSuffix[s] < i) {
        droppedPlain |= folded.kind[i] == Kind::Plain;
        folded.kind[i] = Kind::Skip;
        contained.push_back({i, firstSuffix[s]});
        break;
      }
    }
  }
  return droppedPlain;
}

// Pattern ids for the kept "*"-free entries, in list order; returns the pattern ending at each
// state (kNone for none).
std::vector<uint32_t> Automaton::numberPatterns(const search::Entries& folded, const Trie& trie,
                                                const std::array<uint32_t, 256>& classOf) {
  std::vector<uint32_t> patternAt(trie.states(), kNone);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] != Kind::Plain) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) s = trie.child(s, classOf[b]);
    patternAt[s] = static_cast<uint32_t>(patternLength_.size());
    patternLength_.push_back(static_cast<uint32_t>(folded[i].size()));
    maxLength_ = std::max(maxLength_, folded[i].size());
  }
  return patternAt;
}

// Output chains: the longest kept pattern ending at each state, then shorter ones. Returns for
// each state the nearest state on its failure chain that ends a pattern (kNone for none).
std::vector<uint32_t> Automaton::buildChains(const Trie& trie,
                                             const std::vector<uint32_t>& patternAt) {
  std::vector<uint32_t> outState(trie.states(), kNone);
  nextPattern_.assign(patternLength_.size(), kNone);
  for (const uint32_t s : trie.breadthFirst()) {
    const uint32_t up = s == 0 ? kNone : outState[trie.fail(s)];
    if (patternAt[s] != kNone) {
      outState[s] = s;
      if (up != kNone) nextPattern_[patternAt[s]] = patternAt[up];
    } else {
      outState[s] = up;
    }
  }
  for (const uint32_t q : nextPattern_) chains_ |= q != kNone;
  if (chains_) numberChains();
  return outState;
}

// Numbers the chain forest depth first: q is down the chain of p exactly when p's number lies
// in q's range.
void Automaton::numberChains() {
  const std::size_t patterns = patternLength_.size();
  std::vector<uint32_t> firstLonger(patterns, kNone), nextLonger(patterns, kNone), stack;
  for (uint32_t q = 0; q < patterns; ++q)
    if (nextPattern_[q] != kNone) {
      nextLonger[q] = firstLonger[nextPattern_[q]];
      firstLonger[nextPattern_[q]] = q;
    }
  enter_.assign(patterns, 0), leave_.assign(patterns, 0);
  uint32_t clock = 0;
  for (uint32_t root = 0; root < patterns; ++root) {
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

// The full table, match states last (see the header), and the byte-indexed one for small
// automata. Rows are filled in breadth-first order, so the row of a state's failure link is
// complete before the state's own.
void Automaton::buildTables(const Trie& trie, const std::vector<uint32_t>& patternAt,
                            const std::vector<uint32_t>& outState, Table table) {
  const std::size_t states = trie.states(), classes = classes_;
  std::vector<uint32_t> newId(states);
  uint32_t next = 0;
  for (const uint32_t s : trie.breadthFirst())
    if (outState[s] == kNone) newId[s] = next++;
  const uint32_t plainStates = next;
  for (const uint32_t s : trie.breadthFirst())
    if (outState[s] != kNone) newId[s] = next++;
  firstMatch_ = static_cast<uint32_t>(plainStates * classes);
  delta_.assign(states * classes, 0);
  match_.assign(states - plainStates, {kNone, 0});
  for (const uint32_t s : trie.breadthFirst()) {
    uint32_t* row = &delta_[std::size_t{newId[s]} * classes];
    if (s != 0)
      std::memcpy(row, &delta_[std::size_t{newId[trie.fail(s)]} * classes],
                  classes * sizeof(uint32_t));
    for (uint32_t t = trie.firstChild(s); t != kNone; t = trie.nextSibling(t))
      row[trie.label(t)] = static_cast<uint32_t>(newId[t] * classes);
    if (outState[s] != kNone) {
      const uint32_t q = patternAt[outState[s]];
      match_[newId[s] - plainStates] = {q, patternLength_[q]};
    }
  }
  inverse_ = ((uint64_t{1} << 32) + classes - 1) / classes;

  const bool inCache = delta_.size() * sizeof(uint32_t) <= kCacheBytes;
  if (table == Table::Auto)
    table = !inCache                ? Table::ClassesEightParts
            : states <= kByteStates ? Table::Bytes
                                    : Table::Classes;
  if (table == Table::Bytes && states > kByteStates) table = Table::Classes;
  table_ = table;
  if (table_ == Table::Bytes) {
    firstMatchDirect_ = plainStates << 8;
    direct_.resize(states << 8);
    // Most bytes are of no pattern (class 0): each row is filled with that class's next state,
    // then the bytes of the others are set.
    std::vector<unsigned> patternBytes;
    for (unsigned b = 0; b < 256; ++b)
      if (class_[b] != 0) patternBytes.push_back(b);
    for (std::size_t id = 0; id < states; ++id) {
      const auto next = [&](uint32_t c) {
        return static_cast<uint16_t>((delta_[id * classes + c] / classes) << 8);
      };
      uint16_t* row = &direct_[id << 8];
      std::fill(row, row + 256, next(0));
      for (const unsigned b : patternBytes) row[b] = next(class_[b]);
    }
  }
}

// The four-letter filter for a table out of cache, its kernel at kernel (Avx2 or Off): when
// forced, or when the processor has its kernel, no pattern is shorter than three characters and the
// rows let through few places. The table stays, for the messages the filter would serve badly
// (findByGrams).
void Automaton::chooseGrams(const search::Entries& folded, const FoldTable& fold, Table table,
                            simd::Level kernel) {
  if (table == Table::Auto && kernel < simd::Level::Avx2) return;
  std::vector<std::string_view> patterns;
  bool shortOnes = false;  // one or two characters: their rows let through nearly everything
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (folded.kind[i] == Kind::Plain) {
      patterns.push_back(folded[i]);
      shortOnes |= folded[i].size() < 3;
    }
  if (table == Table::Auto && shortOnes) return;
  GramFilter grams(fold);
  for (const std::string_view p : patterns) grams.add(p);
  if (table == Table::Auto && grams.passRate() > kMaxGramRate) return;
  grams_ = std::move(grams);
  starts_ = StartTable(patterns, fold);
  gramLevel_ = kernel;
  table_ = Table::Grams;
}

std::size_t Automaton::memoryBytes() const {
  return sizeof(*this) + delta_.capacity() * sizeof(uint32_t) +
         direct_.capacity() * sizeof(uint16_t) + match_.capacity() * sizeof(Match) +
         grams_.memoryBytes() + starts_.memoryBytes() + starts3_.capacity() +
         (nextPattern_.capacity() + patternLength_.capacity() + enter_.capacity() +
          leave_.capacity()) *
             sizeof(uint32_t);
}

}  // namespace filter

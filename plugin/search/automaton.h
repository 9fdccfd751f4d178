// The automaton form of the matcher's search: an Aho-Corasick automaton over the "*"-free
// entries, with a full transition table, found in one pass over the message.
//
// Byte classes: every byte of the message is mapped to the class of its folded value, so the
// table has one column per distinct byte of the patterns (plus one for all other bytes), and
// the case folding costs nothing in the scan.
//
// State numbering: states that end an occurrence ("match states") are numbered after all the
// others, so one comparison per byte (s >= firstMatch_) tells the scan that an occurrence ends
// here. Within each group states are numbered breadth first, so the rows used most (near the
// root) share cache lines.
//
// Tables: delta_ holds, for each state, one row of next states. Its values are premultiplied by
// the number of classes (a state's row starts at its value), which saves a multiplication per
// byte. A value s >= firstMatch_ is the match state (s - firstMatch_) / classes_ counted from
// the first one; s - firstMatch_ is an exact multiple of classes_, so multiplying by inverse_
// (2^32 / classes_, rounded up) and keeping the top 32 bits divides exactly for every value the
// table can hold (below 2^32 / classes_ * classes_). A small automaton also gets direct_,
// indexed by (state << 8 | byte) without the class lookup; its values are premultiplied by 256.
#ifndef FILTER_PLUGIN_SEARCH_AUTOMATON_H
#define FILTER_PLUGIN_SEARCH_AUTOMATON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/grams.h"
#include "search/prefilter.h"
#include "search/search.h"

namespace filter {
class Trie;
}

namespace filter {

class Automaton {
 public:
  // Which table the scan reads: Bytes, the table indexed by the byte itself (automata of up
  // to kByteStates states); Classes, the class-indexed table; ClassesEightParts, the same for
  // tables too large for the first-level cache. Tables in that cache are scanned from the
  // prefilter's candidate places (or whole, in four interleaved parts, with the prefilter
  // off); ClassesEightParts is scanned in eight parts, where more parts overlap more of the
  // waiting on memory. Auto picks by size; a forced choice that the automaton cannot take
  // (Bytes on a large automaton) falls back to Classes. Grams: the places the four-letter
  // filter lets through (grams.h) are confirmed by the start table, and the table is read only
  // for a message the filter would serve badly; for large lists of patterns of three
  // characters or more whose filter lets through few places of Russian text (at most
  // kMaxGramRate), where every table lookup would wait on memory.
  enum class Table : uint8_t { Auto, Bytes, Classes, ClassesEightParts, Grams };
  static constexpr double kMaxGramRate = 0.08;
  static constexpr std::size_t kByteStates = 128;

  // The largest table the automaton may have; lists needing more use the hashed form.
  static constexpr std::size_t kMaxTableBytes = std::size_t{64} << 20;

  // Whether the table for these entries stays within kMaxTableBytes: their trie's states
  // (counted before the automaton drops entries that contain an earlier one, so a list whose
  // pruned automaton would fit may still
  // not) times the number of classes. Costs a bare trie of at most that many states.
  static bool fits(const search::Entries& folded);

  Automaton() = default;
  // Builds the automaton of the entries of kind Plain, its kernels at level (one the processor
  // has; the four-letter filter has one for Avx2 and above, and runs its plain loop below); with
  // prefilterAlways the prefilter is on wherever the table gets one, else only where it pays.
  // Entries (of either searched kind) that contain an earlier
  // Plain entry are set to Skip and listed in contained: once that entry is done, the text
  // holds none of its occurrences, so neither does it hold one of theirs.
  // With startsTested, the prefilter's candidates are tested against the patterns' starts
  // (starts3_) before the automaton runs from them: for a text whose words run together (the
  // disguised search's skeleton), where most candidates start no pattern.
  Automaton(search::Entries& folded, std::vector<search::Contained>& contained,
            const FoldTable& fold, Table table = Table::Auto, simd::Level level = simd::supported(),
            bool prefilterAlways = false, bool startsTested = false);

  // Appends, for every place in text (folded through the table) where patterns end, the
  // occurrence of the longest of them, in order of position. The shorter ones ending there are
  // those down its chain (shorter()).
  void find(std::string_view text, std::vector<search::Occurrence>& found,
            search::Workspace& work) const;

  // Whether any pattern occurs in text.
  bool occursIn(std::string_view text, search::Workspace& work) const;

  // The same as find() by the table alone, whatever the table chosen (with Grams, the one the
  // filter hands a message to that it would serve badly): for a text so short that the
  // filter's setup costs more than the walk.
  void findInTable(std::string_view text, std::vector<search::Occurrence>& found,
                   search::Workspace& work) const;

  // The same as find() by one walk of the table over text, without any filter: for a text of
  // a few bytes, which the walk reads sooner than a filter is set up (under kWalkBelow).
  void findByWalk(std::string_view text, std::vector<search::Occurrence>& found) const;
  static constexpr std::size_t kWalkBelow = 20;

  // Output chains: the next shorter pattern that is a suffix of pattern q (search::kNone if
  // none). They form a forest; every pattern ending where q ends is q or an ancestor of it.
  bool hasChains() const { return chains_; }
  uint32_t shorter(uint32_t q) const { return nextPattern_[q]; }
  // The forest's depth-first walk numbers (with chains): pattern q ends wherever pattern p
  // ends (q is p or down its chain) exactly when walkNumber(q) <= walkNumber(p) < walkEnd(q).
  uint32_t walkNumber(uint32_t q) const { return enter_[q]; }
  uint32_t walkEnd(uint32_t q) const { return leave_[q]; }
  std::size_t maxLength() const { return maxLength_; }
  uint32_t patternLength(uint32_t q) const { return patternLength_[q]; }

  Table table() const { return table_; }
  // With Grams: the filter's passRate() on a text holding no byte below lowest.
  double gramPassRate(unsigned lowest) const { return grams_.passRate(lowest); }
  // The level of the four-letter filter's kernel (Off for its plain loop, and with any other
  // table).
  simd::Level gramLevel() const { return gramLevel_; }
  // The prefilter's level: Off for the table out of cache, and where it would let through
  // too many places.
  simd::Level prefilter() const { return prefilter_.level(); }
  std::size_t memoryBytes() const;

 private:
  static constexpr std::size_t kMaxParts = search::Workspace::kMaxParts;
  // Tables up to this size stay in the first-level cache (and get the prefilter).
  static constexpr std::size_t kCacheBytes = std::size_t{32} << 10;
  static constexpr std::size_t kStarts3Bits = std::size_t{1} << 17;  // 16 KB at most
  // The steps of building the automaton (automaton.cpp).
  static bool dropContaining(search::Entries& folded, std::vector<search::Contained>& contained,
                             const Trie& trie, const std::array<uint32_t, 256>& classOf);
  std::vector<uint32_t> numberPatterns(const search::Entries& folded, const Trie& trie,
                                       const std::array<uint32_t, 256>& classOf);
  std::vector<uint32_t> buildChains(const Trie& trie, const std::vector<uint32_t>& patternAt);
  void numberChains();
  void buildTables(const Trie& trie, const std::vector<uint32_t>& patternAt,
                   const std::vector<uint32_t>& outState, Table table);
  // One step of the scan on each table: the next state, whether it ends an occurrence, and
  // which match state it is.
  enum class Step { Direct, Classes };
  template <Step S>
  struct Stepper;
  // With kFirst, stops at the first occurrence (and appends none): whether there is one.
  template <Step S, bool kFirst>
  bool scanFiltered(const unsigned char* text, std::size_t n, std::vector<search::Occurrence>& hits,
                    std::vector<uint64_t>& marks) const;
  template <Step S>
  void scanWhole(const unsigned char* text, std::size_t n,
                 std::vector<search::Occurrence>& hits) const;
  template <std::size_t K, Step S>
  void scanParts(const unsigned char* text, std::size_t n, std::vector<search::Occurrence>& hits,
                 std::vector<search::Occurrence>* more) const;
  template <Step S>
  bool occursWith(std::string_view text) const;
  // The whole text through table (Bytes, Classes or ClassesEightParts), without a filter.
  void scanTable(const unsigned char* text, std::size_t n, std::vector<search::Occurrence>& hits,
                 search::Workspace& work, Table table) const;
  // With Grams: the occurrences of the places the filter lets through, the longest ending at
  // each place in order of position (with kFirst only whether there is one).
  template <bool kFirst>
  bool findByGrams(const unsigned char* text, std::size_t n, std::vector<search::Occurrence>& hits,
                   search::Workspace& work) const;
  void chooseGrams(const search::Entries& folded, const FoldTable& fold, Table table,
                   simd::Level level);
  // The longest pattern's occurrence ending at index i, in the match state numbered index.
  search::Occurrence occurrence(std::size_t i, uint64_t index) const {
    const Match m = match_[index];
    return {m.pattern, static_cast<uint32_t>(i + 1 - m.length)};
  }

  Table table_ = Table::Classes;
  Prefilter prefilter_;  // with the tables in cache
  // With the prefilter and startsTested, where the classes allow: bit c0 * C^2 + c1 * C + c2
  // (C = classes_) set when a pattern starts with bytes of those classes (a shorter one: with
  // its own, whatever follows). A candidate whose three bytes start none is passed over
  // without a walk: the prefilter's buckets mix their prefixes' bytes, and on a skeleton's
  // letters run together most of its candidates are such (on prose, most are true ones, and
  // the lookup only costs: 14 % on 15,001 clean bytes).
  std::vector<uint8_t> starts3_;  // in bytes: one load on the 32-bit build too
  void buildStarts3(const search::Entries& folded, const std::array<uint32_t, 256>& classOf);
  bool startsHere(const unsigned char* t, std::size_t i) const {
    const std::size_t key =
        (std::size_t{class_[t[i]]} * classes_ + class_[t[i + 1]]) * classes_ + class_[t[i + 2]];
    return starts3_[key >> 3] >> (key & 7) & 1;
  }
  GramFilter grams_;  // with Grams
  StartTable starts_;
  simd::Level gramLevel_ = simd::Level::Off;
  std::array<uint32_t, 256> class_{};  // message byte -> its class (column of delta_)
  uint32_t classes_ = 1;
  std::vector<uint32_t> delta_;       // next state, premultiplied by classes_
  uint32_t firstMatch_ = UINT32_MAX;  // premultiplied states from here on end an occurrence
  uint64_t inverse_ = 0;              // 2^32 / classes_, rounded up: divides states exactly
  std::vector<uint16_t> direct_;      // next state by (state << 8 | byte), premultiplied by 256
  uint32_t firstMatchDirect_ = 0;
  struct Match {
    uint32_t pattern;  // the longest pattern ending in the state
    uint32_t length;   // its length
  };
  std::vector<Match> match_;             // per match state
  std::vector<uint32_t> nextPattern_;    // per pattern: the next shorter pattern ending there
  std::vector<uint32_t> patternLength_;  // per pattern
  bool chains_ = false;                  // whether any state ends more than one pattern
  std::vector<uint32_t> enter_, leave_;  // per pattern, with chains: its subtree's walk numbers
  std::size_t maxLength_ = 0;            // of the patterns
};

template <>
struct Automaton::Stepper<Automaton::Step::Direct> {
  explicit Stepper(const Automaton& a) : d(a.direct_.data()), fm(a.firstMatchDirect_) {}
  uint32_t next(uint32_t s, unsigned char b) const { return d[s + b]; }
  bool matches(uint32_t s) const { return s >= fm; }
  // A value whose top bit is set exactly when matches(s): or-ed over several states, one test.
  uint32_t matchInTopBit(uint32_t s) const { return fm - 1 - s; }
  uint64_t matchIndex(uint32_t s) const { return (s - fm) >> 8; }
  const uint16_t* d;
  uint32_t fm;
};

template <>
struct Automaton::Stepper<Automaton::Step::Classes> {
  explicit Stepper(const Automaton& a)
      : d(a.delta_.data()), cls(a.class_.data()), fm(a.firstMatch_), inverse(a.inverse_) {}
  uint32_t next(uint32_t s, unsigned char b) const { return d[s + cls[b]]; }
  bool matches(uint32_t s) const { return s >= fm; }
  // A value whose top bit is set exactly when matches(s): or-ed over several states, one test.
  uint32_t matchInTopBit(uint32_t s) const { return fm - 1 - s; }
  uint64_t matchIndex(uint32_t s) const { return (uint64_t{s - fm} * inverse) >> 32; }
  const uint32_t* d;
  const uint32_t* cls;
  uint32_t fm;
  uint64_t inverse;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_AUTOMATON_H

// The four-letter filter of large lists: where in a message a pattern can start, tested by the
// patterns' first four characters, for automata whose table is far too large for the caches
// (a lookup in it per byte then waits on memory, however the scan is cut up).
//
// Codes: every byte of the message stands for a five-bit code, code(b): its low five bits for
// the bytes from 0x40 on (so a Cyrillic or Latin letter and its capital have one code), and
// kOther for every byte below (spaces, digits, punctuation), the code of letters rare in
// Russian text. A pattern's byte stands for the codes of every byte that folds to it, so the
// filter lets through every true start whatever the fold table.
//
// Rows: a table of 2^15 rows of 64 bits indexed by the codes of three places (a b c). A pattern
// whose first four characters have codes a b c d sets bit 32 + d of row (a b c) and bit a of row
// (b c d); a shorter one lets any code stand for its missing characters. So place i is a
// candidate exactly when bit 32 + c(i + 3) of row (c(i) c(i+1) c(i+2)) is set, and just as
// exactly when bit c(i - 1) of row (c(i) c(i+1) c(i+2)) says place i - 1 is one: one row tests
// two neighbouring places, and the vector kernel loads a row for every other place only. The
// table is 256 KiB, which stays in the second-level cache where the automaton's does not.
//
// The candidates are confirmed by the start table: the patterns grouped by their first four
// folded bytes (all of them, for the shorter ones), compared in full where a group's bytes
// stand. Most places a pattern's first four letters let through end there.
#ifndef FILTER_PLUGIN_GRAMS_H
#define FILTER_PLUGIN_GRAMS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fold.h"
#include "search.h"
#include "simd.h"

namespace filter {

class GramFilter {
 public:
  static constexpr unsigned kCodes = 32;
  static constexpr std::size_t kRows = std::size_t{1} << 15;
  static constexpr unsigned char kOther = simd::kGramOther;
  static constexpr unsigned char code(unsigned char b) { return simd::gramCode(b); }

  GramFilter() = default;
  explicit GramFilter(const FoldTable& fold);

  // Adds a pattern by its folded text (only its first four characters count).
  void add(std::string_view folded);

  // The share of places of Russian text the rows let through, by letter frequencies
  // (Prefilter::frequency), taking the places as independent.
  double passRate() const;

  // Sets bit i of marks (64 places a word) for every candidate place i of the n bytes of text;
  // the last three places are always marked. level: Avx2 for the vector kernel (one the
  // processor has), anything else for the plain loop.
  void mark(const unsigned char* text, std::size_t n, std::vector<uint64_t>& marks,
            simd::Level level) const;

  std::size_t memoryBytes() const { return rows_.capacity() * sizeof(uint64_t); }

 private:
  // Per folded byte: the codes of the bytes that fold to it, as bits.
  std::array<uint32_t, 256> codesOf_{};
  std::vector<uint64_t> rows_;
};

// The patterns grouped by their first min(length, 4) folded bytes, for confirming the places
// the filter lets through: every pattern that starts at a place, compared in full.
class StartTable {
 public:
  StartTable() = default;
  // From the patterns' folded texts, in pattern order.
  StartTable(const std::vector<std::string_view>& patterns, const FoldTable& fold);

  // Appends an occurrence for every pattern that starts at place i of the n bytes of text
  // (folded through the table), shorter ones first.
  void startsAt(const unsigned char* text, std::size_t n, std::size_t i,
                std::vector<search::Occurrence>& found) const;

  std::size_t memoryBytes() const;

 private:
  struct Slot {
    uint32_t key;    // the group's first bytes, the first in the low byte
    uint32_t first;  // its patterns: members_[first, first + count)
    uint32_t count;  // 0 for an empty slot
    uint32_t bytes;  // how many bytes the key holds (1..4)
  };
  static uint32_t hash(uint32_t key, uint32_t bytes) {
    return (key * 0x9E3779B1u + bytes * 0x85EBCA77u) >> 7;
  }
  FoldTable fold_{};
  std::vector<Slot> slots_;  // open addressing, a power of two
  uint32_t mask_ = 0;
  std::vector<uint32_t> members_;  // pattern ids, group by group, shorter ones first
  std::string text_;               // the patterns' folded texts, one after another
  std::vector<uint32_t> offset_;   // per pattern, and one past the last: where its text starts
  unsigned keyBytes_ = 0;          // bit k - 1 set: some group's key holds k bytes
};

}  // namespace filter

#endif  // FILTER_PLUGIN_GRAMS_H

// The four-letter filter of large lists: where in a message a pattern can start, tested by the
// patterns' first four characters, for automata whose table is far too large for the caches
// (a lookup in it per byte then waits on memory, however the scan is cut up).
//
// Codes: every byte of the message stands for a five-bit code, code(b) (simd::gramCode): its
// low five bits for the bytes from 0x40 on (so a Cyrillic or Latin letter and its capital have
// one code), and kOther for every byte below (spaces, digits, punctuation): the code of ъ, the
// rarest letter of Russian text, which takes that of ф instead. A pattern's byte stands for the
// codes of every byte that folds to it, so the filter lets through every true start whatever
// the fold table.
//
// Rows: a table of 2^15 rows of 64 bits indexed by the codes of three places (a b c). A pattern
// whose first four characters have codes a b c d sets bit 63 - d of row (a b c) and bit 31 - a
// of row (b c d); a shorter one lets any code stand for its missing characters. So place i is a
// candidate exactly when row (c(i) c(i+1) c(i+2)) has bit 63 - c(i+3), and place i - 1 exactly
// when the same row has bit 31 - c(i-1): one row tests two neighbouring places, and the vector
// kernel loads a row for every other place only (the bits stand reversed so that shifting a
// half left by the code brings its bit to the top). The table is 256 KiB, which stays in the
// second-level cache where the automaton's does not.
//
// The candidates are sifted by the codes of their first five folded bytes, then confirmed by
// the start table: the patterns grouped by their first four folded bytes (all of them, for the
// shorter ones), compared in full where a group's bytes stand. The automaton scans by them
// (Automaton::Table::Grams), and hands a message they would serve badly to its table.
#ifndef FILTER_PLUGIN_SEARCH_GRAMS_H
#define FILTER_PLUGIN_SEARCH_GRAMS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/search.h"
#include "simd/simd.h"
#include "text/fold.h"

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
  // (Prefilter::frequency), taking the places as independent; of a text that holds no byte
  // below lowest (a skeleton of the disguised search holds none below 0x40: no spaces).
  double passRate(unsigned lowest = 0) const;

  // Sets bit i of marks (64 places a word) for every candidate place i of the n bytes of text;
  // the last three places are always marked. level: Avx2 or above for the vector kernel (one the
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
// the filter lets through: every pattern that starts at a place, compared in full. A group's
// shortest pattern stands in its slot with the bytes after the key that fit there, so that a
// place is mostly refused (or confirmed) by one slot, a single cache line; keys of one to three
// bytes are looked up only where a bitset of their codes says one may stand.
class StartTable {
 public:
  StartTable() = default;
  // From the patterns' folded texts, in pattern order.
  StartTable(const std::vector<std::string_view>& patterns, const FoldTable& fold);

  // Of the places marked in marks, those where a pattern may start by the codes of their
  // first five folded bytes (hashed for five and four, exact for fewer), into places in order;
  // returns how many (places grows as needed and holds more, of no meaning). A test
  // without branches, which most places the filter lets through fail. The last four places of
  // the text are always kept.
  std::size_t sift(const unsigned char* text, std::size_t n, const std::vector<uint64_t>& marks,
                   std::vector<uint32_t>& places) const;

  // Appends an occurrence for every pattern that starts at place i of the n bytes of text
  // (folded through the table), shorter ones first. Each pattern compared takes one and its
  // length from budget; false, with only some of them appended, when the budget would not
  // cover one (many long patterns sharing their first bytes, all standing in the text: the
  // automaton's table then serves better).
  bool startsAt(const unsigned char* text, std::size_t n, std::size_t i,
                std::vector<search::Occurrence>& found, std::size_t& budget) const;

  std::size_t memoryBytes() const;

 private:
  // Bits in 32-bit words, as quick to test in the 32-bit build as in the 64-bit one.
  struct BitSet {
    std::vector<uint32_t> words;
    void resize(std::size_t bits) { words.assign((bits + 31) / 32, 0); }
    void set(uint32_t i) { words[i >> 5] |= uint32_t{1} << (i & 31); }
    uint32_t test(uint32_t i) const { return words[i >> 5] >> (i & 31) & 1; }
    std::size_t memoryBytes() const { return words.capacity() * sizeof(uint32_t); }
  };
  static constexpr std::size_t kTail = 7;
  struct Slot {             // 32 bytes
    uint32_t key;           // the group's first bytes, the first in the low byte
    uint32_t pattern;       // its shortest pattern; search::kNone in an empty slot
    uint32_t length;        // that pattern's length
    uint32_t offset;        // where its text starts in text_
    uint32_t rest, others;  // the group's other patterns: records_[rest, rest + others)
    uint8_t bytes;          // how many bytes the key holds (1..4)
    char tail[kTail];       // the shortest pattern's bytes after the key, as many as fit
  };
  struct Record {
    uint32_t pattern, offset, length;
  };
  static uint32_t hash(uint32_t key, uint32_t bytes) {
    return (key * 0x9E3779B1u + bytes * 0x85EBCA77u) >> 7;
  }
  // The codes of the first k folded bytes as a bit index, for the bitsets of short keys.
  static uint32_t codesIndex(const unsigned char* folded, std::size_t k);
  void addGroup(const std::vector<std::string_view>& patterns, const uint32_t* members,
                std::size_t count, uint32_t key, uint32_t bytes);
  bool matches(const unsigned char* t, std::size_t i, uint32_t from, uint32_t offset,
               uint32_t length) const;
  bool probe(const unsigned char* t, std::size_t left, std::size_t i, uint32_t key, uint32_t bytes,
             std::vector<search::Occurrence>& found, std::size_t& budget) const;

  FoldTable fold_{};
  std::vector<Slot> slots_;  // open addressing, a power of two
  uint32_t mask_ = 0;
  std::vector<Record> records_;
  std::string text_;       // the patterns' folded texts
  unsigned keyBytes_ = 0;  // bit k - 1 set: some group's key holds k bytes
  // shortKeys_[k - 1]: bit per codes index of k bytes (k = 1..3) that some key of k bytes has.
  BitSet shortKeys_[3];
  // For sift(): the code of each folded byte, and per pattern length 1..4 and 5 or more a
  // bitset of the codes of its first bytes (those of lengths 4 and 5 hashed).
  std::array<uint8_t, 256> foldedCode_{};
  static constexpr unsigned kSiftBits[5] = {5, 10, 15, 16, 18};
  BitSet sieve_[5];
  unsigned sieveLengths_ = 0;  // bit k: sieve_[k - 1] holds a pattern
  static uint32_t siftIndex(uint32_t codes, unsigned length);  // codes of the first five bytes
};

}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_GRAMS_H

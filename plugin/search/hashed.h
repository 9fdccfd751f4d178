// The hashed form of the matcher's search, for word lists whose automaton table would be too
// large: the "*"-free entries grouped by their first q characters (q the shortest entry's
// length, but at most four), and one rolling hash of q characters over the folded message. A
// place whose hash is that of some group (a bit in a small filter, then the group table) has
// the group's entries compared there in full. Entries shorter than q (one to three
// characters) are looked up at each place by their bytes in a bit set per length. Memory is
// proportional to the list; time to the message length, plus the comparisons at the places where a
// group's first q characters stand.
#ifndef FILTER_PLUGIN_SEARCH_HASHED_H
#define FILTER_PLUGIN_SEARCH_HASHED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/search.h"

namespace filter {

class HashedSearch {
 public:
  HashedSearch() = default;
  // Builds the table of the entries of kind Plain. A later copy of an entry (the same folded
  // text) is set to Skip and listed in contained. Unlike the automaton, this form does not
  // find entries that merely contain an earlier one: they stay, and simply never mask.
  HashedSearch(search::Entries& folded, std::vector<search::Contained>& contained,
               const FoldTable& fold);

  // Appends every occurrence of every pattern in text (folded through the table), in order of
  // position (at one place, shorter patterns first).
  void find(std::string_view text, std::vector<search::Occurrence>& found,
            search::Workspace& work) const;

  // The same for a text folded already (through this table, or one that folds to what it
  // does), searched where it stands.
  void findFolded(std::string_view folded, std::vector<search::Occurrence>& found) const;

  // Whether any pattern occurs in text.
  bool occursIn(std::string_view text, search::Workspace& work) const;

  std::size_t maxLength() const;  // of the patterns
  uint32_t patternLength(uint32_t q) const { return lengthOf(q); }

  std::size_t memoryBytes() const;

 private:
  FoldTable fold_{};
  std::string text_;  // the patterns' folded texts, one after another
  // Per pattern, and one past the last: where its text starts in text_ (so its length is the
  // next one's start less its own; empty while there is none).
  std::vector<uint32_t> offset_;
  std::size_t patterns() const { return offset_.empty() ? 0 : offset_.size() - 1; }
  uint32_t lengthOf(uint32_t p) const { return offset_[p + 1] - offset_[p]; }
  std::size_t maxLength_ = 0;
  static constexpr std::size_t kGroupChars = 4;
  void findCopies(search::Entries& folded, std::vector<search::Contained>& contained,
                  std::size_t plain);
  void groupPatterns();
  void keepShortOnes();
  // The groups of patterns by their first q characters (q: the shortest length, at most
  // kGroupChars).
  std::size_t q_ = 0;
  std::vector<uint64_t> groupFilter_;  // a bit per value of the top filter bits of a hash
  std::vector<uint32_t> groupSlots_;   // open-addressing table of group ids, by hash
  // Per group: its first q characters themselves when they fit in eight bytes (kInlineChars),
  // else their hash.
  std::vector<uint64_t> groupHash_;
  std::vector<uint32_t> groupFirst_;  // per group, and one past the last: into members_
  std::vector<uint32_t> members_;     // pattern ids, group by group, shorter ones first
  // Per member: its character q, or kNoNext for the one that is only the group's q characters
  // (the first, being the shortest): most members are told apart by it without their text.
  std::vector<uint16_t> memberNext_;
  static constexpr uint16_t kNoNext = 0x100;
  static constexpr std::size_t kInlineChars = 8;
  static uint64_t firstChars(const unsigned char* t, std::size_t q) {
    uint64_t v = 0;
    for (std::size_t k = 0; k < q; ++k) v |= uint64_t{t[k]} << (8 * k);
    return v;
  }
  unsigned groupBits_ = 0;
  unsigned filterShift_ = 63;
  // The patterns shorter than q: per length, a bit for each value of its bytes, and the
  // pattern of each (key, pattern) in an open-addressing table.
  std::vector<uint64_t> shortBits_[kGroupChars - 1];
  std::vector<std::pair<uint32_t, uint32_t>> shortSlots_;
  unsigned shortSlotBits_ = 0;
  uint32_t shortLengths_[kGroupChars - 1] = {};  // the lengths that have one, shortest first
  uint32_t shortLengthCount_ = 0;
  static uint32_t shortKey(const unsigned char* t, uint32_t len) {
    uint32_t key = len << 24;
    for (uint32_t k = 0; k < len; ++k) key |= uint32_t{t[k]} << (8 * k);
    return key;
  }
  uint32_t shortPattern(uint32_t key) const;
  template <class OnHit>
  void scan(std::string_view text, search::Workspace& work, OnHit onHit) const;
  template <class OnHit>
  void scanFolded(const unsigned char* t, std::size_t n, OnHit onHit) const;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_HASHED_H

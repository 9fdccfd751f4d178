// The hashed form of the matcher's search, for word lists whose automaton table would be too
// large: a hash table of the "*"-free entries, probed with a rolling hash over the folded
// message once for every distinct entry length. Memory is proportional to the list; time to
// the message length times the number of distinct lengths.
#ifndef FILTER_PLUGIN_HASHED_H
#define FILTER_PLUGIN_HASHED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search.h"

namespace filter {

class HashedSearch {
 public:
  HashedSearch() = default;
  // Builds the table of the entries of kind Plain. A later copy of an entry (the same folded
  // text) is set to Skip and listed in contained. Unlike the automaton, this form does not
  // find entries that merely contain an earlier one: they stay, and simply never mask.
  HashedSearch(search::Entries& folded, std::vector<search::Contained>& contained,
               const FoldTable& fold);

  // Appends every occurrence of every pattern in text (folded through the table), grouped by
  // pattern length, each group in order of position.
  void find(std::string_view text, std::vector<search::Occurrence>& found) const;

  // Whether any pattern occurs in text.
  bool occursIn(std::string_view text) const;

  std::size_t maxLength() const;  // of the patterns

  std::size_t memoryBytes() const;

 private:
  FoldTable fold_{};
  std::string text_;               // the patterns' folded texts, one after another
  std::vector<uint32_t> offset_;   // per pattern: where its text starts in text_
  std::vector<uint32_t> length_;   // per pattern
  std::vector<uint32_t> slots_;    // open-addressing table of pattern ids
  std::vector<uint32_t> lengths_;  // the distinct pattern lengths, ascending
  unsigned slotBits_ = 0;
  mutable std::string folded_;  // working space of the search: the folded message
  template <class OnHit>
  void scan(std::string_view text, OnHit onHit) const;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_HASHED_H

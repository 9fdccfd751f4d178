// What the matcher's search forms share: the kinds of list entries, the occurrences a form
// reports, and the entries a form finds can never mask.
//
// Pattern ids: a form searches the "*"-free entries it keeps. Pattern q is the q-th entry of
// kind Plain left after the form's build, counted in list order; the matcher numbers them the
// same way, so ids need no table between the two.
#ifndef FILTER_PLUGIN_SEARCH_H
#define FILTER_PLUGIN_SEARCH_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace filter {

// A byte-to-lower-case table.
using FoldTable = std::array<unsigned char, 256>;

namespace search {

// What a list entry is to the search: never masking (empty, only "*", or dropped by a form),
// "*"-free (searched by the form), or holding "*" (searched by the matcher in the current text).
enum class Kind : uint8_t { Skip, Plain, Starred };

// One occurrence of pattern in the folded message, starting at index start.
struct Occurrence {
  uint32_t pattern;
  uint32_t start;
};

// Entry (a list index) contains the earlier "*"-free entry other (equal to it when both fold
// to the same text): other always masks first, so entry never finds an occurrence.
struct Contained {
  std::size_t entry;
  std::size_t other;
};

inline constexpr uint32_t kNone = UINT32_MAX;

}  // namespace search
}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_H

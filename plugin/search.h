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
#include <string>
#include <string_view>
#include <vector>

namespace filter {

// A byte-to-lower-case table.
using FoldTable = std::array<unsigned char, 256>;

namespace search {

// What a list entry is to the search: never masking (empty, only "*", or dropped by a form),
// "*"-free (searched by the form), or holding "*" (searched by the matcher in the current text).
enum class Kind : uint8_t { Skip, Plain, Starred };

// The entries a form is built from, in list order (the matcher leaves out those that can never
// mask): their folded texts one after another, and their kinds. Forms number them 0.. in this
// order; the matcher knows which list entry each one is.
struct Entries {
  std::string text;
  std::vector<uint32_t> start{0};  // per entry, and one past the last: where its text starts
  std::vector<Kind> kind;
  std::size_t size() const { return kind.size(); }
  std::string_view operator[](std::size_t k) const {
    return {text.data() + start[k], start[k + 1] - start[k]};
  }
};

// One occurrence of pattern in the folded message, starting at index start.
struct Occurrence {
  uint32_t pattern;
  uint32_t start;
};

// Entry contains the earlier "*"-free entry other (equal to it when both fold
// to the same text): other always masks first, so entry never finds an occurrence.
struct Contained {
  std::size_t entry;
  std::size_t other;
};

inline constexpr uint32_t kNone = UINT32_MAX;

}  // namespace search
}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_H

// What the matcher's search forms share: the kinds of list entries, the occurrences a form
// reports, and the entries a form finds can never mask.
//
// Pattern ids: a form searches the "*"-free entries it keeps. Pattern q is the q-th entry of
// kind Plain left after the form's build, counted in list order; the matcher numbers them the
// same way, so ids need no table between the two.
#ifndef FILTER_PLUGIN_SEARCH_SEARCH_H
#define FILTER_PLUGIN_SEARCH_SEARCH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/fold.h"

namespace filter {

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

// Working space of a form's search, kept by its caller from message to message so that a
// message costs no allocation: one per caller, never used by two searches at once (the forms
// themselves hold nothing that changes).
struct Workspace {
  static constexpr std::size_t kMaxParts = 8;
  // The automaton's parts of a long text (the first: what the four-letter filter confirmed).
  std::vector<Occurrence> parts[kMaxParts];
  std::vector<uint64_t> marks;   // the prefilter's candidate places
  std::vector<uint32_t> places;  // the four-letter filter's places left to confirm
  std::string folded;            // the hashed form's folded text
  void releaseLarge();
};

// Working space kept from message to message saves an allocation per message; a buffer that a
// long message grew past this size is given back after it, so that one such message does not
// leave the module holding its size.
inline constexpr std::size_t kKeptWorkingSpace = std::size_t{1} << 20;

// Working space grows by a few bytes a character of the message at most: only after a message
// longer than this can it hold more than what is kept.
inline constexpr std::size_t kLongMessage = kKeptWorkingSpace / 16;

template <class Buffer>
void releaseIfLarge(Buffer& b) {
  if (b.capacity() * sizeof(typename Buffer::value_type) > kKeptWorkingSpace) Buffer().swap(b);
}

inline void Workspace::releaseLarge() {
  for (auto& part : parts) releaseIfLarge(part);
  releaseIfLarge(marks), releaseIfLarge(places), releaseIfLarge(folded);
}

}  // namespace search
}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_SEARCH_H

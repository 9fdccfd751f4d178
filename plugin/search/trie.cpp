// The trie of the "*"-free entries and its failure links.
#include "search/trie.h"

namespace filter {

using search::kNone;

// State 0 is the root, so the arrays start with one element; its label is never compared. Only the
// address of classOf is kept: the array must outlive every insert().
Trie::Trie(const std::array<uint32_t, 256>& classOf)
    : classOf_(&classOf), firstChild_(1, kNone), nextSibling_(1, kNone), label_(1, 0) {}

uint32_t Trie::insert(std::string_view folded, std::size_t maxStates) {
  // How many states the path needs first, so that a refused one adds nothing.
  uint32_t s = 0;
  std::size_t k = 0;
  for (; k < folded.size(); ++k) {
    const uint32_t t = child(s, (*classOf_)[static_cast<unsigned char>(folded[k])]);
    if (t == kNone) break;
    s = t;
  }
  // For "abcd" with "ab" present, k stops at 2 and two states are needed, so the limit is tested
  // before any array grows.
  if (states() + (folded.size() - k) > maxStates) return kNone;
  for (; k < folded.size(); ++k) {
    const auto t = static_cast<uint32_t>(label_.size());
    label_.push_back(static_cast<uint8_t>((*classOf_)[static_cast<unsigned char>(folded[k])]));
    nextSibling_.push_back(firstChild_[s]);
    firstChild_.push_back(kNone);
    firstChild_[s] = t;
    s = t;
  }
  return s;
}

uint32_t Trie::step(uint32_t s, uint32_t c) const {
  for (;;) {
    const uint32_t t = child(s, c);
    if (t != kNone) return t;
    if (s == 0) return 0;
    s = fail_[s];
  }
}

void Trie::link() {
  fail_.assign(states(), 0);
  order_.clear();
  order_.reserve(states());
  order_.push_back(0);
  for (std::size_t head = 0; head < order_.size(); ++head) {
    const uint32_t s = order_[head];
    for (uint32_t t = firstChild_[s]; t != kNone; t = nextSibling_[t]) {
      // A child of the root must fail to 0: step(0, label) would return the child itself, and a
      // later step() could then loop forever. Deeper states use links already set, since parents
      // leave the queue first.
      fail_[t] = s == 0 ? 0 : step(fail_[s], label_[t]);
      order_.push_back(t);
    }
  }
}

}  // namespace filter

// The trie of a list's "*"-free entries, over byte classes: first-child and next-sibling links
// (its size is proportional to the entries' length whatever the alphabet), then failure links
// in breadth-first order. The automaton is built from it; the same insertion counts the states
// an automaton would have.
#ifndef FILTER_PLUGIN_SEARCH_TRIE_H
#define FILTER_PLUGIN_SEARCH_TRIE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/search.h"

namespace filter {

class Trie {
 public:
  // classOf gives the class (the label) of each folded byte; classes fit in a byte.
  explicit Trie(const std::array<uint32_t, 256>& classOf);

  // Adds the path of a folded text; returns the state it ends in, or search::kNone when that
  // would take the trie past maxStates states (nothing is added then).
  uint32_t insert(std::string_view folded, std::size_t maxStates);

  std::size_t states() const { return label_.size(); }
  // The child of state s by class c, or search::kNone.
  uint32_t child(uint32_t s, uint32_t c) const {
    uint32_t t = firstChild_[s];
    while (t != search::kNone && label_[t] != c) t = nextSibling_[t];
    return t;
  }
  // The states in breadth-first order, and the failure links; valid after link().
  void link();
  const std::vector<uint32_t>& breadthFirst() const { return order_; }
  uint32_t fail(uint32_t s) const { return fail_[s]; }
  // The automaton's transition from s by class c (after link()).
  uint32_t step(uint32_t s, uint32_t c) const;
  // The children of s: firstChild(s), then nextSibling() of each until search::kNone.
  uint32_t firstChild(uint32_t s) const { return firstChild_[s]; }
  uint32_t nextSibling(uint32_t t) const { return nextSibling_[t]; }
  uint32_t label(uint32_t t) const { return label_[t]; }

 private:
  const std::array<uint32_t, 256>* classOf_;
  std::vector<uint32_t> firstChild_, nextSibling_, fail_, order_;
  std::vector<uint8_t> label_;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_TRIE_H

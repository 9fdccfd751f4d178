// allow.txt: stretches of text the filter leaves alone.
//
// The rule: masking runs exactly as without allow.txt, step by step; then a step (an entry, a
// position, a length) is undone when every character it covered lies inside one occurrence of
// an allow entry in the message (compared without regard to case, anywhere, every occurrence,
// overlapping ones too). A step that reaches outside every such occurrence stays whole, so a
// root is masked entirely or not at all. A character is "*" in the result when a step that
// was not undone covers it, and the message's own otherwise; the notice is due when at least
// one step was not undone, anywhere in the message.
//
// Examples: allow "команд": "команда" stays, "команда идиот" gives "команда *****". Allow
// "рубл": "рубля" still gives "ру***" ("бля" reaches past "рубл"); allow "рубля": it stays.
// Allow "ab" with the entries "ab" then "bc": "abc" stays "abc" (the step masked "ab", which
// is undone; "bc" never matched).
#ifndef FILTER_PLUGIN_ALLOW_H
#define FILTER_PLUGIN_ALLOW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automaton.h"
#include "mask.h"

namespace filter {

class AllowList {
 public:
  AllowList() = default;  // allows nothing
  // From the entries of allow.txt as eachEntry hands them over (empty entries allow nothing).
  AllowList(const Matcher::EachEntry& eachEntry, const FoldTable& fold = cp1251::kFold);
  explicit AllowList(const WordList& entries, const FoldTable& fold = cp1251::kFold)
      : AllowList(
            [&](const Matcher::EntryVisitor& visit) {
              for (const std::string& e : entries) visit(e);
            },
            fold) {}

  bool empty() const { return entries_ == 0; }

  // A masking that allow.txt undid: the step, its place among all the steps performed (from
  // 0), and the allow entry (a line index) whose occurrence covers it.
  struct Undone {
    MaskStep step;
    std::size_t order;
    std::size_t allowEntry;
  };

  // Masks text with m and undoes the steps allow.txt covers. With a limit, as Matcher::mask:
  // the first limit characters exactly, masked over the whole text. When given, steps gets
  // the steps kept and undone those undone (both among the first limit characters).
  MaskResult mask(const Matcher& m, std::string_view text, std::size_t limit = std::string::npos,
                  std::vector<MaskStep>* steps = nullptr,
                  std::vector<Undone>* undone = nullptr) const;

 private:
  Automaton automaton_;
  std::vector<uint32_t> entryOf_;  // per automaton pattern: its line index in allow.txt
  std::size_t entries_ = 0;
  mutable std::vector<search::Occurrence> hits_;
  mutable std::vector<uint32_t> reach_, by_;  // per position: see mask()
  mutable std::vector<MaskStep> steps_;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_ALLOW_H

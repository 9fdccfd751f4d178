// The Latin chat spellings of the roots (filter.ini's "translit = on"): "blyad", "nahui",
// "suka". They come after every other entry of the list and are searched in the message itself
// (case ignored; the disguise switches do not apply to them):
//  - a spelling (lower-case Latin letters only) occurs only where a word of Latin letters
//    starts: no Latin letter (A-Z, a-z) stands right before it. One of three letters or fewer
//    occurs only as a whole word: none stands right after it either. So "blyadstvo" holds
//    "blya", "debug" holds no "ebu", "hui!" holds "hui", "huinya" no "hui".
//  - of the spellings occurring at one place, the first in the list masks; occurrences at
//    different places never overlap (each starts a word and is made of letters).
//  - an exception's occurrence (case ignored) that covers a masking undoes it; the exceptions
//    apply to these maskings only. allow.txt then undoes them as it undoes any masking.
#ifndef FILTER_PLUGIN_MASKING_TRANSLIT_H
#define FILTER_PLUGIN_MASKING_TRANSLIT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "masking/mask.h"
#include "search/automaton.h"
#include "search/options.h"

namespace filter {

class Translit {
 public:
  Translit() = default;  // spells nothing
  // From the spellings and the exceptions as the visitors hand them over, in list order; the
  // spellings are list entries firstEntry, firstEntry + 1, ... (a line that is not lower-case
  // Latin letters only is kept as an entry that never masks).
  Translit(const search::EachEntry& spellings, const search::EachEntry& exceptions,
           std::size_t firstEntry);

  bool empty() const { return entries_ == 0; }
  std::size_t entries() const { return entries_; }
  std::size_t firstEntry() const { return firstEntry_; }
  std::size_t exceptions() const { return exceptions_.size(); }
  // The longest spelling, and how far past a masking its judgement looks: one character.
  std::size_t reach() const { return maxLength_ + 1; }

  struct Workspace {
    search::Workspace search;
    std::vector<search::Occurrence> hits;
  };

  // A masking, and the exception (from 1) that undid it, or 0.
  struct Step {
    MaskStep step;
    std::size_t exception;
  };

  // Appends the maskings of the spellings that start in text[from, to) (judged on the whole
  // text), in order of position; those an exception undid too when withUndone.
  void find(Workspace& work, std::string_view text, std::size_t from, std::size_t to,
            std::vector<Step>& out, bool withUndone = false) const;

 private:
  // The exception (from 1) whose occurrence in text covers s, or 0.
  std::size_t exceptionCovering(std::string_view text, const MaskStep& s) const;

  Automaton search_;
  std::vector<uint32_t> entryOf_;        // per pattern: its index among the spellings
  std::vector<std::string> exceptions_;  // folded
  std::size_t entries_ = 0, firstEntry_ = 0, maxLength_ = 0;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_MASKING_TRANSLIT_H

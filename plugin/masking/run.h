// One message's masking (Matcher::maskInPlace): the text as it changes, the positions masked
// so far, and the steps, applied in list order over what the search form found.
//
// The order of the work: the one-character entries first (mask.cpp says when that is exact),
// one search of the "*"-free entries, then their occurrences entry by entry (two ways: by the
// automaton's output chains, or grouped by entry), with the entries holding "*" searched in
// the text as it stands at their place in the list (starred.cpp).
#ifndef FILTER_PLUGIN_MASKING_RUN_H
#define FILTER_PLUGIN_MASKING_RUN_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "masking/mask.h"

namespace filter {

class MessageRun {
 public:
  MessageRun(const Matcher& matcher, Matcher::Workspace& work, std::string_view message,
             std::size_t limit, std::vector<MaskStep>* steps, const Matcher::StepSink* further);

  // Masks the message; result views the first limit characters of the masked text (the
  // message itself when nothing in them changed). Returns whether anything was masked.
  bool run(std::string_view& result);

 private:
  using Windows = std::vector<std::pair<std::size_t, std::size_t>>;

  bool maskOneCharEntries();
  bool maskedFurther() const;
  void startMasking();
  void take(uint32_t entry, std::size_t pos, std::size_t len, bool record);
  void applyChained(const Automaton& automaton);
  void groupByChain(const Automaton& automaton);
  void inListOrder(std::vector<uint32_t>& patterns);
  void applyGrouped();
  void applyGroup(const search::Occurrence* from, const search::Occurrence* to, bool record);

  // Entries holding "*" (starred.cpp).
  void starredUpTo(uint32_t pattern);
  bool starlessYet();
  void foldCurrentText();
  void searchStarred(const Matcher::StarredEntry& e, Windows* windows);
  void searchRun(const Matcher::StarredRun& run);

  const Matcher& matcher_;
  Matcher::Workspace& work_;
  const std::string_view message_;
  const std::size_t shown_;           // characters wanted: min(limit, message length)
  std::size_t n_ = 0;                 // characters masked: the window that decides them
  std::string_view text_;             // the first n_ characters, as the search sees them
  std::vector<MaskStep>* steps_;      // the steps among the first shown_ characters, if wanted
  const Matcher::StepSink* further_;  // the steps past them, if wanted
  char* out_ = nullptr;               // the masked text (work_.result)
  uint64_t* bits_ = nullptr;          // the masked positions (work_.bits)
  bool masked_ = false;
  bool haveFolded_ = false;  // whether work_.folded holds the current folded text
  int starless_ = -1;        // whether the text holds no "*" (-1: not asked yet)
  std::size_t nextStarred_ = 0;
};

// The part of text that decides its first limit characters (see run.cpp).
std::size_t decidingWindow(const Matcher& matcher, Matcher::Workspace& work, std::string_view text,
                           std::size_t limit);

}  // namespace filter

#endif  // FILTER_PLUGIN_MASKING_RUN_H

// One message's masking (Matcher::maskInPlace): the text as it changes, the positions masked
// so far, and the steps, applied in list order over what the search form found.
//
// The order of the work: the one-character entries first (mask.cpp says when that is exact),
// one search of the "*"-free entries, then their occurrences entry by entry (two ways: by the
// automaton's output chains, or grouped by entry), with the entries holding "*" searched in
// the text as it stands at their place in the list (starred.cpp). With disguises caught, the
// entries that may occur disguised in the message (the list's DisguiseIndex tells which, and
// where) are searched by the rules at their place in the list instead, from those places and
// their exact occurrences, in the text as the earlier maskings left it (disguised.cpp).
#ifndef FILTER_PLUGIN_MASKING_RUN_H
#define FILTER_PLUGIN_MASKING_RUN_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "disguise/entry_search.h"
#include "masking/mask.h"

namespace filter {

class MessageRun {
 public:
  MessageRun(const Matcher& matcher, Matcher::Workspace& work, std::string_view message,
             std::size_t limit, std::vector<MaskStep>* steps, const Matcher::StepSink* further,
             bool exactOnly = false);

  // Masks the message; result views the first limit characters of the masked text (the
  // message itself when nothing in them changed). Returns whether anything was masked.
  bool run(std::string_view& result);

 private:
  using Windows = std::vector<std::pair<std::size_t, std::size_t>>;

  void findExact();
  bool maskOneCharEntries();
  bool maskedFurther() const;
  void startMasking();
  // One masking; maskState: also in the disguises' text state, when there is one.
  void take(uint32_t entry, std::size_t pos, std::size_t len, bool record, bool maskState = true);
  void applyChained(const Automaton& automaton);
  void groupByChain(const Automaton& automaton);
  std::size_t unmaskedEnds(std::size_t first, std::size_t last, std::vector<uint32_t>& ends);
  void inListOrder(std::vector<uint32_t>& patterns);
  void applyGrouped();
  void applyGroup(const search::Occurrence* from, const search::Occurrence* to, bool record);

  // With disguises caught (disguised.cpp).
  void findDisguised();
  void disguisedUpTo(std::size_t entry);
  void maskDisguised(std::size_t k, std::size_t candidate);
  void addExactStarts(uint32_t pattern, std::vector<disguise::Range>& ranges);
  bool diverted(uint32_t pattern) const {
    return disguised_ && work_.diverted[pattern] == work_.divertEpoch;
  }
  bool occursPast(std::string_view part) const;
  void takeSearched(uint32_t entry, std::size_t pos, std::size_t len);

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
  const bool exactOnly_;
  char* out_ = nullptr;       // the masked text (work_.result)
  uint64_t* bits_ = nullptr;  // the masked positions (work_.bits)
  bool masked_ = false;
  bool haveFolded_ = false;  // whether work_.folded holds the current folded text
  int starless_ = -1;        // whether the text holds no "*" (-1: not asked yet)
  std::size_t nextStarred_ = 0;
  // With disguises caught: whether this message has entries to search by the rules (and the
  // text state they read), and the next of them, as an index into work_.disguisedOrder.
  bool useDisguises_ = false;  // disguises caught, and not exactOnly
  bool disguised_ = false;
  std::size_t nextDisguised_ = 0;
  // The occurrences grouped by pattern, when applyGrouped made them: for the exact starts.
  const search::Occurrence* groupedFirst_ = nullptr;
  const search::Occurrence* groupedLast_ = nullptr;
  bool chained_ = false;
};

// The part of text that decides its first limit characters (see run.cpp).
std::size_t decidingWindow(const Matcher& matcher, Matcher::Workspace& work, std::string_view text,
                           std::size_t limit);

}  // namespace filter

#endif  // FILTER_PLUGIN_MASKING_RUN_H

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
//
// Scoped lines: the module's own lists carry exceptions that apply only to their own roots'
// maskings. They come after allow.txt's lines, from the line Scope::fromLine on, and undo only
// the steps of list entries from Scope::fromEntry on; allow.txt's lines undo any step.
//
// Bounds: the allow entries are searched by the same forms as the word list, chosen the same
// way (the automaton while its table stays within its limit, the hashed form beyond), so a
// large allow.txt costs what the same lines in words.txt cost. Past the characters the host
// is handed, only the notice is in question: the rest of a long message is looked at a piece
// at a time, in bounded memory, until a step there is found that stays.
#ifndef FILTER_PLUGIN_MASKING_ALLOW_H
#define FILTER_PLUGIN_MASKING_ALLOW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "masking/mask.h"
#include "search/automaton.h"
#include "search/hashed.h"

namespace filter {

// Which allow lines apply to which steps: lines from fromLine on undo only the steps of list
// entries from fromEntry on.
struct AllowScope {
  std::size_t fromLine = SIZE_MAX;
  std::size_t fromEntry = 0;
};

class AllowList {
 public:
  // At most how much of a long message past the limit is masked at once to see whether a step
  // there stays (the piece, plus what decides its maskings); the first pieces are smaller.
  static constexpr std::size_t kPiece = std::size_t{1} << 18;

  using Scope = AllowScope;

  AllowList() = default;  // allows nothing
  // From the entries of allow.txt as eachEntry hands them over (empty entries allow nothing).
  // With disguises, an allow entry also occurs disguised, as the list's entries do (and as
  // they do, only within a message's window; exact occurrences count anywhere). chainedBytes
  // as Matcher::Options has it.
  AllowList(const Matcher::EachEntry& eachEntry, const FoldTable& fold = cp1251::kFold,
            std::size_t piece = kPiece, const Disguises& disguises = {},
            const search::Options& options = {}, std::size_t window = disguise::kWindow,
            Scope scope = {}, std::size_t chainedBytes = disguise::kChainedBytes);
  explicit AllowList(const WordList& entries, const FoldTable& fold = cp1251::kFold,
                     std::size_t piece = kPiece, const Disguises& disguises = {},
                     std::size_t window = disguise::kWindow,
                     std::size_t chainedBytes = disguise::kChainedBytes)
      : AllowList(
            [&](const Matcher::EntryVisitor& visit) {
              for (const std::string& e : entries) visit(e);
            },
            fold, piece, disguises, {}, window, {}, chainedBytes) {}

  bool empty() const { return entries_ == 0; }

  // The form the entries are searched with (never Auto).
  Matcher::Form form() const {
    return all_.search.index() == 0 ? Matcher::Form::Automaton : Matcher::Form::Hashed;
  }

  // A masking that allow.txt undid: the step, its place among all the steps performed (from
  // 0), and the allow entry (a line index) whose occurrence covers it.
  struct Undone {
    MaskStep step;
    std::size_t order;
    std::size_t allowEntry;
  };

  // Working space of mask(), kept by the caller from message to message (one per caller,
  // never used by two calls at once); the matcher's own is part of it.
  struct Workspace {
    Matcher::Workspace matcher;
    search::Workspace search;
    std::vector<search::Occurrence> hits;
    // The allowed stretches as findStretches() finds them: per place where one starts, in
    // order, the furthest end of those starting there or before, and its line.
    struct Reach {
      uint32_t start, end, line;
    };
    std::vector<Reach> reach, reachOwn;  // reachOwn: the same for the scoped lines
    std::vector<MaskStep> steps, pieceSteps;
    std::vector<std::pair<std::size_t, std::size_t>> carried;  // masked [from, to)
    std::string pieceText;
    std::string result;  // maskInPlace's, where the steps were undone
    // With disguises: the maskings past the limit that still decide, and the stretches the
    // allow entries' disguised occurrences cover in the message (start, end, line), found once
    // a message.
    std::vector<MaskStep> beyond;
    DisguiseIndex::Workspace disguise;
    disguise::TextState state;
    struct Stretch {
      uint32_t start, end, line;
    };
    std::vector<Stretch> disguised;
    bool disguisedFound = false;  // for the message at hand
    void newMessage() { disguisedFound = false; }
    // Gives back what a long message grew past search::kKeptWorkingSpace.
    void releaseLarge();
  };

  // Masks text with m and undoes the steps allow.txt covers. With a limit, as Matcher::mask:
  // the first limit characters exactly, masked over the whole text. When given, steps gets
  // the steps kept and undone those undone (both among the first limit characters).
  MaskResult mask(const Matcher& m, Workspace& work, std::string_view text,
                  std::size_t limit = std::string::npos, std::vector<MaskStep>* steps = nullptr,
                  std::vector<Undone>* undone = nullptr) const;
  // The same without a copy of its own: result views the text itself or the workspace (valid
  // until the next call with it). Returns whether anything stays masked.
  bool maskInPlace(const Matcher& m, Workspace& work, std::string_view text, std::size_t limit,
                   std::string_view& result) const;
  // The same in a workspace of its own, made for the call.
  MaskResult mask(const Matcher& m, std::string_view text, std::size_t limit = std::string::npos,
                  std::vector<MaskStep>* steps = nullptr,
                  std::vector<Undone>* undone = nullptr) const {
    Workspace work;
    return mask(m, work, text, limit, steps, undone);
  }

  // The line that undoes a masking of text made apart from mask() (the Latin spellings'), or
  // search::kNone. Looks only around it; the message's disguised stretches are found at the
  // first call after work.newMessage().
  uint32_t undoneBy(Workspace& work, std::string_view text, const MaskStep& s) const;
  // The same for maskings in order of position, into lines (one each): the stretches around
  // them are found once, so the work is that of the stretch they span, however many they are.
  template <class Steps, class StepOf>
  void undoneBy(Workspace& work, std::string_view text, const Steps& steps, StepOf stepOf,
                std::vector<uint32_t>& lines) const {
    lines.assign(steps.size(), search::kNone);
    if (empty() || steps.empty()) return;
    const MaskStep& first = stepOf(steps.front());
    const MaskStep& last = stepOf(steps.back());
    const std::size_t from = first.pos > maxLength_ ? first.pos - maxLength_ : 0;
    const std::size_t to = std::min(text.size(), last.pos + last.length + maxLength_);
    findStretches(work, text, from, to);
    for (std::size_t k = 0; k < steps.size(); ++k) lines[k] = coveredBy(work, stepOf(steps[k]));
  }

  std::size_t memoryBytes() const;

 private:
  // Finds the allowed stretches that start in text[from, to) into work.reach (and
  // work.reachOwn: those of the scoped lines).
  void findStretches(Workspace& work, std::string_view text, std::size_t from,
                     std::size_t to) const;
  // The line whose stretch, as findStretches() last found them, covers the step, or
  // search::kNone: that of the furthest end of those starting at the step or before.
  static uint32_t lineCovering(const std::vector<Workspace::Reach>& reach, const MaskStep& s) {
    const auto after =
        std::upper_bound(reach.begin(), reach.end(), s.pos,
                         [](std::size_t pos, const Workspace::Reach& r) { return pos < r.start; });
    if (after == reach.begin() || std::prev(after)->end < s.pos + s.length) return search::kNone;
    return std::prev(after)->line;
  }
  uint32_t coveredBy(const Workspace& work, const MaskStep& s) const {
    if (const uint32_t line = lineCovering(work.reach, s); line != search::kNone) return line;
    if (s.entry >= scope_.fromEntry && !own_.entryOf.empty()) return lineCovering(work.reachOwn, s);
    return search::kNone;
  }
  bool covers(const Workspace& work, const MaskStep& s) const {
    return coveredBy(work, s) != search::kNone;
  }
  // Whether a step of m's masking that starts at cut or later stays (text holds "*"-free
  // entries only: the rest is masked a piece at a time).
  bool keptPastCut(const Matcher& m, Workspace& work, std::string_view text, std::size_t cut) const;
  bool quickPath(const Matcher& m, Workspace& work, std::string_view text, std::size_t limit,
                 std::string_view& view, bool& masked) const;
  MaskResult maskStepwise(const Matcher& m, Workspace& work, std::string_view text,
                          std::size_t limit, std::vector<MaskStep>* steps,
                          std::vector<Undone>* undone) const;
  // Whether allow.txt leaves the step of text's masking as it is (looking only around it).
  bool keptAlone(Workspace& work, std::string_view text, const MaskStep& s) const;

  void findDisguised(Workspace& work, std::string_view text) const;

  // The exact search of one set of lines.
  struct Lines {
    std::variant<Automaton, HashedSearch> search;
    std::vector<uint32_t> entryOf;  // per pattern: its line index
    std::size_t memoryBytes() const;
  };
  // Finds the stretches of lines' occurrences in text[from, to) into reach.
  void stretchesOf(const Lines& lines, Workspace& work, std::string_view text, std::size_t from,
                   std::size_t to, std::vector<Workspace::Reach>& reach) const;

  Lines all_;  // allow.txt's lines (all of them, when no line is scoped)
  Lines own_;  // the scoped lines
  Scope scope_;
  FoldTable fold_ = cp1251::kFold;
  Disguises disguises_;
  DisguiseIndex disguised_;  // with disguises
  std::size_t entries_ = 0;
  std::size_t maxLength_ = 0;  // of the entries
  std::size_t piece_ = kPiece;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_MASKING_ALLOW_H

// Masking: every occurrence of every root of the word list is replaced by "*", one per
// character.
//
// The rules, which are those of the plain procedure "for each entry in list order, find its
// first occurrence in the folded text, mask it in both the text and the folded copy, search the
// same entry again, and go on to the next entry when none is left":
//  - Case is folded on both sides with a byte table: by default that of Windows-1251
//    (cp1251::kFold: A-Z, А-Я, Ё and the 14 other capitals; every other byte, those above 127
//    included, compares as it is); on Windows the module passes the system's own.
//    Outside masked spans the text keeps its own letters and case.
//  - No word boundaries: "бля" masks "рубля" to "ру***".
//  - List order: an entry sees the text as the earlier entries left it. With "идиотизм" ahead
//    of "идиот", "идиотизм" becomes "********"; the other way round, "*****изм".
//  - Overlaps of one entry: the leftmost wins. "aa" on "aaaa" gives "****", on "aaa" "**a".
//  - Empty entries never match. An entry that ends in a space matches (and masks) the space.
//  - An entry holding "*" can match stars, those of the message and those masked by earlier
//    entries: "*b" on "ab" after the entry "a" gives "**".
//  - An entry made only of "*" is skipped: masking its occurrence would change nothing, so the
//    plain procedure would find that same occurrence forever.
//  - The masked text is exactly as long as the message; the message itself is never changed.
//
// The Matcher gives the same result as that procedure without its cost: it is built once per
// word list, finds the occurrences of all "*"-free entries in one pass over the message (with
// one of two search forms, automaton.h and hashed.h), then applies them in list order; entries
// holding "*" are searched in the current text at their place in the order.
#ifndef FILTER_PLUGIN_MASKING_MASK_H
#define FILTER_PLUGIN_MASKING_MASK_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disguise/entry_search.h"
#include "disguise/index.h"
#include "list/wordlist.h"
#include "search/automaton.h"
#include "search/hashed.h"
#include "search/options.h"
#include "search/search.h"
#include "text/cp1251.h"

namespace filter {

struct MaskResult {
  std::string text;     // the masked text, exactly as long as the message
  bool masked = false;  // whether anything was masked
};

// One masking, as the plain procedure performs it: the entry (index into the word list), the
// index of the first masked character, and the number of characters.
struct MaskStep {
  std::size_t entry;
  std::size_t pos;
  std::size_t length;
};

class Matcher {
 public:
  // How the "*"-free entries are searched (search/options.h).
  using Form = search::Form;
  struct Options {
    Form form = Form::Auto;
    Automaton::Table table = Automaton::Table::Auto;  // for the automaton
    std::optional<simd::Level> level{};               // as search::Options says
    // The disguises caught (filter.ini): none, the procedure above; any, the same procedure
    // with their occurrences taken in beside the exact ones (disguise/rules.h).
    Disguises disguises{};
    // Disguised occurrences count within a message's first window characters (the tests of its
    // edge take a small one).
    std::size_t window = disguise::kWindow;
    // With spaced, lists of more than this many bytes have their skeleton searched with chains
    // (disguise/index.h); the tests of the chains take 0.
    std::size_t chainedBytes = disguise::kChainedBytes;
    search::Options search() const { return {form, table, level}; }
  };

  // Calls back with every entry of a list, in list order.
  using EntryVisitor = search::EntryVisitor;
  using EachEntry = search::EachEntry;

  Matcher() = default;  // matches nothing
  explicit Matcher(const WordList& list, Form form = Form::Auto,
                   const FoldTable& fold = cp1251::kFold);
  Matcher(const WordList& list, const Options& options, const FoldTable& fold = cp1251::kFold);
  // From the entries as eachEntry hands them over, none of them kept beyond the call: the
  // matcher holds only what masking needs.
  Matcher(const EachEntry& eachEntry, const Options& options,
          const FoldTable& fold = cp1251::kFold);

  // Masks text; when steps is given, appends every masking to it in the order performed.
  // With a limit, only the first limit characters are wanted: the result's text holds those
  // (exactly as masking the whole text gives them), steps only the maskings that start among
  // them, and masked still tells whether anything in the whole text was masked. Without
  // entries holding "*", the work and memory then depend on the limit and the list, not on
  // the length of text.
  // further, when given, is called with each masking performed past the first limit
  // characters; only with entries holding "*" (hasStarred()) is that every masking there, since
  // only then is the whole text masked.
  using StepSink = std::function<void(const MaskStep&)>;
  // Works in a workspace of its own, made for the call.
  MaskResult mask(std::string_view text, std::vector<MaskStep>* steps = nullptr,
                  std::size_t limit = std::string_view::npos,
                  const StepSink* further = nullptr) const;

  struct Workspace;
  // The same in the caller's workspace and without a copy of its own: result views the
  // message itself when nothing in it changes, the workspace otherwise (valid until the next
  // call with it). Returns whether anything was masked. Once messages of a size have been
  // seen, no allocation. exactOnly: no disguise counts (past a message's window, where only
  // exact occurrences do).
  bool maskInPlace(Workspace& work, std::string_view text, std::size_t limit,
                   std::string_view& result, std::vector<MaskStep>* steps = nullptr,
                   const StepSink* further = nullptr, bool exactOnly = false) const;

  // Whether disguises are caught (the list's disguise index holds anything).
  bool disguisesOn() const { return !disguised_.empty(); }
  const Disguises& disguises() const { return disguises_; }
  // With disguises caught, how much of text decides what is masked in its window: the window
  // and the rest of the word or run its edge cuts (judged on the whole of that, as far as
  // another window's length), its next character, and room for an exact occurrence over all
  // that (disguised.cpp). The text's length without them.
  std::size_t decidesUpTo(std::string_view text) const;

  // Whether some kept entry holds "*": then every character can depend on the whole text.
  bool hasStarred() const { return !starred_.empty(); }

  // How much of text decides the maskings that start among its first limit characters (text's
  // length when it is no longer than limit, or with entries holding "*"): masking text cut
  // there gives those maskings exactly as the whole text does.
  std::size_t decidingLength(Workspace& work, std::string_view text, std::size_t limit) const;

  // The form and table built (never Auto).
  Form form() const { return search_.index() == 0 ? Form::Automaton : Form::Hashed; }
  Automaton::Table table() const;
  simd::Level prefilter() const;  // Off when there is none
  simd::Level gramLevel() const;  // of the four-letter filter's kernel (Automaton::gramLevel)

  // Bytes held by the matcher's tables.
  std::size_t memoryBytes() const;

  // Entries of the list that can never mask anything, and why: they are empty, they are made
  // only of "*", or the entry contains the earlier "*"-free entry other (a duplicate when both
  // fold to the same text), which always masks first. count entries from entry on have the
  // same reason (runs of empty lines are one record; a containment is always one). Entries
  // containing an earlier short entry (up to 8 characters) are always found, and with the
  // automaton every one is; the hashed form finds only duplicates beyond that (the others are
  // kept, and still never mask). In order of entry.
  struct Inactive {
    enum class Reason { Empty, OnlyStars, Contains };
    std::size_t entry;
    Reason reason;
    std::size_t other;
    std::size_t count = 1;
  };
  const std::vector<Inactive>& inactive() const { return inactive_; }

  // Entries of the list kept for masking (those not listed by inactive()).
  std::size_t activeEntries() const { return patternEntry_.size() + starred_.size(); }

  // Working space of one message (run.h), kept by the caller from call to call so that a
  // message costs no allocation. The matcher itself holds nothing that changes: one workspace
  // serves one call at a time, and a call made with it while another runs (a host calling back
  // into the module) overwrites what the outer call holds there.
  struct Workspace {
    search::Workspace search;  // of the search form
    std::vector<search::Occurrence> found, grouped;
    std::vector<uint64_t> bits;  // masked positions
    std::vector<uint32_t> counts;
    std::string result;                   // the masked text
    std::string folded;                   // the current folded text, for entries holding "*"
    std::array<uint32_t, 256> histogram;  // of folded's bytes
    std::vector<uint32_t> stamp;          // per pattern: the epoch it was last seen occurring in
    uint32_t epoch = 0;
    void newEpoch(std::size_t patterns) {
      stamp.resize(patterns, 0);
      if (++epoch == 0) std::fill(stamp.begin(), stamp.end(), 0), epoch = 1;
    }
    std::vector<uint32_t> occurring;
    // The places of the automaton's scan grouped by their longest pattern (run.cpp), for
    // applying patterns that end where longer ones end.
    struct ChainGroups {
      std::vector<uint32_t> walk;      // per group: its pattern's walk number, ascending
      std::vector<uint32_t> from, to;  // per group: its places still unmasked, in ends
      std::vector<uint32_t> live;      // per group, and one past: itself, or a later group
      std::vector<uint32_t> ends;      // the places, as one past their occurrences' ends
      std::vector<uint32_t> first;     // per walk number, when made: firstFrom()
      std::vector<uint32_t> counting, candidates;
      std::vector<uint64_t> bits;
      // The first group from k on that may still hold an unmasked place.
      std::size_t nextLive(std::size_t k) {
        while (live[k] != k) k = live[k] = live[live[k]];
        return k;
      }
      // The first group whose pattern's walk number is w or more.
      std::size_t firstFrom(uint32_t w) const {
        if (!first.empty()) return first[w];
        return static_cast<std::size_t>(std::lower_bound(walk.begin(), walk.end(), w) -
                                        walk.begin());
      }
      void releaseLarge();
    };
    ChainGroups chainGroups;
    std::vector<uint8_t> runPresent;  // per pattern of a run: whether it may occur now
    // With disguises caught: where entries may occur disguised, the text as the rules read it,
    // the entries searched by them (list entry and index entry, in list order, with the
    // index's candidate or search::kNone), their patterns (stamped with the epoch), one
    // entry's places.
    DisguiseIndex::Workspace disguise;
    disguise::TextState textState;
    struct Disguised {
      uint32_t listEntry, indexEntry, candidate;
    };
    std::vector<Disguised> disguisedOrder;
    std::vector<uint32_t> diverted;  // per pattern: divertEpoch when its entry is searched so
    uint32_t divertEpoch = 0;
    std::vector<disguise::Range> entryRanges;
    std::vector<disguise::Range> exactPieces;  // of the text: where the exact search looks
    std::vector<search::Occurrence> runHits;
    std::vector<std::pair<std::size_t, std::size_t>> runWindows;  // stretches changed since
    // Gives back what a long message grew past search::kKeptWorkingSpace; a result that
    // views the workspace is not valid after it.
    void releaseLarge();
  };

 private:
  // One message's work (run.h) reads what the list was built into.
  friend class MessageRun;
  friend std::size_t decidingWindow(const Matcher&, Workspace&, std::string_view, std::size_t);
  std::size_t maxLength() const;  // of the entries kept

  // The steps of building the matcher from a list (mask.cpp).
  search::Entries sortEntries(const EachEntry& eachEntry, std::vector<uint32_t>& entryOf);
  void buildSearch(search::Entries& folded, const std::vector<uint32_t>& entryOf,
                   const Options& options);
  void numberPatterns(const search::Entries& folded, const std::vector<uint32_t>& entryOf);
  void findStarredRuns();
  void chooseOneCharEntries(const search::Entries& folded);

  struct StarredEntry {
    uint32_t entry;        // index into the word list
    uint32_t plainBefore;  // number of "*"-free patterns ahead of it in the list
    std::string literal;   // its folded text
    // Its distinct characters ("*" among them), each with how often it holds it: a text with
    // fewer of one cannot hold the entry.
    std::vector<std::pair<unsigned char, uint32_t>> needs;
    uint32_t run;  // the run it belongs to (index into runs_), or search::kNone
  };
  // Consecutive entries holding "*" (starred_[first, last)), searched together first.
  struct StarredRun {
    uint32_t first, last;
    HashedSearch search;              // their texts, "*" as a character
    std::vector<uint32_t> patternOf;  // per entry of the run: its pattern in search
    uint32_t patterns;
  };
  static constexpr std::size_t kMinRun = 4;
  std::vector<StarredRun> runs_;
  std::size_t runMax_ = 0;  // the longest entry of a run
  std::variant<Automaton, HashedSearch> search_;
  std::vector<uint32_t> patternEntry_;   // per pattern ("*"-free entry): index into the list
  std::vector<uint32_t> patternLength_;  // per pattern
  std::vector<StarredEntry> starred_;    // entries holding "*", in list order
  std::vector<Inactive> inactive_;
  FoldTable fold_ = cp1251::kFold;
  // The one-character entries that are masked before the search (see mask.cpp): every byte
  // folding to the character of one, at most simd::kMaxBytes of them.
  std::vector<unsigned char> oneCharBytes_;
  std::array<bool, 256> isOneCharByte_{};
  // With disguises caught: the list's disguise index.
  Disguises disguises_;
  DisguiseIndex disguised_;
  std::size_t sumLength_ = 0;   // over the "*"-free entries kept: their lengths less one
  std::size_t starredMax_ = 0;  // the longest entry holding "*"
};

}  // namespace filter

#endif  // FILTER_PLUGIN_MASKING_MASK_H

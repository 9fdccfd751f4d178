// Where the entries of a list may occur disguised (rules.h says what occurs where): the index
// the list's matcher (masking/mask.h) consults when filter.ini's disguises are on, so that its
// one procedure takes the disguised occurrences in along with the exact ones.
//
// How it stays fast: every occurrence of an entry without "*", in the text as any earlier
// maskings left it, shows in the message's skeleton (simd.h: each character's coarse key, the
// same for characters that can match; separators left out with spaced; a key like the one just
// before it left out, so that a run shows once) as the entry's own skeleton, or, spelled out,
// as the keys of its characters one by one. One search of the skeleton for every entry's
// skeletons (the automaton or the hashed form) gives the places where an occurrence can
// start. Of those, a place whose stretch of text has no disguise at all in it (no character
// left out of the skeleton, no Latin letter, digit, "@" or "ё"), of an entry that has none
// either, can only hold an exact occurrence (which the matcher's own search finds): it is not
// handed on; nor is one whose letters stand together across a separator. So only the few places
// that hold a disguise are tried with the rules, and an entry that has none in a message costs
// nothing here. An entry with two characters of one key side by side has a shorter skeleton
// than its characters: a hit of it counts only where the text's runs are as long as its own,
// and the short ones (kRunKeys keys or fewer, which hit nearly everywhere) are looked for only
// around the text's runs. Entries holding "*" (their stars may be those of earlier maskings)
// and entries without a skeleton of their own are tried everywhere.
//
// With chains (spaced, on a list of more than kChainedBytes), the skeleton keeps one key for
// each run of separators instead of leaving them out, so that no hit runs across words (most
// of a long list's hits did, and each was a walk of its table) and the four-letter filter, which
// codes that key as a space, serves the search as it serves the exact one. The spelled-out
// occurrences then stand as "x S y S z" in it: those of three characters or more are searched in
// its chains, the keys standing apart around each lone one, packed side by side (index.cpp),
// by the same search; those of two, which would need every key beside a separator in the
// chains, in the skeleton itself, as their two keys with the separators' between.
#ifndef FILTER_PLUGIN_DISGUISE_INDEX_H
#define FILTER_PLUGIN_DISGUISE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disguise/entry_search.h"
#include "disguise/rules.h"
#include "search/automaton.h"
#include "search/hashed.h"
#include "search/options.h"
#include "simd/simd.h"

namespace filter {

namespace disguise {

// Disguised occurrences count only when they lie wholly within a message's first this many
// characters, its window (exact ones count anywhere); the conditions they need (a character
// standing alone, a whole run, a word holding a Cyrillic letter) are judged on the whole
// message, looking past the edge as far as the word or run it cuts goes.
inline constexpr std::size_t kWindow = std::size_t{1} << 16;

// With spaced, the lists of more than this many bytes have their skeleton searched with
// chains (DisguiseIndex). A short list's search lets few hits across words through (a few
// patterns behind a prefilter or the four-letter filter), and making the chains costs more
// than it spares: the built-in list (about 100 bytes) and the extended one (about 450) took
// 15-50 % longer on a 60-byte line with them, and no less on 15,001 bytes; with 10,000 random
// roots a clean 15,001 bytes took a third less, with 1,000 up to as much less, and a 60-byte
// line about as long.
inline constexpr std::size_t kChainedBytes = 2048;

// Where that judging ends: the window (window characters), then the rest of the word or run its
// edge cuts, as far as window more characters at most; text's length when it is no longer than
// the window.
std::size_t edgeZoneEnd(std::string_view text, const FoldTable& fold, std::size_t window);

}  // namespace disguise

class DisguiseIndex {
 public:
  static constexpr std::size_t kWindow = disguise::kWindow;

  DisguiseIndex() = default;  // holds nothing
  // From the entries as eachEntry hands them over. options choose the skeleton's search form
  // as they do the matcher's. allowList: the entries are allow.txt's, each of which counts on
  // its own (one that holds an earlier one allows more than it, so none is left out); else the
  // entries that can never mask (they hold an earlier short entry whose occurrences no masking
  // can make) are left out.
  // window: kWindow, or a smaller one for the tests of its edge; chainedBytes:
  // disguise::kChainedBytes, or 0 for the tests of the chains on short lists.
  DisguiseIndex(const search::EachEntry& eachEntry, const Disguises& disguises,
                const search::Options& options = {}, const FoldTable& fold = cp1251::kFold,
                bool allowList = false, std::size_t window = kWindow,
                std::size_t chainedBytes = disguise::kChainedBytes);

  bool empty() const { return entries_.empty(); }
  const Disguises& disguises() const { return disguises_; }
  search::Form form() const;
  simd::Level level() const { return level_; }
  std::size_t window() const { return window_; }
  // edgeZoneEnd() for this index's window.
  std::size_t zoneEnd(std::string_view text) const {
    return disguise::edgeZoneEnd(text, fold_, window_);
  }

  // An entry of the index: the list entry it is, and its text as the rules read it.
  std::size_t listEntry(std::size_t k) const { return entries_[k].list; }
  // The index entry of list entry e, or search::kNone when the index left it out.
  std::size_t indexOf(std::size_t e) const;
  disguise::EntryText textOf(std::size_t k) const;
  bool holdsStars(std::size_t k) const { return entries_[k].stars > 0; }

  // Working space of one message, kept by the caller from call to call.
  struct Workspace {
    search::Workspace search;
    std::vector<search::Occurrence> found;
    std::size_t hits = 0;  // of the skeleton searches, in this message
    // Per hit: the skeleton characters it covers [start, end) (at one end the longest pattern's).
    std::vector<disguise::Range> shown;
    std::size_t length = 0;  // of the text the skeleton is of
    // The skeleton: its first skeletonLength bytes of a room that only grows (so that a message
    // does not fill with zeros what the kernel writes over).
    std::string skeletonRoom;
    std::size_t skeletonLength = 0;
    std::string_view skeleton() const { return {skeletonRoom.data(), skeletonLength}; }
    std::vector<uint64_t> kept;        // per 64 places: those kept in the skeleton
    std::vector<uint32_t> keptBefore;  // per 64 places: how many were kept before
    std::vector<uint32_t> places;      // per skeleton character its place, when written out
    std::size_t placeWord = 0;         // else: of kept, where the last place looked up was
    std::size_t stars = 0;             // in the skeleton's text
    // Per 64 skeleton characters: those of separators, those of the chains, those the
    // chains take (theirs, and those that stand between two); the chains, longer than they are
    // (of no meaning past that), and per 64 skeleton characters how many they took before.
    std::vector<uint64_t> separators, members, chainKept;
    std::string chains;
    std::vector<uint32_t> chainBefore;
    struct Stretch {
      uint32_t entry, start, end;
    };
    std::vector<Stretch> stretches, sorted;
    std::vector<uint32_t> counting;
    // What find() gives: the entries to try (index entries, in list order), each with its
    // places, ranges[first[j], first[j + 1]); an entry tried everywhere has one range, the
    // whole text.
    std::vector<uint32_t> entries, first;
    std::vector<disguise::Range> ranges;
    void releaseLarge();
  };

  // The entries that may have an occurrence in text that is not exact, starting within
  // text[0, edge), and where: into work.entries, work.first and work.ranges.
  void find(Workspace& work, std::string_view text, std::size_t edge) const;

  // After find() over the whole of text: stretches of it, apart and in order, that hold every
  // exact occurrence of every entry the index kept (each shows as a skeleton hit, whose text
  // holds it), into pieces. False when that cannot be said (an entry is tried everywhere, or
  // the skeleton did not cover the whole text) or the pieces would be many or cover much of
  // the text (a search of the whole costs less then).
  bool exactPieces(Workspace& work, std::size_t n, std::vector<disguise::Range>& pieces) const {
    pieces.clear();
    if (!everywhere_.empty() || n == 0 || work.length != n) return false;
    return work.shown.empty() || piecesOfHits(work, n, pieces);  // no hit: nothing to search
  }

 private:
  struct Entry {
    uint32_t list;          // index into the word list
    uint32_t offset, size;  // of its folded text in folded_
    uint32_t mapped;        // of its mapped text in mapped_, or search::kNone: the folded one
    uint32_t stars;         // how many "*" it holds
    bool wordOnly;          // made only of word characters: lookalikes apply
    bool spaceable;         // two or more characters, no separator, no "*": spaced applies
    bool everywhere;        // no skeleton of its own: looked for over the whole text
    bool starPair = false;  // holds "**"
    bool runs = false;      // spaceable, with two characters of one key side by side
    // Holds a character that is a disguise in itself (a separator the skeleton leaves out, a
    // Latin look-alike): it may occur disguised where the text holds none (more text than
    // its skeleton's hit shows; Cyrillic letters for its Latin ones), so its skeleton's hits
    // are always handed on. Not for its "ё", which matches only "ё" in the text, itself a
    // disguise there (a list of random lines has one in a quarter of its entries).
    bool disguising = false;
  };

  // Building (build.cpp): the entries' skeletons, one after another; per entry where its
  // skeleton starts, where its spelled-out one starts (its end when it has none), its end.
  struct Skeletons {
    std::string text;
    std::vector<uint32_t> at;
    std::string_view of(std::size_t e, int which) const {
      return std::string_view(text).substr(at[3 * e + which],
                                           at[3 * e + which + 1] - at[3 * e + which]);
    }
  };
  void addEntry(std::string_view entry, uint32_t list, Skeletons& skeletons);
  void dropContaining(Skeletons& skeletons);
  void buildSkeletonSearch(Skeletons& skeletons, const search::Options& options);
  void skeletonOf(std::string_view folded, bool collapse, std::string& s) const;
  void chooseSkeletonKeys(const search::Options& options);

  // One message (index.cpp).
  static std::size_t placeOf(Workspace& work, std::size_t k, std::size_t n);
  bool piecesOfHits(Workspace& work, std::size_t n, std::vector<disguise::Range>& pieces) const;
  void buildSkeleton(Workspace& work, std::string_view text) const;
  std::size_t buildChains(Workspace& work) const;
  static std::size_t chainPlace(const Workspace& work, std::size_t c);
  void findStretches(Workspace& work, std::string_view text) const;
  static std::size_t nextKept(const Workspace& work, std::size_t p, std::size_t n);
  bool holdsDisguise(std::string_view text, std::size_t from, std::size_t to) const;
  void addHit(Workspace& work, std::string_view text, uint32_t pattern, std::size_t start,
              std::size_t length) const;
  void addChainHit(Workspace& work, std::string_view text, uint32_t pattern, std::size_t start,
                   std::size_t length) const;
  bool runsFit(Workspace& work, std::string_view text, const Entry& entry, std::size_t start,
               std::size_t length, std::size_t end) const;
  void gather(Workspace& work, std::size_t n) const;

  Disguises disguises_;
  FoldTable fold_ = cp1251::kFold;
  std::size_t window_ = kWindow;
  simd::SkeletonKeys keys_{};
  simd::KeyTable keyOf_{};  // message byte -> its skeleton key
  // Per message byte: whether it is a disguise in itself (a Latin letter, digit, "@" or ё with
  // lookalikes; a separator with spaced).
  std::array<bool, 256> disguising_{};
  simd::Level level_ = simd::Level::Off;
  simd::Level chainLevel_ = simd::Level::Off;  // of the chains' kernels (any fold table)
  std::vector<Entry> entries_;
  std::vector<uint32_t> everywhere_;  // the entries looked for everywhere
  std::string folded_, mapped_;
  using SkeletonSearch = std::variant<std::monostate, Automaton, HashedSearch>;
  static void buildSearch(SkeletonSearch& search, search::Entries& patterns,
                          const search::Options& options, unsigned lowest);
  SkeletonSearch search_;
  // With spaced, on a list of more than chainedBytes: the skeleton keeps a key for each run
  // of separators, and its chains are searched for the spelled-out occurrences (index.cpp);
  // spelledChains_: some entry of three characters or more that spaced applies to, whose
  // spelled-out occurrences the chains hold (one of two is looked for in the skeleton).
  bool chains_ = false, spelledChains_ = false;
  static constexpr std::size_t kShortChains = 64;
  // The short collapsed skeletons of entries with runs (each hit needs a run of two or more
  // characters in the text: runsFit()), apart, searched only around such runs; numbered
  // from runBase_ on.
  static constexpr std::size_t kRunKeys = 3;
  SkeletonSearch runSearch_;
  uint32_t runBase_ = 0;
  std::vector<uint32_t> patternFirst_;  // per skeleton pattern, and one past: into patternEntries_
  std::vector<uint32_t> patternEntries_;
  std::vector<uint8_t> patternAlways_;  // per skeleton pattern: its hits always handed on
};

}  // namespace filter

#endif  // FILTER_PLUGIN_DISGUISE_INDEX_H

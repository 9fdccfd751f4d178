// Masking with disguises caught (disguise/rules.h says what occurs where): the procedure of
// mask.h, entry by entry in list order, each entry's leftmost occurrence (at one place the
// longest) masked and the search repeated on the masked text, with the occurrences the
// options add to the exact ones.
//
// How it stays fast on a long list: every occurrence of an entry without "*", in the text as
// any earlier maskings left it, shows in the message's skeleton (simd.h: each character's
// coarse key, the same for characters that can match; separators left out with spaced; a key
// like the one just before it left out, so that a run shows once) as the entry's own skeleton,
// or, spelled out, as the keys of its characters one by one. One search of the skeleton for
// every entry's skeletons (the automaton or the hashed form) gives each entry the places of
// the message where an occurrence of it can start; it is tried there only, and entries with
// none cost nothing. Entries holding "*" (their stars may be those of earlier maskings) are
// looked for from their rarest character in the text.
#ifndef FILTER_PLUGIN_DISGUISE_MATCHER_H
#define FILTER_PLUGIN_DISGUISE_MATCHER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disguise/entry_search.h"
#include "disguise/rules.h"
#include "masking/mask.h"
#include "search/automaton.h"
#include "search/hashed.h"
#include "simd/simd.h"

namespace filter {

class DisguisedMatcher {
 public:
  // Of a longer message only this many first characters are looked at.
  static constexpr std::size_t kWindow = std::size_t{1} << 16;

  DisguisedMatcher() = default;  // matches nothing
  // From the entries as eachEntry hands them over. options choose the skeleton's search form
  // as they do the matcher's.
  // allowList: the entries are allow.txt's, each of which counts on its own (an entry that
  // holds an earlier one allows more than it, so none is left out).
  DisguisedMatcher(const Matcher::EachEntry& eachEntry, const Disguises& disguises,
                   const Matcher::Options& options = {}, const FoldTable& fold = cp1251::kFold,
                   bool allowList = false);

  bool empty() const { return entries_.empty(); }
  const Disguises& disguises() const { return disguises_; }
  Matcher::Form form() const;

  // Working space of one message, kept by the caller from call to call.
  struct Workspace {
    search::Workspace search;
    std::vector<search::Occurrence> found;
    std::string skeleton;
    std::vector<uint64_t> kept;        // per 64 places: those kept in the skeleton
    std::vector<uint32_t> keptBefore;  // per 64 places: how many were kept before
    std::vector<uint32_t> places;      // per skeleton character its place, when written out
    struct Stretch {
      uint32_t start, end, next;
    };
    std::vector<Stretch> stretches;            // where entries can occur, chained entry by entry
    std::vector<uint32_t> first, last, stamp;  // per entry: its chain, and the message it is of
    std::vector<uint32_t> touched, order;      // the entries with a stretch; those to look for
    uint32_t epoch = 0;
    std::string text;                     // the masked text
    disguise::TextState state;            // as the entries' search reads it
    std::vector<disguise::Range> ranges;  // the places one entry can start
    std::size_t stars = 0;                // in the message
    std::vector<MaskStep> steps;          // for allow.txt: the maskings made
    std::vector<uint32_t> reach;          // for allow.txt: per place, the end of the longest there
    void releaseLarge();
  };

  // Masks text (at most kWindow characters): result views text when nothing was masked, the
  // workspace otherwise. Returns whether anything was masked; appends each masking to steps.
  bool maskInPlace(Workspace& work, std::string_view text, std::string_view& result,
                   std::vector<MaskStep>* steps = nullptr) const;

  // Calls back with every place where an entry occurs in text (overlapping ones too), with
  // the longest occurrence there: entry (index into the list), start, end.
  using OccurrenceSink = std::function<void(std::size_t, std::size_t, std::size_t)>;
  void forEachOccurrence(Workspace& work, std::string_view text, const OccurrenceSink& sink) const;

  // A whole message: its first kWindow characters masked here (allowed's maskings undone,
  // unless allowed is empty); past them only whether anything would be masked there, for the
  // notice, which maskedPast answers with the exact search. Returns whether anything was
  // masked; result as maskInPlace's, for the window.
  using PastWindow = std::function<bool(std::string_view)>;
  bool maskMessage(const DisguisedMatcher& allowed, Workspace& work, Workspace& allowWork,
                   std::string_view message, std::string_view& result,
                   const PastWindow& maskedPast) const;

  // Which of the disguises caught an occurrence of entry over [pos, end) of text (as the
  // earlier maskings left it) needs: the fewest that give it, none when the text there is the
  // entry itself.
  Disguises neededFor(std::string_view text, std::string_view entry, std::size_t pos,
                      std::size_t end) const;

  // maskInPlace with allow.txt's entries (allowed, built with the same disguises): the
  // maskings that lie inside an occurrence of one of them are undone. Steps, when given, get
  // the maskings that stay.
  bool maskAllowing(const DisguisedMatcher& allowed, Workspace& work, Workspace& allowWork,
                    std::string_view text, std::string_view& result,
                    std::vector<MaskStep>* steps = nullptr) const;

 private:
  struct Entry {
    uint32_t list;          // index into the word list
    uint32_t offset, size;  // of its folded and mapped texts in folded_ and mapped_
    uint32_t stars;         // how many "*" it holds
    bool wordOnly;          // made only of word characters: lookalikes apply
    bool spaceable;         // two or more characters, no separator, no "*": spaced applies
    bool everywhere;        // no skeleton of its own: looked for over the whole text
    bool starPair = false;  // holds "**"
  };

  void addEntry(std::string_view entry, uint32_t list, std::vector<std::string>& skeletons);
  void dropContaining(std::vector<std::string>& skeletons);
  void buildSkeletonSearch(std::vector<std::string>& skeletons, const Matcher::Options& options);
  std::string skeletonOf(std::string_view folded, bool collapse) const;
  void chooseSkeletonKeys(const Matcher::Options& options);
  static std::size_t placeOf(const Workspace& work, std::size_t k, std::size_t n);
  void buildSkeleton(Workspace& work, std::string_view text) const;
  const std::vector<disguise::Range>& rangesOf(Workspace& work, std::size_t e) const;
  disguise::EntryText textOf(const Entry& e) const;
  bool prepare(Workspace& work, std::string_view text) const;
  void findStretches(Workspace& work, std::string_view text) const;

  Disguises disguises_;
  FoldTable fold_ = cp1251::kFold;
  simd::SkeletonKeys keys_{};
  simd::KeyTable keyOf_{};  // message byte -> its skeleton key
  simd::Level level_ = simd::Level::Off;
  std::vector<Entry> entries_;
  std::vector<uint32_t> everywhere_;              // the entries looked for everywhere
  std::size_t fewestStarsEverywhere_ = SIZE_MAX;  // of the entries looked for everywhere
  std::string folded_, mapped_;
  std::variant<std::monostate, Automaton, HashedSearch> search_;
  std::vector<uint32_t> patternFirst_;  // per skeleton pattern, and one past: into patternEntries_
  std::vector<uint32_t> patternEntries_;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_DISGUISE_MATCHER_H

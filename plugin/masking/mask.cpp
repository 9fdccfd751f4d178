// Masking: sorting the list's entries into kinds, choosing the search form, and applying the
// occurrences it finds in list order.
//
// How the result stays that of the plain procedure (see mask.h): an occurrence of a "*"-free
// entry in the current folded text holds no "*", so its characters are unmasked and equal to
// the folded message there. Hence the occurrences such an entry masks are exactly its
// occurrences in the folded message, taken from the left, that cover no position masked
// already (by earlier entries or by its own earlier takes, which rules out overlaps). The
// search form finds all of them in one pass; they are then applied entry by entry, tracking
// masked positions in a bitset. Entries holding "*" can match stars, so they are searched in
// the current folded text at their place in the order.
//
// One-character entries first: such an entry masks every place of its character that is still
// there. When no entry ahead of it holds that character and none ahead holds "*", masking it
// first changes nothing for those ahead (none of their occurrences has the character, and none
// reads stars); the entries after it that hold the character were dropped as containing it, so
// the others' occurrences have no such place either. So these characters are masked in one
// pass over the message before the search, which then finds nothing more of them. This is what
// keeps a message of one repeated letter, a list entry, as quick as a line of prose.
#include "masking/mask.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "masking/run.h"
#include "simd/simd.h"

namespace filter {

using search::Kind;
using search::Occurrence;

namespace {

// Drops the entries that contain an earlier short "*"-free entry, with a small automaton of the
// short ones alone. In large lists the short entries come early and are few, and they make
// most longer entries redundant (random lines: an entry of one letter is in nearly every
// later line); without those the search form is chosen on what is left.
void dropContainingShort(search::Entries& folded, std::vector<search::Contained>& contained,
                         const FoldTable& fold) {
  // At most this many bytes of short entries: their table (states times classes) stays small.
  constexpr std::size_t kShort = 8, kBudget = std::size_t{32} << 10;
  std::vector<Kind> probe(folded.size(), Kind::Skip);
  std::size_t bytes = 0, shortOnes = 0;
  for (std::size_t i = 0; i < folded.size() && bytes < kBudget; ++i)
    if (folded.kind[i] == Kind::Plain && folded[i].size() <= kShort) {
      probe[i] = Kind::Plain;
      bytes += folded[i].size();
      ++shortOnes;
    }
  if (shortOnes == 0 || shortOnes == folded.size()) return;  // the forms do the rest
  std::vector<search::Contained> found;
  // The small automaton is built over the same texts with the kinds of the probe.
  folded.kind.swap(probe);
  const Automaton small(folded, found, fold, Automaton::Table::Classes);
  folded.kind.swap(probe);
  for (const auto& c : found) folded.kind[c.entry] = Kind::Skip;
  contained.insert(contained.end(), found.begin(), found.end());
  std::vector<uint32_t> entryOf;  // per pattern of the small automaton: its entry
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (probe[i] == Kind::Plain) entryOf.push_back(static_cast<uint32_t>(i));
  std::vector<Occurrence> hits;
  search::Workspace work;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] == Kind::Skip || probe[i] == Kind::Plain) continue;
    hits.clear();
    small.find(folded[i], hits, work);  // folding the folded text again changes nothing
    uint32_t first = search::kNone;
    for (const Occurrence& o : hits)
      for (uint32_t q = o.pattern; q != search::kNone; q = small.shorter(q))
        first = std::min(first, entryOf[q]);
    if (first < i) {
      folded.kind[i] = Kind::Skip;
      contained.push_back({i, first});
    }
  }
}

}  // namespace

Matcher::Matcher(const WordList& list, Form form, const FoldTable& fold)
    : Matcher(list, Options{.form = form}, fold) {}

Matcher::Matcher(const WordList& list, const Options& options, const FoldTable& fold)
    : Matcher(
          [&](const EntryVisitor& visit) {
            for (const std::string& e : list) visit(e);
          },
          options, fold) {}

Matcher::Matcher(const EachEntry& eachEntry, const Options& options, const FoldTable& fold)
    : fold_(fold), disguises_(options.disguises) {
  {
    std::vector<uint32_t> entryOf;  // per entry kept: its index in the list
    search::Entries folded = sortEntries(eachEntry, entryOf);
    buildSearch(folded, entryOf, options);
    numberPatterns(folded, entryOf);
    if (!disguises_.any()) chooseOneCharEntries(folded);
  }  // the folded copy of the list goes before the disguise index is built beside the search
  findStarredRuns();
  if (disguises_.any())
    disguised_ = DisguiseIndex(eachEntry, disguises_, options.search(), fold_, false,
                               options.window, options.chainedBytes);
}

// The entries that can mask, folded, one after another, with their kinds; the others only
// noted as inactive (runs of empty lines as one note).
search::Entries Matcher::sortEntries(const EachEntry& eachEntry, std::vector<uint32_t>& entryOf) {
  search::Entries folded;
  // Counted first, so that nothing grows by doubling (a list of millions would hold twice its
  // size for a moment).
  std::size_t count = 0, bytes = 0;
  eachEntry([&](std::string_view e) { ++count, bytes += e.size(); });
  folded.text.reserve(bytes);
  folded.start.reserve(count + 1);
  folded.kind.reserve(count);
  entryOf.reserve(count);
  std::size_t n = 0;
  eachEntry([&](std::string_view e) {
    const std::size_t i = n++;
    if (i >= search::kNone) throw std::length_error("word list too long");
    bool plain = true, stars = true;
    for (const char c : e) {
      const bool star = fold_[static_cast<unsigned char>(c)] == '*';
      plain &= !star;
      stars &= star;
    }
    if (stars) {  // empty, or only "*"
      const auto reason = e.empty() ? Inactive::Reason::Empty : Inactive::Reason::OnlyStars;
      if (!inactive_.empty() && inactive_.back().reason == reason &&
          inactive_.back().entry + inactive_.back().count == i)
        ++inactive_.back().count;
      else
        inactive_.push_back({i, reason, 0, 1});
      return;
    }
    if (folded.text.size() + e.size() >= search::kNone)
      throw std::length_error("word list too large");
    appendFolded(e, folded.text, fold_);
    folded.start.push_back(static_cast<uint32_t>(folded.text.size()));
    folded.kind.push_back(plain ? Kind::Plain : Kind::Starred);
    entryOf.push_back(static_cast<uint32_t>(i));
  });
  return folded;
}

// The search form of the "*"-free entries: the automaton when its table fits (or when asked),
// else the hashed form, after the entries that contain an earlier short one are dropped (for
// lists too large for one automaton of everything). The entries a form or the pruning finds
// can never mask are noted.
void Matcher::buildSearch(search::Entries& folded, const std::vector<uint32_t>& entryOf,
                          const Options& options) {
  std::vector<search::Contained> contained;
  if (!Automaton::fits(folded)) dropContainingShort(folded, contained, fold_);
  const bool automaton =
      options.form == Form::Automaton || (options.form == Form::Auto && Automaton::fits(folded));
  if (automaton)
    search_.emplace<Automaton>(folded, contained, fold_, options.table, simd::usable(options.level),
                               options.level.has_value());
  else
    search_.emplace<HashedSearch>(folded, contained, fold_);
  for (const auto& c : contained)
    inactive_.push_back({entryOf[c.entry], Inactive::Reason::Contains, entryOf[c.other], 1});
  std::sort(inactive_.begin(), inactive_.end(),
            [](const Inactive& a, const Inactive& b) { return a.entry < b.entry; });
}

// Pattern ids in list order, as the forms number them; the entries holding "*" remember where
// they stand among them, and which characters they need.
void Matcher::numberPatterns(const search::Entries& folded, const std::vector<uint32_t>& entryOf) {
  std::size_t plain = 0;
  for (std::size_t k = 0; k < folded.size(); ++k) plain += folded.kind[k] == Kind::Plain;
  patternEntry_.reserve(plain);
  patternLength_.reserve(plain);
  for (std::size_t k = 0; k < folded.size(); ++k) {
    const std::string_view f = folded[k];
    if (folded.kind[k] == Kind::Plain) {
      patternEntry_.push_back(entryOf[k]);
      patternLength_.push_back(static_cast<uint32_t>(f.size()));
      sumLength_ += f.size() - 1;
    } else if (folded.kind[k] == Kind::Starred) {
      starredMax_ = std::max(starredMax_, f.size());
      StarredEntry e{entryOf[k],
                     static_cast<uint32_t>(patternEntry_.size()),
                     std::string(f),
                     {},
                     search::kNone};
      std::array<uint32_t, 256> times{};
      for (const char c : f) ++times[static_cast<unsigned char>(c)];
      for (unsigned c = 0; c < 256; ++c)
        if (times[c]) e.needs.emplace_back(static_cast<unsigned char>(c), times[c]);
      starred_.push_back(std::move(e));
    }
  }
}

// Runs of entries holding "*" with no "*"-free entry between them, searched together.
void Matcher::findStarredRuns() {
  for (std::size_t first = 0; first < starred_.size();) {
    std::size_t last = first + 1;
    while (last < starred_.size() && starred_[last].plainBefore == starred_[first].plainBefore)
      ++last;
    if (last - first >= kMinRun) {
      search::Entries texts;
      for (std::size_t k = first; k < last; ++k) {
        texts.text += starred_[k].literal;
        texts.start.push_back(static_cast<uint32_t>(texts.text.size()));
        texts.kind.push_back(Kind::Plain);  // "*" is a character like any other here
        runMax_ = std::max(runMax_, starred_[k].literal.size());
      }
      std::vector<search::Contained> copies;
      StarredRun run{static_cast<uint32_t>(first),
                     static_cast<uint32_t>(last),
                     HashedSearch(texts, copies, fold_),
                     {},
                     0};
      run.patternOf.assign(last - first, search::kNone);
      for (std::size_t k = 0; k < texts.size(); ++k)
        if (texts.kind[k] == Kind::Plain) run.patternOf[k] = run.patterns++;
      for (const auto& c : copies) run.patternOf[c.entry] = run.patternOf[c.other];
      for (std::size_t k = first; k < last; ++k)
        starred_[k].run = static_cast<uint32_t>(runs_.size());
      runs_.push_back(std::move(run));
    }
    first = last;
  }
}

// The one-character entries masked before the search (see the top of the file).
void Matcher::chooseOneCharEntries(const search::Entries& folded) {
  std::array<bool, 256> ahead{};  // the characters of the entries ahead
  for (std::size_t k = 0; k < folded.size(); ++k) {
    const std::string_view f = folded[k];
    if (folded.kind[k] == Kind::Starred) break;  // nothing after it qualifies
    const auto c = static_cast<unsigned char>(f[0]);
    if (folded.kind[k] == Kind::Plain && f.size() == 1 && !ahead[c]) {
      std::vector<unsigned char> bytes;
      for (unsigned x = 0; x < 256; ++x)
        if (fold_[x] == c) bytes.push_back(static_cast<unsigned char>(x));
      if (oneCharBytes_.size() + bytes.size() > simd::kMaxBytes) break;
      for (const unsigned char x : bytes) oneCharBytes_.push_back(x), isOneCharByte_[x] = true;
    }
    for (const char ch : f) ahead[static_cast<unsigned char>(ch)] = true;
  }
}

simd::Level Matcher::prefilter() const {
  const auto* a = std::get_if<Automaton>(&search_);
  return a ? a->prefilter() : simd::Level::Off;
}

simd::Level Matcher::gramLevel() const {
  const auto* a = std::get_if<Automaton>(&search_);
  return a ? a->gramLevel() : simd::Level::Off;
}

Automaton::Table Matcher::table() const {
  const auto* a = std::get_if<Automaton>(&search_);
  return a ? a->table() : Automaton::Table::Auto;
}

std::size_t Matcher::memoryBytes() const {
  std::size_t bytes = sizeof(*this) +
                      std::visit([](const auto& s) { return s.memoryBytes(); }, search_) +
                      (patternEntry_.capacity() + patternLength_.capacity()) * sizeof(uint32_t) +
                      starred_.capacity() * sizeof(StarredEntry);
  for (const StarredEntry& s : starred_)
    bytes += s.literal.capacity() + s.needs.capacity() * sizeof(s.needs[0]);
  for (const StarredRun& run : runs_)
    bytes += run.search.memoryBytes() + run.patternOf.capacity() * sizeof(uint32_t);
  return bytes;
}

MaskResult Matcher::mask(std::string_view message, std::vector<MaskStep>* steps, std::size_t limit,
                         const StepSink* further) const {
  Workspace work;
  std::string_view text;
  const bool masked = maskInPlace(work, message, limit, text, steps, further);
  return {std::string(text), masked};
}

void Matcher::Workspace::releaseLarge() {
  search.releaseLarge();
  search::releaseIfLarge(found), search::releaseIfLarge(grouped);
  search::releaseIfLarge(bits), search::releaseIfLarge(counts);
  search::releaseIfLarge(result), search::releaseIfLarge(folded);
  search::releaseIfLarge(stamp), search::releaseIfLarge(occurring);
  chainGroups.releaseLarge(), search::releaseIfLarge(runPresent);
  search::releaseIfLarge(runHits), search::releaseIfLarge(runWindows);
}

void Matcher::Workspace::ChainGroups::releaseLarge() {
  for (auto* v : {&walk, &from, &to, &live, &ends, &first, &counting, &candidates})
    search::releaseIfLarge(*v);
  search::releaseIfLarge(bits);
}

bool Matcher::maskInPlace(Workspace& work, std::string_view message, std::size_t limit,
                          std::string_view& result, std::vector<MaskStep>* steps,
                          const StepSink* further, bool exactOnly) const {
  return MessageRun(*this, work, message, limit, steps, further, exactOnly).run(result);
}

std::size_t Matcher::decidingLength(Workspace& work, std::string_view text,
                                    std::size_t limit) const {
  return limit < text.size() ? decidingWindow(*this, work, text, limit) : text.size();
}

std::size_t Matcher::maxLength() const {
  return std::max(std::visit([](const auto& s) { return s.maxLength(); }, search_), starredMax_);
}

}  // namespace filter

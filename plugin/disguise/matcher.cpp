// Masking with disguises caught: one message's skeleton, the stretches where each entry can
// occur, and the procedure over them.
#include "disguise/matcher.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace filter {

using disguise::isSeparator;
using disguise::isWordChar;
using disguise::lookalike;

void DisguisedMatcher::Workspace::releaseLarge() {
  search.releaseLarge();
  search::releaseIfLarge(found);
  search::releaseIfLarge(skeleton);
  search::releaseIfLarge(kept);
  search::releaseIfLarge(keptBefore);
  search::releaseIfLarge(places);
  search::releaseIfLarge(stretches);
  search::releaseIfLarge(text);
  state.releaseLarge();
  search::releaseIfLarge(ranges);
  search::releaseIfLarge(steps);
  search::releaseIfLarge(reach);
}

namespace {
// The set bits of x (the builds' baseline has no popcnt instruction).
int bitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}
// The place of the r-th set bit of x (from 0): the byte that holds it by the bytes' counts
// added up in one multiplication, then the bit within it.
std::size_t selectBit(uint64_t x, std::size_t r) {
  uint64_t c = x - ((x >> 1) & 0x5555555555555555u);
  c = (c & 0x3333333333333333u) + ((c >> 2) & 0x3333333333333333u);
  c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  const uint64_t upTo = c * 0x0101010101010101u;  // byte k: the bits in bytes 0 to k
  std::size_t byte = 0;
  while (((upTo >> (8 * byte)) & 0xFF) <= r) ++byte;
  if (byte > 0) r -= (upTo >> (8 * (byte - 1))) & 0xFF;
  unsigned bits = static_cast<unsigned>(x >> (8 * byte)) & 0xFF;
  for (; r > 0; --r) bits &= bits - 1;
  return 8 * byte + static_cast<std::size_t>(__builtin_ctz(bits));
}
}  // namespace

// The message's skeleton (simd.h), and how many stars it holds; keptBefore[w]: how many places
// before 64 * w were kept, to find where a skeleton character stands.
void DisguisedMatcher::buildSkeleton(Workspace& work, std::string_view text) const {
  const std::size_t n = text.size(), words = n / 64 + 1;
  work.skeleton.resize(n + 16);
  work.kept.resize(words);
  const std::size_t length = simd::skeleton(
      level_, reinterpret_cast<const unsigned char*>(text.data()), n, keys_, keyOf_,
      reinterpret_cast<unsigned char*>(work.skeleton.data()), work.kept.data(), work.stars);
  work.skeleton.resize(length);
  work.keptBefore.resize(words + 1);
  uint32_t before = 0;
  for (std::size_t w = 0; w < words; ++w)
    work.keptBefore[w] = before, before += static_cast<uint32_t>(bitCount(work.kept[w]));
  work.keptBefore[words] = before;
}

// Where skeleton character k stands in the message (its length for one past the last).
std::size_t DisguisedMatcher::placeOf(const Workspace& work, std::size_t k, std::size_t n) {
  if (k >= work.skeleton.size()) return n;
  if (!work.places.empty()) return work.places[k];
  const auto at = std::upper_bound(work.keptBefore.begin(), work.keptBefore.end(), k);
  const std::size_t w = static_cast<std::size_t>(at - work.keptBefore.begin()) - 1;
  return 64 * w + selectBit(work.kept[w], k - work.keptBefore[w]);
}

// Whether some entry may occur: one has a stretch, or one looked for everywhere finds enough
// stars. Reads the text for the search if so.
bool DisguisedMatcher::prepare(Workspace& work, std::string_view text) const {
  buildSkeleton(work, text);
  findStretches(work, text);
  if (work.stretches.empty() && work.stars < fewestStarsEverywhere_) return false;
  work.state.read(text, fold_, level_);
  // The entries to look for, in list order: those with a stretch, and those looked for
  // everywhere.
  std::sort(work.touched.begin(), work.touched.end());
  work.order.clear();
  std::merge(work.touched.begin(), work.touched.end(), everywhere_.begin(), everywhere_.end(),
             std::back_inserter(work.order));
  return true;
}

// Each entry's stretches: where its skeleton occurs in the message's, the characters its first
// skeleton character stands for (with the separators left out before them), where any
// occurrence there starts; overlapping or touching ones joined, in order.
void DisguisedMatcher::findStretches(Workspace& work, std::string_view text) const {
  if (++work.epoch == 0) std::fill(work.stamp.begin(), work.stamp.end(), 0), work.epoch = 1;
  work.stamp.resize(entries_.size(), 0);
  work.first.resize(entries_.size());
  work.last.resize(entries_.size());
  work.stretches.clear();
  work.touched.clear();
  work.found.clear();
  // An occurrence of pattern whose first skeleton character is start.
  const auto add = [&](uint32_t pattern, std::size_t start) {
    // From just after the last character kept before it (the separators left out before it
    // belong to the stretch), to the first character of the next one.
    auto a = static_cast<uint32_t>(placeOf(work, start, text.size()));
    while (a > 0 && keyOf_[static_cast<unsigned char>(text[a - 1])] == simd::kSkeletonDrop) --a;
    // an occurrence starts among the characters of the first
    const auto b = static_cast<uint32_t>(placeOf(work, start + 1, text.size()));
    for (uint32_t k = patternFirst_[pattern]; k < patternFirst_[pattern + 1]; ++k) {
      const uint32_t e = patternEntries_[k];
      if (work.stamp[e] == work.epoch) {
        Workspace::Stretch& s = work.stretches[work.last[e]];
        if (s.start <= a && a <= s.end) {
          s.end = std::max(s.end, b);
          continue;
        }
        s.next = static_cast<uint32_t>(work.stretches.size());
      } else {
        work.stamp[e] = work.epoch;
        work.first[e] = static_cast<uint32_t>(work.stretches.size());
        work.touched.push_back(e);
      }
      work.last[e] = static_cast<uint32_t>(work.stretches.size());
      work.stretches.push_back({a, b, search::kNone});
    }
  };
  // Many occurrences: every skeleton character's place written out once is quicker than
  // looking each up.
  const auto placesIfMany = [&] {
    work.places.clear();
    if (work.found.size() < work.skeleton.size() / 64) return;
    work.places.resize(work.skeleton.size());
    std::size_t k = 0;
    for (std::size_t w = 0; w < work.kept.size(); ++w)
      for (uint64_t bits = work.kept[w]; bits != 0; bits &= bits - 1)
        work.places[k++] = static_cast<uint32_t>(64 * w + __builtin_ctzll(bits));
  };
  if (const auto* a = std::get_if<Automaton>(&search_)) {
    a->find(work.skeleton, work.found, work.search);
    placesIfMany();
    for (const search::Occurrence& o : work.found) {
      const std::size_t end = o.start + a->patternLength(o.pattern);
      for (uint32_t q = o.pattern; q != search::kNone;
           q = a->hasChains() ? a->shorter(q) : search::kNone)
        add(q, end - a->patternLength(q));
    }
  } else if (const auto* h = std::get_if<HashedSearch>(&search_)) {
    h->find(work.skeleton, work.found, work.search);
    placesIfMany();
    for (const search::Occurrence& o : work.found) add(o.pattern, o.start);
  }
}

// The places where entry e can start, into work.ranges: its stretches, or the whole text for
// an entry without a skeleton of its own.
const std::vector<disguise::Range>& DisguisedMatcher::rangesOf(Workspace& work,
                                                               std::size_t e) const {
  work.ranges.clear();
  if (entries_[e].everywhere) {
    work.ranges.push_back({0, static_cast<uint32_t>(work.state.size())});
  } else if (work.stamp[e] == work.epoch) {
    for (uint32_t s = work.first[e]; s != search::kNone; s = work.stretches[s].next)
      work.ranges.push_back({work.stretches[s].start, work.stretches[s].end});
    // An entry with two skeletons (spelled out) has its stretches from both, not in order.
    if (entries_[e].spaceable && disguises_.spaced) {
      std::sort(work.ranges.begin(), work.ranges.end(),
                [](const auto& x, const auto& y) { return x.start < y.start; });
      std::size_t kept = 0;
      for (const disguise::Range& r : work.ranges)
        if (kept > 0 && r.start <= work.ranges[kept - 1].end)
          work.ranges[kept - 1].end = std::max(work.ranges[kept - 1].end, r.end);
        else
          work.ranges[kept++] = r;
      work.ranges.resize(kept);
    }
  }
  return work.ranges;
}

disguise::EntryText DisguisedMatcher::textOf(const Entry& e) const {
  const auto* folded = reinterpret_cast<const unsigned char*>(folded_.data()) + e.offset;
  const auto* mapped = reinterpret_cast<const unsigned char*>(mapped_.data()) + e.offset;
  return {folded, mapped, e.size, e.stars, e.wordOnly, e.spaceable, e.starPair};
}

bool DisguisedMatcher::maskInPlace(Workspace& work, std::string_view text, std::string_view& result,
                                   std::vector<MaskStep>* steps) const {
  result = text;
  if (entries_.empty() || text.empty() || !prepare(work, text)) return false;
  bool masked = false;
  for (const uint32_t e : work.order) {
    const disguise::EntryText entry = textOf(entries_[e]);
    disguise::EntrySearch search(disguises_, entry, work.state);
    const auto sink = [&](std::size_t p, std::size_t to) {
      if (!masked) work.text.assign(text), masked = true;
      std::memset(work.text.data() + p, '*', to - p);
      if (steps) steps->push_back({entries_[e].list, p, to - p});
    };
    if (entry.stars > 0)
      search.maskByStars(sink);
    else if (!rangesOf(work, e).empty())
      search.maskFrom(work.ranges, sink);
  }
  if (masked) result = work.text;
  return masked;
}

void DisguisedMatcher::forEachOccurrence(Workspace& work, std::string_view text,
                                         const OccurrenceSink& sink) const {
  if (entries_.empty() || text.empty() || !prepare(work, text)) return;
  for (const uint32_t e : work.order) {
    const disguise::EntryText entry = textOf(entries_[e]);
    const disguise::EntrySearch search(disguises_, entry, work.state);
    const auto at = [&](std::size_t p) {
      if (const std::size_t to = search.longestAt(p); to != disguise::kNoMatch)
        sink(entries_[e].list, p, to);
    };
    if (entry.stars > 0) {
      for (std::size_t p = 0; p < text.size(); ++p) at(p);
      continue;
    }
    for (const disguise::Range& r : rangesOf(work, e))
      for (std::size_t p = work.state.nextLive(r.start); p < r.end; p = work.state.nextLive(p + 1))
        at(p);
  }
}

bool DisguisedMatcher::maskMessage(const DisguisedMatcher& allowed, Workspace& work,
                                   Workspace& allowWork, std::string_view message,
                                   std::string_view& result, const PastWindow& maskedPast) const {
  const std::string_view window = message.substr(0, kWindow);
  const bool masked = allowed.empty() ? maskInPlace(work, window, result)
                                      : maskAllowing(allowed, work, allowWork, window, result);
  if (masked || window.size() == message.size()) return masked;
  return maskedPast(message.substr(window.size()));
}

Disguises DisguisedMatcher::neededFor(std::string_view text, std::string_view entry,
                                      std::size_t pos, std::size_t end) const {
  // The sets of disguises, fewest first.
  constexpr Disguises kSets[] = {{false, false, false}, {true, false, false}, {false, true, false},
                                 {false, false, true},  {true, true, false},  {true, false, true},
                                 {false, true, true},   {true, true, true}};
  for (const Disguises& d : kSets) {
    if ((d.lookalikes && !disguises_.lookalikes) || (d.repeats && !disguises_.repeats) ||
        (d.spaced && !disguises_.spaced))
      continue;
    const DisguisedMatcher one([&](const auto& visit) { visit(entry); }, d, {}, fold_);
    if (one.empty()) continue;
    disguise::TextState state;
    state.read(text, fold_, simd::Level::Off);
    const disguise::EntryText e = one.textOf(one.entries_[0]);
    bool found = false;
    disguise::EntrySearch(d, e, state).eachAt(pos, [&](std::size_t to) { found |= to == end; });
    if (found) return d;
  }
  return disguises_;
}

bool DisguisedMatcher::maskAllowing(const DisguisedMatcher& allowed, Workspace& work,
                                    Workspace& allowWork, std::string_view text,
                                    std::string_view& result, std::vector<MaskStep>* steps) const {
  work.steps.clear();
  if (!maskInPlace(work, text, result, &work.steps)) return false;
  // reach[p]: how far the allowed stretches that start at p or before it reach.
  std::vector<uint32_t>& reach = allowWork.reach;
  reach.assign(text.size(), 0);
  allowed.forEachOccurrence(allowWork, text, [&](std::size_t, std::size_t start, std::size_t end) {
    reach[start] = std::max(reach[start], static_cast<uint32_t>(end));
  });
  for (std::size_t p = 1; p < reach.size(); ++p) reach[p] = std::max(reach[p], reach[p - 1]);
  // A masking lies inside an allowed stretch when one starting at or before it reaches its end;
  // the longest of those starting at its first character or before reaches furthest. Only the
  // ones starting among those can hold it, so reach holds the answer.
  work.text.assign(text);
  bool masked = false;
  for (const MaskStep& s : work.steps) {
    if (reach[s.pos] >= s.pos + s.length) continue;
    std::memset(work.text.data() + s.pos, '*', s.length);
    masked = true;
    if (steps) steps->push_back(s);
  }
  result = masked ? std::string_view(work.text) : text;
  return masked;
}

}  // namespace filter

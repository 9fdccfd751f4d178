// Masking with disguises caught: building the skeleton search, and one entry's search over the
// stretches of a message where it can occur.
#include "disguise.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>

namespace filter {

using disguise::isSeparator;
using disguise::isWordChar;
using disguise::lookalike;

DisguisedMatcher::DisguisedMatcher(const Matcher::EachEntry& eachEntry, const Disguises& disguises,
                                   const Matcher::Options& options, const FoldTable& fold)
    : disguises_(disguises), fold_(fold) {
  chooseSkeletonKeys(options);
  std::vector<std::string> skeletons;  // per entry (empty for those looked for everywhere)
  uint32_t list = 0;
  eachEntry([&](std::string_view e) {
    if (list == search::kNone) throw std::length_error("word list too long");
    addEntry(e, list++, skeletons);
  });
  dropContaining(skeletons);
  buildSkeletonSearch(skeletons, options);
}

// Leaves out the entries that contain an earlier short entry without "*" whose occurrences no
// masking can make: once that entry is done the text holds none of its occurrences, and every
// occurrence of the longer one holds one (its characters, runs, mapped characters or lone
// characters are the shorter one's too). A masking can make an occurrence only by leaving a
// character alone: so with spaced, only entries spaced does not apply to count.
void DisguisedMatcher::dropContaining(std::vector<std::string>& skeletons) {
  constexpr std::size_t kShort = 8;
  search::Entries sources;
  std::vector<uint32_t> sourceEntry;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Entry& entry = entries_[e];
    if (entry.stars > 0 || entry.size > kShort || (disguises_.spaced && entry.spaceable)) continue;
    sources.text.append(folded_, entry.offset, entry.size);
    sources.start.push_back(static_cast<uint32_t>(sources.text.size()));
    sources.kind.push_back(search::Kind::Plain);
    sourceEntry.push_back(static_cast<uint32_t>(e));
  }
  if (sources.size() == 0 || !Automaton::fits(sources)) return;
  FoldTable same{};
  for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
  std::vector<search::Contained> contained;
  const Automaton automaton(sources, contained, same, Automaton::Table::Auto,
                            Prefilter::Level::Off);
  std::vector<uint32_t> patternEntry;  // per pattern kept: the entry it is
  for (std::size_t k = 0; k < sources.size(); ++k)
    if (sources.kind[k] == search::Kind::Plain) patternEntry.push_back(sourceEntry[k]);
  search::Workspace work;
  std::vector<search::Occurrence> found;
  std::size_t kept = 0;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    found.clear();
    automaton.find(std::string_view(folded_).substr(entries_[e].offset, entries_[e].size), found,
                   work);
    bool drop = false;
    for (const search::Occurrence& o : found)
      for (uint32_t q = o.pattern; q != search::kNone && !drop;
           q = automaton.hasChains() ? automaton.shorter(q) : search::kNone)
        drop = patternEntry[q] < e;
    if (drop) continue;
    if (kept != e) entries_[kept] = entries_[e], skeletons[kept] = std::move(skeletons[e]);
    ++kept;
  }
  entries_.resize(kept);
  skeletons.resize(kept);
}

void DisguisedMatcher::addEntry(std::string_view e, uint32_t list,
                                std::vector<std::string>& skeletons) {
  Entry entry{list,
              static_cast<uint32_t>(folded_.size()),
              static_cast<uint32_t>(e.size()),
              0,
              true,
              e.size() >= 2,
              false};
  bool onlyStars = true;
  for (const char c : e) {
    const auto f = fold_[static_cast<unsigned char>(c)];
    folded_.push_back(static_cast<char>(f));
    mapped_.push_back(static_cast<char>(lookalike(f)));
    const bool star = f == '*';
    entry.stars += star;
    onlyStars &= star;
    entry.wordOnly &= isWordChar(f);
    entry.spaceable &= !star && !isSeparator(f);
  }
  if (onlyStars) {  // empty or only "*": never masks anything
    folded_.resize(entry.offset), mapped_.resize(entry.offset);
    return;
  }
  if (folded_.size() >= search::kNone) throw std::length_error("word list too large");
  const std::string_view text = std::string_view(folded_).substr(entry.offset, entry.size);
  std::string skeleton = skeletonOf(text, true);
  entry.everywhere = entry.stars > 0 || skeleton.empty();
  // Spelled out, each character of the entry is one lone character (or run) with separators
  // between: in the skeleton, each its own.
  if (!entry.everywhere && disguises_.spaced && entry.spaceable) {
    const std::string spelled = skeletonOf(text, false);
    if (spelled != skeleton) skeleton += '\xFE' + spelled;  // no key is 0xFE
  }
  skeletons.push_back(std::move(skeleton));
  entries_.push_back(entry);
}

// The skeleton of a folded text, as the message's is made (simd.h); without collapsing, every
// character's key that is kept.
std::string DisguisedMatcher::skeletonOf(std::string_view folded, bool collapse) const {
  std::string s;
  unsigned last = 0xFE;
  for (const char c : folded) {
    const unsigned k = keyOf_[static_cast<unsigned char>(c)];
    if (k != simd::kSkeletonDrop && (!collapse || k != last || k == simd::kSkeletonStar))
      s.push_back(static_cast<char>(k));
    last = k;
  }
  return s;
}

// The skeleton's keys: the coarse ones of simd.h, found through the fold table and lookalike()
// (so that characters that match have one key, whatever the table); the vector kernel makes
// them only when they are what it computes.
void DisguisedMatcher::chooseSkeletonKeys(const Matcher::Options& options) {
  simd::SkeletonKeys& k = keys_;
  const bool look = disguises_.lookalikes;
  for (int i = 0; i < 32; ++i) k.latin[i] = static_cast<uint8_t>(32 + i);
  for (int d = 0; d < 16; ++d) k.digits[d] = static_cast<uint8_t>(48 + d);
  k.at = look ? 0 : 66;
  k.yo = look ? 5 : 67;
  k.dropSeparators = disguises_.spaced;
  if (look) {
    for (const char c : std::string_view("abcehkmoptxy"))
      k.latin[c & 0x1F] = static_cast<uint8_t>(lookalike(static_cast<unsigned char>(c)) & 0x1F);
    for (const char c : std::string_view("0346"))
      k.digits[c & 0x0F] = static_cast<uint8_t>(lookalike(static_cast<unsigned char>(c)) & 0x1F);
  }
  bool same = true;
  for (int b = 0; b < 256; ++b) {
    unsigned char f = fold_[b];
    if (look) f = lookalike(f);
    keyOf_[b] = simd::skeletonKey(k, f);
    same &= keyOf_[b] == simd::skeletonKey(k, static_cast<unsigned char>(b));
  }
  simd::Level level = simd::Level::Off;
  if (same && options.prefilter != Prefilter::Level::Off) {
    const auto asked =
        options.prefilter == Prefilter::Level::Auto ? Prefilter::Level::Avx2 : options.prefilter;
    level = asked == Prefilter::Level::Ssse3 ? simd::Level::Ssse3 : simd::Level::Avx2;
    level = std::min(level, simd::supported());
  }
  level_ = same ? level : simd::Level::Off;
  vectorKeys_ = same;
}

// The distinct skeletons, longest first (so that none contains an earlier one and the search
// form keeps them all), and for each the entries that have it.
void DisguisedMatcher::buildSkeletonSearch(std::vector<std::string>& skeletons,
                                           const Matcher::Options& options) {
  std::map<std::string_view, std::vector<uint32_t>> byText;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    if (entries_[e].everywhere) {
      fewestStarsEverywhere_ = std::min<std::size_t>(fewestStarsEverywhere_, entries_[e].stars);
      everywhere_.push_back(static_cast<uint32_t>(e));
    } else {
      const std::string_view both = skeletons[e];
      const std::size_t zero = both.find('\xFE');
      byText[both.substr(0, zero)].push_back(static_cast<uint32_t>(e));
      if (zero != std::string_view::npos)
        byText[both.substr(zero + 1)].push_back(static_cast<uint32_t>(e));
    }
  }
  if (byText.empty()) return;
  std::vector<std::pair<std::string_view, const std::vector<uint32_t>*>> order;
  for (const auto& [text, list] : byText) order.emplace_back(text, &list);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  search::Entries patterns;
  patternFirst_.push_back(0);
  for (const auto& [text, list] : order) {
    patterns.text.append(text);
    patterns.start.push_back(static_cast<uint32_t>(patterns.text.size()));
    patterns.kind.push_back(search::Kind::Plain);
    patternEntries_.insert(patternEntries_.end(), list->begin(), list->end());
    patternFirst_.push_back(static_cast<uint32_t>(patternEntries_.size()));
  }
  FoldTable same{};
  for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
  std::vector<search::Contained> contained;  // stays empty: the skeletons are distinct
  const bool automaton = options.form == Matcher::Form::Automaton ||
                         (options.form == Matcher::Form::Auto && Automaton::fits(patterns));
  if (automaton)
    search_.emplace<Automaton>(patterns, contained, same, options.table, options.prefilter);
  else
    search_.emplace<HashedSearch>(patterns, contained, same);
}

Matcher::Form DisguisedMatcher::form() const {
  return search_.index() == 2 ? Matcher::Form::Hashed : Matcher::Form::Automaton;
}

void DisguisedMatcher::Workspace::releaseLarge() {
  search.releaseLarge();
  search::releaseIfLarge(found);
  search::releaseIfLarge(skeleton);
  search::releaseIfLarge(kept);
  search::releaseIfLarge(keptBefore);
  search::releaseIfLarge(stretches);
  search::releaseIfLarge(text);
  search::releaseIfLarge(state.folded);
  search::releaseIfLarge(state.cyrillic);
  search::releaseIfLarge(state.live);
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
}  // namespace

// The message's skeleton (simd.h), and how many stars it holds; keptBefore[w]: how many places
// before 64 * w were kept, to find where a skeleton character stands.
void DisguisedMatcher::buildSkeleton(Workspace& work, std::string_view text) const {
  const std::size_t n = text.size(), words = n / 64 + 1;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  work.skeleton.resize(n + 16);
  work.kept.resize(words);
  auto* out = reinterpret_cast<unsigned char*>(work.skeleton.data());
  std::size_t length = 0;
  if (vectorKeys_) {
    length = simd::skeleton(level_, t, n, keys_, out, work.kept.data(), work.stars);
  } else {
    std::fill(work.kept.begin(), work.kept.end(), 0);
    unsigned last = 0xFE;
    work.stars = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned k = keyOf_[t[i]];
      const bool keep = k != simd::kSkeletonDrop && (k != last || k == simd::kSkeletonStar);
      out[length] = static_cast<unsigned char>(k);
      length += keep;
      work.kept[i / 64] |= uint64_t{keep} << (i % 64);
      work.stars += k == simd::kSkeletonStar;
      last = k;
    }
  }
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
  const auto at = std::upper_bound(work.keptBefore.begin(), work.keptBefore.end(), k);
  const std::size_t w = static_cast<std::size_t>(at - work.keptBefore.begin()) - 1;
  uint64_t bits = work.kept[w];
  for (std::size_t skip = k - work.keptBefore[w]; skip > 0; --skip) bits &= bits - 1;
  return 64 * w + static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Whether some entry may occur: one has a stretch, or one looked for everywhere finds enough
// stars. Reads the text for the search if so.
bool DisguisedMatcher::prepare(Workspace& work, std::string_view text) const {
  buildSkeleton(work, text);
  findStretches(work, text);
  if (work.stretches.empty() && work.stars < fewestStarsEverywhere_) return false;
  work.state.read(text, fold_);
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
  const auto add = [&](uint32_t pattern, std::size_t start, std::size_t length) {
    // From just after the last character kept before the first (the separators left out
    // before it belong to the stretch), to the first character of the one after the last.
    auto a = static_cast<uint32_t>(placeOf(work, start, text.size()));
    while (a > 0 && keyOf_[static_cast<unsigned char>(text[a - 1])] == simd::kSkeletonDrop) --a;
    // an occurrence starts among the characters of the first
    const auto b = static_cast<uint32_t>(placeOf(work, start + 1, text.size()));
    for (uint32_t k = patternFirst_[pattern]; k < patternFirst_[pattern + 1]; ++k) {
      const uint32_t e = patternEntries_[k];
      if (work.stamp[e] == work.epoch) {
        Workspace::Stretch& s = work.stretches[work.last[e]];
        if (a <= s.end) {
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
  if (const auto* a = std::get_if<Automaton>(&search_)) {
    a->find(work.skeleton, work.found, work.search);
    for (const search::Occurrence& o : work.found) {
      const std::size_t end = o.start + a->patternLength(o.pattern);
      for (uint32_t q = o.pattern; q != search::kNone;
           q = a->hasChains() ? a->shorter(q) : search::kNone)
        add(q, end - a->patternLength(q), a->patternLength(q));
    }
  } else if (const auto* h = std::get_if<HashedSearch>(&search_)) {
    h->find(work.skeleton, work.found, work.search);
    for (const search::Occurrence& o : work.found)
      add(o.pattern, o.start, h->patternLength(o.pattern));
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
  }
  return work.ranges;
}

disguise::EntryText DisguisedMatcher::textOf(const Entry& e) const {
  const auto* folded = reinterpret_cast<const unsigned char*>(folded_.data()) + e.offset;
  const auto* mapped = reinterpret_cast<const unsigned char*>(mapped_.data()) + e.offset;
  return {folded, mapped, e.size, e.stars, e.wordOnly, e.spaceable};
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
    state.read(text, fold_);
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

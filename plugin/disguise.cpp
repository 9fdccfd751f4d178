// Masking with disguises caught: building the skeleton search, and one entry's search over the
// stretches of a message where it can occur.
#include "disguise.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace filter {

using disguise::isCyrillic;
using disguise::isLetterOrDigit;
using disguise::isSeparator;
using disguise::isWordChar;
using disguise::lookalike;

namespace {
constexpr std::size_t kNoMatch = SIZE_MAX;
}

DisguisedMatcher::DisguisedMatcher(const Matcher::EachEntry& eachEntry, const Disguises& disguises,
                                   const Matcher::Options& options, const FoldTable& fold)
    : disguises_(disguises), fold_(fold) {
  for (int b = 0; b < 256; ++b) {
    unsigned char k = fold[b];
    if (disguises.lookalikes) k = lookalike(k);
    skeletonKey_[b] = disguises.spaced && isSeparator(k) ? 0 : (k == 0 ? 1 : k);
  }
  std::vector<std::string> skeletons;  // per entry not looked for everywhere
  uint32_t list = 0;
  eachEntry([&](std::string_view e) {
    if (list == search::kNone) throw std::length_error("word list too long");
    addEntry(e, list++, skeletons);
  });
  buildSkeletonSearch(skeletons, options);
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
  std::string skeleton = skeletonOf(std::string_view(folded_).substr(entry.offset, entry.size));
  entry.everywhere = entry.stars > 0 || skeleton.empty();
  if (entry.everywhere) fewestStarsEverywhere_ = std::min<std::size_t>(fewestStarsEverywhere_, entry.stars);
  if (!entry.everywhere) skeletons.push_back(std::move(skeleton));
  entries_.push_back(entry);
}

// The skeleton of a folded text: each character through skeletonKey_ (which takes folded
// bytes to themselves), separators left out with spaced, runs written once ("*" each time).
std::string DisguisedMatcher::skeletonOf(std::string_view folded) const {
  std::string s;
  for (const char c : folded) {
    const unsigned char k = skeletonKey_[static_cast<unsigned char>(c)];
    if (k == 0 || (!s.empty() && static_cast<unsigned char>(s.back()) == k && k != '*')) continue;
    s.push_back(static_cast<char>(k));
  }
  return s;
}

// The distinct skeletons, longest first (so that none contains an earlier one and the search
// form keeps them all), and for each the entries that have it.
void DisguisedMatcher::buildSkeletonSearch(std::vector<std::string>& skeletons,
                                           const Matcher::Options& options) {
  std::map<std::string_view, std::vector<uint32_t>> byText;
  std::size_t k = 0;
  for (std::size_t e = 0; e < entries_.size(); ++e)
    if (!entries_[e].everywhere) byText[skeletons[k++]].push_back(static_cast<uint32_t>(e));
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
  search::releaseIfLarge(skeletonAt);
  search::releaseIfLarge(stretches);
  search::releaseIfLarge(text);
  search::releaseIfLarge(folded);
  search::releaseIfLarge(cyrillic);
  search::releaseIfLarge(steps);
  search::releaseIfLarge(reach);
}

// The message's skeleton (disguise.h), and how many stars it holds. skeletonAt[k]: where the
// k-th skeleton character's first character stands (and, one past the last, the length). In
// one pass without branches: every character is written, and the next one goes over it
// unless it was kept.
void DisguisedMatcher::buildSkeleton(Workspace& work, std::string_view text) const {
  const std::size_t n = text.size();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  work.skeleton.resize(n + 1);
  work.skeletonAt.resize(n + 1);
  auto* skeleton = reinterpret_cast<unsigned char*>(work.skeleton.data());
  uint32_t* at = work.skeletonAt.data();
  std::size_t kept = 0, stars = 0;
  unsigned last = 0;  // the last character kept
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned k = skeletonKey_[t[i]];
    const bool star = k == '*';
    skeleton[kept] = static_cast<unsigned char>(k);
    at[kept] = static_cast<uint32_t>(i);
    kept += (k != 0) & ((k != last) | star);
    last = k != 0 ? k : last;
    stars += star;
  }
  work.skeleton.resize(kept);
  work.skeletonAt.resize(kept + 1);
  work.skeletonAt[kept] = static_cast<uint32_t>(n);
  work.stars = stars;
}

// The message's folded copy and its words' Cyrillic marks, for the entries' search.
void DisguisedMatcher::readText(Workspace& work, std::string_view text) const {
  const std::size_t n = text.size();
  work.folded.resize(n);
  foldInto(text, work.folded.data(), fold_);
  const auto* f = reinterpret_cast<const unsigned char*>(work.folded.data());
  work.cyrillic.assign(n, 0);
  for (std::size_t i = 0; i < n;) {
    if (!isWordChar(f[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    bool cyrillic = false;
    while (end < n && isWordChar(f[end])) cyrillic |= isCyrillic(f[end++]);
    if (cyrillic) std::memset(work.cyrillic.data() + i, 1, end - i);
    i = end;
  }
}

// Whether some entry may occur: one has a stretch, or one looked for everywhere finds enough
// stars. Reads the text for the search if so.
bool DisguisedMatcher::prepare(Workspace& work, std::string_view text) const {
  buildSkeleton(work, text);
  findStretches(work, text);
  if (work.stretches.empty() && work.stars < fewestStarsEverywhere_) return false;
  readText(work, text);
  return true;
}

// Each entry's stretches: where its skeleton occurs in the message's, from the first
// character of the first skeleton character to the last of the last, with the separators
// before and after, overlapping or touching ones joined.
void DisguisedMatcher::findStretches(Workspace& work, std::string_view text) const {
  if (++work.epoch == 0) std::fill(work.stamp.begin(), work.stamp.end(), 0), work.epoch = 1;
  work.stamp.resize(entries_.size(), 0);
  work.first.resize(entries_.size());
  work.last.resize(entries_.size());
  work.stretches.clear();
  work.found.clear();
  const auto add = [&](uint32_t pattern, std::size_t start, std::size_t length) {
    // From just after the last character kept before the first (the separators left out
    // before it belong to the stretch), to the first character of the one after the last.
    uint32_t a = work.skeletonAt[start];
    while (a > 0 && skeletonKey_[static_cast<unsigned char>(text[a - 1])] == 0) --a;
    const uint32_t b = work.skeletonAt[start + length];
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

// Calls visit(start, end) for each stretch of entry e: the whole text for those looked for
// everywhere, in order.
template <class Visit>
void DisguisedMatcher::forEachStretch(const Workspace& work, std::size_t e, std::size_t n,
                                      Visit visit) const {
  if (entries_[e].everywhere) {
    if (work.stars >= entries_[e].stars) visit(std::size_t{0}, n);
    return;
  }
  if (work.stamp[e] != work.epoch) return;
  for (uint32_t s = work.first[e]; s != search::kNone; s = work.stretches[s].next)
    visit(std::size_t{work.stretches[s].start}, std::size_t{work.stretches[s].end});
}

// One entry's search in the message as earlier maskings left it (the workspace's folded copy
// and marks).
class DisguisedMatcher::Search {
 public:
  Search(const DisguisedMatcher& m, const Entry& e, Workspace& work)
      : d_(m.disguises_),
        entry_(e),
        e_(reinterpret_cast<const unsigned char*>(m.folded_.data()) + e.offset),
        m_(reinterpret_cast<const unsigned char*>(m.mapped_.data()) + e.offset),
        work_(work),
        f_(reinterpret_cast<unsigned char*>(work.folded.data())),
        n_(work.folded.size()) {}

  // Calls take with the end of every kind of occurrence at p (kNoMatch where one is not).
  template <class Take>
  void eachAt(std::size_t p, Take take) const {
    if (!mayStart(p)) return;
    const std::size_t size = entry_.size;
    const bool exact = p + size <= n_ && std::memcmp(f_ + p, e_, size) == 0;
    if (exact) take(p + size);
    const bool mapped = d_.lookalikes && entry_.wordOnly;
    if (mapped && !exact) take(mappedAt(p));
    if (d_.repeats) {
      take(runsAt(p, e_, [&](std::size_t i) { return int{f_[i]}; }));
      if (mapped) take(runsAt(p, m_, [&](std::size_t i) { return mappedKey(i); }));
    }
    if (d_.spaced && entry_.spaceable) take(spacedAt(p));
  }

  // The end of the longest occurrence at p, or kNoMatch.
  std::size_t longestAt(std::size_t p) const {
    std::size_t best = kNoMatch;
    eachAt(p, [&](std::size_t end) {
      if (end != kNoMatch && (best == kNoMatch || end > best)) best = end;
    });
    return best;
  }

  // Looks for the entry in [start, end) of the text, masking each occurrence as the procedure
  // does; sink gets each masking.
  template <class Sink>
  void maskIn(std::size_t start, std::size_t end, Sink sink) {
    std::size_t pos = start;
    while (pos < end) {
      std::size_t p = pos, to = kNoMatch;
      for (; p < end; ++p)
        if ((to = longestAt(p)) != kNoMatch) break;
      if (to == kNoMatch) return;
      mask(p, to);
      sink(p, to);
      pos = resumeAt(start, p);
    }
  }

 private:
  bool mayStart(std::size_t p) const {
    return f_[p] == e_[0] || (d_.lookalikes && work_.cyrillic[p] && lookalike(f_[p]) == m_[0]);
  }
  int mappedKey(std::size_t i) const { return work_.cyrillic[i] ? int{lookalike(f_[i])} : -1; }
  bool unitMatches(std::size_t q, std::size_t i) const {
    return q < n_ &&
           (f_[q] == e_[i] || (d_.lookalikes && work_.cyrillic[q] && lookalike(f_[q]) == m_[i]));
  }

  // Within one word holding a Cyrillic letter, the mapped characters are the entry's.
  std::size_t mappedAt(std::size_t p) const {
    if (p + entry_.size > n_) return kNoMatch;
    for (std::size_t k = 0; k < entry_.size; ++k)
      if (!work_.cyrillic[p + k] || lookalike(f_[p + k]) != m_[k]) return kNoMatch;
    return p + entry_.size;
  }

  // The text's runs from p (which must start one) match the entry's runs, each at least as
  // long; key(i) is the character a run is of (-1: none).
  template <class Key>
  std::size_t runsAt(std::size_t p, const unsigned char* entry, Key key) const {
    if (f_[p] != '*' && (key(p) < 0 || (p > 0 && key(p - 1) == key(p)))) return kNoMatch;
    std::size_t q = p;
    for (std::size_t i = 0; i < entry_.size;) {
      const unsigned char c = entry[i];
      if (c == '*') {
        if (q >= n_ || f_[q] != '*') return kNoMatch;
        ++q, ++i;
        continue;
      }
      std::size_t want = 1;
      while (i + want < entry_.size && entry[i + want] == c) ++want;
      std::size_t have = 0;
      while (q < n_ && key(q) == int{c}) ++q, ++have;
      if (have < want) return kNoMatch;
      i += want;
    }
    return q;
  }

  // Spelled out from p: each character of the entry one lone character (with repeats, one run
  // of it), one run of separators between each two.
  std::size_t spacedAt(std::size_t p) const {
    if (p > 0 && isLetterOrDigit(f_[p - 1])) return kNoMatch;
    std::size_t q = p;
    for (std::size_t i = 0;; ++i) {
      if (!unitMatches(q, i)) return kNoMatch;
      std::size_t r = q + 1;
      if (d_.repeats)
        while (unitMatches(r, i)) ++r;
      if (r < n_ && isLetterOrDigit(f_[r])) return kNoMatch;
      if (i + 1 == entry_.size) return r;
      q = r;
      while (q < n_ && isSeparator(f_[q])) ++q;
      if (q == r) return kNoMatch;
    }
  }

  // Masks [p, to) in the folded copy (the caller masks the text), and takes the Cyrillic mark off
  // the rest of a word that no longer holds a Cyrillic letter.
  void mask(std::size_t p, std::size_t to) {
    for (std::size_t i = p; i < to; ++i)
      if (f_[i] != '*') f_[i] = '*', ++work_.stars;
    if (p > 0 && work_.cyrillic[p - 1]) {
      std::size_t j = p;
      while (j > 0 && isWordChar(f_[j - 1]) && !isCyrillic(f_[j - 1])) --j;
      if (j == 0 || !isWordChar(f_[j - 1])) std::memset(work_.cyrillic.data() + j, 0, p - j);
    }
    std::memset(work_.cyrillic.data() + p, 0, to - p);
    if (to < n_ && work_.cyrillic[to]) {
      std::size_t j = to;
      while (j < n_ && isWordChar(f_[j]) && !isCyrillic(f_[j])) ++j;
      if (j == n_ || !isWordChar(f_[j])) std::memset(work_.cyrillic.data() + to, 0, j - to);
    }
  }

  // Where the search goes on after a masking at p. A masking can make an earlier place an
  // occurrence (a character before it now stands alone; a run before it now ends), but no
  // occurrence of an entry without "*" holds a "*": the search goes back to just after the
  // star before p. One holding "*" may take the new stars: back by its length less one, or
  // with repeats (runs of any length) to the start.
  std::size_t resumeAt(std::size_t start, std::size_t p) const {
    if (entry_.stars == 0) {
      std::size_t j = p;
      while (j > start && f_[j - 1] != '*') --j;
      return j;
    }
    if (d_.repeats) return start;
    return p - start >= entry_.size ? p - entry_.size + 1 : start;
  }

  const Disguises& d_;
  const Entry& entry_;
  const unsigned char* e_;  // the folded entry
  const unsigned char* m_;  // the same mapped
  Workspace& work_;
  unsigned char* f_;  // the folded text
  std::size_t n_;
};

bool DisguisedMatcher::maskInPlace(Workspace& work, std::string_view text, std::string_view& result,
                                   std::vector<MaskStep>* steps) const {
  result = text;
  if (entries_.empty() || text.empty() || !prepare(work, text)) return false;
  bool masked = false;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    Search search(*this, entries_[e], work);
    forEachStretch(work, e, text.size(), [&](std::size_t a, std::size_t b) {
      search.maskIn(a, b, [&](std::size_t p, std::size_t to) {
        if (!masked) work.text.assign(text), masked = true;
        std::memset(work.text.data() + p, '*', to - p);
        if (steps) steps->push_back({entries_[e].list, p, to - p});
      });
    });
  }
  if (masked) result = work.text;
  return masked;
}

void DisguisedMatcher::forEachOccurrence(Workspace& work, std::string_view text,
                                         const OccurrenceSink& sink) const {
  if (entries_.empty() || text.empty() || !prepare(work, text)) return;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Search search(*this, entries_[e], work);
    forEachStretch(work, e, text.size(), [&](std::size_t a, std::size_t b) {
      for (std::size_t p = a; p < b; ++p)
        if (const std::size_t to = search.longestAt(p); to != kNoMatch)
          sink(entries_[e].list, p, to);
    });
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
    Workspace work;
    one.buildSkeleton(work, text);
    one.readText(work, text);
    bool found = false;
    Search(one, one.entries_[0], work).eachAt(pos, [&](std::size_t to) { found |= to == end; });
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

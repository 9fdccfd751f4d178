// Where the entries may occur disguised in one message: its skeleton, the search of it, and
// the places whose text holds a disguise.
#include "disguise/index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "simd/bitscan.h"

namespace filter {

std::size_t disguise::edgeZoneEnd(std::string_view text, const FoldTable& fold,
                                  std::size_t window) {
  const std::size_t n = text.size();
  if (n <= window) return n;
  const auto at = [&](std::size_t i) { return fold[static_cast<unsigned char>(text[i])]; };
  std::size_t end = window;
  while (end < n && end < 2 * window && (isWordChar(at(end)) || at(end) == at(end - 1))) ++end;
  return end;
}

void DisguiseIndex::Workspace::releaseLarge() {
  search.releaseLarge();
  search::releaseIfLarge(found);
  search::releaseIfLarge(shown);
  search::releaseIfLarge(skeletonRoom);
  if (skeletonRoom.empty()) skeletonLength = 0;
  search::releaseIfLarge(kept);
  search::releaseIfLarge(keptBefore);
  search::releaseIfLarge(places);
  search::releaseIfLarge(separators);
  search::releaseIfLarge(members);
  search::releaseIfLarge(chainKept);
  search::releaseIfLarge(chains);
  search::releaseIfLarge(chainBefore);
  search::releaseIfLarge(stretches);
  search::releaseIfLarge(sorted);
  search::releaseIfLarge(counting);
  search::releaseIfLarge(entries);
  search::releaseIfLarge(first);
  search::releaseIfLarge(ranges);
}

namespace {
// The set bits of x (the builds' baseline has no popcnt instruction).
int bitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}
// For each byte and r < 8: the place of its r-th set bit (from 0; 8 where it has no such bit).
constexpr std::array<std::array<uint8_t, 8>, 256> kSelectInByte = [] {
  std::array<std::array<uint8_t, 8>, 256> t{};
  for (int x = 0; x < 256; ++x) {
    int r = 0;
    for (auto& place : t[x]) place = 8;
    for (int b = 0; b < 8; ++b)
      if (x >> b & 1) t[x][r++] = static_cast<uint8_t>(b);
  }
  return t;
}();

// The place of the r-th set bit of x (from 0; x has more than r): the byte that holds it by
// the bytes' counts added up in one multiplication and compared with r all at once, then the
// bit within it from a table. No branch: the hits' places come in no order the processor could
// guess.
std::size_t selectBit(uint64_t x, std::size_t r) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  uint64_t c = x - ((x >> 1) & 0x5555555555555555u);
  c = (c & 0x3333333333333333u) + ((c >> 2) & 0x3333333333333333u);
  c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  const uint64_t upTo = c * kOnes;  // byte k: the bits in bytes 0 to k (at most 64)
  // High bit of byte k: upTo's byte k <= r (no borrow: 0x80 + r exceeds every byte).
  const uint64_t atMost = ((r * kOnes) | kHigh) - upTo;
  const auto byte = static_cast<unsigned>((((atMost & kHigh) >> 7) * kOnes) >> 56);
  const auto before = static_cast<std::size_t>(((upTo << 8) >> (8 * byte)) & 0xFF);
  const auto bits = static_cast<unsigned>(x >> (8 * byte)) & 0xFF;
  return 8 * std::size_t{byte} + kSelectInByte[bits][r - before];
}

// The last w < size with counts[w] <= k (counts ascending, counts[0] <= k): halving without a
// branch, each step a conditional move, since the places asked for come in no order the
// processor could guess.
std::size_t lastAtMost(const uint32_t* counts, std::size_t size, std::size_t k) {
  const uint32_t* at = counts;
  for (std::size_t left = size; left > 1;) {
    const std::size_t half = left / 2;
    at = at[half] <= k ? at + half : at;
    left -= half;
  }
  return static_cast<std::size_t>(at - counts);
}
}  // namespace

// The message's skeleton (simd.h), and how many stars it holds; keptBefore[w]: how many places
// before 64 * w were kept, to find where a skeleton character stands.
void DisguiseIndex::buildSkeleton(Workspace& work, std::string_view text) const {
  const std::size_t n = text.size(), words = n / 64 + 1;
  if (work.skeletonRoom.size() < n + 16) work.skeletonRoom.resize(n + 16);
  work.kept.resize(words);
  work.keptBefore.resize(words + 1);
  const std::size_t length =
      simd::skeleton(level_, reinterpret_cast<const unsigned char*>(text.data()), n, keys_, keyOf_,
                     reinterpret_cast<unsigned char*>(work.skeletonRoom.data()), work.kept.data(),
                     work.keptBefore.data(), work.stars);
  work.skeletonLength = length;
}

// Where skeleton character k stands in the message (its length for one past the last).
// The hits come nearly in order of place, so the 64 places that hold it are those of the last
// one asked for, or the next 64. Any other word is first looked for where the skeleton's mean
// density puts it and a few words either side (prose keeps much the same share of every word),
// then found by halving: each step a dependent load (a walk word by word to it would cost one
// per word, over the whole message for a few far hits).
std::size_t DisguiseIndex::placeOf(Workspace& work, std::size_t k, std::size_t n) {
  if (k >= work.skeletonLength) return n;
  if (!work.places.empty()) return work.places[k];
  const std::vector<uint32_t>& before = work.keptBefore;  // kept.size() + 1 counts
  const std::size_t words = work.kept.size();
  std::size_t w = std::min(work.placeWord, words - 1);
  if (before[w] > k || (w + 2 < before.size() && before[w + 2] <= k)) {
    // before[0] is 0 and before[words] the skeleton's length: no step leaves [0, words).
    const auto holds = [&](std::size_t v) { return before[v] <= k && k < before[v + 1]; };
    w = std::min<std::size_t>(words - 1, uint64_t{k} * words / work.skeletonLength);
    for (int step = 0; step < 4 && !holds(w); ++step) before[w] > k ? --w : ++w;
    if (!holds(w)) w = lastAtMost(before.data(), words, k);
  } else if (before[w + 1] <= k) {
    ++w;
  }
  work.placeWord = w;
  return 64 * w + selectBit(work.kept[w], k - before[w]);
}

// The skeleton character that character c of the chains is.
std::size_t DisguiseIndex::chainPlace(const Workspace& work, std::size_t c) {
  const std::vector<uint32_t>& before = work.chainBefore;  // chainKept.size() + 1 counts
  const auto w = static_cast<std::size_t>(std::upper_bound(before.begin(), before.end() - 1, c) -
                                          before.begin() - 1);
  return 64 * w + selectBit(work.chainKept[w], c - before[w]);
}

// The first kept place after p (n when there is none): the kept places' bits, searched on.
std::size_t DisguiseIndex::nextKept(const Workspace& work, std::size_t p, std::size_t n) {
  std::size_t w = (p + 1) >> 6;
  if (w >= work.kept.size()) return n;
  uint64_t bits = work.kept[w] & (~uint64_t{0} << ((p + 1) & 63));
  while (bits == 0) {
    if (++w >= work.kept.size()) return n;
    bits = work.kept[w];
  }
  return 64 * w + lowestSet(bits);
}

// Whether the stretch text[from, to) that a skeleton hit stands for, holding no separator the
// skeleton left out, can hold an occurrence that is not exact: where it holds a disguise the
// options catch (a character that is one in itself, as a Latin look-alike, or, with repeats, a
// run of one character).
bool DisguiseIndex::holdsDisguise(std::string_view text, std::size_t from, std::size_t to) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = from; i < to; ++i)
    if (disguising_[t[i]] || (disguises_.repeats && i > from && fold_[t[i]] == fold_[t[i - 1]]))
      return true;
  return false;
}

// Whether a hit of entry's collapsed skeleton (length keys from skeleton character start, its
// text running to end) has, for each of the entry's runs of one key, as many characters of
// that key in the text it stands for. Each occurrence that skeleton shows (exact, look-alike,
// stretched: its characters side by side) puts the characters of each of the entry's runs in
// one run of the text's, so a hit without them holds none. A hit of its spelled-out skeleton
// (as long as the entry) needs no more than the hit itself.
bool DisguiseIndex::runsFit(Workspace& work, std::string_view text, const Entry& entry,
                            std::size_t start, std::size_t length, std::size_t end) const {
  const auto* folded = reinterpret_cast<const unsigned char*>(folded_.data()) + entry.offset;
  std::size_t runs = 0;
  for (uint32_t k = 0; k < entry.size; ++k)
    runs += k == 0 || keyOf_[folded[k]] != keyOf_[folded[k - 1]];
  if (runs != length) return true;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t from = placeOf(work, start, text.size());
  for (uint32_t k = 0, i = 0; k < entry.size; ++i) {
    const uint8_t key = keyOf_[folded[k]];
    uint32_t run = 1;
    while (k + run < entry.size && keyOf_[folded[k + run]] == key) ++run;
    k += run;
    const std::size_t to = i + 1 < length ? placeOf(work, start + i + 1, text.size()) : end;
    if (run > 1) {
      std::size_t have = 0;
      for (std::size_t p = from; p < to; ++p) have += keyOf_[t[p]] == key;
      if (have < run) return false;
    }
    from = to;
  }
  return true;
}

// A hit of skeleton pattern, length keys long, whose first skeleton character is start: a
// stretch for each of its entries, where the hit can hold an occurrence that is not exact.
// It can, where its text holds no separator the skeleton left out, where it holds a disguise
// (holdsDisguise()); where it holds such a separator, only a spelled-out occurrence, whose
// characters are apart: not where two characters of different keys stand together. Between
// two skeleton characters the text holds repeats of the first one's key, then the separators
// left out, if any: so a separator stands just before a character, or that character stands
// together with the one before it (with a key of its own, but for "*" after "*"). Both are
// told from the byte just before each of the hit's characters, found from the kept places'
// bits (or the places written out, when hits are many). With chains the skeleton leaves no
// separator out: its hits are of the first kind (the spelled-out ones are the chains' and, of
// two characters, those of skeletons holding the separators' key, whose hits always go on).
void DisguiseIndex::addHit(Workspace& work, std::string_view text, uint32_t pattern,
                           std::size_t start, std::size_t length) const {
  const std::size_t n = text.size();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  auto a = static_cast<uint32_t>(placeOf(work, start, n));
  const bool always = patternAlways_[pattern];
  bool separated = false, together = false;
  std::size_t last = a, b = n;  // the places of its last character and of the one after its first
  for (std::size_t k = 1; k < length; ++k) {
    last = work.places.empty() ? nextKept(work, last, n) : work.places[start + k];
    if (k == 1) b = last;
    const unsigned before = keyOf_[t[last - 1]];
    if (before == simd::kSkeletonDrop)
      separated = true;
    else if (before != keyOf_[t[last]])
      together = true;
    if (!always && separated && together) return;
  }
  if (length == 1) b = placeOf(work, start + 1, n);
  // The text it stands for runs to the end of its last character's run.
  std::size_t end = last + 1;
  const uint8_t lastKey = keyOf_[t[last]];
  while (end < n && keyOf_[t[end]] == lastKey) ++end;
  if (!always && !separated && !holdsDisguise(text, a, end)) return;
  while (a > 0 && keyOf_[t[a - 1]] == simd::kSkeletonDrop) --a;
  for (uint32_t k = patternFirst_[pattern]; k < patternFirst_[pattern + 1]; ++k) {
    const uint32_t e = patternEntries_[k];
    if (entries_[e].runs && !runsFit(work, text, entries_[e], start, length, end)) continue;
    work.stretches.push_back({e, a, static_cast<uint32_t>(b)});
  }
}

// A hit of skeleton pattern in the chains, length keys long from their character start: each
// key one character (or run) standing apart, so a spelled-out occurrence of the pattern's
// entries that have as many characters, which may start in the run of the first.
void DisguiseIndex::addChainHit(Workspace& work, std::string_view text, uint32_t pattern,
                                std::size_t start, std::size_t length) const {
  const std::size_t n = text.size(), k = chainPlace(work, start);
  const auto a = static_cast<uint32_t>(placeOf(work, k, n));
  const auto b = static_cast<uint32_t>(placeOf(work, k + 1, n));
  for (uint32_t i = patternFirst_[pattern]; i < patternFirst_[pattern + 1]; ++i) {
    const uint32_t e = patternEntries_[i];
    if (entries_[e].spaceable && entries_[e].size == length) work.stretches.push_back({e, a, b});
  }
}

// The skeleton's chains, where spelled-out occurrences show: with spaced, a spelled-out
// occurrence's characters (or runs) stand in the skeleton one key each with a separator's key
// between each two, as "x S y S z"; those of three or more have a lone key inside (a separator's
// key just before it and just after), and end two places either side of one. So the keys of
// those places, in order, with kSkeletonNone after each chain's last where there is room for
// it, hold every such occurrence as its keys side by side: of its entry's spelled-out skeleton.
// (Entries of two characters are looked for in the skeleton itself: every key beside a
// separator's would be in the chains.) Returns their length.
std::size_t DisguiseIndex::buildChains(Workspace& work) const {
  const std::size_t length = work.skeletonLength, words = (length + 63) / 64;
  if (!spelledChains_ || length < 5) return 0;  // (a chain of three is five keys)
  const auto* k = reinterpret_cast<const unsigned char*>(work.skeletonRoom.data());
  // Per word of 64 skeleton characters (and the words past the last, whose places count as
  // separators' keys, so that they hold no key): s the separators' keys, the lone keys, m the
  // keys of the chains, kept those and the place after each chain's last key (the next place
  // not of a chain, unless it is the separator's key before one: the chain going on). One pass,
  // each word's bits from those of the two after it.
  std::vector<uint64_t>& s = work.separators;
  std::vector<uint64_t>& m = work.members;
  std::vector<uint64_t>& kept = work.chainKept;
  s.resize(words + 3);
  m.resize(words);
  kept.resize(words);
  s[words] = s[words + 1] = s[words + 2] = ~uint64_t{0};
  simd::byteBits(chainLevel_, k, length, simd::kSkeletonSeparator, s.data());
  if (length % 64 != 0) s[words - 1] |= ~uint64_t{0} << (length % 64);  // no key there
  const auto loneOf = [&](std::size_t w, uint64_t before) {
    return ~s[w] & (s[w] << 1 | before >> 63) & (s[w] >> 1 | s[w + 1] << 63);
  };
  const auto chainOf = [&](std::size_t w, uint64_t lonePrevious, uint64_t lone, uint64_t loneNext) {
    return (lone | lone << 2 | lonePrevious >> 62 | lone >> 2 | loneNext << 62) & ~s[w];
  };
  // lone1, lone2: the lone keys of words w and w + 1; chain0, chain1: the chains' of w - 1, w.
  uint64_t lone1 = loneOf(0, 0), lone2 = loneOf(1, s[0]);
  uint64_t chain0 = 0, chain1 = chainOf(0, 0, lone1, lone2);
  for (std::size_t w = 0; w < words; ++w) {
    const uint64_t lone3 = loneOf(w + 2, s[w + 1]);
    const uint64_t chain2 = chainOf(w + 1, lone1, lone2, lone3);
    const uint64_t after = chain1 << 1 | chain0 >> 63;
    const uint64_t goesOn = s[w] & (chain1 >> 1 | chain2 << 63);
    m[w] = chain1;
    kept[w] = chain1 | (after & ~chain1 & ~goesOn);
    lone1 = lone2, lone2 = lone3;
    chain0 = chain1, chain1 = chain2;
  }
  if (length % 64 != 0) kept[words - 1] &= (uint64_t{1} << (length % 64)) - 1;
  if (work.chains.size() < length + 64) work.chains.resize(length + 64);
  work.chainBefore.resize(words + 1);
  const std::size_t count = simd::packBytes(
      chainLevel_, k, length, kept.data(), m.data(), simd::kSkeletonNone,
      reinterpret_cast<unsigned char*>(work.chains.data()), work.chainBefore.data());
  return count;
}

// The stretches where an entry's occurrence that is not exact can start: where its skeleton
// occurs in the message's and the text it stands for holds a disguise, from the characters its
// first skeleton character stands for (with the separators left out before them) to the first
// character of the next one.
void DisguiseIndex::findStretches(Workspace& work, std::string_view text) const {
  const std::size_t n = text.size();
  work.stretches.clear();
  work.found.clear();
  work.shown.clear();
  work.hits = 0;
  work.placeWord = 0;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  // Many occurrences: every skeleton character's place written out once is quicker than
  // looking each up.
  const auto placesIfMany = [&] {
    work.places.clear();
    if (work.found.empty() || work.found.size() < work.skeletonLength / 8) return;
    work.places.resize(work.skeletonLength);
    std::size_t k = 0;
    for (std::size_t w = 0; w < work.kept.size(); ++w)
      for (uint64_t bits = work.kept[w]; bits != 0; bits &= bits - 1)
        work.places[k++] = static_cast<uint32_t>(64 * w + lowestSet(bits));
  };
  // The hits of one search in the skeleton's characters [from, to), its patterns numbered
  // from base on.
  const auto hits = [&](const SkeletonSearch& search, std::size_t from, std::size_t to,
                        uint32_t base) {
    const std::string_view piece = work.skeleton().substr(from, to - from);
    work.found.clear();
    if (const auto* a = std::get_if<Automaton>(&search)) {
      a->find(piece, work.found, work.search);
      work.hits += work.found.size();
      if (&search == &search_) placesIfMany();
      for (const search::Occurrence& o : work.found) {
        const std::size_t end = from + o.start + a->patternLength(o.pattern);
        work.shown.push_back({static_cast<uint32_t>(from + o.start), static_cast<uint32_t>(end)});
        for (uint32_t q = o.pattern; q != search::kNone;
             q = a->hasChains() ? a->shorter(q) : search::kNone)
          addHit(work, text, base + q, end - a->patternLength(q), a->patternLength(q));
      }
    } else if (const auto* h = std::get_if<HashedSearch>(&search)) {
      h->find(piece, work.found, work.search);
      work.hits += work.found.size();
      if (&search == &search_) placesIfMany();
      for (const search::Occurrence& o : work.found) {
        const std::size_t start = from + o.start, length = h->patternLength(o.pattern);
        work.shown.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(start + length)});
        addHit(work, text, base + o.pattern, start, length);
      }
    }
  };
  hits(search_, 0, work.skeletonLength, 0);
  // Spelled-out occurrences: in the chains, by the same search.
  if (const std::size_t count = buildChains(work); count > 0) {
    const std::string_view chains(work.chains.data(), count);
    work.found.clear();
    if (const auto* a = std::get_if<Automaton>(&search_)) {
      // Mostly a few characters (a line's chains): by the table alone, whose walk costs less
      // then than the four-letter filter's setup.
      if (count < kShortChains)
        a->findInTable(chains, work.found, work.search);
      else
        a->find(chains, work.found, work.search);
      for (const search::Occurrence& o : work.found) {
        const std::size_t end = o.start + a->patternLength(o.pattern);
        for (uint32_t q = o.pattern; q != search::kNone;
             q = a->hasChains() ? a->shorter(q) : search::kNone)
          addChainHit(work, text, q, end - a->patternLength(q), a->patternLength(q));
      }
    } else if (const auto* h = std::get_if<HashedSearch>(&search_)) {
      h->find(chains, work.found, work.search);
      for (const search::Occurrence& o : work.found)
        addChainHit(work, text, o.pattern, o.start, h->patternLength(o.pattern));
    }
    work.hits += work.found.size();
  }
  if (std::holds_alternative<std::monostate>(runSearch_)) return;
  // The short collapsed skeletons only where a skeleton character stands for a run (a text
  // character left out that is no separator): each hit holds one such character. The pieces
  // around them are joined where they overlap, so that no hit is found twice.
  std::size_t from = 0, to = 0;
  for (std::size_t w = 0; w < work.kept.size(); ++w) {
    uint64_t left = ~work.kept[w];
    if (64 * w + 64 > n) left &= n > 64 * w ? (uint64_t{1} << (n - 64 * w)) - 1 : 0;
    for (; left != 0; left &= left - 1) {
      const std::size_t bit = lowestSet(left);
      const uint8_t key = keyOf_[t[64 * w + bit]];
      if (key == simd::kSkeletonDrop || key == simd::kSkeletonSeparator) continue;
      // Left out as like the one before it: part of skeleton character m's run.
      const std::size_t m =
          work.keptBefore[w] +
          static_cast<std::size_t>(bitCount(work.kept[w] & ((uint64_t{1} << bit) - 1))) - 1;
      const std::size_t a = m >= kRunKeys - 1 ? m - (kRunKeys - 1) : 0;
      const std::size_t b = std::min(work.skeletonLength, m + kRunKeys);
      if (a > to) {
        if (to > from) hits(runSearch_, from, to, runBase_);
        from = a;
      }
      to = b;
    }
  }
  if (to > from) hits(runSearch_, from, to, runBase_);
}

// The stretches by entry, in order, joined where they overlap or touch; the entries tried
// everywhere merged in at their place in the list (those holding "*" may find stars that
// earlier maskings make, so they are tried whatever the text holds).
void DisguiseIndex::gather(Workspace& work, std::size_t n) const {
  std::vector<Workspace::Stretch>& s = work.stretches;
  const auto byPlace = [](const Workspace::Stretch& x, const Workspace::Stretch& y) {
    return x.entry != y.entry ? x.entry < y.entry : x.start < y.start;
  };
  if (s.size() * 4 < entries_.size()) {
    std::sort(s.begin(), s.end(), byPlace);
  } else {
    // By counting, linear in the stretches; an entry's come in order of place from each of
    // its (at most two) skeletons, so its own are sorted only when they are not in order.
    std::vector<uint32_t>& at = work.counting;
    at.assign(entries_.size() + 1, 0);
    for (const Workspace::Stretch& x : s) ++at[x.entry + 1];
    for (std::size_t e = 0; e < entries_.size(); ++e) at[e + 1] += at[e];
    work.sorted.resize(s.size());
    for (const Workspace::Stretch& x : s) work.sorted[at[x.entry]++] = x;
    s.swap(work.sorted);
    for (std::size_t i = 0; i < s.size();) {
      std::size_t j = i + 1;
      bool inOrder = true;
      for (; j < s.size() && s[j].entry == s[i].entry; ++j) inOrder &= s[j - 1].start <= s[j].start;
      if (!inOrder)
        std::sort(s.begin() + static_cast<std::ptrdiff_t>(i),
                  s.begin() + static_cast<std::ptrdiff_t>(j), byPlace);
      i = j;
    }
  }
  work.entries.clear(), work.first.clear(), work.ranges.clear();
  std::size_t next = 0;  // of everywhere_
  const auto everywhereBefore = [&](uint32_t e) {
    for (; next < everywhere_.size() && everywhere_[next] < e; ++next) {
      work.entries.push_back(everywhere_[next]);
      work.first.push_back(static_cast<uint32_t>(work.ranges.size()));
      work.ranges.push_back({0, static_cast<uint32_t>(n)});
    }
  };
  for (std::size_t i = 0; i < s.size();) {
    const uint32_t e = s[i].entry;
    everywhereBefore(e);
    work.entries.push_back(e);
    work.first.push_back(static_cast<uint32_t>(work.ranges.size()));
    for (; i < s.size() && s[i].entry == e; ++i) {
      if (work.ranges.size() > work.first.back() && s[i].start <= work.ranges.back().end)
        work.ranges.back().end = std::max(work.ranges.back().end, s[i].end);
      else
        work.ranges.push_back({s[i].start, s[i].end});
    }
  }
  everywhereBefore(search::kNone);
  work.first.push_back(static_cast<uint32_t>(work.ranges.size()));
}

void DisguiseIndex::find(Workspace& work, std::string_view text, std::size_t edge) const {
  work.stretches.clear();
  work.shown.clear();
  work.hits = 0;
  work.length = 0;
  edge = std::min(edge, text.size());
  if (entries_.empty() || text.empty()) {
    work.entries.clear(), work.first.assign(1, 0), work.ranges.clear();
    return;
  }
  buildSkeleton(work, text.substr(0, edge));
  work.length = edge;
  findStretches(work, text.substr(0, edge));
  if (work.stretches.empty() && everywhere_.empty()) {  // as in most messages: nothing to gather
    work.entries.clear(), work.first.assign(1, 0), work.ranges.clear();
    return;
  }
  gather(work, text.size());
}

// An exact occurrence of a kept entry shows in the skeleton search as a hit of the entry's
// skeleton (disguise/index.h: its characters side by side are the hit's keys, its runs within
// theirs), so it lies in the text from the first place of the hit's first skeleton character to
// the place of the skeleton character after its last (the text's end after the last one).
// An entry the index left out holds an earlier one that always masks first, so it never masks,
// and its occurrences need not be found. The hits' skeleton stretches are joined where they
// overlap or touch, so that the pieces lie apart and no occurrence is found twice.
// So exactPieces(), for a message with hits:
bool DisguiseIndex::piecesOfHits(Workspace& work, std::size_t n,
                                 std::vector<disguise::Range>& pieces) const {
  std::vector<disguise::Range>& s = work.shown;
  // Each piece costs a search's setup: beyond one in 256 places (or a quarter of the text
  // covered) one search of the whole is quicker.
  if (s.size() > n / 64 + 4 || n < 256) return false;
  const auto byStart = [](const disguise::Range& a, const disguise::Range& b) {
    return a.start < b.start;
  };
  if (!std::is_sorted(s.begin(), s.end(), byStart)) std::sort(s.begin(), s.end(), byStart);
  std::size_t covered = 0;
  for (std::size_t i = 0; i < s.size();) {
    uint32_t end = s[i].end;
    std::size_t j = i + 1;
    for (; j < s.size() && s[j].start <= end; ++j) end = std::max(end, s[j].end);
    const auto from = static_cast<uint32_t>(placeOf(work, s[i].start, n));
    const auto to = static_cast<uint32_t>(placeOf(work, end, n));
    pieces.push_back({from, to});
    covered += to - from;
    i = j;
  }
  return covered <= n / 4 && pieces.size() * 256 <= n;
}

}  // namespace filter

// The four-letter filter's rows and the start table that confirms its candidates (grams.h).
#include "search/grams.h"

#include <algorithm>
#include <tuple>

#include "search/prefilter.h"

namespace filter {

namespace {

// Finds where a list's patterns start in a text, in stages that go from cheap to exact. Rows
// filled from the patterns mark candidate places by four codes; a second table, built in one go
// from the folded texts, thins those marks by five codes and then compares whole patterns at a
// single place. Scanning changes neither table: marks, places, occurrences and budget all belong
// to the caller, who passes them from step to step. An early stage may let through too much but
// must not drop a true start, because nothing later brings a place back.
constexpr uint32_t kAllCodes = ~uint32_t{0};

// The lowest set bit of a machine word (not zero).
inline std::size_t lowestBit(std::size_t m) {
  if constexpr (sizeof m == 8) return static_cast<std::size_t>(__builtin_ctzll(m));
  return static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
}

// Five bits a code, the first on top: codes 1, 2, 3 give 1024 + 64 + 3 = row 1091.
uint32_t rowOf(unsigned a, unsigned b, unsigned c) { return a << 10 | b << 5 | c; }

// A set of codes with code c at bit 31 - c, as the rows hold them.
uint32_t reversed(uint32_t set) {
  uint32_t r = 0;
  for (unsigned c = 0; c < 32; ++c) r |= (set >> c & 1) << (31 - c);
  return r;
}

// Calls back with every code of a set.
template <class F>
void eachCode(uint32_t set, F f) {
  // set & (set - 1) clears the lowest bit, so codes come in rising order and an empty set makes no
  // call: 0b0110 gives 1, then 2.
  for (; set; set &= set - 1) f(static_cast<unsigned>(__builtin_ctz(set)));
}

}  // namespace

// Turns the fold table round: each byte's code is filed under the byte it folds to, which is how
// add() learns all the codes a folded character may have in raw text. Rows start at zero and let
// nothing through.
GramFilter::GramFilter(const FoldTable& fold) : rows_(kRows, 0) {
  for (unsigned b = 0; b < 256; ++b)
    codesOf_[fold[b]] |= uint32_t{1} << code(static_cast<unsigned char>(b));
}

// Sets bits for every combination of codes the four characters may have. A one-character pattern
// with a single code opens 1024 rows in the first loop and touches all 32768 in the second; an
// empty one would mark every place.
void GramFilter::add(std::string_view folded) {
  uint32_t set[4];
  for (std::size_t k = 0; k < 4; ++k)
    set[k] = k < folded.size() ? codesOf_[static_cast<unsigned char>(folded[k])] : kAllCodes;
  const uint64_t high = uint64_t{reversed(set[3])} << 32;
  const uint32_t low = reversed(set[0]);
  eachCode(set[0], [&](unsigned a) {
    eachCode(set[1], [&](unsigned b) {
      eachCode(set[2], [&](unsigned c) { rows_[rowOf(a, b, c)] |= high; });
    });
  });
  // The same pattern again, seen from one place further on: the row is that of its last three
  // codes, and the first code is the bit. Both halves must be kept in step, as either may be the
  // one tested for a place.
  eachCode(set[1], [&](unsigned b) {
    eachCode(set[2], [&](unsigned c) {
      eachCode(set[3], [&](unsigned d) { rows_[rowOf(b, c, d)] |= low; });
    });
  });
}

double GramFilter::passRate(unsigned lowest) const {
  std::array<double, kCodes> p{};
  double all = 0;
  for (unsigned b = lowest; b < 256; ++b) {
    const double f = Prefilter::frequency(static_cast<unsigned char>(b));
    p[code(static_cast<unsigned char>(b))] += f;
    all += f;
  }
  // Makes the frequencies of the bytes from lowest on add up to one, so lowest must leave some
  // byte with a frequency above zero.
  for (double& x : p) x /= all;
  double rate = 0;
  for (uint32_t r = 0; r < kRows; ++r) {
    // Only the high half is summed: the low half describes the same patterns from the next place
    // and would count them twice.
    const uint32_t high = reversed(static_cast<uint32_t>(rows_[r] >> 32));
    if (high == 0) continue;
    double next = 0;
    eachCode(high, [&](unsigned d) { next += p[d]; });
    rate += p[r >> 10] * p[r >> 5 & 31] * p[r & 31] * next;
  }
  return rate;
}

void GramFilter::mark(const unsigned char* text, std::size_t n, std::vector<uint64_t>& marks,
                      simd::Level level) const {
  // One word for each 64 places begun: 65 bytes take two words.
  marks.resize((n + 63) / 64);
  simd::markGrams(level, text, n, rows_.data(), marks.data());
}

uint32_t StartTable::codesIndex(const unsigned char* folded, std::size_t k) {
  uint32_t index = 0;
  for (std::size_t j = 0; j < k; ++j) index = index << 5 | GramFilter::code(folded[j]);
  return index;
}

// Sorts the patterns into groups, sizes the slots by the number of groups, fills the sieve from
// each pattern, then stores group by group. The slots must be marked empty and the bitsets sized
// before addGroup() writes to them.
StartTable::StartTable(const std::vector<std::string_view>& patterns, const FoldTable& fold)
    : fold_(fold) {
  // The patterns by key (bytes held, then the bytes), shorter ones first within a key.
  struct Keyed {
    uint32_t bytes, key, length, pattern;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(patterns.size());
  for (uint32_t q = 0; q < patterns.size(); ++q) {
    const std::string_view p = patterns[q];
    // An empty pattern has no first byte to key on, and the bitsets are indexed by length - 1; it
    // is left out here and in the sieve loop alike.
    if (p.empty()) continue;
    const auto bytes = static_cast<uint32_t>(std::min<std::size_t>(p.size(), 4));
    uint32_t key = 0;
    // The first byte goes lowest: "ab" gives 0x6261. The number of bytes is kept beside the key,
    // since "a" and "a" followed by a zero byte give the same number.
    for (uint32_t k = 0; k < bytes; ++k) key |= uint32_t{static_cast<unsigned char>(p[k])} << 8 * k;
    keyed.push_back({bytes, key, static_cast<uint32_t>(p.size()), q});
  }
  // Ordering by length within a key lets probe() stop at the first pattern too long for the text
  // left; the pattern number last keeps equal texts in list order.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.bytes, a.key, a.length, a.pattern) <
           std::tie(b.bytes, b.key, b.length, b.pattern);
  });
  std::size_t groups = 0;
  for (std::size_t i = 0; i < keyed.size(); ++i)
    groups += i == 0 || keyed[i].bytes != keyed[i - 1].bytes || keyed[i].key != keyed[i - 1].key;
  // The free third also ends the searches: probing stops only at an empty slot or the key itself.
  // 10 groups fit in 16 slots, 11 need 32.
  std::size_t size = 16;
  while (size * 2 < groups * 3) size *= 2;  // at most two thirds full
  Slot empty{};
  empty.pattern = search::kNone;
  slots_.assign(size, empty);
  mask_ = static_cast<uint32_t>(size - 1);
  for (std::size_t k = 0; k < 3; ++k) shortKeys_[k].resize(std::size_t{1} << 5 * (k + 1));
  // Folding and coding joined in one lookup, indexed by the raw byte of the text.
  for (unsigned b = 0; b < 256; ++b) foldedCode_[b] = GramFilter::code(fold[b]);
  for (std::size_t k = 0; k < 5; ++k) sieve_[k].resize(std::size_t{1} << kSiftBits[k]);
  for (const std::string_view p : patterns) {
    if (p.empty()) continue;
    // Five codes in 25 bits, the first on top; the zeros standing for missing characters are
    // shifted out again by siftIndex().
    uint32_t codes = 0;
    for (std::size_t k = 0; k < 5; ++k)
      codes = codes << 5 | (k < p.size() ? GramFilter::code(static_cast<unsigned char>(p[k])) : 0);
    const unsigned length = static_cast<unsigned>(std::min<std::size_t>(p.size(), 5));
    const uint32_t index = siftIndex(codes, length);
    sieve_[length - 1].set(index);
    sieveLengths_ |= 1u << length;
  }
  std::vector<uint32_t> members;
  for (std::size_t i = 0; i < keyed.size();) {
    members.clear();
    std::size_t end = i;
    while (end < keyed.size() && keyed[end].bytes == keyed[i].bytes &&
           keyed[end].key == keyed[i].key)
      members.push_back(keyed[end++].pattern);
    addGroup(patterns, members.data(), members.size(), keyed[i].key, keyed[i].bytes);
    i = end;
  }
}

// Used both to fill and to test the sieve, so the two agree. Lengths five and four squeeze 25 and
// 20 bits into 18 and 16 by the top bits of a product; a collision merely keeps a place too many.
// For length 2 the shift is 15, leaving the first two codes.
uint32_t StartTable::siftIndex(uint32_t codes, unsigned length) {
  switch (length) {
    case 5: return (codes * 0x9E3779B1u) >> (32 - kSiftBits[4]);
    case 4: return ((codes >> 5) * 0x85EBCA77u) >> (32 - kSiftBits[3]);
    default: return codes >> 5 * (5 - length);  // exact: 5, 10 or 15 bits
  }
}

std::size_t StartTable::sift(const unsigned char* t, std::size_t n,
                             const std::vector<uint64_t>& marks,
                             std::vector<uint32_t>& places) const {
  // Two short loops, each with few values live (the 32-bit build has seven registers): the
  // marked places listed, then tested and kept in place.
  std::size_t marked = 0;
  uint32_t* out = places.data();  // grown as the marked places need, kept from call to call
  constexpr std::size_t kSplit = sizeof(std::size_t) == 8 ? 1 : 2, kBits = 64 / kSplit;
  for (std::size_t w = 0; w < marks.size(); ++w) {
    if (marks[w] == 0) continue;
    // Room for a whole word's 64 places is made beforehand, so the inner loop needs no check. The
    // pointer is taken again because growing may move the storage.
    if (places.size() < marked + 64) {
      places.resize(std::max<std::size_t>(256, 2 * places.size()));
      out = places.data();
    }
    for (std::size_t h = 0; h < kSplit; ++h)  // a machine word at a time
      for (auto m = static_cast<std::size_t>(marks[w] >> kBits * h); m; m &= m - 1)
        out[marked++] = static_cast<uint32_t>(w * 64 + h * kBits + lowestBit(m));
  }
  // With n = 10, places 0 to 5 are tested, the last reading bytes 5 to 9; places 6 to 9 are kept
  // untested.
  const std::size_t tested = n >= 4 ? n - 4 : 0;  // places with five bytes
  const auto bit = [&](unsigned length, uint32_t codes) {
    const uint32_t index = siftIndex(codes, length);
    return sieve_[length - 1].test(index);
  };
  // Bits 4 and 3 stand for those lengths; 3u << 1 covers lengths one and two together.
  const bool four = sieveLengths_ & 1u << 4, three = sieveLengths_ & 1u << 3,
             shorter = sieveLengths_ & 3u << 1;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < marked; ++k) {
    const uint32_t i = out[k];
    uint32_t keep = 1;
    if (i < tested) {
      const unsigned char* p = t + i;
      const uint32_t codes = uint32_t{foldedCode_[p[0]]} << 20 | uint32_t{foldedCode_[p[1]]} << 15 |
                             uint32_t{foldedCode_[p[2]]} << 10 | uint32_t{foldedCode_[p[3]]} << 5 |
                             foldedCode_[p[4]];
      keep = bit(5, codes);  // the other lengths where some pattern has them
      if (four) keep |= bit(4, codes);
      if (three) keep |= bit(3, codes);
      if (shorter) keep |= bit(2, codes) | bit(1, codes);
    }
    // Written every time, but the end moves on only for a kept place, so a refused one is
    // overwritten by the next. kept never passes k, so no unread place is lost.
    out[kept] = i;
    kept += keep;
  }
  return kept;
}

// One group into its slot: the shortest pattern there, the others as records; every pattern's
// text into text_.
void StartTable::addGroup(const std::vector<std::string_view>& patterns, const uint32_t* members,
                          std::size_t count, uint32_t key, uint32_t bytes) {
  keyBytes_ |= 1u << (bytes - 1);
  // Below four bytes the key is the whole pattern, so all members have the same text and the first
  // one's codes serve for the group.
  if (bytes < 4) {
    const std::string_view p = patterns[members[0]];
    const uint32_t index = codesIndex(reinterpret_cast<const unsigned char*>(p.data()), bytes);
    shortKeys_[bytes - 1].set(index);
  }
  const auto append = [&](uint32_t q) {
    const auto offset = static_cast<uint32_t>(text_.size());
    text_.append(patterns[q]);
    return Record{q, offset, static_cast<uint32_t>(patterns[q].size())};
  };
  const Record shortest = append(members[0]);
  Slot slot{};
  slot.key = key;
  slot.pattern = shortest.pattern;
  slot.length = shortest.length;
  slot.offset = shortest.offset;
  // Taken before the other members are pushed, so it points at the first of them; they stay next
  // to each other and in order of length.
  slot.rest = static_cast<uint32_t>(records_.size());
  slot.others = static_cast<uint32_t>(count - 1);
  slot.bytes = static_cast<uint8_t>(bytes);
  const std::string_view p = patterns[members[0]];
  // With a four-byte key, a pattern of 9 bytes has its last 5 here, while one of 20 has bytes 4 to
  // 10 and the rest is read from text_.
  for (std::size_t k = bytes; k < p.size() && k < bytes + kTail; ++k) slot.tail[k - bytes] = p[k];
  for (std::size_t m = 1; m < count; ++m) records_.push_back(append(members[m]));
  // Steps on to the next free slot without comparing keys, as each group is added once.
  uint32_t s = hash(key, bytes) & mask_;
  while (slots_[s].pattern != search::kNone) s = (s + 1) & mask_;
  slots_[s] = slot;
}

// Whether the text at place i holds the pattern of that text and length from byte from on.
inline bool StartTable::matches(const unsigned char* t, std::size_t i, uint32_t from,
                                uint32_t offset, uint32_t length) const {
  // The caller has checked that length bytes are left from place i. When from equals length
  // nothing remains to compare and the answer is true.
  const char* p = text_.data() + offset;
  for (uint32_t k = from; k < length; ++k)
    if (fold_[t[i + k]] != static_cast<unsigned char>(p[k])) return false;
  return true;
}

// False means only that the budget ran out; a key that is absent or patterns that differ still
// give true.
inline bool StartTable::probe(const unsigned char* t, std::size_t left, std::size_t i, uint32_t key,
                              uint32_t bytes, std::vector<search::Occurrence>& found,
                              std::size_t& budget) const {
  for (uint32_t s = hash(key, bytes) & mask_;; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.pattern == search::kNone) return true;
    if (slot.key != key || slot.bytes != bytes) continue;
    if (slot.length > left) return true;  // the others are longer still
    // Each pattern compared costs one and its length, at most.
    if (std::size_t{1} + slot.length > budget) return false;
    // Charged in full before comparing, even if the first byte then differs: a pattern of 9 bytes
    // takes 10, and a budget of 9 stops the search untouched.
    budget -= std::size_t{1} + slot.length;
    // The bytes in the slot first: most places end there.
    const std::size_t inSlot = std::min<std::size_t>(slot.length, bytes + kTail);
    std::size_t k = bytes;
    while (k < inSlot && fold_[t[i + k]] == static_cast<unsigned char>(slot.tail[k - bytes])) ++k;
    // Reached the end of what the slot holds: a short pattern is thereby confirmed, a longer one
    // goes on from byte k in text_.
    if (k == inSlot && matches(t, i, static_cast<uint32_t>(k), slot.offset, slot.length))
      found.push_back({slot.pattern, static_cast<uint32_t>(i)});
    for (uint32_t r = slot.rest; r < slot.rest + slot.others; ++r) {
      const Record& other = records_[r];
      if (other.length > left) break;
      if (std::size_t{1} + other.length > budget) return false;
      budget -= std::size_t{1} + other.length;
      // Compared from the end of the key, since the slot's tail belongs to the shortest pattern
      // only. Equal texts each get their own occurrence.
      if (matches(t, i, bytes, other.offset, other.length))
        found.push_back({other.pattern, static_cast<uint32_t>(i)});
    }
    return true;
  }
}

bool StartTable::startsAt(const unsigned char* t, std::size_t n, std::size_t i,
                          std::vector<search::Occurrence>& found, std::size_t& budget) const {
  const std::size_t left = n - i;
  const std::size_t have = std::min<std::size_t>(left, 4);
  uint32_t key = 0, codes = 0;
  // Near the end of the text fewer than four bytes go in, and probe() is asked only for keys that
  // fit.
  for (std::size_t k = 0; k < have; ++k) {
    const unsigned char f = fold_[t[i + k]];
    key |= uint32_t{f} << 8 * k;
    if (k < 3) codes = codes << 5 | GramFilter::code(f);
  }
  // Keys of fewer than four bytes where their codes say one may stand.
  for (uint32_t bytes = 1; bytes <= have && bytes < 4; ++bytes) {
    if (!(keyBytes_ >> (bytes - 1) & 1)) continue;
    // Drops the codes after the first bytes ones: with three codes held, a key of one byte shifts
    // by 10; with two held, by 5. The result must match codesIndex().
    const uint32_t index = codes >> 5 * (std::min<std::size_t>(have, 3) - bytes);
    // Different bytes can share a code, so a set bit only earns a probe, with the key cut to its
    // low bytes (0xFFFF for two).
    if (shortKeys_[bytes - 1].test(index) &&
        !probe(t, left, i, key & ((1u << 8 * bytes) - 1), bytes, found, budget))
      return false;
  }
  return have < 4 || !(keyBytes_ & 8) || probe(t, left, i, key, 4, found, budget);
}

// Counts what the containers have reserved, not the object itself.
std::size_t StartTable::memoryBytes() const {
  std::size_t bytes =
      slots_.capacity() * sizeof(Slot) + records_.capacity() * sizeof(Record) + text_.capacity();
  for (const auto& keys : shortKeys_) bytes += keys.memoryBytes();
  for (const auto& bits : sieve_) bytes += bits.memoryBytes();
  return bytes;
}

}  // namespace filter

// The four-letter filter's rows and the start table that confirms its candidates (grams.h).
#include "grams.h"

#include <algorithm>
#include <tuple>

#include "prefilter.h"

namespace filter {

namespace {

// Turns patterns into bits with add, runs a message over those bits with mark, and lets startsAt
// compare the pattern bytes at a place. The two classes share no state: each is filled from the
// same folded patterns, the rows admitting false starts that the table then rejects. Patterns have
// to be added before mark runs, since a start whose pattern is not yet in the rows can go
// unmarked. passRate reads the filled rows to estimate how many places go on to the table.
constexpr uint32_t kAllCodes = ~uint32_t{0};

uint32_t rowOf(unsigned a, unsigned b, unsigned c) { return a << 10 | b << 5 | c; }

// Calls back with every code of a set.
template <class F>
void eachCode(uint32_t set, F f) {
  // Each step clears the lowest set bit, so an empty set makes no call and __builtin_ctz never
  // sees zero, for which it is undefined.
  for (; set; set &= set - 1) f(static_cast<unsigned>(__builtin_ctz(set)));
}

}  // namespace

GramFilter::GramFilter(const FoldTable& fold) : rows_(kRows, 0) {
  // The fold table inverted: a byte that nothing folds to keeps an empty set, and a pattern with
  // it among its first four sets no bits.
  for (unsigned b = 0; b < 256; ++b)
    codesOf_[fold[b]] |= uint32_t{1} << code(static_cast<unsigned char>(b));
}

void GramFilter::add(std::string_view folded) {
  uint32_t set[4];
  for (std::size_t k = 0; k < 4; ++k)
    set[k] = k < folded.size() ? codesOf_[static_cast<unsigned char>(folded[k])] : kAllCodes;
  const uint64_t high = uint64_t{set[3]} << 32;
  eachCode(set[0], [&](unsigned a) {
    eachCode(set[1], [&](unsigned b) {
      eachCode(set[2], [&](unsigned c) { rows_[rowOf(a, b, c)] |= high; });
    });
  });
  // The same pattern seen from one place later, so both loops must cover the same code sets or the
  // two halves of a row would disagree.
  eachCode(set[1], [&](unsigned b) {
    eachCode(set[2], [&](unsigned c) {
      eachCode(set[3], [&](unsigned d) { rows_[rowOf(b, c, d)] |= set[0]; });
    });
  });
}

double GramFilter::passRate() const {
  std::array<double, kCodes> p{};
  double all = 0;
  for (unsigned b = 0; b < 256; ++b) {
    const double f = Prefilter::frequency(static_cast<unsigned char>(b));
    p[code(static_cast<unsigned char>(b))] += f;
    all += f;
  }
  for (double& x : p) x /= all;
  double rate = 0;
  for (uint32_t r = 0; r < kRows; ++r) {
    const uint32_t high = static_cast<uint32_t>(rows_[r] >> 32);
    // The upper halves alone describe every admitted four-code combination; counting the lower
    // ones too would count each twice.
    if (high == 0) continue;
    double next = 0;
    eachCode(high, [&](unsigned d) { next += p[d]; });
    rate += p[r >> 10] * p[r >> 5 & 31] * p[r & 31] * next;
  }
  return rate;
}

void GramFilter::mark(const unsigned char* text, std::size_t n, std::vector<uint64_t>& marks,
                      simd::Level level) const {
  marks.resize((n + 63) / 64);
  simd::markGrams(level, text, n, rows_.data(), marks.data());
}

StartTable::StartTable(const std::vector<std::string_view>& patterns, const FoldTable& fold)
    : fold_(fold) {
  offset_.push_back(0);
  for (const std::string_view p : patterns) {
    text_.append(p);
    offset_.push_back(static_cast<uint32_t>(text_.size()));
  }
  // The patterns by key (bytes held, then the bytes), shorter ones first within a key.
  struct Keyed {
    uint32_t bytes, key, length, pattern;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(patterns.size());
  for (uint32_t q = 0; q < patterns.size(); ++q) {
    const std::string_view p = patterns[q];
    if (p.empty()) continue;
    // For example "ab" gives bytes 2 and key 0x6261, while "abcde" and "abcdx" share the four-byte
    // key of "abcd".
    const auto bytes = static_cast<uint32_t>(std::min<std::size_t>(p.size(), 4));
    uint32_t key = 0;
    for (uint32_t k = 0; k < bytes; ++k) key |= uint32_t{static_cast<unsigned char>(p[k])} << 8 * k;
    keyed.push_back({bytes, key, static_cast<uint32_t>(p.size()), q});
    keyBytes_ |= 1u << (bytes - 1);
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.bytes, a.key, a.length, a.pattern) <
           std::tie(b.bytes, b.key, b.length, b.pattern);
  });
  std::size_t groups = 0;
  for (std::size_t i = 0; i < keyed.size(); ++i)
    groups += i == 0 || keyed[i].bytes != keyed[i - 1].bytes || keyed[i].key != keyed[i - 1].key;
  // At least half the slots stay empty, so a probe for an absent key ends: 8 groups take 16 slots,
  // 9 take 32.
  std::size_t size = 16;
  while (size < 2 * groups) size *= 2;
  slots_.assign(size, Slot{0, 0, 0, 0});
  mask_ = static_cast<uint32_t>(size - 1);
  members_.reserve(keyed.size());
  for (std::size_t i = 0; i < keyed.size();) {
    std::size_t end = i;
    while (end < keyed.size() && keyed[end].bytes == keyed[i].bytes &&
           keyed[end].key == keyed[i].key)
      members_.push_back(keyed[end++].pattern);
    uint32_t s = hash(keyed[i].key, keyed[i].bytes) & mask_;
    while (slots_[s].count != 0) s = (s + 1) & mask_;
    slots_[s] = {keyed[i].key, static_cast<uint32_t>(members_.size() - (end - i)),
                 static_cast<uint32_t>(end - i), keyed[i].bytes};
    i = end;
  }
}

void StartTable::startsAt(const unsigned char* t, std::size_t n, std::size_t i,
                          std::vector<search::Occurrence>& found) const {
  const std::size_t left = n - i;
  uint32_t key = 0;
  // The key grows by one text byte per pass, so shorter patterns are reported first; i must not
  // exceed n, or left would wrap around.
  for (uint32_t bytes = 1; bytes <= 4 && bytes <= left; ++bytes) {
    key |= uint32_t{fold_[t[i + bytes - 1]]} << 8 * (bytes - 1);
    if (!(keyBytes_ >> (bytes - 1) & 1)) continue;
    uint32_t s = hash(key, bytes) & mask_;
    for (; slots_[s].count != 0; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.key != key || slot.bytes != bytes) continue;
      for (uint32_t m = slot.first; m < slot.first + slot.count; ++m) {
        const uint32_t q = members_[m];
        const uint32_t length = offset_[q + 1] - offset_[q];
        if (length > left) break;  // the rest are longer still
        const char* p = text_.data() + offset_[q];
        // The key has already proved the first bytes equal, so patterns of up to three bytes match
        // here without any comparison.
        uint32_t k = bytes;
        while (k < length && fold_[t[i + k]] == static_cast<unsigned char>(p[k])) ++k;
        if (k == length) found.push_back({q, static_cast<uint32_t>(i)});
      }
      break;
    }
  }
}

std::size_t StartTable::memoryBytes() const {
  return slots_.capacity() * sizeof(Slot) + members_.capacity() * sizeof(uint32_t) +
         text_.capacity() + offset_.capacity() * sizeof(uint32_t);
}

}  // namespace filter

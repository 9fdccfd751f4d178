// The SIMD prefilter: its buckets and nibble masks, and the search for candidate places.
#include "search/prefilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace filter {

namespace {

constexpr std::size_t K = Prefilter::kPrefix;
constexpr std::size_t kWholeByteWords = 4;  // whole words from which the AVX-512 kernel runs

// Russian letters per thousand letters of text, а to я (ё apart); commonly published figures.
constexpr double kLetters[32] = {80.1, 15.9, 45.4, 17.0,  29.8, 84.5, 9.4,  16.5, 73.5, 12.1, 34.9,
                                 44.0, 32.1, 67.0, 109.7, 28.1, 47.3, 54.7, 62.6, 26.2, 2.6,  9.7,
                                 4.8,  14.4, 7.3,  3.6,   0.4,  19.0, 17.4, 3.2,  6.4,  20.1};
constexpr double kYo = 0.4;

// The nibble sets of one bucket at one prefix position: bit l of lo when a byte of low nibble
// l is let through, bit h of hi for high nibble h. The bucket lets through their product.
struct NibbleSets {
  uint16_t lo = 0, hi = 0;
  void add(unsigned x) { lo |= uint16_t(1u << (x & 15)), hi |= uint16_t(1u << (x >> 4)); }
};

// frequency() of every byte, worked out once.
const std::array<double, 256>& frequencies() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (unsigned x = 0; x < 256; ++x) t[x] = Prefilter::frequency(static_cast<unsigned char>(x));
    return t;
  }();
  return table;
}

// How often a byte the sets let through stands in Russian text: over the set bits only (the
// sets of a bucket are mostly sparse), from the table.
double weight(NibbleSets s) {
  const std::array<double, 256>& f = frequencies();
  double w = 0;
  for (unsigned hi = s.hi; hi; hi &= hi - 1) {
    const unsigned h = static_cast<unsigned>(__builtin_ctz(hi));
    for (unsigned lo = s.lo; lo; lo &= lo - 1)
      w += f[h << 4 | static_cast<unsigned>(__builtin_ctz(lo))];
  }
  return w;
}

using Bucket = std::array<NibbleSets, K>;

// The nibble sets of a prefix alone: every byte folding to a prefix byte; any byte past its end.
Bucket ofPrefix(std::string_view prefix, const FoldTable& fold) {
  Bucket b{};
  for (std::size_t p = 0; p < K; ++p) {
    if (p >= prefix.size()) {
      b[p] = {0xFFFF, 0xFFFF};
      continue;
    }
    for (unsigned x = 0; x < 256; ++x)
      if (fold[x] == static_cast<unsigned char>(prefix[p])) b[p].add(x);
  }
  return b;
}

// The bucket with a prefix's nibble sets added.
Bucket with(Bucket b, const Bucket& prefix) {
  for (std::size_t p = 0; p < K; ++p) b[p].lo |= prefix[p].lo, b[p].hi |= prefix[p].hi;
  return b;
}

// How likely the bucket is to let a place of Russian text through (positions independent).
double likelihood(const Bucket& b) {
  if (b[0].lo == 0) return 0;  // empty
  double l = 1;
  for (const NibbleSets& s : b) l *= std::min(1.0, weight(s));
  return l;
}

}  // namespace

double Prefilter::frequency(unsigned char x) {
  // Of all characters: letters about 80 %, spaces 15 %, the rest punctuation and digits;
  // capitals a twentieth of their small letters; Latin letters rare.
  if (x >= 0xE0) return kLetters[x - 0xE0] * 0.8e-3;
  if (x >= 0xC0) return kLetters[x - 0xC0] * 0.04e-3;
  if (x == 0xB8) return kYo * 0.8e-3;
  if (x == 0xA8) return kYo * 0.04e-3;
  if (x == ' ') return 0.15;
  if (x == '.' || x == ',') return 0.012;
  if (x == '!' || x == '?' || x == '-' || x == '\r' || x == '\n') return 0.003;
  if ((x >= 'a' && x <= 'z') || (x >= '0' && x <= '9')) return 0.001;
  if (x >= 'A' && x <= 'Z') return 0.0002;
  return 0.00005;
}

void Prefilter::add(std::string_view folded) { prefixes_.emplace_back(folded.substr(0, K)); }

void Prefilter::finish(simd::Level level, bool always, const FoldTable& fold, double maxRate) {
  // Shortest first, each prefix once; each to the bucket it adds the least likelihood to.
  std::sort(prefixes_.begin(), prefixes_.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  prefixes_.erase(std::unique(prefixes_.begin(), prefixes_.end()), prefixes_.end());
  std::array<Bucket, 8> buckets{};
  std::array<double, 8> like{};
  for (const std::string& prefix : prefixes_) {
    const Bucket own = ofPrefix(prefix, fold);
    std::size_t best = 0;
    double bestGain = 2;
    Bucket bestBucket{};
    for (std::size_t b = 0; b < buckets.size(); ++b) {
      const Bucket next = with(buckets[b], own);
      const double gain = likelihood(next) - like[b];
      if (gain < bestGain) best = b, bestGain = gain, bestBucket = next;
    }
    buckets[best] = bestBucket;
    like[best] += bestGain;
    // The whole-byte sets: just the bytes that fold to the prefix's (any past its end).
    for (std::size_t p = 0; p < K; ++p)
      for (unsigned x = 0; x < 256; ++x)
        if (p >= prefix.size() || fold[x] == static_cast<unsigned char>(prefix[p]))
          masks_.bytes[p][x] |= uint8_t(1u << best);
  }
  double none = 1;  // the likelihood that no bucket lets a place through
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    none *= 1 - std::min(1.0, like[b]);
    for (std::size_t p = 0; p < K; ++p)
      for (unsigned n = 0; n < 16; ++n) {
        if (buckets[b][p].lo >> n & 1) masks_.lo[p][n] |= uint8_t(1u << b);
        if (buckets[b][p].hi >> n & 1) masks_.hi[p][n] |= uint8_t(1u << b);
      }
  }
  const double rate = 1 - none;
  const bool any = !prefixes_.empty();
  prefixes_.clear();
  prefixes_.shrink_to_fit();
  level_ = any && (always || rate <= maxRate) ? level : simd::Level::Off;
}

namespace {

// Whether the kernel may read the rest in place: restWords words of places from done on read
// 64 * restWords + K - 1 bytes, past the text's end; allowed when the last of them lies in the
// 4 KiB page that holds the text's last byte (a page is readable whole or not at all, and pages
// are never smaller), so the read can never fault. The bytes past the end only decide marks of
// places whose K bytes run past it, and those are set anyway. It spares the copy, whose stores
// the kernel's loads would read back at once (a stall on a short line). The sanitizers would
// count those bytes as read out of bounds: there the copy is always taken.
bool restReadInPlace(const unsigned char* t, std::size_t n, std::size_t done,
                     std::size_t restWords) {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  return false;
#endif
#endif
  const auto last = reinterpret_cast<std::uintptr_t>(t + n - 1);
  const auto lastRead = reinterpret_cast<std::uintptr_t>(t + done) + 64 * restWords + K - 2;
  return (last >> 12) == (lastRead >> 12);
}

}  // namespace

void Prefilter::mark(const unsigned char* t, std::size_t n, std::vector<uint64_t>& marks) const {
  const std::size_t all = (n + 63) / 64;
  marks.resize(all);
  // Whole words while the prefixes of all their places are in the text; the rest (under 66
  // bytes) from a copy with zeros after it, its bits past the last full prefix then set.
  const std::size_t words = n >= K - 1 ? (n - (K - 1)) / 64 : 0;
  const std::size_t done = words * 64;
  uint64_t* restMarks = marks.data() + words;
  const std::size_t restWords = all - words;  // 0, 1 or 2
  // The whole-byte kernel loads 768 bytes of tables before its first word: below a few words
  // the nibble kernel is the quicker (a 60-byte line: about 3 ns), and so it is for the rest.
  const simd::Level nibbles = std::min(level_, simd::Level::Avx2);
  if (words > 0)
    simd::markCandidates(words >= kWholeByteWords ? level_ : nibbles, t, words, marks.data(),
                         masks_);
  if (restWords > 0 && restReadInPlace(t, n, done, restWords)) {
    simd::markCandidates(nibbles, t + done, restWords, restMarks, masks_);
  } else if (restWords > 0) {
    alignas(32) unsigned char rest[2 * 64 + K] = {};
    std::memcpy(rest, t + done, n - done);
    simd::markCandidates(nibbles, rest, restWords, restMarks, masks_);
  }
  for (std::size_t i = n >= K - 1 ? n - (K - 1) : 0; i < n; ++i)
    marks[i >> 6] |= uint64_t{1} << (i & 63);
  if (n & 63) marks[all - 1] &= ~uint64_t{0} >> (64 - (n & 63));  // no places past the end
}

}  // namespace filter

// The vector types and the kernels written once over them (see simd.h).
#include "simd.h"

#include <cstring>
#include <string_view>

#include "disguise_rules.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define FILTER_SIMD_X86 1
#endif

namespace filter::simd {

#ifdef FILTER_SIMD_X86
namespace {

// Sixteen bytes: SSE2, and SSSE3 for shuffle() (called only from code compiled for SSSE3).
struct V128 {
  static constexpr std::size_t kWidth = 16;
  __m128i v;
  static V128 load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
  static V128 loadMasks(const uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  static V128 all(char c) { return {_mm_set1_epi8(c)}; }
  static V128 zero() { return {_mm_setzero_si128()}; }
  void store(void* p) const { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  V128 operator&(V128 o) const { return {_mm_and_si128(v, o.v)}; }
  V128 operator|(V128 o) const { return {_mm_or_si128(v, o.v)}; }
  V128 andNot(V128 o) const { return {_mm_andnot_si128(o.v, v)}; }  // this and not o
  V128 equal(V128 o) const { return {_mm_cmpeq_epi8(v, o.v)}; }
  V128 greater(V128 o) const { return {_mm_cmpgt_epi8(v, o.v)}; }  // as signed bytes
  V128 operator+(V128 o) const { return {_mm_add_epi8(v, o.v)}; }
  V128 shiftedRight4() const { return {_mm_srli_epi16(v, 4)}; }
  // Each byte the one before it, the first the last of before.
  __attribute__((target("ssse3"))) V128 after(V128 before) const {
    return {_mm_alignr_epi8(v, before.v, 15)};
  }
  __attribute__((target("ssse3"))) V128 shuffle(V128 index) const {
    return {_mm_shuffle_epi8(v, index.v)};
  }
  uint64_t bits() const { return static_cast<uint32_t>(_mm_movemask_epi8(v)) & 0xFFFFu; }
};

// Thirty-two bytes: AVX2 (used only from code compiled for it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
struct V256 {
  static constexpr std::size_t kWidth = 32;
  __m256i v;
  static V256 load(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
  static V256 loadMasks(const uint8_t* p) {  // sixteen bytes, in both halves
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
  }
  static V256 all(char c) { return {_mm256_set1_epi8(c)}; }
  static V256 zero() { return {_mm256_setzero_si256()}; }
  void store(void* p) const { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  V256 operator&(V256 o) const { return {_mm256_and_si256(v, o.v)}; }
  V256 operator|(V256 o) const { return {_mm256_or_si256(v, o.v)}; }
  V256 andNot(V256 o) const { return {_mm256_andnot_si256(o.v, v)}; }  // this and not o
  V256 equal(V256 o) const { return {_mm256_cmpeq_epi8(v, o.v)}; }
  V256 greater(V256 o) const { return {_mm256_cmpgt_epi8(v, o.v)}; }  // as signed bytes
  V256 operator+(V256 o) const { return {_mm256_add_epi8(v, o.v)}; }
  V256 after(V256 before) const {  // each byte the one before it
    return {_mm256_alignr_epi8(v, _mm256_permute2x128_si256(before.v, v, 0x21), 15)};
  }
  V256 shiftedRight4() const { return {_mm256_srli_epi16(v, 4)}; }
  V256 shuffle(V256 index) const { return {_mm256_shuffle_epi8(v, index.v)}; }  // per half
  uint64_t bits() const { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// --- the kernels -------------------------------------------------------------------------------

template <class V>
std::size_t copyUntilZeroWith(const char* from, char* to, std::size_t n) {
  constexpr std::size_t W = V::kWidth;
  const V zero = V::zero();
  std::size_t i = 0;
  for (; i + 4 * W <= n; i += 4 * W) {  // four at once: one test and branch for the four
    const V a = V::load(from + i), b = V::load(from + i + W), c = V::load(from + i + 2 * W),
            d = V::load(from + i + 3 * W);
    if ((a.equal(zero) | b.equal(zero) | c.equal(zero) | d.equal(zero)).bits()) break;
    a.store(to + i), b.store(to + i + W), c.store(to + i + 2 * W), d.store(to + i + 3 * W);
  }
  for (; i + W <= n; i += W) {
    const V v = V::load(from + i);
    if (v.equal(zero).bits()) break;  // a zero among these
    v.store(to + i);
  }
  for (; i < n && from[i] != '\0'; ++i) to[i] = from[i];
  return i;
}

template <class V>
bool copyMaskingWith(const char* from, std::size_t n, char* to, const unsigned char* bytes,
                     std::size_t count, const std::array<bool, 256>& isOne) {
  constexpr std::size_t W = V::kWidth;
  V one[kMaxBytes];
  for (std::size_t k = 0; k < count; ++k) one[k] = V::all(static_cast<char>(bytes[k]));
  const auto hits = [&](V v) {
    V hit = v.equal(one[0]);
    for (std::size_t k = 1; k < count; ++k) hit = hit | v.equal(one[k]);
    return hit;
  };
  // Up to the first block holding one, without writing: four blocks to a test, then one.
  std::size_t i = 0;
  for (; i + 4 * W <= n; i += 4 * W)
    if ((hits(V::load(from + i)) | hits(V::load(from + i + W)) | hits(V::load(from + i + 2 * W)) |
         hits(V::load(from + i + 3 * W)))
            .bits())
      break;
  for (; i + W <= n; i += W)
    if (hits(V::load(from + i)).bits()) break;
  std::size_t first = i;
  while (first < n && !isOne[static_cast<unsigned char>(from[first])]) ++first;
  if (first == n) return false;
  std::memcpy(to, from, i);
  const V star = V::all('*');
  for (; i + W <= n; i += W) {
    const V v = V::load(from + i), hit = hits(v);
    (v.andNot(hit) | (hit & star)).store(to + i);
  }
  for (; i < n; ++i) to[i] = isOne[static_cast<unsigned char>(from[i])] ? '*' : from[i];
  return true;
}

// The buckets that may hold a pattern whose byte p stands at t, for V::kWidth places.
template <class V>
V bucketsAt(const unsigned char* t, std::size_t p, const V* lo, const V* hi) {
  const V nibble = V::all(0x0F);
  const V v = V::load(t + p);
  return lo[p].shuffle(v & nibble) & hi[p].shuffle(v.shiftedRight4() & nibble);
}

template <class V>
void markCandidatesWith(const unsigned char* t, std::size_t words, uint64_t* marks,
                        const NibbleMasks& lo, const NibbleMasks& hi) {
  static_assert(kPrefix == 3 && 64 % V::kWidth == 0);
  V l[kPrefix], h[kPrefix];
  for (std::size_t p = 0; p < kPrefix; ++p)
    l[p] = V::loadMasks(lo[p].data()), h[p] = V::loadMasks(hi[p].data());
  const V zero = V::zero();
  const uint64_t blockBits = V::kWidth == 64 ? ~uint64_t{0} : (uint64_t{1} << V::kWidth) - 1;
  for (std::size_t w = 0; w < words; ++w, t += 64) {
    uint64_t word = 0;
    for (std::size_t b = 0; b < 64; b += V::kWidth) {
      const unsigned char* at = t + b;
      const V m = bucketsAt(at, 0, l, h) & bucketsAt(at, 1, l, h) & bucketsAt(at, 2, l, h);
      word |= (~m.equal(zero).bits() & blockBits) << b;
    }
    marks[w] = word;
  }
}

// Entry points compiled for their instruction set, the kernel inlined whole into each.
__attribute__((target("ssse3"), flatten)) void markSsse3(const unsigned char* t, std::size_t words,
                                                         uint64_t* marks, const NibbleMasks& lo,
                                                         const NibbleMasks& hi) {
  markCandidatesWith<V128>(t, words, marks, lo, hi);
}

__attribute__((target("avx2"), flatten)) void markAvx2(const unsigned char* t, std::size_t words,
                                                       uint64_t* marks, const NibbleMasks& lo,
                                                       const NibbleMasks& hi) {
  markCandidatesWith<V256>(t, words, marks, lo, hi);
}

// --- the skeleton of the disguised search ------------------------------------------------------

// For each byte mask m, the places of its set bits in order (a shuffle that packs them), for
// the low eight bytes of a register and for the high eight.
struct PackTable {
  alignas(16) uint8_t index[2][256][16];
  uint8_t count[256];  // how many bits m has (no popcnt instruction below SSE4.2)
};
constexpr PackTable kPack = [] {
  PackTable t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int b = 0; b < 8; ++b)
      if (m & (1 << b)) {
        t.index[0][m][k] = static_cast<uint8_t>(b);
        t.index[1][m][k++] = static_cast<uint8_t>(8 + b);
      }
    t.count[m] = static_cast<uint8_t>(k);
    for (; k < 16; ++k) t.index[0][m][k] = t.index[1][m][k] = 0x80;
  }
  return t;
}();

// The separators as nibble masks: bit h of lo[l] for each separator h * 16 + l among the high
// nibbles 0, 2, 3, 5, 7 (each its own bit, so the test is exact).
struct SeparatorMasks {
  alignas(16) uint8_t lo[16], hi[16];
};
constexpr SeparatorMasks kSeparatorMasks = [] {
  SeparatorMasks m{};
  constexpr int highs[] = {0, 2, 3, 5, 7};
  for (int k = 0; k < 5; ++k) {
    m.hi[highs[k]] = static_cast<uint8_t>(1 << k);
    for (int l = 0; l < 16; ++l) {
      if (disguise::isSeparator(static_cast<unsigned char>(highs[k] * 16 + l)))
        m.lo[l] |= static_cast<uint8_t>(1 << k);
    }
  }
  return m;
}();

// Packs the bytes of the kept places (bits of m) of a register's sixteen bytes to to; returns
// how many. From the register itself: storing it and loading parts back would stall.
__attribute__((target("ssse3"))) std::size_t pack16(__m128i v, unsigned m, uint8_t* to) {
  const auto at = [](int half, unsigned bits) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.index[half][bits]));
  };
  const unsigned lo = m & 0xFF, hi = (m >> 8) & 0xFF;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(v, at(0, lo)));
  to += kPack.count[lo];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(v, at(1, hi)));
  return kPack.count[lo] + kPack.count[hi];
}

__attribute__((target("ssse3"))) std::size_t pack(const V128& key, uint64_t m, uint8_t* to) {
  return pack16(key.v, static_cast<unsigned>(m), to);
}

__attribute__((target("avx2"))) std::size_t pack(const V256& key, uint64_t m, uint8_t* to) {
  const std::size_t first = pack16(_mm256_castsi256_si128(key.v), static_cast<unsigned>(m), to);
  return first +
         pack16(_mm256_extracti128_si256(key.v, 1), static_cast<unsigned>(m >> 16), to + first);
}

template <class V>
std::size_t skeletonWith(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                         unsigned char* out, uint64_t* kept, std::size_t& stars) {
  constexpr std::size_t W = V::kWidth;
  const V nibble = V::all(0x0F), low5 = V::all(0x1F), bit4 = V::all(0x10), ones = V::all(-1);
  const V latinLo = V::loadMasks(keys.latin.data()), latinHi = V::loadMasks(keys.latin.data() + 16);
  const V digits = V::loadMasks(keys.digits.data());
  const V sepLo = V::loadMasks(kSeparatorMasks.lo), sepHi = V::loadMasks(kSeparatorMasks.hi);
  const V zero = V::zero(), star = V::all('*'), drop = V::all(static_cast<char>(kSkeletonDrop));
  const auto select = [](V mask, V a, V b) { return (a & mask) | b.andNot(mask); };
  const uint64_t blockBits = (uint64_t{1} << W) - 1;
  V previous = V::all(static_cast<char>(0xFE));  // no key
  alignas(32) uint8_t buffer[W];
  std::size_t length = 0, starCount = 0;
  const std::size_t words = n / 64;
  for (std::size_t w = 0; w < words; ++w) {
    uint64_t word = 0;
    for (std::size_t b = 0; b < 64; b += W) {
      const V v = V::load(t + 64 * w + b);
      const V five = v & low5;
      const V cyrillic = v.greater(V::all(-65)) & zero.greater(v);
      const V separator = ones.andNot(
          (sepLo.shuffle(v & nibble) & sepHi.shuffle(v.shiftedRight4() & nibble)).equal(zero));
      const V yo = (v | bit4).equal(V::all(static_cast<char>(0xB8)));
      const V control = V::all(0x20).greater(v) & v.greater(V::all(-1));
      V key, isStar = zero;
      if ((cyrillic | separator | yo | control).bits() == blockBits) {
        // Only Cyrillic letters, separators and line breaks, as most of a Russian message.
        key = select(cyrillic, five, V::all(kSkeletonOther));
        key = select(yo, V::all(static_cast<char>(keys.yo)), key);
        if (keys.dropSeparators) key = select(separator, drop, key);
      } else {
        const V lower = v | V::all(0x20);
        const V latinLetter = lower.greater(V::all(0x60)) & V::all(0x7B).greater(lower);
        const V latin = select((five & bit4).equal(bit4), latinHi.shuffle(five & nibble),
                               latinLo.shuffle(five & nibble));
        const V digit = v.greater(V::all(0x2F)) & V::all(0x3A).greater(v);
        isStar = v.equal(star);
        key = V::all(kSkeletonOther);
        key = select(cyrillic, five, key);
        key = select(latinLetter, latin, key);
        key = select(digit, digits.shuffle(v & nibble), key);
        key = select(v.equal(V::all('@')), V::all(static_cast<char>(keys.at)), key);
        key = select(yo, V::all(static_cast<char>(keys.yo)), key);
        key = select(isStar, V::all(kSkeletonStar), key);
        if (keys.dropSeparators) key = select(separator, drop, key);
        for (uint64_t starBits = isStar.bits(); starBits != 0; starBits >>= 8)
          starCount += kPack.count[starBits & 0xFF];
      }
      const V keep =
          ones.andNot(key.equal(drop)) & (ones.andNot(key.equal(key.after(previous))) | isStar);
      previous = key;
      const uint64_t bits = keep.bits();
      word |= bits << b;
      length += pack(key, bits, out + length);
    }
    kept[w] = word;
  }
  // The rest a byte at a time, after the last key above.
  previous.store(buffer);
  unsigned last = words > 0 ? buffer[W - 1] : 0xFE;
  uint64_t word = 0;
  for (std::size_t i = 64 * words; i < n; ++i) {
    const unsigned k = skeletonKey(keys, t[i]);
    const bool keepIt = k != kSkeletonDrop && (k != last || k == kSkeletonStar);
    out[length] = static_cast<unsigned char>(k);
    length += keepIt;
    word |= uint64_t{keepIt} << (i - 64 * words);
    starCount += k == kSkeletonStar;
    last = k;
  }
  kept[words] = word;
  stars = starCount;
  return length;
}

__attribute__((target("ssse3"), flatten)) std::size_t skeletonSsse3(
    const unsigned char* t, std::size_t n, const SkeletonKeys& keys, unsigned char* out,
    uint64_t* kept, std::size_t& stars) {
  return skeletonWith<V128>(t, n, keys, out, kept, stars);
}

__attribute__((target("avx2"), flatten)) std::size_t skeletonAvx2(
    const unsigned char* t, std::size_t n, const SkeletonKeys& keys, unsigned char* out,
    uint64_t* kept, std::size_t& stars) {
  return skeletonWith<V256>(t, n, keys, out, kept, stars);
}

// Windows-1251's folding: A-Z and А-Я up by 0x20, Ё to ё; a block holding any other byte of
// 0x80-0xBF (the other Cyrillic capitals, punctuation) goes through the table.
template <class V>
void foldWith(const unsigned char* t, std::size_t n, unsigned char* to,
              const std::array<unsigned char, 256>& table) {
  constexpr std::size_t W = V::kWidth;
  const V yoUpper = V::all(static_cast<char>(0xA8)), yoLower = V::all(static_cast<char>(0xB8));
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    const V v = V::load(t + i);
    const V high = V::all(-64).greater(v);  // 0x80-0xBF
    const V upper = (v.greater(V::all(0x40)) & V::all(0x5B).greater(v)) |
                    (v.greater(V::all(-65)) & V::all(-32).greater(v));
    const V yo = v.equal(yoUpper);
    if (high.andNot(yo | v.equal(yoLower)).bits()) {
      for (std::size_t k = i; k < i + W; ++k) to[k] = table[t[k]];
      continue;
    }
    (v + (upper & V::all(0x20)) + (yo & V::all(0x10))).store(to + i);
  }
  for (; i < n; ++i) to[i] = table[t[i]];
}

__attribute__((target("ssse3"), flatten)) void foldSsse3(const unsigned char* t, std::size_t n,
                                                         unsigned char* to,
                                                         const std::array<unsigned char, 256>& f) {
  foldWith<V128>(t, n, to, f);
}

__attribute__((target("avx2"), flatten)) void foldAvx2(const unsigned char* t, std::size_t n,
                                                       unsigned char* to,
                                                       const std::array<unsigned char, 256>& f) {
  foldWith<V256>(t, n, to, f);
}

}  // namespace
#endif

Level supported() {
#ifdef FILTER_SIMD_X86
  if (__builtin_cpu_supports("avx2")) return Level::Avx2;
  if (__builtin_cpu_supports("ssse3")) return Level::Ssse3;
#endif
  return Level::Off;
}

std::size_t copyUntilZero(const char* from, char* to, std::size_t n) {
#ifdef FILTER_SIMD_X86
  return copyUntilZeroWith<V128>(from, to, n);
#else
  std::size_t i = 0;
  for (; i < n && from[i] != '\0'; ++i) to[i] = from[i];
  return i;
#endif
}

bool copyMasking(const char* from, std::size_t n, char* to, const unsigned char* bytes,
                 std::size_t count, const std::array<bool, 256>& isOne) {
#ifdef FILTER_SIMD_X86
  return copyMaskingWith<V128>(from, n, to, bytes, count, isOne);
#else
  std::size_t first = 0;
  while (first < n && !isOne[static_cast<unsigned char>(from[first])]) ++first;
  if (first == n) return false;
  for (std::size_t i = 0; i < n; ++i)
    to[i] = isOne[static_cast<unsigned char>(from[i])] ? '*' : from[i];
  return true;
#endif
}

void markCandidates(Level level, const unsigned char* t, std::size_t words, uint64_t* marks,
                    const NibbleMasks& lo, const NibbleMasks& hi) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) return markAvx2(t, words, marks, lo, hi);
  if (level == Level::Ssse3) return markSsse3(t, words, marks, lo, hi);
#endif
  for (std::size_t w = 0; w < words; ++w) marks[w] = ~uint64_t{0};  // every place
}

void foldCp1251(Level level, const unsigned char* t, std::size_t n, unsigned char* to,
                const std::array<unsigned char, 256>& table) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) return foldAvx2(t, n, to, table);
  if (level == Level::Ssse3) return foldSsse3(t, n, to, table);
#endif
  for (std::size_t i = 0; i < n; ++i) to[i] = table[t[i]];
}

uint8_t skeletonKey(const SkeletonKeys& keys, unsigned char b) {
  if (b == '*') return kSkeletonStar;
  if (keys.dropSeparators && disguise::isSeparator(b)) return kSkeletonDrop;
  if (b >= 0xC0) return b & 0x1F;
  if (b == 0xA8 || b == 0xB8) return keys.yo;
  if (b == '@') return keys.at;
  const unsigned lower = b | 0x20u;
  if (lower >= 'a' && lower <= 'z') return keys.latin[b & 0x1F];
  if (b >= '0' && b <= '9') return keys.digits[b & 0x0F];
  return kSkeletonOther;
}

std::size_t skeleton(Level level, const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, std::size_t& stars) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) return skeletonAvx2(t, n, keys, out, kept, stars);
  if (level == Level::Ssse3) return skeletonSsse3(t, n, keys, out, kept, stars);
#endif
  std::size_t length = 0, starCount = 0;
  unsigned last = 0xFE;
  for (std::size_t w = 0; w <= n / 64; ++w) kept[w] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned k = skeletonKey(keys, t[i]);
    const bool keepIt = k != kSkeletonDrop && (k != last || k == kSkeletonStar);
    out[length] = static_cast<unsigned char>(k);
    length += keepIt;
    kept[i / 64] |= uint64_t{keepIt} << (i % 64);
    starCount += k == kSkeletonStar;
    last = k;
  }
  stars = starCount;
  return length;
}

}  // namespace filter::simd

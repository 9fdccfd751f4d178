// The kernels that run at more than one level, written once over the vector types
// (simd/vectors.h): the prefilter's marks, Windows-1251's fold and the disguised search's
// skeleton. Included only by the files compiled for a set that has byte shuffles
// (simd/ssse3.cpp, simd/avx2.cpp), each of which instantiates them for its own type; like the
// types, they live in an unnamed namespace, so each file's copies are its own.
#ifndef FILTER_PLUGIN_SIMD_KERNELS_H
#define FILTER_PLUGIN_SIMD_KERNELS_H

#include <cstring>

#include "simd/simd.h"
#include "simd/vectors.h"
#include "text/classes.h"

#if !defined(__SSSE3__)
#error "simd/kernels.h is for the files compiled for SSSE3 or AVX2"
#endif

namespace filter::simd {
namespace {

// --- the prefilter ----------------------------------------------------------------------------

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
  for (std::size_t p = 0; p < kPrefix; ++p) l[p] = V::loadMasks(lo[p]), h[p] = V::loadMasks(hi[p]);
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

// --- Windows-1251's fold ----------------------------------------------------------------------

// A-Z and А-Я up by 0x20, Ё to ё; a block holding any other byte of 0x80-0xBF (the other
// Cyrillic capitals, punctuation) goes through the table.
template <class V>
void foldWith(const unsigned char* t, std::size_t n, unsigned char* to,
              const unsigned char* table) {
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

// --- the skeleton of the disguised search -----------------------------------------------------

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

// The classes of bytes the skeleton tells apart by two nibble lookups, each class and high
// nibble its own bit, so that every test is exact: bit h of lo[l] and hi[high] for each
// separator high * 16 + l among the high nibbles 0, 2, 3, 5, 7 (h = 0 to 4); kControl for the
// bytes below 0x20, kCyrillic for those from 0xC0 on, kYo for Ё and ё. A byte is of some class
// when lo[its low nibble] & hi[its high one] is not 0.
struct ByteClasses {
  static constexpr uint8_t kSeparators = 0x1F, kControl = 0x20, kCyrillic = 0x40, kYo = 0x80;
  alignas(16) uint8_t lo[16], hi[16];
};
constexpr ByteClasses kByteClasses = [] {
  ByteClasses m{};
  constexpr int highs[] = {0, 2, 3, 5, 7};
  for (int k = 0; k < 5; ++k) {
    m.hi[highs[k]] = static_cast<uint8_t>(1 << k);
    for (int l = 0; l < 16; ++l) {
      if (text::isSeparator(static_cast<unsigned char>(highs[k] * 16 + l)))
        m.lo[l] |= static_cast<uint8_t>(1 << k);
    }
  }
  for (int l = 0; l < 16; ++l) m.lo[l] |= ByteClasses::kControl | ByteClasses::kCyrillic;
  m.hi[0x0] |= ByteClasses::kControl, m.hi[0x1] |= ByteClasses::kControl;
  for (int h = 0xC; h <= 0xF; ++h) m.hi[h] |= ByteClasses::kCyrillic;
  m.lo[0x8] |= ByteClasses::kYo, m.hi[0xA] |= ByteClasses::kYo, m.hi[0xB] |= ByteClasses::kYo;
  return m;
}();

// Packs the bytes of the kept places (bits of m) of a register's sixteen bytes to to; returns
// how many. From the register itself: storing it and loading parts back would stall.
inline std::size_t pack16(__m128i v, unsigned m, uint8_t* to) {
  const auto at = [](int half, unsigned bits) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.index[half][bits]));
  };
  const unsigned lo = m & 0xFF, hi = (m >> 8) & 0xFF;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(v, at(0, lo)));
  to += kPack.count[lo];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(v, at(1, hi)));
  return kPack.count[lo] + kPack.count[hi];
}

inline std::size_t pack(const V128& key, uint64_t m, uint8_t* to) {
  return pack16(key.v, static_cast<unsigned>(m), to);
}

#if defined(__AVX2__)
inline std::size_t pack(const V256& key, uint64_t m, uint8_t* to) {
  const std::size_t first = pack16(_mm256_castsi256_si128(key.v), static_cast<unsigned>(m), to);
  return first +
         pack16(_mm256_extracti128_si256(key.v, 1), static_cast<unsigned>(m >> 16), to + first);
}
#endif

// The bytes of t at the places of the sixteen bits m, each as it is where asIs has its bit and
// other elsewhere, packed to to; returns how many.
inline std::size_t packBlend16(__m128i v, unsigned m, unsigned asIs, __m128i other, uint8_t* to) {
  const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i spread =
      _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(asIs)),
                       _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const __m128i mask = _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
  return pack16(_mm_or_si128(_mm_and_si128(v, mask), _mm_andnot_si128(mask, other)), m, to);
}

// simd::packBytes() for the whole words of 64 places of t (n / 64 of them).
inline std::size_t packBytesWith(const unsigned char* t, std::size_t n, const uint64_t* keep,
                                 const uint64_t* asIs, unsigned char other, unsigned char* out,
                                 uint32_t* before) {
  const __m128i others = _mm_set1_epi8(static_cast<char>(other));
  std::size_t length = 0;
  for (std::size_t w = 0; w < n / 64; ++w) {
    for (std::size_t b = 0; b < 64; b += 16)
      length += packBlend16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 64 * w + b)),
                            static_cast<unsigned>(keep[w] >> b) & 0xFFFF,
                            static_cast<unsigned>(asIs[w] >> b) & 0xFFFF, others, out + length);
    before[w + 1] = static_cast<uint32_t>(length);
  }
  return length;
}

// The skeleton of the whole words of 64 places of t (n / 64 of them), as simd::skeleton makes
// it, after the key last (kSkeletonNone: none), which is then the last key of those words;
// before[w + 1]: its length after word w.
template <class V>
std::size_t skeletonWith(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                         unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars,
                         unsigned& last) {
  constexpr std::size_t W = V::kWidth;
  const V nibble = V::all(0x0F), low5 = V::all(0x1F), bit4 = V::all(0x10), bit5 = V::all(0x20);
  const V latinLo = V::loadMasks(keys.latin), latinHi = V::loadMasks(keys.latin + 16);
  const V digits = V::loadMasks(keys.digits);
  const V classLo = V::loadMasks(kByteClasses.lo), classHi = V::loadMasks(kByteClasses.hi);
  const V separators = V::all(ByteClasses::kSeparators), yoClass = V::all(ByteClasses::kYo);
  const V zero = V::zero(), star = V::all('*'), drop = V::all(static_cast<char>(kSkeletonDrop));
  const V separatorKey = V::all(static_cast<char>(keys.separator));
  const uint64_t blockBits = (uint64_t{1} << W) - 1;
  V previous = V::all(static_cast<char>(last));
  std::size_t length = 0, starCount = 0;
  const std::size_t words = n / 64;
  for (std::size_t w = 0; w < words; ++w) {
    uint64_t word = 0;
    for (std::size_t b = 0; b < 64; b += W) {
      const V v = V::load(t + 64 * w + b);
      const V classes = classLo.shuffle(v & nibble) & classHi.shuffle(v.shiftedRight4() & nibble);
      const V notSeparator = (classes & separators).equal(zero);
      const V yo = (classes & yoClass).equal(yoClass);
      V key;
      uint64_t left;  // the places left out: a separator dropped, or a key like the one before
      if (classes.equal(zero).bits() == 0) {
        // Only Cyrillic letters, separators, line breaks and ё, as most of a Russian message:
        // no "*", the bytes from 0x80 on are Cyrillic letters but for ё, and the dropped key
        // (0) is no other byte's.
        key = V::blend(zero.greater(v), v | bit5, V::all(kSkeletonOther));
        key = V::blend(yo, V::all(static_cast<char>(keys.yo)), key);
        key = V::blend(notSeparator, key, separatorKey);
        left = (key.equal(drop) | key.equal(key.after(previous))).bits();
      } else {
        const V five = v & low5;
        const V lower = v | bit5;
        const V cyrillic = v.greater(V::all(-65)) & zero.greater(v);
        const V latinLetter = lower.greater(V::all(0x60)) & V::all(0x7B).greater(lower);
        const V latin = V::blend((five & bit4).equal(bit4), latinHi.shuffle(five & nibble),
                                 latinLo.shuffle(five & nibble));
        const V digit = v.greater(V::all(0x2F)) & V::all(0x3A).greater(v);
        const V isStar = v.equal(star);
        key = V::blend(cyrillic, lower, V::all(kSkeletonOther));
        key = V::blend(latinLetter, latin, key);
        key = V::blend(digit, digits.shuffle(v & nibble), key);
        key = V::blend(v.equal(V::all('@')), V::all(static_cast<char>(keys.at)), key);
        key = V::blend(yo, V::all(static_cast<char>(keys.yo)), key);
        key = V::blend(isStar, V::all(kSkeletonStar), key);
        key = V::blend(notSeparator, key, separatorKey);
        left = (key.equal(drop) | key.equal(key.after(previous)).andNot(isStar)).bits();
        for (uint64_t starBits = isStar.bits(); starBits != 0; starBits >>= 8)
          starCount += kPack.count[starBits & 0xFF];
      }
      previous = key;
      const uint64_t bits = ~left & blockBits;
      word |= bits << b;
      length += pack(key, bits, out + length);
    }
    kept[w] = word;
    before[w + 1] = static_cast<uint32_t>(length);
  }
  if (words > 0) {
    alignas(32) uint8_t buffer[W];
    previous.store(buffer);
    last = buffer[W - 1];
  }
  stars = starCount;
  return length;
}

}  // namespace
}  // namespace filter::simd

#endif  // FILTER_PLUGIN_SIMD_KERNELS_H

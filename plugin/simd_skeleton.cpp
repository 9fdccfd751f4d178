// The skeleton of a text for the disguised search (see simd.h): the kernel written once over
// the vector types, and the plain loop beside it.
#include <cstring>

#include "disguise_rules.h"
#include "simd.h"
#include "simd_vectors.h"

namespace filter::simd {

#ifdef FILTER_SIMD_X86
namespace {

using vec::V128;
using vec::V256;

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
}  // namespace
#endif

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

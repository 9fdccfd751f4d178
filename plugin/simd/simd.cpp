// The vector code's baseline and its choice of kernels: the SSE2 kernels (copying), the plain
// loops, and the functions of simd.h, which hand each call to the file compiled for its level
// (simd/sets.h).
#include "simd/simd.h"

#include <algorithm>
#include <cstring>

#include "simd/bitscan.h"
#include "simd/sets.h"
#include "simd/vectors.h"
#include "text/classes.h"

namespace filter::simd {

namespace {

#ifdef FILTER_SIMD_X86
// --- the SSE2 kernels --------------------------------------------------------------------------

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
  // The rest, shorter than a block, as the last block of the n (it overlaps what is copied
  // already, with the same bytes) when it holds no zero. Not after a block holding one.
  if (i < n && i + W > n && n >= W) {
    const V last = V::load(from + n - W);
    if (!last.equal(zero).bits()) {
      last.store(to + n - W);
      return n;
    }
  }
  for (; i < n && from[i] != '\0'; ++i) to[i] = from[i];
  return i;
}

template <class V>
std::size_t findByteWith(const char* t, std::size_t n, char c) {
  constexpr std::size_t W = V::kWidth;
  const V wanted = V::all(c);
  std::size_t i = 0;
  for (; i + 4 * W <= n; i += 4 * W) {  // four at once: one test and branch for the four
    const V a = V::load(t + i).equal(wanted), b = V::load(t + i + W).equal(wanted),
            d = V::load(t + i + 2 * W).equal(wanted), e = V::load(t + i + 3 * W).equal(wanted);
    if ((a | b | d | e).bits()) break;
  }
  for (; i + W <= n; i += W)
    if (const uint64_t bits = V::load(t + i).equal(wanted).bits()) return i + lowestSet(bits);
  // The rest, shorter than a block: as the last block of the n (overlapping what was
  // searched), or byte by byte when there is no whole block.
  if (i < n && n >= W) {
    const uint64_t bits = V::load(t + n - W).equal(wanted).bits() >> (W - (n - i));
    return bits ? i + lowestSet(bits) : n;
  }
  for (; i < n; ++i)
    if (t[i] == c) return i;
  return n;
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
#endif  // FILTER_SIMD_X86

// --- the plain loops ---------------------------------------------------------------------------

// The four-letter filter's places [from, to) one by one (to + 3 <= n): a row per place, its
// high half tested (the bit for code c at 63 - c). Each row index is made afresh from the last
// three codes, which keeps the loop free of a chain through it. Built without the compiler's
// vectoriser, which would turn the table lookups into element inserts.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void markGramsPlain(const unsigned char* t, std::size_t from, std::size_t to, const uint64_t* rows,
                    uint64_t* marks) {
  if (from >= to) return;
  uint32_t a = gramCode(t[from]), b = gramCode(t[from + 1]), c = gramCode(t[from + 2]);
  uint64_t word = 0;
  for (std::size_t i = from; i < to; ++i) {
    const uint32_t d = gramCode(t[i + 3]);
    word |= (rows[a << 10 | b << 5 | c] >> (63 - d) & 1) << (i & 63);
    if ((i & 63) == 63 || i + 1 == to) marks[i >> 6] |= word, word = 0;
    a = b, b = c, c = d;
  }
}

// The skeleton of the n bytes at t through the key table: its length into out, the places
// kept into kept (n / 64 + 1 words) and their counts into before, the stars into stars.
std::size_t skeletonPlain(const KeyTable& keyOf, const unsigned char* t, std::size_t n,
                          unsigned char* out, uint64_t* kept, uint32_t* before,
                          std::size_t& stars) {
  // The bits, the count of stars and the length are kept in locals: out's stores may alias
  // anything, and would make each of them a load and a store per byte.
  std::size_t length = 0, starsHere = 0;
  unsigned last = kSkeletonNone;
  before[0] = 0;
  for (std::size_t w = 0; w <= n / 64; ++w) {
    const std::size_t end = std::min(n, (w + 1) * 64);
    uint64_t bits = 0;
    for (std::size_t i = w * 64; i < end; ++i) {
      const unsigned k = keyOf[t[i]];
      const bool keep = k != kSkeletonDrop && (k != last || k == kSkeletonStar);
      out[length] = static_cast<unsigned char>(k);
      length += keep;
      bits |= uint64_t{keep} << (i % 64);
      starsHere += k == kSkeletonStar;
      last = k;
    }
    kept[w] = bits;
    before[w + 1] = static_cast<uint32_t>(length);
  }
  stars = starsHere;
  return length;
}

}  // namespace

Level supported() {
#ifdef FILTER_SIMD_X86
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt"))
    return Level::Avx512;
  if (__builtin_cpu_supports("avx2")) return Level::Avx2;
  if (__builtin_cpu_supports("ssse3")) return Level::Ssse3;
#endif
  return Level::Off;
}

Level usable(std::optional<Level> asked) {
  const Level best = supported();
  return asked ? std::min(*asked, best) : best;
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

std::size_t findByte(const char* t, std::size_t n, char c) {
#ifdef FILTER_SIMD_X86
  return findByteWith<V128>(t, n, c);
#else
  std::size_t i = 0;
  while (i < n && t[i] != c) ++i;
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
                    const CandidateMasks& masks) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx512) return avx512::markCandidates(t, words, marks, masks.bytes);
  if (level == Level::Avx2) return avx2::markCandidates(t, words, marks, masks.lo, masks.hi);
  if (level == Level::Ssse3) return ssse3::markCandidates(t, words, marks, masks.lo, masks.hi);
#else
  (void)level, (void)t, (void)masks;
#endif
  for (std::size_t w = 0; w < words; ++w) marks[w] = ~uint64_t{0};  // every place
}

void foldCp1251(Level level, const unsigned char* t, std::size_t n, unsigned char* to,
                const std::array<unsigned char, 256>& table) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx512) return avx512::fold(t, n, to, table.data());
  if (level == Level::Avx2) return avx2::fold(t, n, to, table.data());
  if (level == Level::Ssse3) return ssse3::fold(t, n, to, table.data());
#else
  (void)level;
#endif
  for (std::size_t i = 0; i < n; ++i) to[i] = table[t[i]];
}

void markGrams(Level level, const unsigned char* t, std::size_t n, const uint64_t* rows,
               uint64_t* marks) {
  if (n == 0) return;  // no marks (and marks may be null)
  const std::size_t words = (n + 63) / 64;
  std::memset(marks, 0, words * sizeof(uint64_t));
  std::size_t done = 0;
#ifdef FILTER_SIMD_X86
  if (level >= Level::Avx2) {
    done = avx2::markGrams(t, n, rows, marks);
    // The rest (under 80 bytes) from a copy with zeros after it; its places past n - 4 are
    // set below.
    if (done < n) {
      alignas(32) unsigned char rest[2 * 64 + 16] = {};
      uint64_t restMarks[2] = {};
      std::memcpy(rest, t + done, n - done);
      avx2::markGrams(rest, sizeof rest, rows, restMarks);
      const std::size_t tested = n >= 3 ? n - 3 : 0;  // places with four bytes
      for (std::size_t w = done / 64; w < words; ++w) {
        const std::size_t from = w * 64;
        uint64_t m = restMarks[w - done / 64];
        if (tested < from + 64) m &= tested > from ? ~uint64_t{0} >> (64 - (tested - from)) : 0;
        marks[w] = m;
      }
      done = n;
    }
  }
#else
  (void)level;
#endif
  markGramsPlain(t, done, n >= 3 ? n - 3 : 0, rows, marks);
  for (std::size_t i = n >= 3 ? n - 3 : 0; i < n; ++i) marks[i >> 6] |= uint64_t{1} << (i & 63);
}

uint8_t skeletonKey(const SkeletonKeys& keys, unsigned char b) {
  if (b == '*') return kSkeletonStar;
  if (text::isSeparator(b)) return keys.separator;
  if (b >= 0xC0) return b | 0x20;
  if (b == 0xA8 || b == 0xB8) return keys.yo;
  if (b == '@') return keys.at;
  const unsigned lower = b | 0x20u;
  if (lower >= 'a' && lower <= 'z') return keys.latin[b & 0x1F];
  if (b >= '0' && b <= '9') return keys.digits[b & 0x0F];
  return kSkeletonOther;
}

std::size_t skeleton(Level level, const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     const KeyTable& keyOf, unsigned char* out, uint64_t* kept, uint32_t* before,
                     std::size_t& stars) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx512) return avx512::skeleton(t, n, keyOf.data(), out, kept, before, stars);
  if (level != Level::Off) {
    const auto kernel = level == Level::Avx2 ? avx2::skeleton : ssse3::skeleton;
    unsigned last = kSkeletonNone;
    stars = 0;
    before[0] = 0;
    // (Below 64 bytes there is no whole word: the rest is all.)
    std::size_t length = n >= 64 ? kernel(t, n, keys, out, kept, before, stars, last) : 0;
    // The rest, shorter than a word of 64 places (all of a short message), through the kernel
    // too: copied into a word of its own after which come zeros, whose keys follow every real
    // one and are left out of what is handed back.
    const std::size_t done = n / 64 * 64, rest = n - done;
    uint64_t word = 0;
    if (rest > 0) {
      alignas(32) unsigned char block[64] = {};
      std::memcpy(block, t + done, rest);
      unsigned char packed[64 + 16];
      uint32_t counts[2];
      std::size_t restStars = 0;
      kernel(block, 64, keys, packed, &word, counts, restStars, last);
      word &= (uint64_t{1} << rest) - 1;
      const auto count = static_cast<std::size_t>(__builtin_popcountll(word));
      std::memcpy(out + length, packed, count);
      length += count, stars += restStars;
    }
    kept[n / 64] = word;
    before[n / 64 + 1] = static_cast<uint32_t>(length);
    return length;
  }
#else
  (void)level, (void)keys;
#endif
  return skeletonPlain(keyOf, t, n, out, kept, before, stars);
}

void byteBits(Level level, const unsigned char* t, std::size_t n, unsigned char c, uint64_t* bits) {
  std::size_t i = 0;
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx512) return avx512::byteBits(t, n, c, bits);
  if (level != Level::Off) {
    const V128 wanted = V128::all(static_cast<char>(c));
    for (; i + 64 <= n; i += 64) {
      uint64_t word = 0;
      for (std::size_t b = 0; b < 64; b += 16)
        word |= V128::load(t + i + b).equal(wanted).bits() << b;
      bits[i / 64] = word;
    }
  }
#else
  (void)level;
#endif
  for (; i < n; i += 64) {
    uint64_t word = 0;
    for (std::size_t k = i; k < std::min(n, i + 64); ++k) word |= uint64_t{t[k] == c} << (k - i);
    bits[i / 64] = word;
  }
}

std::size_t packBytes(Level level, const unsigned char* t, std::size_t n, const uint64_t* keep,
                      const uint64_t* asIs, unsigned char other, unsigned char* out,
                      uint32_t* before) {
  std::size_t length = 0, w = 0;
  before[0] = 0;
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx512) return avx512::packBytes(t, n, keep, asIs, other, out, before);
  if (level != Level::Off) {
    length = ssse3::packBytes(t, n, keep, asIs, other, out, before);
    w = n / 64;
  }
#else
  (void)level;
#endif
  // The rest (all, at level Off): place by place.
  for (; w < (n + 63) / 64; ++w) {
    for (uint64_t bits = keep[w]; bits != 0; bits &= bits - 1) {
      const auto bit = static_cast<unsigned>(lowestSet(bits));
      out[length++] = asIs[w] >> bit & 1 ? t[64 * w + bit] : other;
    }
    before[w + 1] = static_cast<uint32_t>(length);
  }
  return length;
}

}  // namespace filter::simd

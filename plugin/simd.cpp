// The kernels written once over the vector types (see simd.h and simd_vectors.h): copying,
// the prefilter's marks and folding; the skeleton is in simd_skeleton.cpp, the large lists'
// filter in simd_grams.cpp.
#include "simd.h"

#include <cstring>
#include <string_view>

#include "simd_vectors.h"

namespace filter::simd {

#ifdef FILTER_SIMD_X86
namespace {

using vec::V128;
using vec::V256;

// --- the kernels -------------------------------------------------------------------------------

template <class V>
std::size_t copyUntilZeroWith(const char* from, char* to, std::size_t n) {
  // Whole blocks are loaded before the zero is looked for, so all n bytes of from must be readable
  // even when the text ends earlier. With 16-byte blocks, n = 100 and a zero at 70, the first loop
  // copies 64 bytes, the second stops at once, and the last copies 6 and returns 70. The zero
  // itself is not written.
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
  // Needs count from 1 to kMaxBytes, as one[0] is used unconditionally. bytes and isOne must
  // describe the same set: the blocks test the first, the single bytes the second.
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
  // i stays at the start of the block that holds the hit, or of the tail, while first looks for
  // the exact byte. Everything before i is known to hold none, so it can be copied unchanged. When
  // none is found, to has not been touched.
  std::size_t first = i;
  while (first < n && !isOne[static_cast<unsigned char>(from[first])]) ++first;
  if (first == n) return false;
  std::memcpy(to, from, i);
  const V star = V::all('*');
  for (; i + W <= n; i += W) {
    // hit is all ones in each matching byte and zero elsewhere, so the two halves below never
    // overlap: one keeps the other bytes, one puts the star.
    const V v = V::load(from + i), hit = hits(v);
    (v.andNot(hit) | (hit & star)).store(to + i);
  }
  for (; i < n; ++i) to[i] = isOne[static_cast<unsigned char>(from[i])] ? '*' : from[i];
  return true;
}

// The buckets that may hold a pattern whose byte p stands at t, for V::kWidth places.
template <class V>
V bucketsAt(const unsigned char* t, std::size_t p, const V* lo, const V* hi) {
  // Each nibble is an index into a 16-entry table, and the masking keeps it within 0 to 15; a byte
  // shuffle gives zero for an index whose top bit is set. For byte 0xE5, entry 5 of lo[p] and
  // entry 14 of hi[p] are combined, leaving the buckets that accept both nibbles.
  const V nibble = V::all(0x0F);
  const V v = V::load(t + p);
  return lo[p].shuffle(v & nibble) & hi[p].shuffle(v.shiftedRight4() & nibble);
}

template <class V>
void markCandidatesWith(const unsigned char* t, std::size_t words, uint64_t* marks,
                        const NibbleMasks& lo, const NibbleMasks& hi) {
  // The loads at positions 1 and 2 run past the last block, so 64 * words + 2 bytes must be
  // readable at t.
  static_assert(kPrefix == 3 && 64 % V::kWidth == 0);
  V l[kPrefix], h[kPrefix];
  for (std::size_t p = 0; p < kPrefix; ++p)
    l[p] = V::loadMasks(lo[p].data()), h[p] = V::loadMasks(hi[p].data());
  const V zero = V::zero();
  // Shifting a 64-bit one by 64 is undefined, hence the separate case for a full-width block. For
  // 16 places the value is 0xFFFF.
  const uint64_t blockBits = V::kWidth == 64 ? ~uint64_t{0} : (uint64_t{1} << V::kWidth) - 1;
  for (std::size_t w = 0; w < words; ++w, t += 64) {
    uint64_t word = 0;
    for (std::size_t b = 0; b < 64; b += V::kWidth) {
      const unsigned char* at = t + b;
      // A bucket has to survive all three positions. Bucket sets 0110, 0010 and 1010 leave 0010,
      // so the place is marked; 0110, 0010 and 0100 leave nothing.
      const V m = bucketsAt(at, 0, l, h) & bucketsAt(at, 1, l, h) & bucketsAt(at, 2, l, h);
      // The comparison finds the places with no bucket left, so its bits are inverted. Inverting
      // can also set bits above the block's width, which blockBits removes before they reach the
      // places of later blocks.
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
// Windows-1251's folding: A-Z and А-Я up by 0x20, Ё to ё; a block holding any other byte of
// 0x80-0xBF (the other Cyrillic capitals, punctuation) goes through the table.
template <class V>
void foldWith(const unsigned char* t, std::size_t n, unsigned char* to,
              const std::array<unsigned char, 256>& table) {
  // The arithmetic path and the table must agree on the bytes handled without the table, or a
  // character would fold differently depending on its neighbours and on where the blocks fall.
  constexpr std::size_t W = V::kWidth;
  const V yoUpper = V::all(static_cast<char>(0xA8)), yoLower = V::all(static_cast<char>(0xB8));
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    const V v = V::load(t + i);
    // The comparisons are signed: 0x80-0xBF are -128 to -65, all below -64, while ASCII is
    // positive. In the same way -65 and -32 bound 0xC0-0xDF; 0xC6 is -58, lies between them, and
    // becomes 0xE6.
    const V high = V::all(-64).greater(v);  // 0x80-0xBF
    const V upper = (v.greater(V::all(0x40)) & V::all(0x5B).greater(v)) |
                    (v.greater(V::all(-65)) & V::all(-32).greater(v));
    const V yo = v.equal(yoUpper);
    // Ё and ё are the two bytes of this range that need no table: 0xA8 plus 0x10 gives 0xB8, and
    // 0xB8 stays as it is. One other such byte sends the whole block through the table, but only
    // that block.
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

// The wider set is asked for first, since a processor with AVX2 also passes the SSSE3 test.
Level supported() {
#ifdef FILTER_SIMD_X86
  if (__builtin_cpu_supports("avx2")) return Level::Avx2;
  if (__builtin_cpu_supports("ssse3")) return Level::Ssse3;
#endif
  return Level::Off;
}

std::size_t copyUntilZero(const char* from, char* to, std::size_t n) {
#ifdef FILTER_SIMD_X86
  // No level is taken here: the 16-byte form runs whatever supported() returns.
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
  // The search comes before any write, so a false result leaves to untouched, just as in the
  // vector form.
  std::size_t first = 0;
  while (first < n && !isOne[static_cast<unsigned char>(from[first])]) ++first;
  if (first == n) return false;
  for (std::size_t i = 0; i < n; ++i)
    to[i] = isOne[static_cast<unsigned char>(from[i])] ? '*' : from[i];
  return true;
#endif
}

// level must be one the processor has, as nothing is checked here. marks needs room for words
// entries, which are overwritten rather than added to.
void markCandidates(Level level, const unsigned char* t, std::size_t words, uint64_t* marks,
                    const NibbleMasks& lo, const NibbleMasks& hi) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) return markAvx2(t, words, marks, lo, hi);
  if (level == Level::Ssse3) return markSsse3(t, words, marks, lo, hi);
#endif
  // Marking everything keeps the promise that no true start is missed; false candidates only cost
  // time.
  for (std::size_t w = 0; w < words; ++w) marks[w] = ~uint64_t{0};  // every place
}

void foldCp1251(Level level, const unsigned char* t, std::size_t n, unsigned char* to,
                const std::array<unsigned char, 256>& table) {
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) return foldAvx2(t, n, to, table);
  if (level == Level::Ssse3) return foldSsse3(t, n, to, table);
#endif
  // The plain loop defines the result that the vector forms have to reproduce byte for byte.
  for (std::size_t i = 0; i < n; ++i) to[i] = table[t[i]];
}

}  // namespace filter::simd

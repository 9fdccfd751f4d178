// The kernels compiled for AVX2 (this file is built with -mavx2, and reached only where the
// processor has it): those of simd/kernels.h over V256, and the large lists' filter, which
// needs AVX2's own variable shifts.
#include "simd/sets.h"

#if defined(__AVX2__)
#include "simd/kernels.h"

namespace filter::simd {
namespace {

// The codes of sixteen bytes (gramCode).
__m128i codes(__m128i v) {
  const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x1F));
  const __m128i hard = _mm_cmpeq_epi8(low, _mm_set1_epi8(char(kGramOther)));
  const __m128i letter = _mm_blendv_epi8(low, _mm_set1_epi8(char(kGramForHardSign)), hard);
  const __m128i below =
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_setzero_si128());
  return _mm_blendv_epi8(letter, _mm_set1_epi8(char(kGramOther)), below);
}

__m128i rowPair(const uint64_t* rows, uint32_t first, uint32_t second) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + first));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(a), reinterpret_cast<const double*>(rows + second)));
}

// The pair of rows whose indices are the two 16-bit halves of a 32-bit lane.
__m128i rowPair(const uint64_t* rows, uint32_t indices) {
  return rowPair(rows, indices & 0xFFFF, indices >> 16);
}

// Sixteen places, from the codes of their bytes (c0) and of the sixteen after (c16): rows at
// the odd places 1, 3, .. 15, each testing the place before it (its low half) and itself (its
// high half). As 32-bit lanes, row j's halves are the tests of places 2j and 2j + 1 in order;
// a row's bit for code c is stored at 31 - c, so shifting each lane left by its code puts the
// bit on top, where it is read out.
unsigned block16(__m128i c0, __m128i c16, const uint64_t* rows) {
  const __m128i c2 = _mm_alignr_epi8(c16, c0, 2), c8 = _mm_alignr_epi8(c16, c0, 8);
  // Row indices of the odd places 2j + 1: code(2j + 1) << 10 | code(2j + 2) << 5 | code(2j + 3).
  const __m128i index =
      _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(c0, _mm_set1_epi16(int16_t(0xFF00))), 2),
                    _mm_maddubs_epi16(c2, _mm_set1_epi16(0x0120)));
#if defined(__x86_64__)
  const auto low4 = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
  const auto high4 = static_cast<uint64_t>(_mm_extract_epi64(index, 1));
  const __m128i r01 = rowPair(rows, static_cast<uint32_t>(low4));
  const __m128i r23 = rowPair(rows, static_cast<uint32_t>(low4 >> 32));
  const __m128i r45 = rowPair(rows, static_cast<uint32_t>(high4));
  const __m128i r67 = rowPair(rows, static_cast<uint32_t>(high4 >> 32));
#else
  // No 64-bit registers: two indices per 32-bit extract (moves from vector to general
  // registers are the scarce step here, not the split).
  const __m128i r01 = rowPair(rows, static_cast<uint32_t>(_mm_cvtsi128_si32(index)));
  const __m128i r23 = rowPair(rows, static_cast<uint32_t>(_mm_extract_epi32(index, 1)));
  const __m128i r45 = rowPair(rows, static_cast<uint32_t>(_mm_extract_epi32(index, 2)));
  const __m128i r67 = rowPair(rows, static_cast<uint32_t>(_mm_extract_epi32(index, 3)));
#endif
  const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(r01), r23, 1);
  const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(r45), r67, 1);
  // Lane 2j is shifted by its own place's code (code(2j)), lane 2j + 1 by the code three
  // places on (code(2j + 4)): for j 0..3 from c0, 4..7 from c8.
  const __m256i pick =
      _mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 2, -1, -1, -1, 6, -1, -1, -1, 4, -1, -1, -1, 8,
                       -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1);
  const __m256i byLow = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(c0), pick);
  const __m256i byHigh = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(c8), pick);
  const auto a =
      static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sllv_epi32(low, byLow))));
  const auto b = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sllv_epi32(high, byHigh))));
  return a | b << 8;
}

__m128i codesAt(const unsigned char* t, std::size_t k) {
  return codes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k)));
}

}  // namespace

namespace avx2 {

void markCandidates(const unsigned char* t, std::size_t words, uint64_t* marks,
                    const NibbleMasks& lo, const NibbleMasks& hi) {
  markCandidatesWith<V256>(t, words, marks, lo, hi);
}

void fold(const unsigned char* t, std::size_t n, unsigned char* to, const unsigned char* table) {
  foldWith<V256>(t, n, to, table);
}

std::size_t skeleton(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars,
                     unsigned& last) {
  return skeletonWith<V256>(t, n, keys, out, kept, before, stars, last);
}

// Block by block, each block's codes made once and handed on to the block before it.
std::size_t markGrams(const unsigned char* t, std::size_t n, const uint64_t* rows,
                      uint64_t* marks) {
  const std::size_t words = n >= 80 ? (n - 16) / 64 : 0;
  if (words == 0) return 0;
  __m128i c = codesAt(t, 0);
  for (std::size_t k = 0; k < 4 * words; ++k) {
    const __m128i next = codesAt(t, k + 1);
    const auto bits = static_cast<uint16_t>(block16(c, next, rows));
    std::memcpy(reinterpret_cast<unsigned char*>(marks) + 2 * k, &bits, 2);  // little-endian
    c = next;
  }
  return 64 * words;
}

}  // namespace avx2
}  // namespace filter::simd
#endif

// The large lists' filter over a message (see grams.h and simd.h): a plain loop, and an AVX2
// kernel that loads one row for every two places.
#include <cstring>

#include "simd.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define FILTER_SIMD_X86 1
#endif

namespace filter::simd {

namespace {

constexpr uint32_t kRowMask = (1u << 15) - 1;

// Places [from, to) one by one (to + 3 <= n): a row per place, its high half tested. Built
// without the compiler's vectoriser, which would turn the table lookups into element inserts.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void markGramsPlain(const unsigned char* t, std::size_t from, std::size_t to, const uint64_t* rows,
                    uint64_t* marks) {
  if (from >= to) return;
  uint32_t row = uint32_t{gramCode(t[from])} << 5 | gramCode(t[from + 1]);
  for (std::size_t i = from; i < to; ++i) {
    row = (row << 5 | gramCode(t[i + 2])) & kRowMask;
    const uint64_t bit = rows[row] >> (32 + gramCode(t[i + 3])) & 1;
    marks[i >> 6] |= bit << (i & 63);
  }
}

#ifdef FILTER_SIMD_X86
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// The codes of sixteen bytes.
inline __m128i codes16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i below =
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_setzero_si128());
  return _mm_blendv_epi8(_mm_and_si128(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(char(kGramOther)),
                         below);
}

inline __m128i rowPair(const uint64_t* rows, uint32_t two) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + (two & 0xFFFF)));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(a), reinterpret_cast<const double*>(rows + (two >> 16))));
}

// Sixteen places from p: rows at the odd places p + 1, p + 3, .. p + 15, each testing the place
// before it (low half, bit of that place's code) and itself (high half, bit of the code three
// places on). As 32-bit lanes, row j's halves are the tests of places 2j and 2j + 1 in order;
// each lane is shifted so that its bit lands on top, and the tops are read out. Reads p[0, 24).
inline unsigned block16(const unsigned char* p, const uint64_t* rows) {
  const __m128i c0 = codes16(p), c2 = codes16(p + 2), c8 = codes16(p + 8);
  // Row indices of the odd places 2j + 1: code(2j + 1) << 10 | code(2j + 2) << 5 | code(2j + 3).
  const __m128i index =
      _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(c0, _mm_set1_epi16(int16_t(0xFF00))), 2),
                    _mm_maddubs_epi16(c2, _mm_set1_epi16(0x0120)));
  const uint32_t i01 = static_cast<uint32_t>(_mm_cvtsi128_si32(index));
  const uint32_t i23 = static_cast<uint32_t>(_mm_extract_epi32(index, 1));
  const uint32_t i45 = static_cast<uint32_t>(_mm_extract_epi32(index, 2));
  const uint32_t i67 = static_cast<uint32_t>(_mm_extract_epi32(index, 3));
  const __m256i low =
      _mm256_inserti128_si256(_mm256_castsi128_si256(rowPair(rows, i01)), rowPair(rows, i23), 1);
  const __m256i high =
      _mm256_inserti128_si256(_mm256_castsi128_si256(rowPair(rows, i45)), rowPair(rows, i67), 1);
  // Lane 2j tests its place's own code's bit (31 - code(2j)), lane 2j + 1 that of place
  // 2j + 4 (31 - code(2j + 4)), for j 0..3 from c0 and 4..7 from c8.
  const __m256i pick =
      _mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 2, -1, -1, -1, 6, -1, -1, -1, 4, -1, -1, -1, 8,
                       -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1);
  const __m128i top = _mm_set1_epi8(31);
  const __m256i shiftLow =
      _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_sub_epi8(top, c0)), pick);
  const __m256i shiftHigh =
      _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_sub_epi8(top, c8)), pick);
  const unsigned a = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sllv_epi32(low, shiftLow))));
  const unsigned b = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sllv_epi32(high, shiftHigh))));
  return a | b << 8;
}

// Whole words of 64 places while their blocks read within the text.
std::size_t markGramsAvx2(const unsigned char* t, std::size_t n, const uint64_t* rows,
                          uint64_t* marks) {
  const std::size_t words = n >= 72 ? (n - 8) / 64 : 0;  // block16 reads 8 bytes past a word
  for (std::size_t w = 0; w < words; ++w) {
    const unsigned char* p = t + 64 * w;
    marks[w] = uint64_t{block16(p, rows)} | uint64_t{block16(p + 16, rows)} << 16 |
               uint64_t{block16(p + 32, rows)} << 32 | uint64_t{block16(p + 48, rows)} << 48;
  }
  return 64 * words;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif  // FILTER_SIMD_X86

}  // namespace

void markGrams(Level level, const unsigned char* t, std::size_t n, const uint64_t* rows,
               uint64_t* marks) {
  const std::size_t words = (n + 63) / 64;
  std::memset(marks, 0, words * sizeof(uint64_t));
  std::size_t done = 0;
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) done = markGramsAvx2(t, n, rows, marks);
#else
  (void)level;
#endif
  markGramsPlain(t, done, n >= 3 ? n - 3 : 0, rows, marks);
  for (std::size_t i = n >= 3 ? n - 3 : 0; i < n; ++i) marks[i >> 6] |= uint64_t{1} << (i & 63);
}

}  // namespace filter::simd

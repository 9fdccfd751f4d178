// The large lists' filter over a message (see grams.h and simd.h): a plain loop, and an AVX2
// kernel that loads one row for every two places.
#include <cstring>

#include "simd.h"
#include "simd_vectors.h"

namespace filter::simd {

namespace {

// Places [from, to) one by one (to + 3 <= n): a row per place, its high half tested (the bit
// for code c at 63 - c). Each row index is made afresh from the last three codes, which keeps
// the loop free of a chain through it. Built without the compiler's vectoriser, which would
// turn the table lookups into element inserts.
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

#ifdef FILTER_SIMD_X86
FILTER_AVX2_BEGIN

// The codes of sixteen bytes (gramCode).
inline __m128i codes(__m128i v) {
  const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x1F));
  const __m128i hard = _mm_cmpeq_epi8(low, _mm_set1_epi8(char(kGramOther)));
  const __m128i letter = _mm_blendv_epi8(low, _mm_set1_epi8(char(kGramForHardSign)), hard);
  const __m128i below =
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_setzero_si128());
  return _mm_blendv_epi8(letter, _mm_set1_epi8(char(kGramOther)), below);
}

inline __m128i rowPair(const uint64_t* rows, uint32_t first, uint32_t second) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + first));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(a), reinterpret_cast<const double*>(rows + second)));
}

// Sixteen places, from the codes of their bytes (c0) and of the sixteen after (c16): rows at
// the odd places 1, 3, .. 15, each testing the place before it (its low half) and itself (its
// high half). As 32-bit lanes, row j's halves are the tests of places 2j and 2j + 1 in order;
// a row's bit for code c is stored at 31 - c, so shifting each lane left by its code puts the
// bit on top, where it is read out.
inline unsigned block16(__m128i c0, __m128i c16, const uint64_t* rows) {
  const __m128i c2 = _mm_alignr_epi8(c16, c0, 2), c8 = _mm_alignr_epi8(c16, c0, 8);
  // Row indices of the odd places 2j + 1: code(2j + 1) << 10 | code(2j + 2) << 5 | code(2j + 3).
  const __m128i index =
      _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(c0, _mm_set1_epi16(int16_t(0xFF00))), 2),
                    _mm_maddubs_epi16(c2, _mm_set1_epi16(0x0120)));
#if defined(__x86_64__)
  const auto low4 = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
  const auto high4 = static_cast<uint64_t>(_mm_extract_epi64(index, 1));
  const auto at = [](uint64_t four, unsigned k) {
    return static_cast<uint32_t>(four >> 16 * k) & 0xFFFF;
  };
  const __m128i r01 = rowPair(rows, at(low4, 0), at(low4, 1));
  const __m128i r23 = rowPair(rows, at(low4, 2), at(low4, 3));
  const __m128i r45 = rowPair(rows, at(high4, 0), at(high4, 1));
  const __m128i r67 = rowPair(rows, at(high4, 2), at(high4, 3));
#else
  // No 64-bit registers: two indices per 32-bit extract (moves from vector to general
  // registers are the scarce step here, not the split).
  const auto pair = [&](int k) { return static_cast<uint32_t>(_mm_extract_epi32(index, k)); };
  const uint32_t i01 = static_cast<uint32_t>(_mm_cvtsi128_si32(index));
  const __m128i r01 = rowPair(rows, i01 & 0xFFFF, i01 >> 16);
  const uint32_t i23 = pair(1);
  const __m128i r23 = rowPair(rows, i23 & 0xFFFF, i23 >> 16);
  const uint32_t i45 = pair(2);
  const __m128i r45 = rowPair(rows, i45 & 0xFFFF, i45 >> 16);
  const uint32_t i67 = pair(3);
  const __m128i r67 = rowPair(rows, i67 & 0xFFFF, i67 >> 16);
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

// Whole words of 64 places while the 80 bytes their blocks read are in the text: block by
// block, each block's codes made once and handed on to the block before it.
std::size_t markGramsAvx2(const unsigned char* t, std::size_t n, const uint64_t* rows,
                          uint64_t* marks) {
  const std::size_t words = n >= 80 ? (n - 16) / 64 : 0;
  if (words == 0) return 0;
  const auto codesAt = [&](std::size_t k) {
    return codes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k)));
  };
  __m128i c = codesAt(0);
  for (std::size_t k = 0; k < 4 * words; ++k) {
    const __m128i next = codesAt(k + 1);
    const auto bits = static_cast<uint16_t>(block16(c, next, rows));
    std::memcpy(reinterpret_cast<unsigned char*>(marks) + 2 * k, &bits, 2);  // little-endian
    c = next;
  }
  return 64 * words;
}

FILTER_AVX2_END
#endif  // FILTER_SIMD_X86

}  // namespace

void markGrams(Level level, const unsigned char* t, std::size_t n, const uint64_t* rows,
               uint64_t* marks) {
  if (n == 0) return;  // no marks (and marks may be null)
  const std::size_t words = (n + 63) / 64;
  std::memset(marks, 0, words * sizeof(uint64_t));
  std::size_t done = 0;
#ifdef FILTER_SIMD_X86
  if (level == Level::Avx2) {
    done = markGramsAvx2(t, n, rows, marks);
    // The rest (under 80 bytes) from a copy with zeros after it; its places past n - 4 are
    // set below.
    if (done < n) {
      alignas(32) unsigned char rest[2 * 64 + 16] = {};
      uint64_t restMarks[2] = {};
      std::memcpy(rest, t + done, n - done);
      markGramsAvx2(rest, sizeof rest, rows, restMarks);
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

}  // namespace filter::simd

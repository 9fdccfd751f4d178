// The skeleton kernel compiled for AVX-512 with byte compression (this file is built with
// -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2 -mpopcnt, and reached only where the
// processor has them all): a word of 64 places a step, its tests as mask registers, the kept
// keys packed by one compression instead of eight shuffles through tables. The same skeleton
// as the other kernels (simd::skeleton), byte for byte: the kernel-agreement test holds them
// all to the plain loop.
#include "simd/sets.h"

#if defined(__AVX512BW__) && defined(__AVX512VBMI__) && defined(__AVX512VBMI2__)
#include "simd/kernels.h"

namespace filter::simd::avx512 {

namespace {

__m512i allBytes(uint8_t c) { return _mm512_set1_epi8(static_cast<char>(c)); }

// Sixteen bytes at p in each of the four lanes (the lookups are per lane).
__m512i lanes(const uint8_t* p) {
  // (The zeroing form: GCC 12 warns of the undefined register the plain one starts from.)
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

int bitCount(uint64_t x) { return __builtin_popcountll(x); }

}  // namespace

std::size_t skeleton(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars,
                     unsigned& last) {
  const __m512i nibble = allBytes(0x0F), low5 = allBytes(0x1F), bit4 = allBytes(0x10);
  const __m512i bit5 = allBytes(0x20);
  const __m512i latinLo = lanes(keys.latin), latinHi = lanes(keys.latin + 16);
  const __m512i digits = lanes(keys.digits);
  const __m512i classLo = lanes(kByteClasses.lo), classHi = lanes(kByteClasses.hi);
  const __m512i separators = allBytes(ByteClasses::kSeparators),
                yoClass = allBytes(ByteClasses::kYo);
  const __m512i other = allBytes(kSkeletonOther), yoKey = allBytes(keys.yo);
  // Each byte the one before it: byte 0 the last of the word before (63 of the first source),
  // byte i > 0 byte i - 1 of the second.
  alignas(64) uint8_t shift[64];
  shift[0] = 63;
  for (int i = 1; i < 64; ++i) shift[i] = static_cast<uint8_t>(64 + i - 1);
  const __m512i afterIndex = _mm512_load_si512(shift);
  __m512i previous = allBytes(static_cast<uint8_t>(last));
  std::size_t length = 0, starCount = 0;
  const std::size_t words = n / 64;
  for (std::size_t w = 0; w < words; ++w) {
    const __m512i v = _mm512_loadu_si512(t + 64 * w);
    const __m512i classes = _mm512_and_si512(
        _mm512_shuffle_epi8(classLo, _mm512_and_si512(v, nibble)),
        _mm512_shuffle_epi8(classHi, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble)));
    const __mmask64 notSeparator = _mm512_testn_epi8_mask(classes, separators);
    const __mmask64 yo = _mm512_test_epi8_mask(classes, yoClass);
    __m512i key;
    __mmask64 isStar = 0;
    if (_mm512_test_epi8_mask(classes, classes) == ~uint64_t{0}) {
      // Only Cyrillic letters, separators, line breaks and ё (as in the other kernels).
      key = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), other, _mm512_or_si512(v, bit5));
      key = _mm512_mask_blend_epi8(yo, key, yoKey);
    } else {
      const __m512i five = _mm512_and_si512(v, low5);
      const __m512i lower = _mm512_or_si512(v, bit5);
      const __mmask64 cyrillic = _mm512_cmpge_epu8_mask(v, allBytes(0xC0));
      const __mmask64 latinLetter = _mm512_cmpge_epu8_mask(lower, allBytes(0x61)) &
                                    _mm512_cmple_epu8_mask(lower, allBytes(0x7A));
      const __m512i latin =
          _mm512_mask_blend_epi8(_mm512_test_epi8_mask(five, bit4),
                                 _mm512_shuffle_epi8(latinLo, _mm512_and_si512(five, nibble)),
                                 _mm512_shuffle_epi8(latinHi, _mm512_and_si512(five, nibble)));
      const __mmask64 digit =
          _mm512_cmpge_epu8_mask(v, allBytes('0')) & _mm512_cmple_epu8_mask(v, allBytes('9'));
      isStar = _mm512_cmpeq_epi8_mask(v, allBytes('*'));
      key = _mm512_mask_mov_epi8(other, cyrillic, lower);
      key = _mm512_mask_mov_epi8(key, latinLetter, latin);
      key = _mm512_mask_mov_epi8(key, digit,
                                 _mm512_shuffle_epi8(digits, _mm512_and_si512(v, nibble)));
      key = _mm512_mask_mov_epi8(key, _mm512_cmpeq_epi8_mask(v, allBytes('@')), allBytes(keys.at));
      key = _mm512_mask_mov_epi8(key, yo, yoKey);
      key = _mm512_mask_mov_epi8(key, isStar, allBytes(kSkeletonStar));
      starCount += static_cast<std::size_t>(bitCount(isStar));
    }
    if (keys.dropSeparators) key = _mm512_maskz_mov_epi8(notSeparator, key);
    const __m512i after = _mm512_permutex2var_epi8(previous, afterIndex, key);
    const __mmask64 left = _mm512_cmpeq_epi8_mask(key, _mm512_setzero_si512()) |
                           (_mm512_cmpeq_epi8_mask(key, after) & ~isStar);
    previous = key;
    const uint64_t word = ~static_cast<uint64_t>(left);
    // At most 64 kept places a word: the store ends within the word's own 64.
    _mm512_storeu_si512(out + length, _mm512_maskz_compress_epi8(word, key));
    length += static_cast<std::size_t>(bitCount(word));
    kept[w] = word;
    before[w + 1] = static_cast<uint32_t>(length);
  }
  if (words > 0) {
    alignas(64) uint8_t buffer[64];
    _mm512_store_si512(buffer, previous);
    last = buffer[63];
  }
  stars = starCount;
  return length;
}

}  // namespace filter::simd::avx512
#endif

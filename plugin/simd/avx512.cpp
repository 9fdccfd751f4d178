// The kernels compiled for AVX-512 with byte compression (this file is built with
// -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2 -mpopcnt, and reached only where the
// processor has them all), a word of 64 places a step:
// - the prefilter's marks, each byte's buckets looked up whole (two 128-entry permutes and a
//   blend by its top bit) rather than by its nibbles: the same buckets as AVX2's, without the
//   places a byte passes at only for sharing nibbles with the bucket's bytes (on Russian
//   prose with the built-in list, a quarter of the AVX2 kernel's candidates);
// - the skeleton: its tests as mask registers, the kept keys packed by one compression instead
//   of eight shuffles through tables, the rest of the last word read by a masked load (no copy
//   of it). The masks are combined by mask-register operations and only read out: the 32-bit
//   build holds a 64-bit mask in two registers, and one made there would reach a mask register
//   through memory, a stall on every word. The same skeleton as the other kernels
//   (simd::skeleton), byte for byte: the kernel-agreement test holds them all to the plain loop.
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

// The 256 bytes of one prefix position's sets, in four registers.
struct ByteTable {
  __m512i part[4];
  explicit ByteTable(const uint8_t* bytes) {
    for (int q = 0; q < 4; ++q) part[q] = _mm512_loadu_si512(bytes + 64 * q);
  }
  // The buckets of each of the 64 bytes of v.
  [[gnu::always_inline]] inline __m512i of(__m512i v) const {
    const __m512i low = _mm512_permutex2var_epi8(part[0], v, part[1]);
    const __m512i high = _mm512_permutex2var_epi8(part[2], v, part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
  }
};

// The permutation that gives each byte the one before it: byte 0 the last of the word before
// (63 of the first source), byte i > 0 byte i - 1 of the second.
struct AfterIndex {
  alignas(64) uint8_t index[64];
};
constexpr AfterIndex kAfter = [] {
  AfterIndex a{};
  a.index[0] = 63;
  for (int i = 1; i < 64; ++i) a.index[i] = static_cast<uint8_t>(64 + i - 1);
  return a;
}();

// The keys of a word of 64 places, and which of them hold "*" (counted into stars), for the
// keys and classes it was made with. Always inlined: its constants then stay in registers.
class WordKeys {
 public:
  explicit WordKeys(const SkeletonKeys& keys)
      : latinLo_(lanes(keys.latin)),
        latinHi_(lanes(keys.latin + 16)),
        digits_(lanes(keys.digits)),
        yoKey_(allBytes(keys.yo)),
        atKey_(allBytes(keys.at)),
        separatorKey_(allBytes(keys.separator)) {}

  [[gnu::always_inline]] inline __m512i of(__m512i v, __mmask64& isStar, std::size_t& stars) const {
    const __m512i classes = _mm512_and_si512(
        _mm512_shuffle_epi8(classLo_, _mm512_and_si512(v, nibble_)),
        _mm512_shuffle_epi8(classHi_, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble_)));
    const __mmask64 separator = _mm512_test_epi8_mask(classes, separatorClass_);
    const __mmask64 yo = _mm512_test_epi8_mask(classes, yoClass_);
    __m512i key;
    // (A compare even where none can be: a mask of zeros made in 32-bit registers would reach
    // its mask register through memory.)
    isStar = _mm512_cmpeq_epi8_mask(v, allBytes('*'));
    const __mmask64 known = _mm512_test_epi8_mask(classes, classes);
    if (_kortestc_mask64_u8(known, known)) {
      // Only Cyrillic letters, separators, line breaks and ё (as in the other kernels).
      key = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), other_, _mm512_or_si512(v, bit5_));
      key = _mm512_mask_blend_epi8(yo, key, yoKey_);
    } else {
      const __m512i five = _mm512_and_si512(v, allBytes(0x1F));
      const __m512i lower = _mm512_or_si512(v, bit5_);
      const __mmask64 cyrillic = _mm512_cmpge_epu8_mask(v, allBytes(0xC0));
      const __mmask64 latinLetter = _mm512_mask_cmple_epu8_mask(
          _mm512_cmpge_epu8_mask(lower, allBytes(0x61)), lower, allBytes(0x7A));
      const __m512i latin =
          _mm512_mask_blend_epi8(_mm512_test_epi8_mask(five, allBytes(0x10)),
                                 _mm512_shuffle_epi8(latinLo_, _mm512_and_si512(five, nibble_)),
                                 _mm512_shuffle_epi8(latinHi_, _mm512_and_si512(five, nibble_)));
      const __mmask64 digit =
          _mm512_mask_cmple_epu8_mask(_mm512_cmpge_epu8_mask(v, allBytes('0')), v, allBytes('9'));
      key = _mm512_mask_mov_epi8(other_, cyrillic, lower);
      key = _mm512_mask_mov_epi8(key, latinLetter, latin);
      key = _mm512_mask_mov_epi8(key, digit,
                                 _mm512_shuffle_epi8(digits_, _mm512_and_si512(v, nibble_)));
      key = _mm512_mask_mov_epi8(key, _mm512_cmpeq_epi8_mask(v, allBytes('@')), atKey_);
      key = _mm512_mask_mov_epi8(key, yo, yoKey_);
      key = _mm512_mask_mov_epi8(key, isStar, allBytes(kSkeletonStar));
      stars += static_cast<std::size_t>(bitCount(_cvtmask64_u64(isStar)));
    }
    return _mm512_mask_mov_epi8(key, separator, separatorKey_);
  }

  // The places left out: a dropped separator, or a key like the one before it (never "*").
  [[gnu::always_inline]] inline __mmask64 left(__m512i key, __m512i previous,
                                               __mmask64 isStar) const {
    const __m512i after = _mm512_permutex2var_epi8(previous, afterIndex_, key);
    return _kor_mask64(_mm512_cmpeq_epi8_mask(key, _mm512_setzero_si512()),
                       _mm512_mask_cmpeq_epi8_mask(_knot_mask64(isStar), key, after));
  }

 private:
  const __m512i nibble_ = allBytes(0x0F), bit5_ = allBytes(0x20);
  const __m512i classLo_ = lanes(kByteClasses.lo), classHi_ = lanes(kByteClasses.hi);
  const __m512i separatorClass_ = allBytes(ByteClasses::kSeparators);
  const __m512i yoClass_ = allBytes(ByteClasses::kYo), other_ = allBytes(kSkeletonOther);
  const __m512i afterIndex_ = _mm512_load_si512(kAfter.index);
  const __m512i latinLo_, latinHi_, digits_, yoKey_, atKey_, separatorKey_;
};

}  // namespace

void markCandidates(const unsigned char* t, std::size_t words, uint64_t* marks,
                    const uint8_t (&bytes)[kPrefix][256]) {
  static_assert(kPrefix == 3);
  const ByteTable first(bytes[0]), second(bytes[1]), third(bytes[2]);
  for (std::size_t w = 0; w < words; ++w, t += 64) {
    const __m512i in = _mm512_and_si512(
        _mm512_and_si512(first.of(_mm512_loadu_si512(t)), second.of(_mm512_loadu_si512(t + 1))),
        third.of(_mm512_loadu_si512(t + 2)));
    _store_mask64(reinterpret_cast<__mmask64*>(marks + w), _mm512_test_epi8_mask(in, in));
  }
}

std::size_t skeleton(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars) {
  const WordKeys wordKeys(keys);
  __m512i previous = allBytes(kSkeletonNone);
  std::size_t length = 0, starCount = 0;
  before[0] = 0;
  const std::size_t words = n / 64;
  for (std::size_t w = 0; w < words; ++w) {
    __mmask64 isStar;
    const __m512i key = wordKeys.of(_mm512_loadu_si512(t + 64 * w), isStar, starCount);
    const __mmask64 keep = _knot_mask64(wordKeys.left(key, previous, isStar));
    previous = key;
    // At most 64 kept places a word: the store ends within the word's own 64.
    _mm512_storeu_si512(out + length, _mm512_maskz_compress_epi8(keep, key));
    const uint64_t word = _cvtmask64_u64(keep);
    length += static_cast<std::size_t>(bitCount(word));
    kept[w] = word;
    before[w + 1] = static_cast<uint32_t>(length);
  }
  // The rest of the last word through a masked load, which reads none of the bytes past n
  // (they come as zeros, whose keys only follow the real ones, and are left out); the store
  // writes only its kept keys.
  uint64_t word = 0;
  if (const std::size_t rest = n % 64; rest > 0) {
    const uint64_t valid = (uint64_t{1} << rest) - 1;
    __mmask64 isStar;
    const __m512i key =
        wordKeys.of(_mm512_maskz_loadu_epi8(valid, t + 64 * words), isStar, starCount);
    const __mmask64 keep =
        _kandn_mask64(wordKeys.left(key, previous, isStar), _cvtu64_mask64(valid));
    word = _cvtmask64_u64(keep);
    const auto count = static_cast<std::size_t>(bitCount(word));
    _mm512_mask_storeu_epi8(out + length, _cvtu64_mask64((uint64_t{1} << count) - 1),
                            _mm512_maskz_compress_epi8(keep, key));
    length += count;
  }
  kept[words] = word;
  before[words + 1] = static_cast<uint32_t>(length);
  stars = starCount;
  return length;
}

void byteBits(const unsigned char* t, std::size_t n, unsigned char c, uint64_t* bits) {
  const __m512i wanted = allBytes(c);
  std::size_t w = 0;
  for (; 64 * w + 64 <= n; ++w)
    bits[w] = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(t + 64 * w), wanted));
  if (const std::size_t rest = n % 64; rest > 0) {
    const __mmask64 valid = _cvtu64_mask64((uint64_t{1} << rest) - 1);
    bits[w] = _cvtmask64_u64(
        _mm512_mask_cmpeq_epi8_mask(valid, _mm512_maskz_loadu_epi8(valid, t + 64 * w), wanted));
  }
}

std::size_t packBytes(const unsigned char* t, std::size_t n, const uint64_t* keep,
                      const uint64_t* asIs, unsigned char other, unsigned char* out,
                      uint32_t* before) {
  const __m512i others = allBytes(other);
  std::size_t length = 0;
  before[0] = 0;
  const std::size_t words = (n + 63) / 64;
  for (std::size_t w = 0; w < words; ++w) {
    // The last word's rest by a masked load (none of it past n; its places are not kept).
    const __mmask64 valid =
        _cvtu64_mask64(64 * w + 64 <= n ? ~uint64_t{0} : (uint64_t{1} << (n % 64)) - 1);
    const __m512i v = _mm512_mask_blend_epi8(_cvtu64_mask64(asIs[w]), others,
                                             _mm512_maskz_loadu_epi8(valid, t + 64 * w));
    // At most 64 bytes a word: the store ends within out's room.
    _mm512_storeu_si512(out + length, _mm512_maskz_compress_epi8(_cvtu64_mask64(keep[w]), v));
    length += static_cast<std::size_t>(bitCount(keep[w]));
    before[w + 1] = static_cast<uint32_t>(length);
  }
  return length;
}

}  // namespace filter::simd::avx512
#endif

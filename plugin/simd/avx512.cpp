// The kernels compiled for AVX-512 with byte compression (this file is built with
// -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2 -mpopcnt, and reached only where the
// processor has them all), a word of 64 places a step. Each byte's value in a table of 256 is
// looked up whole: two 128-entry permutes and a blend by its top bit.
// - the prefilter's marks, each byte's buckets: the same buckets as AVX2's, without the places
//   a byte passes at only for sharing nibbles with the bucket's bytes (on Russian prose with
//   the built-in list, a quarter of the AVX2 kernel's candidates);
// - the fold, any table's, without a branch;
// - the skeleton: each byte's key from the key table, its tests as mask registers, the kept
//   keys packed by one compression instead of eight shuffles through tables, the rest of the
//   last word read by a masked load (no copy of it). The masks are combined by mask-register
//   operations and only read out: the 32-bit build holds a 64-bit mask in two registers, and
//   one made there would reach a mask register through memory, a stall on every word (one read
//   out whole leaves through memory the same way: there it is read out in halves). The same
//   skeleton as the other kernels (simd::skeleton), byte for byte: the kernel-agreement test
//   holds them all to the plain loop. (The keys looked up cost a third less than computing
//   them from their classes, as the narrower kernels do: 15,001 bytes of Russian prose took
//   about 1.0 us against 1.5.)
#include "simd/sets.h"

#if defined(__AVX512BW__) && defined(__AVX512VBMI__) && defined(__AVX512VBMI2__)
#include <immintrin.h>

namespace filter::simd::avx512 {

namespace {

__m512i allBytes(uint8_t c) { return _mm512_set1_epi8(static_cast<char>(c)); }

int bitCount(uint64_t x) { return __builtin_popcountll(x); }

// A word's mask as an integer, its bit i for byte i. The 32-bit build holds a 64-bit integer
// in two registers, so a 64-bit mask read out as one (_cvtmask64_u64, _store_mask64) goes
// through the stack there: a 64-bit store read back by two 32-bit loads, a stall on every
// word. There a mask is read out as its two 32-bit halves, each straight from a mask register
// (the Windows suite runs these forms).
#if UINTPTR_MAX > 0xFFFFFFFFu
[[gnu::always_inline]] inline uint64_t bitsOf(__mmask64 m) { return _cvtmask64_u64(m); }
#else

// The low 32 bits of a mask: kmovd reads them from the mask register directly, which no
// intrinsic asks for (a cast to a 32-bit mask goes through the 64-bit integer).
[[gnu::always_inline]] inline uint32_t lowBits(__mmask64 m) {
  uint32_t bits;
  asm("kmovd %1, %0" : "=r"(bits) : "k"(m));
  return bits;
}

[[gnu::always_inline]] inline uint64_t bitsOf(__mmask64 m) {
  return uint64_t{lowBits(_kshiftri_mask64(m, 32))} << 32 | lowBits(m);
}
#endif

// A table of a byte for each byte (a prefix position's sets, a fold, the skeleton's keys), in
// four registers.
struct ByteTable {
  __m512i part[4];
  explicit ByteTable(const uint8_t* bytes) {
    for (int q = 0; q < 4; ++q) part[q] = _mm512_loadu_si512(bytes + 64 * q);
  }
  // The table's byte for each of the 64 bytes of v.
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

// The places of a word of the skeleton's keys kept (of those in valid): those whose key is not
// kSkeletonDrop nor like the one before it ("*" always kept); the word's stars counted into
// stars. Always inlined, as ByteTable::of.
class KeptPlaces {
 public:
  [[gnu::always_inline]] inline __mmask64 of(__m512i v, __m512i key, __m512i previous,
                                             __mmask64 valid, std::size_t& stars) const {
    const __mmask64 notStar = _mm512_mask_cmpneq_epi8_mask(valid, v, star_);
    stars += static_cast<std::size_t>(bitCount(bitsOf(_kandn_mask64(notStar, valid))));
    const __m512i after = _mm512_permutex2var_epi8(previous, afterIndex_, key);
    return _kandn_mask64(_mm512_mask_cmpeq_epi8_mask(notStar, key, after),
                         _mm512_mask_test_epi8_mask(valid, key, key));
  }

 private:
  const __m512i afterIndex_ = _mm512_load_si512(kAfter.index), star_ = allBytes('*');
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
    marks[w] = bitsOf(_mm512_test_epi8_mask(in, in));
  }
}

void fold(const unsigned char* t, std::size_t n, unsigned char* to, const unsigned char* table) {
  const ByteTable folded(table);
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) _mm512_storeu_si512(to + i, folded.of(_mm512_loadu_si512(t + i)));
  if (i < n) {
    const __mmask64 valid = _cvtu64_mask64((uint64_t{1} << (n - i)) - 1);
    _mm512_mask_storeu_epi8(to + i, valid, folded.of(_mm512_maskz_loadu_epi8(valid, t + i)));
  }
}

std::size_t skeleton(const unsigned char* t, std::size_t n, const uint8_t* keyOf,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars) {
  const ByteTable keys(keyOf);
  const KeptPlaces places;
  __m512i previous = allBytes(kSkeletonNone);
  std::size_t length = 0, starCount = 0;
  const __mmask64 all = _cvtu64_mask64(~uint64_t{0});
  before[0] = 0;
  const std::size_t words = n / 64;
  for (std::size_t w = 0; w < words; ++w) {
    const __m512i v = _mm512_loadu_si512(t + 64 * w);
    const __m512i key = keys.of(v);
    const __mmask64 keep = places.of(v, key, previous, all, starCount);
    previous = key;
    // At most 64 kept places a word: the store ends within the word's own 64.
    _mm512_storeu_si512(out + length, _mm512_maskz_compress_epi8(keep, key));
    const uint64_t word = bitsOf(keep);
    length += static_cast<std::size_t>(bitCount(word));
    kept[w] = word;
    before[w + 1] = static_cast<uint32_t>(length);
  }
  // The rest of the last word through a masked load, which reads none of the bytes past n;
  // the store writes only its kept keys.
  uint64_t word = 0;
  if (const std::size_t rest = n % 64; rest > 0) {
    const __mmask64 valid = _cvtu64_mask64((uint64_t{1} << rest) - 1);
    const __m512i v = _mm512_maskz_loadu_epi8(valid, t + 64 * words);
    const __m512i key = keys.of(v);
    const __mmask64 keep = places.of(v, key, previous, valid, starCount);
    word = bitsOf(keep);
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
    bits[w] = bitsOf(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(t + 64 * w), wanted));
  if (const std::size_t rest = n % 64; rest > 0) {
    const __mmask64 valid = _cvtu64_mask64((uint64_t{1} << rest) - 1);
    bits[w] = bitsOf(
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

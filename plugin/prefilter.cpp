// The SIMD prefilter: its nibble masks, and the search for candidate places.
#include "prefilter.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define FILTER_PREFILTER_X86 1
#endif

namespace filter {

void Prefilter::add(unsigned char first, int second, const FoldTable& fold) {
  const unsigned bucket = (first * 7u) & 7u;  // pairs with one first byte share a bucket
  const auto bit = static_cast<uint8_t>(1u << bucket);
  for (int x = 0; x < 256; ++x) {
    if (fold[x] == first) lo_[0][x & 15] |= bit, hi_[0][x >> 4] |= bit;
    if (second < 0 || fold[x] == second) lo_[1][x & 15] |= bit, hi_[1][x >> 4] |= bit;
  }
  any_ = true;
}

void Prefilter::finish(Level level) {
  if (!any_) level = Level::Off;
#ifdef FILTER_PREFILTER_X86
  if (level == Level::Auto) level = __builtin_cpu_supports("ssse3") ? Level::Ssse3 : Level::Off;
#else
  level = Level::Off;
#endif
  level_ = level;
}

#ifdef FILTER_PREFILTER_X86
__attribute__((target("ssse3"))) static void markSsse3(
    const unsigned char* t, std::size_t n, uint64_t* marks,
    const std::array<std::array<uint8_t, 16>, 2>& lo,
    const std::array<std::array<uint8_t, 16>, 2>& hi) {
  const __m128i lo0 = _mm_load_si128(reinterpret_cast<const __m128i*>(lo[0].data()));
  const __m128i hi0 = _mm_load_si128(reinterpret_cast<const __m128i*>(hi[0].data()));
  const __m128i lo1 = _mm_load_si128(reinterpret_cast<const __m128i*>(lo[1].data()));
  const __m128i hi1 = _mm_load_si128(reinterpret_cast<const __m128i*>(hi[1].data()));
  const __m128i nibble = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
  std::size_t i = 0;
  // Sixteen places at a time, while the pair's second byte is there for all of them.
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
    const __m128i ma =
        _mm_and_si128(_mm_shuffle_epi8(lo0, _mm_and_si128(a, nibble)),
                      _mm_shuffle_epi8(hi0, _mm_and_si128(_mm_srli_epi16(a, 4), nibble)));
    const __m128i mb =
        _mm_and_si128(_mm_shuffle_epi8(lo1, _mm_and_si128(b, nibble)),
                      _mm_shuffle_epi8(hi1, _mm_and_si128(_mm_srli_epi16(b, 4), nibble)));
    const auto hits = static_cast<uint64_t>(
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(ma, mb), zero))) &
        0xFFFFu);
    marks[i >> 6] |= hits << (i & 63);  // i is a multiple of 16: the sixteen bits fit in a word
  }
  // The rest one place at a time, the same test.
  for (; i + 1 < n; ++i) {
    const unsigned x = t[i], y = t[i + 1];
    if (lo[0][x & 15] & hi[0][x >> 4] & lo[1][y & 15] & hi[1][y >> 4])
      marks[i >> 6] |= uint64_t{1} << (i & 63);
  }
}
#endif

void Prefilter::mark(const unsigned char* text, std::size_t n, std::vector<uint64_t>& marks) const {
  marks.assign((n + 63) / 64, 0);
  if (n == 0) return;
#ifdef FILTER_PREFILTER_X86
  if (level_ == Level::Ssse3) markSsse3(text, n, marks.data(), lo_, hi_);
#endif
  (void)text;
  marks[(n - 1) >> 6] |= uint64_t{1} << ((n - 1) & 63);
}

}  // namespace filter

// The vector types the module's kernels are written over (simd/kernels.h): the few operations
// they need, one type per instruction set. Internal to the vector code's files.
//
// Each file that includes this header is compiled wholly for one instruction set (simd.cpp for
// the SSE2 baseline, simd/ssse3.cpp with -mssse3, simd/avx2.cpp with -mavx2, as CMakeLists.txt
// sets them), and everything here lives in an unnamed namespace: each file has its own copy of
// every method, compiled for its own set, so the linker can never take the AVX2 copy of a
// method for the baseline's, and no vector value is handed between code built for different
// sets, whatever the compiler inlines or not (at -O0 it inlines nothing). A type exists only
// where its set is on: V128's byte shuffles with SSSE3, V256 with AVX2.
#ifndef FILTER_PLUGIN_SIMD_VECTORS_H
#define FILTER_PLUGIN_SIMD_VECTORS_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#define FILTER_SIMD_X86 1
#endif

#ifdef FILTER_SIMD_X86
namespace filter::simd {
namespace {

// Sixteen bytes: SSE2, and SSSE3 for after() and shuffle().
struct V128 {
  static constexpr std::size_t kWidth = 16;
  __m128i v;
  static V128 load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
  static V128 loadMasks(const uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  static V128 all(char c) { return {_mm_set1_epi8(c)}; }
  static V128 zero() { return {_mm_setzero_si128()}; }
  void store(void* p) const { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  V128 operator&(V128 o) const { return {_mm_and_si128(v, o.v)}; }
  V128 operator|(V128 o) const { return {_mm_or_si128(v, o.v)}; }
  V128 andNot(V128 o) const { return {_mm_andnot_si128(o.v, v)}; }  // this and not o
  V128 equal(V128 o) const { return {_mm_cmpeq_epi8(v, o.v)}; }
  V128 greater(V128 o) const { return {_mm_cmpgt_epi8(v, o.v)}; }  // as signed bytes
  V128 operator+(V128 o) const { return {_mm_add_epi8(v, o.v)}; }
  V128 shiftedRight4() const { return {_mm_srli_epi16(v, 4)}; }
  // a's bytes where mask's are set, b's elsewhere (mask's bytes all set or all clear).
  static V128 blend(V128 mask, V128 a, V128 b) { return (a & mask) | b.andNot(mask); }
#if defined(__SSSE3__)
  // Each byte the one before it, the first the last of before.
  V128 after(V128 before) const { return {_mm_alignr_epi8(v, before.v, 15)}; }
  V128 shuffle(V128 index) const { return {_mm_shuffle_epi8(v, index.v)}; }
#endif
  uint64_t bits() const { return static_cast<uint32_t>(_mm_movemask_epi8(v)) & 0xFFFFu; }
};

#if defined(__AVX2__)
// Thirty-two bytes: AVX2.
struct V256 {
  static constexpr std::size_t kWidth = 32;
  __m256i v;
  static V256 load(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
  static V256 loadMasks(const uint8_t* p) {  // sixteen bytes, in both halves
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
  }
  static V256 all(char c) { return {_mm256_set1_epi8(c)}; }
  static V256 zero() { return {_mm256_setzero_si256()}; }
  void store(void* p) const { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  V256 operator&(V256 o) const { return {_mm256_and_si256(v, o.v)}; }
  V256 operator|(V256 o) const { return {_mm256_or_si256(v, o.v)}; }
  V256 andNot(V256 o) const { return {_mm256_andnot_si256(o.v, v)}; }  // this and not o
  V256 equal(V256 o) const { return {_mm256_cmpeq_epi8(v, o.v)}; }
  V256 greater(V256 o) const { return {_mm256_cmpgt_epi8(v, o.v)}; }  // as signed bytes
  V256 operator+(V256 o) const { return {_mm256_add_epi8(v, o.v)}; }
  V256 after(V256 before) const {  // each byte the one before it
    return {_mm256_alignr_epi8(v, _mm256_permute2x128_si256(before.v, v, 0x21), 15)};
  }
  V256 shiftedRight4() const { return {_mm256_srli_epi16(v, 4)}; }
  static V256 blend(V256 mask, V256 a, V256 b) { return {_mm256_blendv_epi8(b.v, a.v, mask.v)}; }
  V256 shuffle(V256 index) const { return {_mm256_shuffle_epi8(v, index.v)}; }  // per half
  uint64_t bits() const { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};
#endif

}  // namespace
}  // namespace filter::simd
#endif  // FILTER_SIMD_X86

#endif  // FILTER_PLUGIN_SIMD_VECTORS_H

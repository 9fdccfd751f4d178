// The vector types the module's kernels are written over (simd.cpp, simd_skeleton.cpp): the
// few operations they need, one type per instruction set. Internal to those files.
#ifndef FILTER_PLUGIN_SIMD_VECTORS_H
#define FILTER_PLUGIN_SIMD_VECTORS_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#define FILTER_SIMD_X86 1
#endif

#ifdef FILTER_SIMD_X86
// Code between these is compiled for AVX2 (and reached only where the processor has it).
#if defined(__clang__)
#define FILTER_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define FILTER_AVX2_END _Pragma("clang attribute pop")
#else
#define FILTER_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define FILTER_AVX2_END _Pragma("GCC pop_options")
#endif

namespace filter::simd::vec {

// Sixteen bytes: SSE2, and SSSE3 for shuffle() (called only from code compiled for SSSE3).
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
  // Each byte the one before it, the first the last of before.
  __attribute__((target("ssse3"))) V128 after(V128 before) const {
    return {_mm_alignr_epi8(v, before.v, 15)};
  }
  __attribute__((target("ssse3"))) V128 shuffle(V128 index) const {
    return {_mm_shuffle_epi8(v, index.v)};
  }
  uint64_t bits() const { return static_cast<uint32_t>(_mm_movemask_epi8(v)) & 0xFFFFu; }
};

// Thirty-two bytes: AVX2 (used only from code compiled for it).
FILTER_AVX2_BEGIN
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
  V256 shuffle(V256 index) const { return {_mm256_shuffle_epi8(v, index.v)}; }  // per half
  uint64_t bits() const { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};
FILTER_AVX2_END

}  // namespace filter::simd::vec
#endif

#endif  // FILTER_PLUGIN_SIMD_VECTORS_H

// The kernels compiled for SSSE3 (this file is built with -mssse3, and reached only where the
// processor has it): those of simd/kernels.h over V128.
#include "simd/sets.h"

#if defined(__SSSE3__)
#include "simd/kernels.h"

namespace filter::simd::ssse3 {

void markCandidates(const unsigned char* t, std::size_t words, uint64_t* marks,
                    const NibbleMasks& lo, const NibbleMasks& hi) {
  markCandidatesWith<V128>(t, words, marks, lo, hi);
}

void fold(const unsigned char* t, std::size_t n, unsigned char* to, const unsigned char* table) {
  foldWith<V128>(t, n, to, table);
}

std::size_t skeleton(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars,
                     unsigned& last) {
  return skeletonWith<V128>(t, n, keys, out, kept, before, stars, last);
}

std::size_t packBytes(const unsigned char* t, std::size_t n, const uint64_t* keep,
                      const uint64_t* asIs, unsigned char other, unsigned char* out,
                      uint32_t* before) {
  return packBytesWith(t, n, keep, asIs, other, out, before);
}

}  // namespace filter::simd::ssse3
#endif

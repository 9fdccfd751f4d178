// The entry points of the files compiled for one instruction set each (simd/ssse3.cpp,
// simd/avx2.cpp), which simd.cpp calls by level. Plain arguments only: no vector value crosses
// into or out of them. Internal to the vector code.
#ifndef FILTER_PLUGIN_SIMD_SETS_H
#define FILTER_PLUGIN_SIMD_SETS_H

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace filter::simd {

// What each set's file does, the same for both: markCandidates() for words runs of 64 places;
// foldCp1251() with table (Windows-1251's own); the skeleton of the whole words of 64 places of
// t (n / 64 of them) after the key last (kSkeletonNone: none): its length, kept[w] for those words
// and before[w + 1] the length after word w, the stars in them, and the last key in last (left as
// it is when there is no whole word).
namespace ssse3 {
void markCandidates(const unsigned char* t, std::size_t words, uint64_t* marks,
                    const NibbleMasks& lo, const NibbleMasks& hi);
void fold(const unsigned char* t, std::size_t n, unsigned char* to, const unsigned char* table);
std::size_t skeleton(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars,
                     unsigned& last);
// packBytes() for the whole words of 64 places of t (n / 64 of them), before[w + 1] after
// word w; returns how many it packed (AVX2 runs it too: the packing is by sixteen bytes).
std::size_t packBytes(const unsigned char* t, std::size_t n, const uint64_t* keep,
                      const uint64_t* asIs, unsigned char other, unsigned char* out,
                      uint32_t* before);
}  // namespace ssse3

namespace avx2 {
void markCandidates(const unsigned char* t, std::size_t words, uint64_t* marks,
                    const NibbleMasks& lo, const NibbleMasks& hi);
void fold(const unsigned char* t, std::size_t n, unsigned char* to, const unsigned char* table);
std::size_t skeleton(const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars,
                     unsigned& last);
// markGrams() for the whole words of 64 places while the 80 bytes their blocks read are in
// the n bytes at t; returns how many places that marked (a multiple of 64).
std::size_t markGrams(const unsigned char* t, std::size_t n, const uint64_t* rows, uint64_t* marks);
}  // namespace avx2

// AVX-512 with byte compression: the skeleton, of all of t, as simd::skeleton makes it (each
// byte's key from keyOf, its 256 keys), markCandidates() from the masks' whole-byte sets (the
// other kernels run AVX2's there), and fold(), byteBits() and packBytes() of all of t.
namespace avx512 {
void byteBits(const unsigned char* t, std::size_t n, unsigned char c, uint64_t* bits);
std::size_t packBytes(const unsigned char* t, std::size_t n, const uint64_t* keep,
                      const uint64_t* asIs, unsigned char other, unsigned char* out,
                      uint32_t* before);
void markCandidates(const unsigned char* t, std::size_t words, uint64_t* marks,
                    const uint8_t (&bytes)[kPrefix][256]);
void fold(const unsigned char* t, std::size_t n, unsigned char* to, const unsigned char* table);
std::size_t skeleton(const unsigned char* t, std::size_t n, const uint8_t* keyOf,
                     unsigned char* out, uint64_t* kept, uint32_t* before, std::size_t& stars);
}  // namespace avx512

}  // namespace filter::simd

#endif  // FILTER_PLUGIN_SIMD_SETS_H

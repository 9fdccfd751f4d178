// The check the disguises' skeleton kernels are held to: each one the processor has gives the
// plain loop's skeleton of the same bytes.
#ifndef FILTER_TESTS_SKELETON_CHECK_H
#define FILTER_TESTS_SKELETON_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simd/simd.h"

namespace filter::testing {

// The skeleton of the n bytes at t through every vector kernel the processor has, against the
// plain loop's with the same keys: its keys, the places kept, their counts and the stars.
inline void expectSkeletonKernelsAgree(const unsigned char* t, std::size_t n,
                                       const simd::SkeletonKeys& keys) {
  simd::KeyTable keyOf;
  for (int b = 0; b < 256; ++b) keyOf[b] = simd::skeletonKey(keys, static_cast<uint8_t>(b));
  std::vector<unsigned char> plain(n + 16), vector(n + 16);
  std::vector<uint64_t> plainKept(n / 64 + 1), vectorKept(n / 64 + 1);
  std::vector<uint32_t> plainBefore(n / 64 + 2), vectorBefore(n / 64 + 2);
  std::size_t plainStars = 0, vectorStars = 0;
  const std::size_t length = simd::skeleton(simd::Level::Off, t, n, keys, keyOf, plain.data(),
                                            plainKept.data(), plainBefore.data(), plainStars);
  ASSERT_EQ(plainBefore.back(), length);
  for (const simd::Level level : {simd::Level::Ssse3, simd::Level::Avx2, simd::Level::Avx512}) {
    if (level > simd::supported()) continue;
    ASSERT_EQ(simd::skeleton(level, t, n, keys, keyOf, vector.data(), vectorKept.data(),
                             vectorBefore.data(), vectorStars),
              length)
        << n << " bytes, level " << static_cast<int>(level);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + length, vector.begin())) << n;
    EXPECT_EQ(plainKept, vectorKept) << n;
    EXPECT_EQ(plainBefore, vectorBefore) << n;
    EXPECT_EQ(plainStars, vectorStars) << n;
  }
}

// The kernels of the skeleton's chains over the n bytes at t, against the plain loops: the
// places of a byte (one of t's, c), and the packing of random places of t, some of them kept as
// they are.
template <class Rng>
void expectChainKernelsAgree(const unsigned char* t, std::size_t n, unsigned char c, Rng& rng) {
  const std::size_t words = (n + 63) / 64;
  std::vector<uint64_t> keep(words), asIs(words);
  for (std::size_t w = 0; w < words; ++w) {
    keep[w] = (uint64_t{rng()} << 32 | rng()) & (uint64_t{rng()} << 32 | rng());
    asIs[w] = uint64_t{rng()} << 32 | rng();
  }
  if (n % 64 != 0) keep.back() &= (uint64_t{1} << (n % 64)) - 1;
  std::vector<uint64_t> plainBits(words), bits(words);
  std::vector<unsigned char> plain(n + 64), packed(n + 64);
  std::vector<uint32_t> plainBefore(words + 1), before(words + 1);
  simd::byteBits(simd::Level::Off, t, n, c, plainBits.data());
  const std::size_t length = simd::packBytes(simd::Level::Off, t, n, keep.data(), asIs.data(),
                                             simd::kSkeletonNone, plain.data(), plainBefore.data());
  ASSERT_EQ(plainBefore.back(), length);
  for (const simd::Level level : {simd::Level::Ssse3, simd::Level::Avx2, simd::Level::Avx512}) {
    if (level > simd::supported()) continue;
    simd::byteBits(level, t, n, c, bits.data());
    EXPECT_EQ(bits, plainBits) << n << " bytes, level " << static_cast<int>(level);
    ASSERT_EQ(simd::packBytes(level, t, n, keep.data(), asIs.data(), simd::kSkeletonNone,
                              packed.data(), before.data()),
              length)
        << n << " bytes, level " << static_cast<int>(level);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + length, packed.begin())) << n;
    EXPECT_EQ(before, plainBefore) << n;
  }
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_SKELETON_CHECK_H

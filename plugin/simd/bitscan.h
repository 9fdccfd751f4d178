// The lowest set bit of a word of 64 places, as the scans over bit words ask for it. On a
// 64-bit build that is one instruction; on the 32-bit one the compiler's own 64-bit form is a
// call into its support library (at every candidate of the automaton's scan, with the loop's
// registers saved around it), so there the word is taken in its two halves.
#ifndef FILTER_PLUGIN_SIMD_BITSCAN_H
#define FILTER_PLUGIN_SIMD_BITSCAN_H

#include <cstddef>
#include <cstdint>

namespace filter {

// The place of the lowest set bit of bits, which is not zero.
inline std::size_t lowestSet(uint64_t bits) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  return static_cast<std::size_t>(__builtin_ctzll(bits));
#else
  const auto low = static_cast<uint32_t>(bits);
  if (low != 0) return static_cast<std::size_t>(__builtin_ctz(low));
  return 32 + static_cast<std::size_t>(__builtin_ctz(static_cast<uint32_t>(bits >> 32)));
#endif
}

}  // namespace filter

#endif  // FILTER_PLUGIN_SIMD_BITSCAN_H

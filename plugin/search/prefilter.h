// A SIMD prefilter for the automaton of short lists: where in a message a pattern can start,
// found 16 (SSSE3), 32 (AVX2) or 64 (AVX-512) bytes at a time, so that the scan runs the
// automaton only near those places.
//
// Each pattern is known by its first three folded bytes (fewer for a shorter pattern: any byte
// may follow it). A place is a candidate when its byte and the two after it could be such a
// prefix: every byte that folds to a prefix byte counts, and the prefixes are kept in eight
// buckets by nibble masks (pshufb, in simd/kernels.h; AVX-512 looks up whole bytes instead, in
// simd/avx512.cpp: the same buckets without the nibbles' false bytes), so that a candidate may
// be a false one (the automaton then finds nothing), but a true start is never missed. The
// buckets, and whether the prefilter is on at all, do not depend on the level; only how many
// false candidates pass does. Three bytes rather than two:
// in Russian text one first letter of a short list stands at a good share of the places, and
// each further byte divides that share by far more than the masks' false ones add back
// (`make bench` prints what the lists measure).
//
// The buckets: prefixes are taken shortest first and each goes to the bucket it makes the
// least likely to match, by the letter frequencies of Russian text (frequency()): so a
// one-letter pattern, which matches wherever its letter is, does not drag others with it.
#ifndef FILTER_PLUGIN_SEARCH_PREFILTER_H
#define FILTER_PLUGIN_SEARCH_PREFILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/search.h"
#include "simd/simd.h"

namespace filter {

class Prefilter {
 public:
  static constexpr std::size_t kPrefix = simd::kPrefix;  // bytes of each pattern the masks hold

  Prefilter() = default;
  // Adds a pattern by its folded text (only the first kPrefix bytes count).
  void add(std::string_view folded);
  // Fills the buckets and takes the level its kernel runs at (SSSE3: pshufb on 16 bytes;
  // AVX2: 32; one the processor has): Off when nothing was added, or level is Off, or, unless
  // always, when the masks would let through more than maxRate of the places of Russian text
  // (then the prefilter would only cost).
  void finish(simd::Level level, bool always, const FoldTable& fold, double maxRate = 0.25);

  bool on() const { return level_ != simd::Level::Off; }
  simd::Level level() const { return level_; }

  // Sets bit i of marks (64 places a word) for every candidate place i of the n bytes of text;
  // the last kPrefix - 1 places are always marked (the prefix would run past the end).
  void mark(const unsigned char* text, std::size_t n, std::vector<uint64_t>& marks) const;

  // How often byte x stands in Russian chat text (Windows-1251), relative: the weights that
  // place the patterns in the buckets.
  static double frequency(unsigned char x);

 private:
  // The buckets' bits at each prefix byte, by nibble and by whole byte (simd.h).
  alignas(16) simd::CandidateMasks masks_{};
  std::vector<std::string> prefixes_;  // until finish()
  simd::Level level_ = simd::Level::Off;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_SEARCH_PREFILTER_H

// A SIMD prefilter for the automaton of short lists: where in a message a pattern can start,
// found sixteen bytes at a time, so that the scan runs the automaton only near those places.
//
// Each pattern is known by its first two folded bytes (one, for a pattern of one byte). A place
// is a candidate when its byte and the next one could be such a pair: every byte that folds to
// the first (or the second) byte counts, and the pairs are kept in eight buckets by nibble
// masks (pshufb), so that a candidate may be a false one (the automaton then finds nothing),
// but a true start is never missed. On Russian prose the built-in roots' pairs start at about
// 2 % of the places; their single first letters at a third of them, hence two bytes.
#ifndef FILTER_PLUGIN_PREFILTER_H
#define FILTER_PLUGIN_PREFILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search.h"

namespace filter {

class Prefilter {
 public:
  // Which instructions the search uses: none (the prefilter is off), or SSSE3 (pshufb).
  // Auto: SSSE3 where the processor has it.
  enum class Level : uint8_t { Auto, Off, Ssse3 };

  Prefilter() = default;
  // Adds a pattern by its folded text's first bytes (second = -1 for a one-byte pattern).
  void add(unsigned char first, int second, const FoldTable& fold);
  // Decides the level (Auto: by the processor); Off when nothing was added.
  void finish(Level level);

  bool on() const { return level_ != Level::Off; }
  Level level() const { return level_; }

  // Sets bit i of marks (64 places a word) for every candidate place i of the n bytes of text;
  // the last place is always marked (the pair would need a byte after it).
  void mark(const unsigned char* text, std::size_t n, std::vector<uint64_t>& marks) const;

 private:
  // Per bucket bit: lo[k][n] has bit b when a byte of low nibble n may be byte k of a pattern
  // in bucket b; hi[k][n] the same for the high nibble.
  alignas(16) std::array<std::array<uint8_t, 16>, 2> lo_{}, hi_{};
  Level level_ = Level::Off;
  bool any_ = false;
};

}  // namespace filter

#endif  // FILTER_PLUGIN_PREFILTER_H

// The bit set of masked positions one message keeps while its occurrences are applied: a bit
// per position of the text.
#ifndef FILTER_PLUGIN_MASKING_BITS_H
#define FILTER_PLUGIN_MASKING_BITS_H

#include <cstddef>
#include <cstdint>

namespace filter::bits {

// Whether any bit in [from, from + len) is set; len > 0.
inline bool anySet(const uint64_t* bits, std::size_t from, std::size_t len) {
  const std::size_t last = from + len - 1;
  std::size_t word = from >> 6;
  const std::size_t lastWord = last >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - (last & 63));
  if (word == lastWord) return (bits[word] & head & tail) != 0;
  if (bits[word] & head) return true;
  for (++word; word < lastWord; ++word)
    if (bits[word]) return true;
  return (bits[lastWord] & tail) != 0;
}

inline bool isSet(const uint64_t* bits, std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }

// Sets the bits [from, from + len); len > 0.
inline void setBits(uint64_t* bits, std::size_t from, std::size_t len) {
  const std::size_t last = from + len - 1;
  std::size_t word = from >> 6;
  const std::size_t lastWord = last >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - (last & 63));
  if (word == lastWord) {
    bits[word] |= head & tail;
    return;
  }
  bits[word] |= head;
  for (++word; word < lastWord; ++word) bits[word] = ~uint64_t{0};
  bits[lastWord] |= tail;
}

}  // namespace filter::bits

#endif  // FILTER_PLUGIN_MASKING_BITS_H

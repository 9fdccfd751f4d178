// The module's vector code, all of it: the few operations its kernels need behind one small
// type per instruction set (simd/vectors.h), each kernel written once over them
// (simd/kernels.h; the large lists' filter, which needs AVX2's own shifts and loads, in
// simd/avx2.cpp alone), and a plain loop beside each for processors and builds without the
// instructions (simd.cpp).
//
// Instruction sets: SSE2 is the baseline of both builds (V128, in simd.cpp); SSSE3 adds the
// byte shuffle (simd/ssse3.cpp); AVX2 is V256 (simd/avx2.cpp). Each of those files is compiled
// wholly for its set, with the compiler's flag for it, and shares no code with the others but
// these functions' plain arguments; the functions here pick the file by level. Code for SSSE3
// or AVX2 runs only where the processor has it: the level is chosen once, when the list is
// built (usable()), and handed down to every kernel.
#ifndef FILTER_PLUGIN_SIMD_SIMD_H
#define FILTER_PLUGIN_SIMD_SIMD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace filter::simd {

// The instruction sets a kernel may use, in order; Off is the plain loop. A kernel asked for a
// level it has no code for runs the best it has below it. Avx512: AVX2 and AVX-512 with byte
// compression (BW, VL, VBMI, VBMI2), which the skeleton kernel and the prefilter's use.
enum class Level : uint8_t { Off, Ssse3, Avx2, Avx512 };

// The best level this processor has.
Level supported();

// The level to build with: the one asked for, held to what the processor has (the best it has
// when none is asked for).
Level usable(std::optional<Level> asked);

// Copies the n bytes at from to to, up to the first zero byte among them; returns how many
// were copied (n when there is none). One pass, so that it costs the same whatever the C
// runtime's memchr does (some run a byte at a time).
std::size_t copyUntilZero(const char* from, char* to, std::size_t n);

// The place of the first byte c among the n bytes at t, n when there is none: memchr's search
// in one pass of sixteen bytes a step, whatever the C runtime's memchr does.
std::size_t findByte(const char* t, std::size_t n, char c);

// Copies the n bytes at from to to with every byte that is one of the count bytes at bytes
// (count <= kMaxBytes) written as "*", but only if at least one of them is there; returns
// whether one was (when not, nothing was copied). isOne[b] tells the same for byte b.
inline constexpr std::size_t kMaxBytes = 16;
bool copyMasking(const char* from, std::size_t n, char* to, const unsigned char* bytes,
                 std::size_t count, const std::array<bool, 256>& isOne);

// The prefilter's masks, of its eight buckets (a bit each) at each of the first kPrefix bytes
// of a place. SSSE3 and AVX2 look a byte up by its nibbles, sixteen entries a shuffle: byte k
// may begin a pattern of bucket b when bit b is set both in lo[k][its low nibble] and in
// hi[k][its high nibble], so a byte that only shares its nibbles with the bucket's bytes passes
// too. AVX-512 looks up a whole byte (two permutes of 128 entries): bit b of bytes[k][the byte]
// is set exactly for the bucket's own bytes, a subset of the first.
inline constexpr std::size_t kPrefix = 3;
using NibbleMasks = uint8_t[kPrefix][16];
struct CandidateMasks {
  NibbleMasks lo, hi;
  uint8_t bytes[kPrefix][256];
};

// For each of words runs of 64 places from t (t + 64 * words + kPrefix - 1 readable), the
// places whose kPrefix bytes all fall in one bucket, as the bits of marks[w]. level is Ssse3 or
// above and one the processor has.
void markCandidates(Level level, const unsigned char* t, std::size_t words, uint64_t* marks,
                    const CandidateMasks& masks);

// The codes of the large lists' filter (grams.h): a byte from 0x40 on stands for its low five
// bits (a letter and its capital alike), any byte below (spaces, digits, punctuation) for
// kGramOther. That is the code of ъ, the rarest letter of Russian text, which takes that of
// ф, the next rarest, instead: so a space in a message does not pass for a letter of a root.
inline constexpr unsigned char kGramOther = 0xFA & 0x1F;        // ъ
inline constexpr unsigned char kGramForHardSign = 0xF4 & 0x1F;  // ф
constexpr unsigned char gramCode(unsigned char b) {
  if (b < 0x40) return kGramOther;
  const unsigned char low = b & 0x1F;
  return low == kGramOther ? kGramForHardSign : low;
}

// Sets in marks (64 places a word, (n + 63) / 64 words, cleared first) every place i < n - 3 of
// the n bytes at t whose row (codes of places i, i + 1, i + 2) has bit 63 - the code of place
// i + 3, and the last three places. (Row (b c d) has bit 31 - a set exactly when row (a b c)
// has bit 63 - d: the kernel reads either.) rows has 2^15 rows; level Avx2 or above (one the
// processor has) for the vector kernel, any other for the plain loop.
void markGrams(Level level, const unsigned char* t, std::size_t n, const uint64_t* rows,
               uint64_t* marks);

// Folds the n bytes at t into to with table, which must be Windows-1251's own (cp1251::kFold):
// with AVX-512 every byte through the table, with AVX2 and SSSE3 the common bytes by
// arithmetic and the rest through the table.
void foldCp1251(Level level, const unsigned char* t, std::size_t n, unsigned char* to,
                const std::array<unsigned char, 256>& table);

// The skeleton of a text for the disguised search (disguise/rules.h): every byte through a coarse
// key, and a byte whose key is that of the byte just before it left out ("*" never is), so that
// a run of one key stands once; separators keyed kSkeletonDrop are left out too. Keys: a
// Cyrillic letter А-я its small letter (а-я, 0xE0 on); a Latin letter latin[its low five bits];
// a digit digits[its low nibble]; "@" at; Ё and ё yo; "*" kSkeletonStar; a separator separator
// (kSkeletonDrop, kSkeletonSeparator, so that a run of them, however mixed, stands once, or
// kSkeletonOther); any other byte kSkeletonOther. Every key that stays in a skeleton but
// kSkeletonSeparator is 0x40 or more, where the four-letter filter (search/grams.h) codes a
// byte by its low five bits, so that the filter serves the skeleton search as it serves the
// exact one (a Cyrillic key has its letter's code, kSkeletonSeparator that of a space);
// kSkeletonNone, the key before the first byte, is no key (and stands between two chains of a
// skeleton, disguise/index.h).
inline constexpr uint8_t kSkeletonStar = 0x40, kSkeletonOther = 0x41, kSkeletonAt = 0x42,
                         kSkeletonYo = 0x43, kSkeletonLatin = 0x60, kSkeletonDigits = 0x50,
                         kSkeletonSeparator = 0x20, kSkeletonDrop = 0x00, kSkeletonNone = 0x01;
struct SkeletonKeys {
  uint8_t latin[32];
  uint8_t digits[16];
  uint8_t at, yo, separator;
};

// The key of one byte, as above.
uint8_t skeletonKey(const SkeletonKeys& keys, unsigned char b);
using KeyTable = std::array<uint8_t, 256>;

// Writes the skeleton of the n bytes at t to out (room for n + 16 bytes) and returns its
// length; kept[w] gets the places of the 64 from 64 * w that were kept (n / 64 + 1 words),
// before[w] how many places before 64 * w were kept (n / 64 + 2 counts, the last of them the
// length), and stars how many "*" t holds. keyOf gives each byte's key: the plain loop (level Off)
// and the AVX-512 kernel read it; the AVX2 and SSSE3 kernels compute the keys of keys themselves,
// so keyOf[b] must be skeletonKey(keys, b) for every byte. level is one the processor has.
std::size_t skeleton(Level level, const unsigned char* t, std::size_t n, const SkeletonKeys& keys,
                     const KeyTable& keyOf, unsigned char* out, uint64_t* kept, uint32_t* before,
                     std::size_t& stars);

// Sets bits[w] to the places among the 64 from 64 * w of the n bytes at t that hold c, for
// each of the (n + 63) / 64 words. level is one the processor has.
void byteBits(Level level, const unsigned char* t, std::size_t n, unsigned char c, uint64_t* bits);

// Packs the bytes of the n at t that stand at the places of keep (a word per 64 places,
// (n + 63) / 64 of them, no place past n) to out, in order: those also among the places of asIs
// as they are, the others as other. before[w] gets how many come before word w ((n + 63) / 64
// + 1 counts, the last of them all, which it returns). out has room for n + 64 bytes; no byte
// past n is read. level is one the processor has.
std::size_t packBytes(Level level, const unsigned char* t, std::size_t n, const uint64_t* keep,
                      const uint64_t* asIs, unsigned char other, unsigned char* out,
                      uint32_t* before);

}  // namespace filter::simd

#endif  // FILTER_PLUGIN_SIMD_SIMD_H

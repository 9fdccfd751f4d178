// Masking: every occurrence of every root of the word list is replaced by "*", one per
// character.
//
// The rules, which are those of the plain procedure "for each entry in list order, find its
// first occurrence in the folded text, mask it in both the text and the folded copy, search the
// same entry again, and go on to the next entry when none is left":
//  - Case is folded on both sides with a byte table: by default that of Windows-1251
//    (cp1251::kFold: A-Z, А-Я, Ё and the 14 other capitals; every other byte, those above 127
//    included, compares as it is); on Windows the module passes the system's own.
//    Outside masked spans the text keeps its own letters and case.
//  - No word boundaries: "бля" masks "рубля" to "ру***".
//  - List order: an entry sees the text as the earlier entries left it. With "идиотизм" ahead
//    of "идиот", "идиотизм" becomes "********"; the other way round, "*****изм".
//  - Overlaps of one entry: the leftmost wins. "aa" on "aaaa" gives "****", on "aaa" "**a".
//  - Empty entries never match. An entry that ends in a space matches (and masks) the space.
//  - An entry holding "*" can match stars, those of the message and those masked by earlier
//    entries: "*b" on "ab" after the entry "a" gives "**".
//  - An entry made only of "*" is skipped: masking its occurrence would change nothing, so the
//    plain procedure would find that same occurrence forever.
//  - The masked text is exactly as long as the message; the message itself is never changed.
//
// The Matcher gives the same result as that procedure without its cost: it is built once per
// word list, finds the occurrences of all "*"-free entries in one pass over the message, then
// applies them in list order; entries holding "*" are searched literally at their place in the
// order.
#ifndef FILTER_PLUGIN_MASK_H
#define FILTER_PLUGIN_MASK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.h"
#include "wordlist.h"

namespace filter {

// A byte-to-lower-case table.
using FoldTable = std::array<unsigned char, 256>;

// The text folded to lower case with the table; same length.
std::string lowerCase(std::string_view s, const FoldTable& fold = cp1251::kFold);

struct MaskResult {
  std::string text;     // the masked text, exactly as long as the message
  bool masked = false;  // whether anything was masked
};

// One masking, as the plain procedure performs it: the entry (index into the word list), the
// index of the first masked character, and the number of characters.
struct MaskStep {
  std::size_t entry;
  std::size_t pos;
  std::size_t length;
};

class Matcher {
 public:
  // How the "*"-free entries are searched: by an automaton with a full transition table (fast),
  // or, for lists too large for one, by a hash table of the entries probed with a rolling hash
  // for every entry length (memory proportional to the list). Auto picks the automaton
  // whenever its table fits in kDenseBytes.
  enum class Form { Auto, Hashed };

  Matcher() = default;  // matches nothing
  explicit Matcher(const WordList& list, Form form = Form::Auto,
                   const FoldTable& fold = cp1251::kFold);

  // Masks text; when steps is given, appends every masking to it in the order performed.
  MaskResult mask(std::string_view text, std::vector<MaskStep>* steps = nullptr) const;

  // Bytes held by the matcher's tables.
  std::size_t memoryBytes() const;

  // An entry of the list that can never mask anything, and why: it is empty, it is made only
  // of "*", or it contains the earlier "*"-free entry other (a duplicate when both fold to the
  // same text), which always masks first.
  struct Inactive {
    enum class Reason { Empty, OnlyStars, Contains };
    std::size_t entry;
    Reason reason;
    std::size_t other;
  };
  const std::vector<Inactive>& inactive() const { return inactive_; }

  // Entries of the list that can mask something; the others are empty, only "*", or contain an
  // earlier "*"-free entry (which always masks first, so they never find an occurrence).
  std::size_t activeEntries() const { return patternEntry_.size() + starred_.size(); }

 private:
  struct StarredEntry {
    uint32_t entry;        // index into the word list
    uint32_t plainBefore;  // number of "*"-free patterns ahead of it in the list
    std::string literal;   // its folded text
  };
  struct Occurrence {
    uint32_t pattern;
    uint32_t start;
  };
  // Working space of mask(), kept from call to call so that a message costs no allocation.
  // It makes mask() unfit for two threads at once on one Matcher; the module has one thread.
  static constexpr std::size_t kMaxParts = 8;
  struct Scratch {
    // [0]: the occurrences found by the scan; [1..]: those of the other scan parts
    std::vector<Occurrence> hits[kMaxParts];
    std::vector<uint64_t> bits;
    std::vector<Occurrence> found, grouped;
    std::vector<uint32_t> counts;
    std::string lw;
  };
  mutable Scratch scratch_;
  static constexpr uint32_t kNone = UINT32_MAX;

  void scan(const unsigned char* text, std::size_t n, std::vector<Occurrence>& hits) const;
  // The longest pattern's occurrence ending at index i, in the match state numbered index.
  Occurrence occurrence(std::size_t i, uint64_t index) const {
    const Match m = match_[index];
    return {m.pattern, static_cast<uint32_t>(i + 1 - m.length)};
  }
  enum class Kind : uint8_t;
  void buildHashed(const std::vector<std::string>& folded, const std::vector<Kind>& kind);
  template <class Occurrences>
  void scanHashed(std::string_view text, std::string& lw, Occurrences& found) const;
  template <std::size_t K, bool Direct>
  void scanParts(const unsigned char* text, std::size_t n, std::vector<Occurrence>& hits) const;
  void scanRange(const unsigned char* text, std::size_t warm, std::size_t from, std::size_t to,
                 std::vector<Occurrence>& hits) const;

  std::vector<uint32_t> patternEntry_;  // per pattern ("*"-free entry): index into the list
  std::vector<StarredEntry> starred_;   // entries holding "*", in list order
  std::vector<Inactive> inactive_;
  std::array<uint32_t, 256> class_{};  // message byte -> its class (column of the table)
  FoldTable fold_ = cp1251::kFold;
  std::vector<uint32_t> delta_;       // next state, premultiplied by the number of classes
  uint32_t firstMatch_ = UINT32_MAX;  // premultiplied states from here on end an occurrence
  uint32_t classes_ = 1;
  static constexpr std::size_t kDirectStates = 128;  // up to here also indexed by byte
  std::vector<uint16_t> direct_;  // next state by (state << 8 | byte), for small automata
  uint32_t firstMatchDirect_ = 0;
  struct Match {
    uint32_t pattern;  // the longest pattern ending in the state
    uint32_t length;   // its length
  };
  std::vector<Match> match_;           // per match state
  std::vector<uint32_t> nextPattern_;  // per pattern: the next shorter pattern ending there
  bool chains_ = false;                // whether any state ends more than one pattern
  uint64_t inverse_ = 0;               // 2^32 / classes, rounded up: divides states by it
  std::vector<uint32_t> patternLength_;
  std::size_t maxLength_ = 0;
  // The hashed form, used instead of the automaton when its table would exceed kDenseBytes.
  static constexpr std::size_t kDenseBytes = std::size_t{64} << 20;
  std::string hashedText_;               // the patterns' folded texts, one after another
  std::vector<uint32_t> patternOffset_;  // per pattern: where its text starts in hashedText_
  std::vector<uint32_t> slots_;          // open-addressing table of pattern ids
  std::vector<uint32_t> lengths_;        // the distinct pattern lengths, ascending
  unsigned slotBits_ = 0;
};

// Masks text with every root of list (builds a Matcher for the one call).
MaskResult maskWords(std::string_view text, const WordList& list);

}  // namespace filter

#endif  // FILTER_PLUGIN_MASK_H

// One entry's search with disguises caught: the text's state, and the kinds of occurrence that
// need more than a comparison.
#include "disguise/entry_search.h"

#include <algorithm>

#include "search/search.h"

namespace filter::disguise {

void TextState::read(std::string_view text, const FoldTable& fold, simd::Level level,
                     bool starless) {
  const std::size_t n = text.size();
  folded.resize(n);
  if (level != simd::Level::Off && fold == cp1251::kFold)
    simd::foldCp1251(level, reinterpret_cast<const unsigned char*>(text.data()), n,
                     reinterpret_cast<unsigned char*>(folded.data()), fold);
  else
    foldInto(text, folded.data(), fold);
  forgetMarks(n);
  // Without stars the table needs nothing written now: every star to come is a masking's,
  // which writes its entries. (It only grows: growing it again after a shorter message would
  // write all of it over.)
  liveMade_ = starless;
  if (starless && live.size() < n) live.resize(n);
  counted_ = false;
  pairsCounted_ = false;
}

// The places i in [from, to) holding "*" with "*" after them.
std::size_t TextState::starPairsIn(std::size_t from, std::size_t to) const {
  std::size_t pairs = 0;
  for (std::size_t i = from; i + 1 < to; ++i) pairs += folded[i] == '*' && folded[i + 1] == '*';
  return pairs;
}

std::size_t TextState::starPairs() const {
  if (!pairsCounted_) starPairs_ = starPairsIn(0, size()), pairsCounted_ = true;
  return starPairs_;
}

// Setting the marks back place by place costs what writing them did; past kMarkedStretches
// stretches, the places before the last one written are set back whole (no more than the
// message before was long).
void TextState::marked(std::size_t from, std::size_t to) const {
  markedEnd_ = std::max(markedEnd_, to);
  if (markedStretches_.size() < kMarkedStretches)
    markedStretches_.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(to)});
  else
    markedMany_ = true;
}

void TextState::forgetMarks(std::size_t n) {
  if (markedMany_)
    std::memset(marks_.data(), kUnknown, markedEnd_);
  else
    for (const Range& r : markedStretches_)
      std::memset(marks_.data() + r.start, kUnknown, r.end - r.start);
  markedStretches_.clear();
  markedEnd_ = 0;
  markedMany_ = false;
  if (marks_.size() < n) marks_.resize(n, kUnknown);
}

void TextState::markWord(std::size_t i) const {
  const auto* f = reinterpret_cast<const unsigned char*>(folded.data());
  if (!isWordChar(f[i])) {
    marks_[i] = 0;
    marked(i, i + 1);
    return;
  }
  std::size_t a = i, b = i;
  while (a > 0 && isWordChar(f[a - 1])) --a;
  bool holds = false;
  while (b < size() && isWordChar(f[b])) holds |= isCyrillic(f[b++]);
  for (std::size_t k = a; k < i; ++k) holds |= isCyrillic(f[k]);
  std::memset(marks_.data() + a, holds ? 1 : 0, b - a);
  marked(a, b);
}

const std::array<uint32_t, 256>& TextState::count() const {
  if (!counted_) {
    count_.fill(0);
    for (const char c : folded) ++count_[static_cast<unsigned char>(c)];
    counted_ = true;
  }
  return count_;
}

void TextState::releaseLarge() {
  search::releaseIfLarge(folded);
  search::releaseIfLarge(live);
  search::releaseIfLarge(marks_);
  if (marks_.empty()) markedStretches_.clear(), markedEnd_ = 0, markedMany_ = false;
}

// Each "*" straight to the end of its run; the runs found by simd::findByte, the places
// between them left as they are (kept from message to message, the table is written only where
// stars are).
void TextState::makeLive() {
  const char* f = folded.data();
  const std::size_t n = size();
  if (live.size() < n) live.resize(n);
  for (std::size_t i = simd::findByte(f, n, '*'); i < n;) {
    std::size_t end = i;
    while (end < n && f[end] == '*') ++end;
    std::fill(live.begin() + static_cast<std::ptrdiff_t>(i),
              live.begin() + static_cast<std::ptrdiff_t>(end), static_cast<uint32_t>(end));
    i = end + simd::findByte(f + end, n - end, '*');
  }
  liveMade_ = true;
}

void TextState::mask(std::size_t p, std::size_t to) {
  auto* f = reinterpret_cast<unsigned char*>(folded.data());
  const std::size_t n = size();
  const std::size_t near = p > 0 ? p - 1 : 0, past = std::min(to + 1, n);
  if (pairsCounted_) starPairs_ -= starPairsIn(near, past);
  for (std::size_t i = p; i < to; ++i) {
    if (f[i] == '*') continue;
    if (counted_) --count_[f[i]], ++count_['*'];
    f[i] = '*';
    if (liveMade_) live[i] = static_cast<uint32_t>(to);  // [i, to) is all "*" now
  }
  if (pairsCounted_) starPairs_ += starPairsIn(near, past);
  // A word the masking cut: each rest holds a Cyrillic letter or not; one not yet worked out
  // is worked out from the text as it is when asked.
  std::size_t from = p, end = to;
  if (p > 0 && marks_[p - 1] == 1) {
    std::size_t j = p;
    while (j > 0 && isWordChar(f[j - 1]) && !isCyrillic(f[j - 1])) --j;
    if (j == 0 || !isWordChar(f[j - 1])) std::memset(marks_.data() + j, 0, p - j), from = j;
  }
  std::memset(marks_.data() + p, 0, to - p);
  if (to < n && marks_[to] == 1) {
    std::size_t j = to;
    while (j < n && isWordChar(f[j]) && !isCyrillic(f[j])) ++j;
    if (j == n || !isWordChar(f[j])) std::memset(marks_.data() + to, 0, j - to), end = j;
  }
  marked(from, end);
}

// Within one word holding a Cyrillic letter, the mapped characters are the entry's.
std::size_t EntrySearch::mappedAt(std::size_t p) const {
  if (p + entry_.size > n_) return kNoMatch;
  for (std::size_t k = 0; k < entry_.size; ++k)
    if (!text_.cyrillic(p + k) || (f_[p + k] != e_[k] && lookalike(f_[p + k]) != m_[k]))
      return kNoMatch;
  return p + entry_.size;
}

// Spelled out from p: each character of the entry one lone character (with repeats, one whole
// run of it: not the tail of a run of a character that is no letter, as "@@"), one run of
// separators between each two.
std::size_t EntrySearch::spacedAt(std::size_t p) const {
  if (p > 0 && isLetterOrDigit(f_[p - 1])) return kNoMatch;
  std::size_t q = p;
  for (std::size_t i = 0;; ++i) {
    if (!unitMatches(q, i) || (d_.repeats && q > 0 && unitMatches(q - 1, i))) return kNoMatch;
    std::size_t r = q + 1;
    if (d_.repeats)
      while (unitMatches(r, i)) ++r;
    if (r < n_ && isLetterOrDigit(f_[r])) return kNoMatch;
    if (i + 1 == entry_.size) return r;
    q = r;
    while (q < n_ && isSeparator(f_[q])) ++q;
    if (q == r) return kNoMatch;
  }
}

// An entry holding "*" occurs only exactly or by its runs (it is neither made of word
// characters nor spelled out): the text must hold each of its characters, as often as the
// entry does (once, with repeats, for all but "*").
bool EntrySearch::mayOccur() const {
  // Each "*" of the entry is one of the text: two together need two together.
  if (entry_.starPair && text_.starPairs() == 0) return false;
  std::array<uint32_t, 256> need{};
  for (std::size_t i = 0; i < entry_.size; ++i) ++need[e_[i]];
  for (std::size_t i = 0; i < entry_.size; ++i) {
    const unsigned char c = e_[i];
    const uint32_t want = d_.repeats && c != '*' ? 1 : need[c];
    if (text_.count()[c] < want) return false;
  }
  return true;
}

// Where the entry's runs before its character at i start, when they end just before z
// (kNoMatch if they do not); each "*" is a run of its own.
std::size_t EntrySearch::runStartBefore(std::size_t z, std::size_t i) const {
  std::size_t q = z;
  while (i > 0) {
    const unsigned char c = e_[i - 1];
    if (c == '*') {
      if (q == 0 || f_[q - 1] != '*') return kNoMatch;
      --q, --i;
      continue;
    }
    std::size_t want = 1;
    while (i > want && e_[i - want - 1] == c) ++want;
    const std::size_t to = q;
    q = runBegin(f_, q, c);
    if (to - q < want) return kNoMatch;
    i -= want;
  }
  return q;
}

}  // namespace filter::disguise

// One message's masking: the window that decides what the host is handed, the one-character
// entries, the search, and the occurrences applied in list order.
#include "masking/run.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "masking/bits.h"
#include "simd/simd.h"

namespace filter {

using bits::anySet;
using bits::setBits;
using search::Occurrence;

namespace {

// Writes len stars at p: short runs (a root is a few letters) byte by byte, which costs less than
// a call.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
inline void
writeStars(char* p, std::size_t len) {
  if (len > 16) {
    std::memset(p, '*', len);
    return;
  }
  for (std::size_t k = 0; k < len; ++k) p[k] = '*';
}

}  // namespace

// Where the text past the window may still matter for the first limit characters: masking of
// entry e up to x depends on what earlier entries masked up to x + len(e) - 1, and so on down
// the list, so the first limit characters depend on the text up to limit plus the sum of
// len - 1 over the entries that occur there. So the window w is the least with w = limit +
// (the sum over the entries with an occurrence starting before w): found by scanning from the
// start, taking in each entry at its first occurrence, until w no longer grows (each scan at
// least doubles what was scanned, so the text is scanned at most about twice over). It is
// never larger than limit plus the sum over every entry. An entry holding "*" has no such
// bound: each masking makes stars that its next occurrence, further left, may need ("a*" on
// "aaa*" masks from the right end back to the start), so with one the whole text counts.
std::size_t decidingWindow(const Matcher& m, Matcher::Workspace& work, std::string_view text,
                           std::size_t limit) {
  const std::size_t n = text.size();
  if (!m.starred_.empty() || limit >= n) return n;
  const std::size_t bound = limit + m.sumLength_;
  const std::size_t reach = m.maxLength() - 1;  // an occurrence starting at x ends by x + reach
  const auto* automaton = std::get_if<Automaton>(&m.search_);
  work.newEpoch(m.patternLength_.size());
  // Entries found but starting at w or later: (first start, pattern), taken in as w grows.
  std::vector<Occurrence>& waiting = work.grouped;
  waiting.clear();
  std::size_t w = limit, scanned = 0;
  for (;;) {
    if (w >= n || w >= bound) return std::min(n, bound);
    if (scanned < std::min(n, w + reach)) {
      const std::size_t from = scanned > reach ? scanned - reach : 0;
      const std::size_t to = std::min(n, std::max(w + reach, 2 * scanned));
      work.found.clear();
      std::visit(
          [&](const auto& s) { s.find(text.substr(from, to - from), work.found, work.search); },
          m.search_);
      // Down each chain until a pattern seen before: all below it were seen with it, at an
      // earlier end.
      for (const Occurrence& o : work.found) {
        const std::size_t end = from + o.start + m.patternLength_[o.pattern];  // one past
        for (uint32_t q = o.pattern; q != search::kNone && work.stamp[q] != work.epoch;
             q = automaton ? automaton->shorter(q) : search::kNone) {
          work.stamp[q] = work.epoch;
          waiting.push_back({q, static_cast<uint32_t>(end - m.patternLength_[q])});
        }
      }
      scanned = to;
    }
    // Take in the entries that start before w; w grows by their lengths less one.
    std::size_t grown = w;
    for (std::size_t k = 0; k < waiting.size();) {
      if (waiting[k].start < w) {
        grown += m.patternLength_[waiting[k].pattern] - 1;
        waiting[k] = waiting.back();
        waiting.pop_back();
      } else {
        ++k;
      }
    }
    if (grown == w && scanned >= std::min(n, w + reach)) return w;
    w = grown;
  }
}

MessageRun::MessageRun(const Matcher& matcher, Matcher::Workspace& work, std::string_view message,
                       std::size_t limit, std::vector<MaskStep>* steps,
                       const Matcher::StepSink* further, bool exactOnly)
    : matcher_(matcher),
      work_(work),
      message_(message),
      shown_(std::min(message.size(), limit)),
      steps_(steps),
      further_(further),
      exactOnly_(exactOnly) {}

bool MessageRun::run(std::string_view& result) {
  const Matcher& m = matcher_;
  result = message_.substr(0, shown_);
  const bool disguises = useDisguises_ = m.disguisesOn() && !exactOnly_;
  if ((m.patternEntry_.empty() && m.starred_.empty() && !disguises) || message_.empty())
    return false;
  // With disguises the window up to the edge decides too.
  const std::size_t decides = disguises ? std::max(shown_, m.decidesUpTo(message_)) : shown_;
  n_ = decides < message_.size() ? decidingWindow(m, work_, message_, decides) : message_.size();
  if (n_ >= UINT32_MAX) throw std::length_error("text too long");
  text_ = message_.substr(0, n_);
  const bool oneCharMasked = !disguises && maskOneCharEntries();
  work_.found.clear();
  if (disguises) findDisguised();
  findExact();
  // Nothing occurs, nothing holds "*": the message stays as it is, and is not copied.
  if (work_.found.empty() && m.starred_.empty() && !disguised_) {
    if (!oneCharMasked) return maskedFurther();
    result = std::string_view(work_.result).substr(0, shown_);
    return true;
  }
  startMasking();
  const auto* automaton = std::get_if<Automaton>(&m.search_);
  chained_ = automaton && automaton->hasChains();
  if (chained_)
    applyChained(*automaton);
  else
    applyGrouped();
  disguisedUpTo(SIZE_MAX);
  starredUpTo(search::kNone);
  work_.result.resize(shown_);
  result = work_.result;
  return masked_ || maskedFurther();
}

// The exact occurrences into work_.found, in order. With disguises, every exact occurrence of
// an entry the index kept lies in the text of a skeleton hit (DisguiseIndex::exactPieces), and
// the entries it left out never mask: so when the skeleton covers the whole text, only those
// pieces are searched (none when the skeleton search found nothing), each found occurrence
// moved to its place in the text. A piece is mostly the few bytes of one hit: the automaton
// walks those whole, sooner than its prefilter is set up.
void MessageRun::findExact() {
  const Matcher& m = matcher_;
  std::vector<disguise::Range>& pieces = work_.exactPieces;
  if (!useDisguises_ || !m.disguised_.exactPieces(work_.disguise, text_.size(), pieces)) {
    std::visit([&](const auto& s) { s.find(text_, work_.found, work_.search); }, m.search_);
    return;
  }
  const auto* automaton = std::get_if<Automaton>(&m.search_);
  for (const disguise::Range& piece : pieces) {
    const std::size_t from = work_.found.size();
    const std::string_view text = text_.substr(piece.start, piece.end - piece.start);
    if (automaton && text.size() < Automaton::kWalkBelow)
      automaton->findByWalk(text, work_.found);
    else
      std::visit([&](const auto& s) { s.find(text, work_.found, work_.search); }, m.search_);
    for (std::size_t k = from; k < work_.found.size(); ++k) work_.found[k].start += piece.start;
  }
}

// The one-character entries first, into the result, in one pass (for a message within the
// limit, where the window is the whole of it; and not when the steps are asked for).
bool MessageRun::maskOneCharEntries() {
  const Matcher& m = matcher_;
  if (m.oneCharBytes_.empty() || steps_ || further_ || n_ != message_.size()) return false;
  work_.result.resize(n_);
  masked_ = simd::copyMasking(text_.data(), n_, work_.result.data(), m.oneCharBytes_.data(),
                              m.oneCharBytes_.size(), m.isOneCharByte_);
  if (masked_) text_ = work_.result;
  return masked_;
}

// Past the window nothing more is shown, but a masking there still counts for the notice:
// whether an entry occurs there, looked at in pieces of bounded size. (Only without entries
// holding "*": with one, the window is the whole message.)
bool MessageRun::maskedFurther() const {
  if (n_ >= message_.size()) return false;
  const std::size_t overlap = matcher_.maxLength() - 1, piece = std::size_t{1} << 20;
  const std::string_view rest = message_.substr(n_ - std::min(n_, overlap));
  for (std::size_t from = 0; from < rest.size(); from += piece) {
    if (occursPast(rest.substr(from, piece + overlap))) return true;
    if (from + piece + overlap >= rest.size()) break;
  }
  return false;
}

// Whether a pattern occurs in part.
bool MessageRun::occursPast(std::string_view part) const {
  return std::visit([&](const auto& s) { return s.occursIn(part, work_.search); },
                    matcher_.search_);
}

// The masked text starts as the message (or as the one-character pass left it), in the same
// room from message to message; no position is masked yet.
void MessageRun::startMasking() {
  if (!masked_) work_.result.assign(text_);
  out_ = work_.result.data();
  work_.bits.assign((n_ + 63) / 64, 0);
  bits_ = work_.bits.data();
}

// One masking: the text, the folded copy if it is kept, the bitset if anyone reads it later,
// and the step.
void MessageRun::take(uint32_t entry, std::size_t pos, std::size_t len, bool record,
                      bool maskState) {
  writeStars(out_ + pos, len);
  if (disguised_ && maskState) work_.textState.mask(pos, pos + len);
  if (haveFolded_) {
    std::array<uint32_t, 256>& counts = work_.histogram;
    for (std::size_t k = pos; k < pos + len; ++k)
      --counts[static_cast<unsigned char>(work_.folded[k])];
    counts['*'] += static_cast<uint32_t>(len);
    std::memset(work_.folded.data() + pos, '*', len);
  }
  if (record) setBits(bits_, pos, len);
  if (pos < shown_) {
    if (steps_) steps_->push_back({entry, pos, len});
  } else if (further_) {
    (*further_)({entry, pos, len});
  }
  masked_ = true;
}

// The occurrences grouped by pattern (so in list order), each group in order of position, then
// applied group by group.
void MessageRun::applyGrouped() {
  std::vector<Occurrence>& found = work_.found;
  bool grouped = true;
  for (std::size_t i = 1; i < found.size() && grouped; ++i)
    grouped = found[i - 1].pattern < found[i].pattern ||
              (found[i - 1].pattern == found[i].pattern && found[i - 1].start < found[i].start);
  const std::size_t patterns = matcher_.patternLength_.size();
  const Occurrence* occ = found.data();
  if (grouped) {
    // Already in order (one entry occurring, or entries occurring in list order).
  } else if (found.size() < 32 || found.size() * 4 < patterns) {
    std::stable_sort(found.begin(), found.end(), [](const Occurrence& a, const Occurrence& b) {
      return a.pattern < b.pattern;
    });
  } else {  // counting sort: linear however many occurrences there are
    std::vector<uint32_t>& counts = work_.counts;
    counts.assign(patterns + 1, 0);
    for (const Occurrence& o : found) ++counts[o.pattern + 1];
    for (std::size_t q = 0; q < patterns; ++q) counts[q + 1] += counts[q];
    work_.grouped.resize(found.size());
    for (const Occurrence& o : found) work_.grouped[counts[o.pattern]++] = o;
    occ = work_.grouped.data();
  }
  const Occurrence* const occEnd = occ + found.size();
  groupedFirst_ = occ, groupedLast_ = occEnd;
  while (occ != occEnd) {
    starredUpTo(occ->pattern);
    disguisedUpTo(matcher_.patternEntry_[occ->pattern]);
    const Occurrence* groupEnd = occ;
    while (groupEnd != occEnd && groupEnd->pattern == occ->pattern) ++groupEnd;
    if (diverted(occ->pattern)) {
      occ = groupEnd;
      continue;
    }
    // The last masking entry leaves no one to read what it masks: it skips the bitset, which
    // matters when occurrences are many.
    applyGroup(
        occ, groupEnd,
        groupEnd != occEnd || nextStarred_ < matcher_.starred_.size() || haveFolded_ || disguised_);
    occ = groupEnd;
  }
}

// One pattern's occurrences, in order of position: each taken unless it overlaps one taken
// before it or a position masked already.
void MessageRun::applyGroup(const Occurrence* occ, const Occurrence* groupEnd, bool record) {
  const uint32_t q = occ->pattern;
  const std::size_t len = matcher_.patternLength_[q];
  const bool check = masked_;  // the first masking entry finds nothing masked yet
  std::size_t takenEnd = 0;
  if (haveFolded_ || steps_ || further_ || disguised_) {
    for (; occ != groupEnd; ++occ) {
      const std::size_t start = occ->start;
      if (start < takenEnd || (check && anySet(bits_, start, len))) continue;
      take(matcher_.patternEntry_[q], start, len, record);
      takenEnd = start + len;
    }
    return;
  }
  // The same without the folded copy and the steps, its state in locals: the stars written
  // through a char pointer could otherwise alias every member take() reads. Maskings that
  // touch are written as one stretch [from, takenEnd).
  char* const out = out_;
  uint64_t* const bits = bits_;
  std::size_t from = 0;
  const auto flush = [&] {
    if (takenEnd == from) return;
    writeStars(out + from, takenEnd - from);
    if (record) setBits(bits, from, takenEnd - from);
  };
  for (; occ != groupEnd; ++occ) {
    const std::size_t start = occ->start;
    if (start < takenEnd || (check && anySet(bits, start, len))) continue;
    if (start != takenEnd) flush(), from = start;
    takenEnd = start + len;
  }
  flush();
  masked_ |= takenEnd != 0;
}

}  // namespace filter

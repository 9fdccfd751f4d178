// Masking: sorting the list's entries into kinds, choosing the search form, and applying the
// occurrences it finds in list order.
//
// How the result stays that of the plain procedure (see mask.h): an occurrence of a "*"-free
// entry in the current folded text holds no "*", so its characters are unmasked and equal to
// the folded message there. Hence the occurrences such an entry masks are exactly its
// occurrences in the folded message, taken from the left, that cover no position masked
// already (by earlier entries or by its own earlier takes, which rules out overlaps). The
// search form finds all of them in one pass; they are then applied entry by entry, tracking
// masked positions in a bitset. Entries holding "*" can match stars, so they are searched in
// the current folded text at their place in the order.
//
// One-character entries first: such an entry masks every place of its character that is still
// there. When no entry ahead of it holds that character and none ahead holds "*", masking it
// first changes nothing for those ahead (none of their occurrences has the character, and none
// reads stars); the entries after it that hold the character were dropped as containing it, so
// the others' occurrences have no such place either. So these characters are masked in one
// pass over the message before the search, which then finds nothing more of them. This is what
// keeps a message of one repeated letter, a list entry, as quick as a line of prose.
#include "mask.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace filter {

using search::Kind;
using search::Occurrence;

std::string lowerCase(std::string_view s, const FoldTable& fold) {
  std::string out(s.size(), '\0');
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<char>(fold[static_cast<unsigned char>(s[i])]);
  return out;
}

namespace {

// Whether any bit in [from, from + len) is set; len > 0.
bool anySet(const uint64_t* bits, std::size_t from, std::size_t len) {
  const std::size_t last = from + len - 1;
  std::size_t w = from >> 6;
  const std::size_t lastWord = last >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - (last & 63));
  if (w == lastWord) return (bits[w] & head & tail) != 0;
  if (bits[w] & head) return true;
  for (++w; w < lastWord; ++w)
    if (bits[w]) return true;
  return (bits[lastWord] & tail) != 0;
}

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

// Sets the bits [from, from + len); len > 0.
void setBits(uint64_t* bits, std::size_t from, std::size_t len) {
  const std::size_t last = from + len - 1;
  std::size_t w = from >> 6;
  const std::size_t lastWord = last >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - (last & 63));
  if (w == lastWord) {
    bits[w] |= head & tail;
    return;
  }
  bits[w] |= head;
  for (++w; w < lastWord; ++w) bits[w] = ~uint64_t{0};
  bits[lastWord] |= tail;
}

}  // namespace

Matcher::Matcher(const WordList& list, Form form, const FoldTable& fold)
    : Matcher(list, Options{form, Automaton::Table::Auto, Prefilter::Level::Auto}, fold) {}

Matcher::Matcher(const WordList& list, const Options& options, const FoldTable& fold)
    : Matcher(
          [&](const EntryVisitor& visit) {
            for (const std::string& e : list) visit(e);
          },
          options, fold) {}

Matcher::Matcher(const EachEntry& eachEntry, const Options& options, const FoldTable& fold)
    : fold_(fold) {
  // The entries that can mask, folded, one after another; the others only noted (runs of
  // empty lines as one note).
  search::Entries folded;
  std::vector<uint32_t> entryOf;  // per kept entry: its index in the list
  std::size_t n = 0;
  eachEntry([&](std::string_view e) {
    const std::size_t i = n++;
    if (i >= search::kNone) throw std::length_error("word list too long");
    bool plain = true, stars = true;
    for (const char c : e) {
      const bool star = fold_[static_cast<unsigned char>(c)] == '*';
      plain &= !star;
      stars &= star;
    }
    if (stars) {  // empty, or only "*"
      const auto reason = e.empty() ? Inactive::Reason::Empty : Inactive::Reason::OnlyStars;
      if (!inactive_.empty() && inactive_.back().reason == reason &&
          inactive_.back().entry + inactive_.back().count == i)
        ++inactive_.back().count;
      else
        inactive_.push_back({i, reason, 0, 1});
      return;
    }
    if (folded.text.size() + e.size() >= search::kNone)
      throw std::length_error("word list too large");
    for (const char c : e) folded.text += static_cast<char>(fold_[static_cast<unsigned char>(c)]);
    folded.start.push_back(static_cast<uint32_t>(folded.text.size()));
    folded.kind.push_back(plain ? Kind::Plain : Kind::Starred);
    entryOf.push_back(static_cast<uint32_t>(i));
  });

  std::vector<search::Contained> contained;
  // Lists small enough for the automaton need no pruning ahead of it.
  if (!Automaton::fits(folded)) Automaton::dropContainingShort(folded, contained, fold_);
  const bool automaton =
      options.form == Form::Automaton || (options.form == Form::Auto && Automaton::fits(folded));
  if (automaton)
    search_.emplace<Automaton>(folded, contained, fold_, options.table, options.prefilter);
  else
    search_.emplace<HashedSearch>(folded, contained, fold_);
  for (const auto& c : contained)
    inactive_.push_back({entryOf[c.entry], Inactive::Reason::Contains, entryOf[c.other], 1});
  std::sort(inactive_.begin(), inactive_.end(),
            [](const Inactive& a, const Inactive& b) { return a.entry < b.entry; });

  // Pattern ids in list order, as the forms number them; the entries holding "*" remember
  // where they stand among them.
  for (std::size_t k = 0; k < folded.size(); ++k) {
    const std::string_view f = folded[k];
    if (folded.kind[k] == Kind::Plain) {
      patternEntry_.push_back(entryOf[k]);
      patternLength_.push_back(static_cast<uint32_t>(f.size()));
      sumLength_ += f.size() - 1;
    } else if (folded.kind[k] == Kind::Starred) {
      starredMax_ = std::max(starredMax_, f.size());
      starred_.push_back({entryOf[k], static_cast<uint32_t>(patternEntry_.size()), std::string(f)});
    }
  }

  // The one-character entries masked before the search (see the top of the file).
  std::array<bool, 256> ahead{};  // the characters of the entries ahead
  for (std::size_t k = 0; k < folded.size(); ++k) {
    const std::string_view f = folded[k];
    if (folded.kind[k] == Kind::Starred) break;  // nothing after it qualifies
    const auto c = static_cast<unsigned char>(f[0]);
    if (folded.kind[k] == Kind::Plain && f.size() == 1 && !ahead[c]) {
      std::vector<unsigned char> bytes;
      for (unsigned x = 0; x < 256; ++x)
        if (fold_[x] == c) bytes.push_back(static_cast<unsigned char>(x));
      if (firstBytes_.size() + bytes.size() > kMaxFirstBytes) break;
      for (const unsigned char x : bytes) firstBytes_.push_back(x), isFirstByte_[x] = true;
    }
    for (const char ch : f) ahead[static_cast<unsigned char>(ch)] = true;
  }
}

// Copies the n bytes at from to to, each byte of firstBytes_ as "*", if there is one such
// byte; whether there was (if not, nothing was copied).
bool Matcher::copyMaskingFirstBytes(const char* from, std::size_t n, char* to) const {
  std::size_t i = 0;
#ifdef __SSE2__
  __m128i bytes[kMaxFirstBytes];
  const std::size_t count = firstBytes_.size();
  for (std::size_t k = 0; k < count; ++k)
    bytes[k] = _mm_set1_epi8(static_cast<char>(firstBytes_[k]));
  const auto hits = [&](__m128i v) {
    __m128i hit = _mm_cmpeq_epi8(v, bytes[0]);
    for (std::size_t k = 1; k < count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, bytes[k]));
    return hit;
  };
  // Up to the first block holding one, without writing: four blocks to a test, then one.
  for (; i + 64 <= n; i += 64) {
    const auto block = [&](std::size_t k) {
      return hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + k)));
    };
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(block(0), block(16)), _mm_or_si128(block(32), block(48)))))
      break;
  }
  for (; i + 16 <= n; i += 16)
    if (_mm_movemask_epi8(hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i))))) break;
  if (i + 16 <= n) {
    std::memcpy(to, from, i);
    const __m128i star = _mm_set1_epi8('*');
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      const __m128i hit = hits(v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_or_si128(_mm_andnot_si128(hit, v), _mm_and_si128(hit, star)));
    }
    for (; i < n; ++i) to[i] = isFirstByte_[static_cast<unsigned char>(from[i])] ? '*' : from[i];
    return true;
  }
#endif
  std::size_t first = i;
  while (first < n && !isFirstByte_[static_cast<unsigned char>(from[first])]) ++first;
  if (first == n) return false;
  std::memcpy(to, from, n);
  for (i = first; i < n; ++i)
    if (isFirstByte_[static_cast<unsigned char>(from[i])]) to[i] = '*';
  return true;
}

Prefilter::Level Matcher::prefilter() const {
  const auto* a = std::get_if<Automaton>(&search_);
  return a ? a->prefilter() : Prefilter::Level::Off;
}

Automaton::Table Matcher::table() const {
  const auto* a = std::get_if<Automaton>(&search_);
  return a ? a->table() : Automaton::Table::Auto;
}

std::size_t Matcher::memoryBytes() const {
  std::size_t bytes = sizeof(*this) +
                      std::visit([](const auto& s) { return s.memoryBytes(); }, search_) +
                      (patternEntry_.capacity() + patternLength_.capacity()) * sizeof(uint32_t) +
                      starred_.capacity() * sizeof(StarredEntry);
  for (const StarredEntry& s : starred_) bytes += s.literal.capacity();
  return bytes;
}

MaskResult Matcher::mask(std::string_view message, std::vector<MaskStep>* steps,
                         std::size_t limit) const {
  std::string_view text;
  const bool masked = maskInPlace(message, limit, text, steps);
  return {std::string(text), masked};
}

bool Matcher::maskInPlace(std::string_view message, std::size_t limit, std::string_view& result,
                          std::vector<MaskStep>* steps) const {
  const std::size_t shown = std::min(message.size(), limit);
  result = message.substr(0, shown);
  if ((patternEntry_.empty() && starred_.empty()) || message.empty()) return false;
  // The part of the message that decides the first limit characters exactly.
  const std::size_t n = shown < message.size() ? window(message, shown) : message.size();
  std::string_view text = message.substr(0, n);
  if (n >= UINT32_MAX) throw std::length_error("text too long");
  Scratch& sc = scratch_;
  // The one-character entries first, into the result (for a message within the limit, where
  // the window is the whole of it; and not when the steps are asked for).
  bool firstMasked = false;
  if (!firstBytes_.empty() && !steps && n == message.size()) {
    sc.result.resize(n);
    firstMasked = copyMaskingFirstBytes(text.data(), n, sc.result.data());
    if (firstMasked) text = sc.result;
  }
  sc.found.clear();
  std::visit([&](const auto& s) { s.find(text, sc.found); }, search_);
  // Past the window nothing more is shown, but a masking there still counts for the notice.
  auto maskedFurther = [&] {
    const std::size_t back = std::min(n, maxLength() - 1);
    return n < message.size() && occursIn(message.substr(n - back));
  };
  // Nothing occurs, nothing holds "*": the message stays as it is, and is not copied.
  if (sc.found.empty() && starred_.empty()) {
    if (!firstMasked) return maskedFurther();
    result = std::string_view(sc.result).substr(0, shown);
    return true;
  }

  struct {
    std::string& text;
    bool masked;
  } r{sc.result, firstMasked};
  if (!firstMasked) r.text.assign(text);  // the same room from message to message
  char* w = r.text.data();
  sc.bits.assign((n + 63) / 64, 0);
  uint64_t* bits = sc.bits.data();
  const auto bitSet = [&](std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; };
  const auto* automaton = std::get_if<Automaton>(&search_);
  const bool chains = automaton && automaton->hasChains();

  bool haveLw = false;  // the current folded text, made only once an entry holding "*" needs it
  std::array<uint32_t, 256>& counts = sc.histogram;  // of the bytes of the current folded text
  // One masking: the text, the folded copy if it is kept, the bitset if anyone reads it later.
  auto take = [&](uint32_t entry, std::size_t pos, std::size_t len, bool record) {
    writeStars(w + pos, len);
    if (haveLw) {
      for (std::size_t k = pos; k < pos + len; ++k) --counts[static_cast<unsigned char>(sc.lw[k])];
      counts['*'] += static_cast<uint32_t>(len);
      std::memset(sc.lw.data() + pos, '*', len);
    }
    if (record) setBits(bits, pos, len);
    if (steps && pos < shown) steps->push_back({entry, pos, len});
    r.masked = true;
  };
  auto searchStarred = [&](const StarredEntry& e) {
    if (!haveLw) {
      sc.lw.assign(r.text);  // masked positions are "*" already, and fold to "*"
      counts.fill(0);
      for (char& c : sc.lw) {
        c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
        ++counts[static_cast<unsigned char>(c)];
      }
      haveLw = true;
    }
    // Candidates are the places of the entry's rarest letter; the entry cannot occur if the
    // text has none of it left.
    const std::string& el = e.literal;
    std::size_t anchor = 0;
    for (std::size_t k = 0; k < el.size(); ++k)
      if (el[k] != '*' && (el[anchor] == '*' || counts[static_cast<unsigned char>(el[k])] <
                                                    counts[static_cast<unsigned char>(el[anchor])]))
        anchor = k;
    const char letter = el[anchor];
    // Search again after each masking: only the characters just masked changed, so no new
    // occurrence can start more than the entry's length before them.
    std::size_t from = 0;
    while (counts[static_cast<unsigned char>(letter)] != 0 && from + el.size() <= n) {
      const void* hit = std::memchr(sc.lw.data() + from + anchor, letter, n - el.size() + 1 - from);
      if (!hit) break;
      const std::size_t pos = static_cast<const char*>(hit) - sc.lw.data() - anchor;
      if (std::memcmp(sc.lw.data() + pos, el.data(), el.size()) != 0) {
        from = pos + 1;
        continue;
      }
      take(e.entry, pos, el.size(), true);
      from = pos >= el.size() - 1 ? pos - (el.size() - 1) : 0;
    }
  };
  std::size_t nextStarred = 0;
  auto starredUpTo = [&](uint32_t q) {  // the entries holding "*" that stand before pattern q
    while (nextStarred < starred_.size() && starred_[nextStarred].plainBefore <= q)
      searchStarred(starred_[nextStarred++]);
  };

  if (chains) {
    // The scan gave the longest pattern ending at each place; a pattern occurs wherever the
    // longest one has it down its chain. The patterns that occur are taken in list order over
    // the places not masked yet: a place once masked ends no occurrence of any pattern.
    std::vector<Occurrence>& hits = sc.found;
    sc.newEpoch(patternLength_.size());
    sc.occurring.clear();
    for (const Occurrence& o : hits)
      for (uint32_t q = o.pattern; q != search::kNone && sc.stamp[q] != sc.epoch;
           q = automaton->shorter(q)) {
        sc.stamp[q] = sc.epoch;
        sc.occurring.push_back(q);
      }
    std::sort(sc.occurring.begin(), sc.occurring.end());
    // The places not masked yet, as a list in order of position; H stands for its ends.
    const auto H = static_cast<uint32_t>(hits.size());
    sc.next.resize(H + 1);
    for (uint32_t h = 0; h < H; ++h) sc.next[h] = h + 1;
    sc.next[H] = H ? 0 : H;
    for (const uint32_t q : sc.occurring) {
      starredUpTo(q);
      const std::size_t len = patternLength_[q];
      std::size_t takenEnd = 0;
      for (uint32_t prev = H, h = sc.next[H]; h != H;) {
        const Occurrence o = hits[h];
        const std::size_t end = o.start + patternLength_[o.pattern];  // one past
        const bool dead = bitSet(end - 1);
        if (!dead && automaton->endsWith(o.pattern, q)) {
          const std::size_t start = end - len;
          if (start >= takenEnd && !anySet(bits, start, len)) {
            take(patternEntry_[q], start, len, true);
            takenEnd = end;
          }
        }
        const uint32_t following = sc.next[h];
        if (bitSet(end - 1))
          sc.next[prev] = following;  // unlinked
        else
          prev = h;
        h = following;
      }
    }
  } else {
    // Occurrences grouped by pattern (so in list order), each group in order of position.
    bool grouped = true;
    for (std::size_t i = 1; i < sc.found.size() && grouped; ++i)
      grouped = sc.found[i - 1].pattern < sc.found[i].pattern ||
                (sc.found[i - 1].pattern == sc.found[i].pattern &&
                 sc.found[i - 1].start < sc.found[i].start);
    const std::size_t patterns = patternLength_.size();
    const Occurrence* occ = sc.found.data();
    if (grouped) {
      // Already in order (one entry occurring, or entries occurring in list order).
    } else if (sc.found.size() < 32 || sc.found.size() * 4 < patterns) {
      std::stable_sort(
          sc.found.begin(), sc.found.end(),
          [](const Occurrence& a, const Occurrence& b) { return a.pattern < b.pattern; });
    } else {  // counting sort: linear however many occurrences there are
      sc.counts.assign(patterns + 1, 0);
      for (const Occurrence& o : sc.found) ++sc.counts[o.pattern + 1];
      for (std::size_t q = 0; q < patterns; ++q) sc.counts[q + 1] += sc.counts[q];
      sc.grouped.resize(sc.found.size());
      for (const Occurrence& o : sc.found) sc.grouped[sc.counts[o.pattern]++] = o;
      occ = sc.grouped.data();
    }
    const Occurrence* const occEnd = occ + sc.found.size();
    while (occ != occEnd) {
      const uint32_t q = occ->pattern;
      starredUpTo(q);
      const std::size_t len = patternLength_[q];
      const Occurrence* groupEnd = occ;
      while (groupEnd != occEnd && groupEnd->pattern == q) ++groupEnd;
      // The first masking entry finds nothing masked yet; the last one leaves no one to read
      // what it masks. Both then skip the bitset, which matters when occurrences are many.
      const bool check = r.masked;
      const bool record = groupEnd != occEnd || nextStarred < starred_.size() || haveLw;
      std::size_t takenEnd = 0;
      if (haveLw || steps) {
        for (; occ != groupEnd; ++occ) {
          const std::size_t start = occ->start;
          if (start < takenEnd || (check && anySet(bits, start, len))) continue;
          take(patternEntry_[q], start, len, record);
          takenEnd = start + len;
        }
      } else {
        // The same without the folded copy and the steps, its state in registers: the stars
        // written through a char pointer could otherwise alias every flag take() reads.
        // Maskings that touch are written as one stretch [from, takenEnd).
        std::size_t from = 0;
        const auto flush = [&] {
          if (takenEnd == from) return;
          writeStars(w + from, takenEnd - from);
          if (record) setBits(bits, from, takenEnd - from);
        };
        for (; occ != groupEnd; ++occ) {
          const std::size_t start = occ->start;
          if (start < takenEnd || (check && anySet(bits, start, len))) continue;
          if (start != takenEnd) flush(), from = start;
          takenEnd = start + len;
        }
        flush();
        r.masked |= takenEnd != 0;
      }
    }
  }
  starredUpTo(search::kNone);
  r.text.resize(shown);
  result = r.text;
  return r.masked || maskedFurther();
}

}  // namespace filter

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
#include "mask.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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
    : Matcher(list, Options{form, Automaton::Table::Auto}, fold) {}

Matcher::Matcher(const WordList& list, const Options& options, const FoldTable& fold)
    : fold_(fold) {
  const std::size_t n = list.size();
  if (n >= search::kNone) throw std::length_error("word list too long");
  std::vector<std::string> folded(n);
  std::vector<Kind> kind(n, Kind::Skip);
  for (std::size_t i = 0; i < n; ++i) {
    folded[i] = lowerCase(list[i], fold_);
    const std::string& f = folded[i];
    if (f.find_first_not_of('*') == std::string::npos)  // empty, or only "*"
      inactive_.push_back(
          {i, f.empty() ? Inactive::Reason::Empty : Inactive::Reason::OnlyStars, 0});
    else
      kind[i] = f.find('*') == std::string::npos ? Kind::Plain : Kind::Starred;
  }

  std::vector<search::Contained> contained;
  const bool automaton = options.form == Form::Automaton ||
                         (options.form == Form::Auto && Automaton::fits(folded, kind));
  if (automaton)
    search_.emplace<Automaton>(folded, kind, contained, fold_, options.table);
  else
    search_.emplace<HashedSearch>(folded, kind, contained, fold_);
  for (const auto& c : contained)
    inactive_.push_back({c.entry, Inactive::Reason::Contains, c.other});

  // Pattern ids in list order, as the forms number them; the entries holding "*" remember
  // where they stand among them.
  for (std::size_t i = 0; i < n; ++i) {
    if (kind[i] == Kind::Plain) {
      patternEntry_.push_back(static_cast<uint32_t>(i));
      patternLength_.push_back(static_cast<uint32_t>(folded[i].size()));
    } else if (kind[i] == Kind::Starred) {
      starred_.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(patternEntry_.size()),
                          std::move(folded[i])});
    }
  }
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

MaskResult Matcher::mask(std::string_view text, std::vector<MaskStep>* steps) const {
  MaskResult r{std::string(text), false};
  const std::size_t n = text.size();
  if ((patternEntry_.empty() && starred_.empty()) || n == 0) return r;
  if (n >= UINT32_MAX) throw std::length_error("text too long");
  Scratch& sc = scratch_;
  char* w = r.text.data();
  sc.bits.assign((n + 63) / 64, 0);
  uint64_t* bits = sc.bits.data();

  // Occurrences of the "*"-free entries, grouped by pattern (so in list order), each group in
  // order of position.
  sc.found.clear();
  std::visit([&](const auto& s) { s.find(text, sc.found); }, search_);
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

  bool haveLw = false;  // the current folded text, made only once an entry holding "*" needs it
  // One masking: the text, the folded copy if it is kept, the bitset if anyone reads it later.
  auto take = [&](uint32_t entry, std::size_t pos, std::size_t len, bool record) {
    std::memset(w + pos, '*', len);
    if (haveLw) std::memset(sc.lw.data() + pos, '*', len);
    if (record) setBits(bits, pos, len);
    if (steps) steps->push_back({entry, pos, len});
    r.masked = true;
  };
  auto searchStarred = [&](const StarredEntry& e) {
    if (!haveLw) {
      sc.lw.assign(r.text);  // masked positions are "*" already, and fold to "*"
      for (char& c : sc.lw) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
      haveLw = true;
    }
    // Search again after each masking: only the characters just masked changed, so no new
    // occurrence can start more than the entry's length before them.
    const std::string& el = e.literal;
    std::size_t from = 0;
    for (std::size_t pos; (pos = sc.lw.find(el, from)) != std::string::npos;) {
      take(e.entry, pos, el.size(), true);
      from = pos >= el.size() - 1 ? pos - (el.size() - 1) : 0;
    }
  };

  // Entries in list order: only those with occurrences, and those holding "*".
  std::size_t nextStarred = 0;
  while (occ != occEnd) {
    const uint32_t q = occ->pattern;
    while (nextStarred < starred_.size() && starred_[nextStarred].plainBefore <= q)
      searchStarred(starred_[nextStarred++]);
    const std::size_t len = patternLength_[q];
    const Occurrence* groupEnd = occ;
    while (groupEnd != occEnd && groupEnd->pattern == q) ++groupEnd;
    // The first masking entry finds nothing masked yet; the last one leaves no one to read
    // what it masks. Both then skip the bitset, which matters when occurrences are many.
    const bool check = r.masked;
    const bool record = groupEnd != occEnd || nextStarred < starred_.size() || haveLw;
    std::size_t takenEnd = 0;
    for (; occ != groupEnd; ++occ) {
      const std::size_t start = occ->start;
      if (start < takenEnd || (check && anySet(bits, start, len))) continue;
      take(patternEntry_[q], start, len, record);
      takenEnd = start + len;
    }
  }
  while (nextStarred < starred_.size()) searchStarred(starred_[nextStarred++]);
  return r;
}

}  // namespace filter

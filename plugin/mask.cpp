// Masking: the matcher built from the word list, and the masking of one message.
//
// How the result stays that of the plain procedure (see mask.h): an occurrence of a "*"-free
// entry in the current folded text holds no "*", so its characters are unmasked and equal to
// the folded message there. Hence the occurrences such an entry masks are exactly its
// occurrences in the folded message, taken from the left, that cover no position masked
// already (by earlier entries or by its own earlier takes, which rules out overlaps). The
// matcher finds all of them in one pass (an Aho-Corasick automaton whose byte classes include
// the case folding; for lists too large for its table, a rolling hash per entry length) and
// then applies them entry by entry, tracking masked positions in a bitset. Entries holding "*"
// can match stars, so they are searched in the current folded text at their place in the order.
#include "mask.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cp1251.h"

namespace filter {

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

enum class Matcher::Kind : uint8_t { Skip, Plain, Starred };

Matcher::Matcher(const WordList& list, Form form, const FoldTable& fold) : fold_(fold) {
  const std::size_t n = list.size();
  if (n >= kNone) throw std::length_error("word list too long");
  std::vector<std::string> folded(n);
  std::vector<Kind> kind(n, Kind::Skip);
  std::array<uint32_t, 256> classOf{};  // folded byte -> class; 0 for bytes of no pattern
  for (std::size_t i = 0; i < n; ++i) {
    folded[i] = lowerCase(list[i], fold_);
    const std::string& f = folded[i];
    if (f.find_first_not_of('*') == std::string::npos) {  // empty, or only "*"
      inactive_.push_back(
          {i, f.empty() ? Inactive::Reason::Empty : Inactive::Reason::OnlyStars, 0});
      continue;
    }
    if (f.find('*') != std::string::npos) {
      kind[i] = Kind::Starred;
      continue;
    }
    kind[i] = Kind::Plain;
    for (unsigned char b : f) classOf[b] = 1;
  }
  uint32_t classes = 1;
  for (auto& c : classOf)
    if (c) c = classes++;
  classes_ = classes;
  const std::size_t C = classes;
  for (int b = 0; b < 256; ++b) class_[b] = classOf[fold_[b]];

  uint64_t plainBytes = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (kind[i] == Kind::Plain) plainBytes += folded[i].size();
  if (form == Form::Hashed || plainBytes * C * sizeof(uint32_t) > kDenseBytes) {
    buildHashed(folded, kind);
    return;
  }

  // The trie of the "*"-free entries, as first-child and next-sibling links (its size is
  // proportional to the entries' length whatever the alphabet), with failure links in
  // breadth-first order. term: the first list index ending at the state; minOut: the first
  // list index of any entry that is a suffix of the state's text.
  std::vector<uint32_t> firstChild, nextSibling, term, fail, minOut, bfs;
  std::vector<uint8_t> label;
  auto child = [&](std::size_t s, uint32_t c) {
    uint32_t t = firstChild[s];
    while (t != kNone && label[t] != c) t = nextSibling[t];
    return t;
  };
  auto step = [&](uint32_t s, uint32_t c) {  // the automaton's transition
    for (;;) {
      const uint32_t t = child(s, c);
      if (t != kNone) return t;
      if (s == 0) return uint32_t{0};
      s = fail[s];
    }
  };
  auto buildTrie = [&] {
    firstChild.assign(1, kNone), nextSibling.assign(1, kNone), term.assign(1, kNone);
    label.assign(1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (kind[i] != Kind::Plain) continue;
      std::size_t s = 0;
      for (unsigned char b : folded[i]) {
        uint32_t t = child(s, classOf[b]);
        if (t == kNone) {
          if (term.size() >= kNone / 2) throw std::length_error("word list too large");
          t = static_cast<uint32_t>(term.size());
          term.push_back(kNone);
          label.push_back(static_cast<uint8_t>(classOf[b]));
          nextSibling.push_back(firstChild[s]);
          firstChild.push_back(kNone);
          firstChild[s] = t;
        }
        s = t;
      }
      term[s] = std::min<uint32_t>(term[s], static_cast<uint32_t>(i));
    }
    const std::size_t states = term.size();
    fail.assign(states, 0), minOut.assign(states, kNone), bfs.clear();
    bfs.reserve(states);
    bfs.push_back(0);
    for (std::size_t head = 0; head < bfs.size(); ++head) {
      const uint32_t s = bfs[head];
      for (uint32_t t = firstChild[s]; t != kNone; t = nextSibling[t]) {
        fail[t] = s == 0 ? 0 : step(fail[s], label[t]);
        minOut[t] = std::min(term[t], minOut[fail[t]]);
        bfs.push_back(t);
      }
    }
    return states;
  };
  std::size_t states = buildTrie();

  // Drop the entries that contain an earlier "*"-free entry: once that one is done, the text
  // holds none of its occurrences, so neither does it hold one of theirs.
  bool droppedPlain = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (kind[i] == Kind::Skip) continue;
    uint32_t s = 0;
    for (unsigned char b : folded[i]) {
      s = step(s, classOf[b]);
      if (minOut[s] < i) {
        droppedPlain |= kind[i] == Kind::Plain;
        kind[i] = Kind::Skip;
        inactive_.push_back({i, Inactive::Reason::Contains, minOut[s]});
        break;
      }
    }
  }
  // Without them the automaton is smaller, and faster to scan with.
  if (droppedPlain) states = buildTrie();
  term = {};
  minOut = {};

  // Pattern ids for the kept "*"-free entries, in list order; the kept entries holding "*"
  // remember where they stand among them.
  std::vector<uint32_t> patternAt(states, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    if (kind[i] == Kind::Skip) continue;
    maxLength_ = std::max(maxLength_, folded[i].size());
    if (kind[i] == Kind::Starred) {
      starred_.push_back(
          {static_cast<uint32_t>(i), static_cast<uint32_t>(patternEntry_.size()), folded[i]});
      continue;
    }
    uint32_t s = 0;
    for (unsigned char b : folded[i]) s = child(s, classOf[b]);
    patternAt[s] = static_cast<uint32_t>(patternEntry_.size());
    patternEntry_.push_back(static_cast<uint32_t>(i));
    patternLength_.push_back(static_cast<uint32_t>(folded[i].size()));
  }
  if (patternLength_.empty()) return;  // nothing for the automaton to find

  // Output chains: the longest kept pattern ending at each state, then shorter ones.
  std::vector<uint32_t> outState(states, kNone);  // nearest state on the fail chain with one
  nextPattern_.assign(patternLength_.size(), kNone);
  for (uint32_t s : bfs) {
    const uint32_t up = s == 0 ? kNone : outState[fail[s]];
    if (patternAt[s] != kNone) {
      outState[s] = s;
      if (up != kNone) nextPattern_[patternAt[s]] = patternAt[up];
    } else {
      outState[s] = up;
    }
  }

  // A full table. States are numbered so that those ending an occurrence come last: the scan
  // then needs one comparison per byte to notice them. Within each group they are numbered
  // breadth first, so the rows most used (those near the root) lie together in memory. Rows
  // are filled in breadth-first order, so the row of a state's failure link is complete
  // before the state's own.
  std::vector<uint32_t> newId(states);
  uint32_t next = 0;
  for (uint32_t s : bfs)
    if (outState[s] == kNone) newId[s] = next++;
  const uint32_t plainStates = next;
  for (uint32_t s : bfs)
    if (outState[s] != kNone) newId[s] = next++;
  firstMatch_ = static_cast<uint32_t>(plainStates * C);
  delta_.assign(states * C, 0);
  match_.assign(states - plainStates, {kNone, 0});
  for (uint32_t s : bfs) {
    uint32_t* row = &delta_[std::size_t{newId[s]} * C];
    if (s != 0) std::memcpy(row, &delta_[std::size_t{newId[fail[s]]} * C], C * sizeof(uint32_t));
    for (uint32_t t = firstChild[s]; t != kNone; t = nextSibling[t])
      row[label[t]] = static_cast<uint32_t>(newId[t] * C);
    if (outState[s] != kNone) {
      const uint32_t q = patternAt[outState[s]];
      match_[newId[s] - plainStates] = {q, patternLength_[q]};
    }
  }
  inverse_ = ((uint64_t{1} << 32) + C - 1) / C;
  for (uint32_t q : nextPattern_) chains_ |= q != kNone;
  // A small automaton also gets a table indexed by the byte itself: one lookup less per byte.
  if (states <= kDirectStates) {
    firstMatchDirect_ = plainStates << 8;
    direct_.resize(states << 8);
    for (std::size_t id = 0; id < states; ++id)
      for (int b = 0; b < 256; ++b)
        direct_[(id << 8) | b] = static_cast<uint16_t>((delta_[id * C + class_[b]] / C) << 8);
  }
}

std::size_t Matcher::memoryBytes() const {
  std::size_t bytes =
      sizeof(*this) + delta_.capacity() * sizeof(uint32_t) + direct_.capacity() * sizeof(uint16_t) +
      hashedText_.capacity() + match_.capacity() * sizeof(Match) +
      (nextPattern_.capacity() + patternLength_.capacity() + patternEntry_.capacity() +
       patternOffset_.capacity() + slots_.capacity() + lengths_.capacity()) *
          sizeof(uint32_t) +
      starred_.capacity() * sizeof(StarredEntry);
  for (const StarredEntry& s : starred_) bytes += s.literal.capacity();
  return bytes;
}

void Matcher::scanRange(const unsigned char* t, std::size_t warm, std::size_t from, std::size_t to,
                        std::vector<Occurrence>& hits) const {
  const uint32_t* d = delta_.data();
  const uint32_t* cls = class_.data();
  const uint32_t fm = firstMatch_;
  uint32_t s = 0;
  for (std::size_t i = warm; i < from; ++i) s = d[s + cls[t[i]]];
  for (std::size_t i = from; i < to; ++i) {
    s = d[s + cls[t[i]]];
    if (s >= fm) [[unlikely]]
      hits.push_back(occurrence(i, (uint64_t{s - fm} * inverse_) >> 32));
  }
}

// Finds the end of every occurrence of the automaton's patterns, in order of position. Long
// texts are cut into K parts scanned in lockstep, so that K independent chains of table lookups
// are in flight at once; each part after the first starts scanning the length of the longest
// pattern early, so that occurrences ending in it are found whole.
template <std::size_t K, bool Direct>
void Matcher::scanParts(const unsigned char* t, std::size_t n,
                        std::vector<Occurrence>& hits) const {
  static_assert(K <= kMaxParts);
  const std::size_t part = n / K;
  std::vector<Occurrence>* more = &scratch_.hits[1];
  const uint32_t* d = delta_.data();
  const uint16_t* d16 = direct_.data();
  const uint32_t* cls = class_.data();
  const uint32_t fm = Direct ? firstMatchDirect_ : firstMatch_;
  // One transition: through the byte's class, or (small automata) straight by the byte.
  auto next = [&](uint32_t s, unsigned char b) -> uint32_t {
    return Direct ? d16[s + b] : d[s + cls[b]];
  };
  // The longest occurrence ending at i, in match state s.
  auto found = [&](std::size_t i, uint32_t s) {
    return occurrence(i, Direct ? (s - fm) >> 8 : (uint64_t{s - fm} * inverse_) >> 32);
  };
  uint32_t s[K] = {};
  for (std::size_t k = 1; k < K; ++k) {
    more[k - 1].clear();
    const std::size_t begin = k * part;
    for (std::size_t i = begin - (maxLength_ - 1); i < begin; ++i) s[k] = next(s[k], t[i]);
  }
  for (std::size_t i = 0; i < part; ++i) {
    bool any = false;
    for (std::size_t k = 0; k < K; ++k) {
      s[k] = next(s[k], t[k * part + i]);
      any |= s[k] >= fm;
    }
    if (any) [[unlikely]] {
      for (std::size_t k = 0; k < K; ++k)
        if (s[k] >= fm) (k == 0 ? hits : more[k - 1]).push_back(found(k * part + i, s[k]));
    }
  }
  // The rest after the last part, continuing its state.
  std::vector<Occurrence>& last = more[K - 2];
  uint32_t st = s[K - 1];
  for (std::size_t i = K * part; i < n; ++i) {
    st = next(st, t[i]);
    if (st >= fm) last.push_back(found(i, st));
  }
  for (std::size_t k = 0; k + 1 < K; ++k) hits.insert(hits.end(), more[k].begin(), more[k].end());
}

void Matcher::scan(const unsigned char* t, std::size_t n, std::vector<Occurrence>& hits) const {
  // A table that stays in the first-level cache gains nothing from more than four parts; a
  // large one waits on memory, and more parts overlap more of the waiting.
  const bool large = delta_.size() * sizeof(uint32_t) > (32u << 10);
  const std::size_t parts = large ? 8 : 4;
  if (n / parts < 64 || n / parts < 4 * maxLength_) {
    scanRange(t, 0, 0, n, hits);
  } else if (large) {
    scanParts<8, false>(t, n, hits);
  } else if (!direct_.empty()) {
    scanParts<4, true>(t, n, hits);
  } else {
    scanParts<4, false>(t, n, hits);
  }
}

namespace {

constexpr uint64_t kHashBase = 0x100000001B3ull;

uint64_t slotOf(uint64_t hash, unsigned bits) {
  return (hash * 0x9E3779B97F4A7C15ull) >> (64 - bits);
}

}  // namespace

void Matcher::buildHashed(const std::vector<std::string>& folded, const std::vector<Kind>& kind) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < folded.size(); ++i) plain += kind[i] == Kind::Plain;
  slotBits_ = 1;
  while ((std::size_t{1} << slotBits_) < 2 * plain + 2) ++slotBits_;
  slots_.assign(std::size_t{1} << slotBits_, kNone);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const std::string& f = folded[i];
    if (kind[i] == Kind::Skip) continue;
    if (kind[i] == Kind::Starred) {
      maxLength_ = std::max(maxLength_, f.size());
      starred_.push_back(
          {static_cast<uint32_t>(i), static_cast<uint32_t>(patternEntry_.size()), f});
      continue;
    }
    uint64_t h = 0;
    for (unsigned char b : f) h = h * kHashBase + b;
    std::size_t slot = slotOf(h, slotBits_);
    bool duplicate = false;
    for (; slots_[slot] != kNone; slot = (slot + 1) & mask) {
      const uint32_t q = slots_[slot];
      if (patternLength_[q] == f.size() &&
          std::memcmp(hashedText_.data() + patternOffset_[q], f.data(), f.size()) == 0) {
        duplicate = true;  // a later copy never masks: the first one took every occurrence
        inactive_.push_back({i, Inactive::Reason::Contains, patternEntry_[q]});
        break;
      }
    }
    if (duplicate) continue;
    if (hashedText_.size() + f.size() >= kNone) throw std::length_error("word list too large");
    const auto id = static_cast<uint32_t>(patternEntry_.size());
    slots_[slot] = id;
    patternEntry_.push_back(static_cast<uint32_t>(i));
    patternLength_.push_back(static_cast<uint32_t>(f.size()));
    patternOffset_.push_back(static_cast<uint32_t>(hashedText_.size()));
    hashedText_ += f;
    maxLength_ = std::max(maxLength_, f.size());
    lengths_.push_back(static_cast<uint32_t>(f.size()));
  }
  std::sort(lengths_.begin(), lengths_.end());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

// The hashed form's search: for every length of pattern, a rolling hash over the folded text,
// each window looked up in the table and checked byte by byte.
template <class Occurrences>
void Matcher::scanHashed(std::string_view text, std::string& lw, Occurrences& found) const {
  lw.assign(text);
  for (char& c : lw) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
  const auto* t = reinterpret_cast<const unsigned char*>(lw.data());
  const std::size_t n = lw.size();
  const std::size_t mask = slots_.size() - 1;
  for (const uint32_t len : lengths_) {
    if (len > n) break;
    uint64_t top = 1;  // kHashBase^(len-1)
    for (uint32_t k = 1; k < len; ++k) top *= kHashBase;
    uint64_t h = 0;
    for (uint32_t k = 0; k < len; ++k) h = h * kHashBase + t[k];
    for (std::size_t p = 0;; ++p) {
      for (std::size_t slot = slotOf(h, slotBits_); slots_[slot] != kNone;
           slot = (slot + 1) & mask) {
        const uint32_t q = slots_[slot];
        if (patternLength_[q] == len &&
            std::memcmp(hashedText_.data() + patternOffset_[q], t + p, len) == 0) {
          found.push_back({q, static_cast<uint32_t>(p)});
          break;
        }
      }
      if (p + len >= n) break;
      h = (h - t[p] * top) * kHashBase + t[p + len];
    }
  }
}

MaskResult Matcher::mask(std::string_view text, std::vector<MaskStep>* steps) const {
  MaskResult r{std::string(text), false};
  const std::size_t n = text.size();
  if ((patternEntry_.empty() && starred_.empty()) || n == 0) return r;
  if (n >= UINT32_MAX) throw std::length_error("text too long");
  Scratch& sc = scratch_;
  std::vector<Occurrence>& hits = sc.hits[0];
  char* w = r.text.data();
  sc.bits.assign((n + 63) / 64, 0);
  uint64_t* bits = sc.bits.data();

  // Occurrences of the "*"-free entries, grouped by pattern (so in list order), each group in
  // order of position. The scan gives the longest one ending at each place; shorter ones
  // ending there too come from the output chains.
  hits.clear();
  sc.found.clear();
  if (!slots_.empty()) {
    scanHashed(text, sc.lw, sc.found);
  } else if (!patternLength_.empty()) {
    scan(reinterpret_cast<const unsigned char*>(text.data()), n, hits);
    if (chains_) {
      for (const Occurrence& o : hits) {
        sc.found.push_back(o);
        const uint32_t end = o.start + patternLength_[o.pattern];
        for (uint32_t q = nextPattern_[o.pattern]; q != kNone; q = nextPattern_[q])
          sc.found.push_back({q, end - patternLength_[q]});
      }
    } else {
      sc.found.swap(hits);
    }
  }
  bool grouped = slots_.empty();
  for (std::size_t i = 1; i < sc.found.size() && grouped; ++i)
    grouped = sc.found[i - 1].pattern <= sc.found[i].pattern;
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
  auto take = [&](uint32_t entry, std::size_t pos, std::size_t len) {
    for (std::size_t k = 0; k < len; ++k) w[pos + k] = '*';
    if (haveLw) std::memset(sc.lw.data() + pos, '*', len);
    setBits(bits, pos, len);
    r.masked = true;
    if (steps) steps->push_back({entry, pos, len});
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
      take(e.entry, pos, el.size());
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
    const uint32_t entry = patternEntry_[q];
    std::size_t takenEnd = 0;
    for (; occ != groupEnd; ++occ) {
      const std::size_t start = occ->start;
      if (start < takenEnd || (check && anySet(bits, start, len))) continue;
      for (std::size_t k = 0; k < len; ++k) w[start + k] = '*';
      if (haveLw) std::memset(sc.lw.data() + start, '*', len);
      if (record) setBits(bits, start, len);
      if (steps) steps->push_back({entry, start, len});
      takenEnd = start + len;
    }
    r.masked |= takenEnd != 0;
  }
  while (nextStarred < starred_.size()) searchStarred(starred_[nextStarred++]);
  return r;
}

MaskResult maskWords(std::string_view text, const WordList& list) {
  return Matcher(list).mask(text);
}

}  // namespace filter

// The hashed form: building the table of patterns and the rolling-hash search.
#include "search/hashed.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace filter {

using search::Kind;
using search::kNone;

namespace {

constexpr uint64_t kHashBase = 0x100000001B3ull;

// A table slot from the top bits of a Fibonacci product; the hash's high half is mixed into its
// low one first (hashes of a few characters put their top bits in clusters, and a table sized
// for the groups, not the patterns, was then 5 x slower).
uint64_t slotOf(uint64_t hash, unsigned bits) {
  hash ^= hash >> 31;
  return (hash * 0x9E3779B97F4A7C15ull) >> (64 - bits);
}

uint64_t hashOf(const unsigned char* t, std::size_t n) {
  uint64_t h = 0;
  for (std::size_t k = 0; k < n; ++k) h = h * kHashBase + t[k];
  return h;
}

// Building the tables of a list of millions, each slot looked at is a cache miss: the hashes
// are worked out this many patterns ahead, and their slots asked of memory then.
constexpr std::size_t kAhead = 16;

// The hashes of the items hash(i) gives, kAhead ahead of the one asked for, each slot of a
// table of 2^bits prefetched when its hash is made.
template <class Hash>
class HashesAhead {
 public:
  HashesAhead(std::size_t count, Hash hash, const uint32_t* slots, unsigned bits)
      : count_(count), hash_(hash), slots_(slots), bits_(bits) {
    for (std::size_t i = 0; i < std::min(count, kAhead); ++i) make(i);
  }
  // The hash of item i, asked for in order of i.
  uint64_t operator[](std::size_t i) {
    const uint64_t h = ring_[i % kAhead];
    if (i + kAhead < count_) make(i + kAhead);
    return h;
  }

 private:
  void make(std::size_t i) {
    const uint64_t h = ring_[i % kAhead] = hash_(i);
    __builtin_prefetch(slots_ + slotOf(h, bits_));
  }
  std::size_t count_;
  Hash hash_;
  const uint32_t* slots_;
  unsigned bits_;
  uint64_t ring_[kAhead] = {};
};

}  // namespace

HashedSearch::HashedSearch(search::Entries& folded, std::vector<search::Contained>& contained,
                           const FoldTable& fold)
    : fold_(fold) {
  // Counted first, so that nothing grows by doubling (a list of millions would hold twice its
  // size for a moment).
  std::size_t plain = 0, bytes = 0;
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (folded.kind[i] == Kind::Plain) ++plain, bytes += folded[i].size();
  text_.reserve(bytes);
  offset_.reserve(plain + 1);
  findCopies(folded, contained, plain);
  if (offset_.empty()) return;
  offset_.push_back(static_cast<uint32_t>(text_.size()));
  text_.shrink_to_fit(), offset_.shrink_to_fit();
  groupPatterns();
  keepShortOnes();
}

// Takes the Plain entries in as patterns; a later copy of one is set to Skip. The copies are
// found by a table of the patterns' whole texts, needed only here (gone before the groups are
// built, which would hold it twice at the peak).
void HashedSearch::findCopies(search::Entries& folded, std::vector<search::Contained>& contained,
                              std::size_t plain) {
  unsigned slotBits = 1;
  while ((std::size_t{1} << slotBits) < 2 * plain + 2) ++slotBits;
  std::vector<uint32_t> slots(std::size_t{1} << slotBits, kNone);
  const std::size_t mask = slots.size() - 1;
  std::vector<uint32_t> entryOf;  // per pattern: its list index
  entryOf.reserve(plain);
  HashesAhead hashes(
      folded.size(),
      [&](std::size_t i) {
        const std::string_view f = folded[i];
        return folded.kind[i] == Kind::Plain
                   ? hashOf(reinterpret_cast<const unsigned char*>(f.data()), f.size())
                   : 0;
      },
      slots.data(), slotBits);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const uint64_t h = hashes[i];
    if (folded.kind[i] != Kind::Plain) continue;
    const std::string_view f = folded[i];
    std::size_t slot = slotOf(h, slotBits);
    bool duplicate = false;
    for (; slots[slot] != kNone; slot = (slot + 1) & mask) {
      const uint32_t q = slots[slot];
      const std::size_t end = q + 1 < offset_.size() ? offset_[q + 1] : text_.size();
      if (end - offset_[q] == f.size() &&
          std::memcmp(text_.data() + offset_[q], f.data(), f.size()) == 0) {
        duplicate = true;  // a later copy never masks: the first one took every occurrence
        folded.kind[i] = Kind::Skip;
        contained.push_back({i, entryOf[q]});
        break;
      }
    }
    if (duplicate) continue;
    if (text_.size() + f.size() >= kNone) throw std::length_error("word list too large");
    slots[slot] = static_cast<uint32_t>(offset_.size());
    entryOf.push_back(static_cast<uint32_t>(i));
    offset_.push_back(static_cast<uint32_t>(text_.size()));
    text_ += f;
    maxLength_ = std::max<std::size_t>(maxLength_, f.size());
  }
}

// The groups: patterns with the same first q characters, q the shortest length, or kGroupChars
// when some are shorter, so that one short pattern does not put all the others in a few large
// groups (each compared in full wherever its first characters stand); the shorter ones are
// kept apart (keepShortOnes).
void HashedSearch::groupPatterns() {
  const std::size_t patterns = this->patterns();
  std::size_t shortest = maxLength_;
  for (uint32_t p = 0; p < patterns; ++p) shortest = std::min<std::size_t>(shortest, lengthOf(p));
  q_ = shortest >= kGroupChars ? shortest : std::min(kGroupChars, maxLength_);
  groupBits_ = 1;
  while ((std::size_t{1} << groupBits_) < 2 * patterns + 2) ++groupBits_;
  groupSlots_.assign(std::size_t{1} << groupBits_, kNone);
  const std::size_t groupMask = groupSlots_.size() - 1;
  std::vector<uint32_t> groupOf(patterns, kNone);
  // Each group held by its first q characters themselves when they fit in a number (then
  // compared without reading any text; the hash, for placing it, made again from them), else
  // by their hash, with its first pattern for comparing texts.
  const bool inlineChars = q_ <= kInlineChars;
  std::vector<uint32_t> groupLead;
  const auto* all = reinterpret_cast<const unsigned char*>(text_.data());
  HashesAhead hashes(
      patterns,
      [&](std::size_t p) {
        return lengthOf(static_cast<uint32_t>(p)) < q_ ? 0 : hashOf(all + offset_[p], q_);
      },
      groupSlots_.data(), groupBits_);
  for (uint32_t p = 0; p < patterns; ++p) {
    const uint64_t h = hashes[p];
    if (lengthOf(p) < q_) continue;
    const unsigned char* t = all + offset_[p];
    const uint64_t key = inlineChars ? firstChars(t, q_) : h;
    std::size_t slot = slotOf(h, groupBits_);
    for (; groupSlots_[slot] != kNone; slot = (slot + 1) & groupMask) {
      const uint32_t g = groupSlots_[slot];
      if (groupHash_[g] == key &&
          (inlineChars || std::memcmp(all + offset_[groupLead[g]], t, q_) == 0))
        break;
    }
    if (groupSlots_[slot] == kNone) {
      groupSlots_[slot] = static_cast<uint32_t>(groupHash_.size());
      groupHash_.push_back(key);
      if (!inlineChars) groupLead.push_back(p);
    }
    groupOf[p] = groupSlots_[slot];
  }
  groupHash_.shrink_to_fit();
  std::vector<uint32_t>().swap(groupLead);
  const auto hashOfGroup = [&](uint32_t g) {
    if (!inlineChars) return groupHash_[g];
    unsigned char chars[kInlineChars];
    for (std::size_t k = 0; k < q_; ++k)
      chars[k] = static_cast<unsigned char>(groupHash_[g] >> (8 * k));
    return hashOf(chars, q_);
  };
  const std::size_t groups = groupHash_.size();
  // Sized for the patterns while they were grouped; far fewer groups (a list whose lines share
  // their first characters) get a table sized for them.
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < 2 * groups + 2) ++bits;
  if (bits < groupBits_) {
    groupBits_ = bits;
    std::vector<uint32_t>(std::size_t{1} << bits, kNone).swap(groupSlots_);
    for (uint32_t g = 0; g < groups; ++g) {
      std::size_t slot = slotOf(hashOfGroup(g), bits);
      while (groupSlots_[slot] != kNone) slot = (slot + 1) & (groupSlots_.size() - 1);
      groupSlots_[slot] = g;
    }
  }
  groupFirst_.assign(groups + 1, 0);
  for (uint32_t p = 0; p < patterns; ++p)
    if (groupOf[p] != kNone) ++groupFirst_[groupOf[p] + 1];
  for (std::size_t g = 0; g < groups; ++g) groupFirst_[g + 1] += groupFirst_[g];
  members_.resize(groupFirst_[groups]);
  std::vector<uint32_t> fill(groupFirst_.begin(), groupFirst_.end() - 1);
  for (uint32_t p = 0; p < patterns; ++p)
    if (groupOf[p] != kNone) members_[fill[groupOf[p]]++] = p;
  for (std::size_t g = 0; g < groups; ++g)
    std::stable_sort(members_.begin() + groupFirst_[g], members_.begin() + groupFirst_[g + 1],
                     [&](uint32_t a, uint32_t b) { return lengthOf(a) < lengthOf(b); });
  memberNext_.resize(members_.size());
  for (std::size_t k = 0; k < members_.size(); ++k) {
    const uint32_t p = members_[k];
    memberNext_[k] =
        lengthOf(p) > q_ ? static_cast<unsigned char>(text_[offset_[p] + q_]) : kNoNext;
  }
  // The filter: a bit for each group's hash, 16 bits for every group (at least 2^12 bits), so
  // that a place with no group's first characters seldom gets past it.
  unsigned filterBits = 12;
  while ((std::size_t{1} << filterBits) < 16 * groups) ++filterBits;
  groupFilter_.assign((std::size_t{1} << filterBits) / 64, 0);
  filterShift_ = 64 - filterBits;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint64_t bit = (hashOfGroup(g) * 0x9E3779B97F4A7C15ull) >> filterShift_;
    groupFilter_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
}

// The patterns shorter than q: for each length, a bit for each value of that many bytes (at
// most 2^24 of them), and a table from the bytes to the pattern (the patterns are distinct).
void HashedSearch::keepShortOnes() {
  std::size_t count = 0;
  for (uint32_t p = 0; p < patterns(); ++p) {
    if (lengthOf(p) >= q_) continue;
    if (shortBits_[lengthOf(p) - 1].empty())
      shortBits_[lengthOf(p) - 1].assign((std::size_t{1} << (8 * lengthOf(p))) / 64 + 1, 0);
    ++count;
  }
  if (count == 0) return;
  for (uint32_t len = 1; len < kGroupChars; ++len)
    if (!shortBits_[len - 1].empty()) shortLengths_[shortLengthCount_++] = len;
  shortSlotBits_ = 1;
  while ((std::size_t{1} << shortSlotBits_) < 2 * count + 2) ++shortSlotBits_;
  shortSlots_.assign(std::size_t{1} << shortSlotBits_, {kNone, kNone});
  for (uint32_t p = 0; p < patterns(); ++p) {
    if (lengthOf(p) >= q_) continue;
    const uint32_t key =
        shortKey(reinterpret_cast<const unsigned char*>(text_.data() + offset_[p]), lengthOf(p));
    std::vector<uint64_t>& bits = shortBits_[lengthOf(p) - 1];
    const uint32_t value = key & 0xFFFFFF;
    bits[value >> 6] |= uint64_t{1} << (value & 63);
    std::size_t slot = slotOf(key, shortSlotBits_);
    while (shortSlots_[slot].first != kNone) slot = (slot + 1) & (shortSlots_.size() - 1);
    shortSlots_[slot] = {key, p};
  }
}

// The pattern of key (shortKey()), which one of the bit sets holds.
uint32_t HashedSearch::shortPattern(uint32_t key) const {
  for (std::size_t slot = slotOf(key, shortSlotBits_);;
       slot = (slot + 1) & (shortSlots_.size() - 1))
    if (shortSlots_[slot].first == key) return shortSlots_[slot].second;
}

std::size_t HashedSearch::memoryBytes() const {
  return sizeof(*this) + text_.capacity() +
         (offset_.capacity() + groupSlots_.capacity() + groupFirst_.capacity() +
          members_.capacity() + 2 * shortSlots_.capacity()) *
             sizeof(uint32_t) +
         memberNext_.capacity() * sizeof(uint16_t) +
         (groupFilter_.capacity() + groupHash_.capacity() + shortBits_[0].capacity() +
          shortBits_[1].capacity() + shortBits_[2].capacity()) *
             sizeof(uint64_t);
}

template <class OnHit>
void HashedSearch::scan(std::string_view text, search::Workspace& work, OnHit onHit) const {
  if (offset_.empty() || text.empty()) return;
  std::string& folded = work.folded;
  folded.resize(text.size());
  foldInto(text, folded.data(), fold_);
  scanFolded(reinterpret_cast<const unsigned char*>(folded.data()), folded.size(), onHit);
}

template <class OnHit>
void HashedSearch::scanFolded(const unsigned char* t, std::size_t n, OnHit onHit) const {
  if (offset_.empty() || n == 0) return;
  const std::size_t q = q_;
  const std::size_t groupMask = groupSlots_.size() - 1;
  uint64_t out = 1;  // kHashBase^q: what the character leaving the hash weighs once it rolls on
  for (std::size_t k = 0; k < q; ++k) out *= kHashBase;
  uint64_t h = hashOf(t, std::min(q, n));
  const uint64_t* filter = groupFilter_.data();
  const bool inlineChars = q <= kInlineChars;  // groups told by their characters, not hashes
  for (std::size_t p = 0; p < n; ++p) {
    // The short patterns first, shorter ones first.
    for (uint32_t k = 0; k < shortLengthCount_; ++k) {
      const uint32_t len = shortLengths_[k];
      if (p + len > n) break;
      const std::vector<uint64_t>& bits = shortBits_[len - 1];
      const uint32_t key = shortKey(t + p, len), value = key & 0xFFFFFF;
      if ((bits[value >> 6] >> (value & 63) & 1) &&
          !onHit(search::Occurrence{shortPattern(key), static_cast<uint32_t>(p)}))
        return;
    }
    if (p + q > n) continue;
    // (h - t[p-1] * kHashBase^(q-1)) * kHashBase + t[p+q-1], with one operation fewer on
    // the chain from one hash to the next.
    if (p > 0) h = h * kHashBase + (t[p + q - 1] - t[p - 1] * out);
    const uint64_t bit = (h * 0x9E3779B97F4A7C15ull) >> filterShift_;
    if (!((filter[bit >> 6] >> (bit & 63)) & 1)) continue;
    // The group whose first q characters stand here: told by those characters themselves
    // when they fit in a number (equal hashes need not be equal texts), else by the hash and
    // then the characters, compared once for all its patterns.
    const uint64_t here = inlineChars ? firstChars(t + p, q) : h;
    for (std::size_t slot = slotOf(h, groupBits_); groupSlots_[slot] != kNone;
         slot = (slot + 1) & groupMask) {
      const uint32_t g = groupSlots_[slot];
      if (groupHash_[g] != here) continue;
      if (!inlineChars) {
        const auto* shared = reinterpret_cast<const unsigned char*>(text_.data()) +
                             offset_[members_[groupFirst_[g]]];
        if (std::memcmp(shared, t + p, q) != 0) continue;
      }
      // Its patterns, shortest first: each by its character q (held with the group), then
      // from character q + 1 on where it fits.
      const int next = p + q < n ? t[p + q] : -1;
      for (uint32_t k = groupFirst_[g]; k < groupFirst_[g + 1]; ++k) {
        const uint16_t c = memberNext_[k];
        if (c == kNoNext) {
          if (!onHit(search::Occurrence{members_[k], static_cast<uint32_t>(p)})) return;
          continue;
        }
        if (next < 0) break;
        if (c != next) continue;
        const uint32_t pattern = members_[k];
        const uint32_t len = lengthOf(pattern);
        if (p + len > n) break;
        const char* s = text_.data() + offset_[pattern];
        if (std::memcmp(s + q + 1, t + p + q + 1, len - q - 1) != 0) continue;
        if (!onHit(search::Occurrence{pattern, static_cast<uint32_t>(p)})) return;
      }
      break;  // the groups' first characters differ: no other one stands here
    }
  }
}

void HashedSearch::find(std::string_view text, std::vector<search::Occurrence>& found,
                        search::Workspace& work) const {
  scan(text, work, [&](search::Occurrence o) {
    found.push_back(o);
    return true;
  });
}

void HashedSearch::findFolded(std::string_view folded,
                              std::vector<search::Occurrence>& found) const {
  scanFolded(reinterpret_cast<const unsigned char*>(folded.data()), folded.size(),
             [&](search::Occurrence o) {
               found.push_back(o);
               return true;
             });
}

bool HashedSearch::occursIn(std::string_view text, search::Workspace& work) const {
  bool any = false;
  scan(text, work, [&](search::Occurrence) { return !(any = true); });
  return any;
}

std::size_t HashedSearch::maxLength() const { return maxLength_; }

}  // namespace filter

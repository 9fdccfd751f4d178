// The hashed form: building the table of patterns and the rolling-hash search.
#include "hashed.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace filter {

using search::Kind;
using search::kNone;

namespace {

// Finds patterns by hashing every window of the folded message and looking the hash up in an
// open-addressing table. The constructor numbers the distinct plain entries and stores their texts
// end to end, with slots holding those numbers. find and occursIn both run scan, which hashes
// windows exactly as the constructor hashed entries, and differ only in whether the callback lets
// it continue.
constexpr uint64_t kHashBase = 0x100000001B3ull;

// Takes the top bits of the product, so bits must be at least 1: a shift by the full 64 is
// undefined.
uint64_t slotOf(uint64_t hash, unsigned bits) {
  return (hash * 0x9E3779B97F4A7C15ull) >> (64 - bits);
}

}  // namespace

HashedSearch::HashedSearch(search::Entries& folded, std::vector<search::Contained>& contained,
                           const FoldTable& fold)
    : fold_(fold) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < folded.size(); ++i) plain += folded.kind[i] == Kind::Plain;
  // More than half the slots stay free, which ends every probe: 3 plain entries need 8, so
  // slotBits_ becomes 3.
  slotBits_ = 1;
  while ((std::size_t{1} << slotBits_) < 2 * plain + 2) ++slotBits_;
  slots_.assign(std::size_t{1} << slotBits_, kNone);
  const std::size_t mask = slots_.size() - 1;
  std::vector<uint32_t> entryOf;  // per pattern: its list index
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.kind[i] != Kind::Plain) continue;
    const std::string_view f = folded[i];
    uint64_t h = 0;
    for (unsigned char b : f) h = h * kHashBase + b;
    std::size_t slot = slotOf(h, slotBits_);
    bool duplicate = false;
    for (; slots_[slot] != kNone; slot = (slot + 1) & mask) {
      const uint32_t q = slots_[slot];
      if (length_[q] == f.size() &&
          std::memcmp(text_.data() + offset_[q], f.data(), f.size()) == 0) {
        duplicate = true;  // a later copy never masks: the first one took every occurrence
        folded.kind[i] = Kind::Skip;
        contained.push_back({i, entryOf[q]});
        break;
      }
    }
    if (duplicate) continue;
    // Keeps every offset below kNone and within 32 bits.
    if (text_.size() + f.size() >= kNone) throw std::length_error("word list too large");
    // Pattern ids count only the entries kept, so they differ from list indexes once an entry is
    // passed over; entryOf maps them back.
    slots_[slot] = static_cast<uint32_t>(length_.size());
    entryOf.push_back(static_cast<uint32_t>(i));
    length_.push_back(static_cast<uint32_t>(f.size()));
    offset_.push_back(static_cast<uint32_t>(text_.size()));
    text_ += f;
    lengths_.push_back(static_cast<uint32_t>(f.size()));
  }
  std::sort(lengths_.begin(), lengths_.end());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

std::size_t HashedSearch::memoryBytes() const {
  return sizeof(*this) + text_.capacity() +
         (offset_.capacity() + length_.capacity() + slots_.capacity() + lengths_.capacity()) *
             sizeof(uint32_t);
}

template <class OnHit>
void HashedSearch::scan(std::string_view text, OnHit onHit) const {
  // A default-constructed object has no slots to probe, so it must leave here.
  if (length_.empty()) return;
  // All searches of one object share this buffer, so they must not overlap and onHit must not
  // start another.
  folded_.assign(text);
  for (char& c : folded_) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
  const auto* t = reinterpret_cast<const unsigned char*>(folded_.data());
  const std::size_t n = folded_.size();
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
        // Different texts can share a slot or even a hash, so only the byte comparison decides.
        // Stored texts are distinct, so one match ends the probe.
        if (length_[q] == len && std::memcmp(text_.data() + offset_[q], t + p, len) == 0) {
          if (!onHit(search::Occurrence{q, static_cast<uint32_t>(p)})) return;
          break;
        }
      }
      if (p + len >= n) break;
      // Drops the first byte and appends the next, modulo 2^64: from "abc" to "bcd" it subtracts
      // a*base^2, multiplies by base and adds d.
      h = (h - t[p] * top) * kHashBase + t[p + len];
    }
  }
}

void HashedSearch::find(std::string_view text, std::vector<search::Occurrence>& found) const {
  scan(text, [&](search::Occurrence o) {
    found.push_back(o);
    return true;
  });
}

bool HashedSearch::occursIn(std::string_view text) const {
  bool any = false;
  // The assignment yields true and its negation false, which stops the scan at the first hit.
  scan(text, [&](search::Occurrence) { return !(any = true); });
  return any;
}

std::size_t HashedSearch::maxLength() const { return lengths_.empty() ? 0 : lengths_.back(); }

}  // namespace filter

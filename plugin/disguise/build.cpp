// The disguise index: building it from a list (its entries, the skeleton keys, the entries no
// masking can reach, the search over the skeletons).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "disguise/index.h"

namespace filter {

using disguise::entryLookalike;
using disguise::isSeparator;
using disguise::isWordChar;
using disguise::lookalike;

DisguiseIndex::DisguiseIndex(const search::EachEntry& eachEntry, const Disguises& disguises,
                             const search::Options& options, const FoldTable& fold, bool allowList,
                             std::size_t window, std::size_t chainedBytes)
    : disguises_(disguises), fold_(fold), window_(std::max<std::size_t>(window, 1)) {
  Skeletons skeletons;
  // Counted first, so that nothing grows by doubling (a list of millions would hold twice
  // its size for a moment).
  std::size_t count = 0, bytes = 0;
  eachEntry([&](std::string_view e) { ++count, bytes += e.size(); });
  chains_ = disguises_.spaced && bytes > chainedBytes;
  chooseSkeletonKeys(options);
  entries_.reserve(count);
  folded_.reserve(bytes);
  skeletons.at.reserve(3 * count);
  skeletons.text.reserve(disguises_.spaced ? 2 * bytes : bytes);
  uint32_t list = 0;
  eachEntry([&](std::string_view e) {
    if (list == search::kNone) throw std::length_error("word list too long");
    addEntry(e, list++, skeletons);
  });
  if (!allowList) dropContaining(skeletons);
  buildSkeletonSearch(skeletons, options);
}

// Leaves out the entries that contain an earlier short entry without "*" whose occurrences no
// masking can make: once that entry is done the text holds none of its occurrences, and every
// occurrence of the longer one holds one (its characters, runs, mapped characters or lone
// characters are the shorter one's too). A masking can make an occurrence only by leaving a
// character alone: so with spaced, only entries spaced does not apply to count.
void DisguiseIndex::dropContaining(Skeletons& skeletons) {
  constexpr std::size_t kShort = 8;
  search::Entries sources;
  std::vector<uint32_t> sourceEntry;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Entry& entry = entries_[e];
    if (entry.stars > 0 || entry.size > kShort || (disguises_.spaced && entry.spaceable)) continue;
    sources.text.append(folded_, entry.offset, entry.size);
    sources.start.push_back(static_cast<uint32_t>(sources.text.size()));
    sources.kind.push_back(search::Kind::Plain);
    sourceEntry.push_back(static_cast<uint32_t>(e));
  }
  if (sources.size() == 0 || !Automaton::fits(sources)) return;
  FoldTable same{};
  for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
  std::vector<search::Contained> contained;
  const Automaton automaton(sources, contained, same, Automaton::Table::Auto, simd::Level::Off);
  std::vector<uint32_t> patternEntry;  // per pattern kept: the entry it is
  for (std::size_t k = 0; k < sources.size(); ++k)
    if (sources.kind[k] == search::Kind::Plain) patternEntry.push_back(sourceEntry[k]);
  search::Workspace work;
  std::vector<search::Occurrence> found;
  std::size_t kept = 0;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    found.clear();
    automaton.find(std::string_view(folded_).substr(entries_[e].offset, entries_[e].size), found,
                   work);
    bool drop = false;
    for (const search::Occurrence& o : found)
      for (uint32_t q = o.pattern; q != search::kNone && !drop;
           q = automaton.hasChains() ? automaton.shorter(q) : search::kNone)
        drop = patternEntry[q] < e;
    if (drop) continue;
    if (kept != e) {
      entries_[kept] = entries_[e];
      for (int k = 0; k < 3; ++k) skeletons.at[3 * kept + k] = skeletons.at[3 * e + k];
    }
    ++kept;
  }
  entries_.resize(kept);
  entries_.shrink_to_fit();
  skeletons.at.resize(3 * kept);
}

void DisguiseIndex::addEntry(std::string_view e, uint32_t list, Skeletons& skeletons) {
  Entry entry{list,
              static_cast<uint32_t>(folded_.size()),
              static_cast<uint32_t>(e.size()),
              search::kNone,
              0,
              true,
              e.size() >= 2,
              false};
  bool onlyStars = true, mappedDiffers = false;
  for (const char c : e) {
    const auto f = fold_[static_cast<unsigned char>(c)];
    folded_.push_back(static_cast<char>(f));
    mappedDiffers |= entryLookalike(f) != f;
    const bool star = f == '*';
    entry.stars += star;
    onlyStars &= star;
    entry.wordOnly &= isWordChar(f);
    entry.spaceable &= !star && !isSeparator(f);
    entry.disguising |=
        (disguises_.lookalikes && entryLookalike(f) != f) || (disguises_.spaced && isSeparator(f));
  }
  if (onlyStars) {  // empty or only "*": never masks anything
    folded_.resize(entry.offset);
    return;
  }
  if (folded_.size() >= search::kNone) throw std::length_error("word list too large");
  const std::string_view text = std::string_view(folded_).substr(entry.offset, entry.size);
  // The mapped text is kept only where it differs from the folded one (a few entries).
  if (mappedDiffers && disguises_.lookalikes) {
    entry.mapped = static_cast<uint32_t>(mapped_.size());
    for (const char c : text)
      mapped_.push_back(static_cast<char>(entryLookalike(static_cast<unsigned char>(c))));
  }
  entry.starPair = text.find("**") != std::string_view::npos;
  skeletons.at.push_back(static_cast<uint32_t>(skeletons.text.size()));
  skeletonOf(text, true, skeletons.text);
  const std::size_t collapsedEnd = skeletons.text.size();
  entry.everywhere = entry.stars > 0 || collapsedEnd == skeletons.at.back();
  entry.runs = entry.spaceable && collapsedEnd - skeletons.at.back() < entry.size;
  skeletons.at.push_back(static_cast<uint32_t>(collapsedEnd));
  // Spelled out, each character of the entry is one lone character (or run) with separators
  // between: in the skeleton (with chains, in its chains: index.h), each its own key. With
  // chains, one of two characters is looked for in the skeleton itself, with the separators'
  // key between them.
  if (!entry.everywhere && disguises_.spaced && entry.spaceable) {
    skeletonOf(text, false, skeletons.text);
    if (entry.size == 2 && chains_)
      skeletons.text.insert(skeletons.text.end() - 1, static_cast<char>(simd::kSkeletonSeparator));
    const std::string_view all = skeletons.text;
    if (all.substr(collapsedEnd) ==
        all.substr(skeletons.at[skeletons.at.size() - 2],
                   collapsedEnd - skeletons.at[skeletons.at.size() - 2]))
      skeletons.text.resize(collapsedEnd);  // the same: once is enough
  }
  if (skeletons.text.size() >= search::kNone) throw std::length_error("word list too large");
  skeletons.at.push_back(static_cast<uint32_t>(skeletons.text.size()));
  entries_.push_back(entry);
}

// The skeleton of a folded text, as the message's is made (simd.h), appended to s; without
// collapsing, every character's key that is kept.
void DisguiseIndex::skeletonOf(std::string_view folded, bool collapse, std::string& s) const {
  unsigned last = simd::kSkeletonNone;
  for (const char c : folded) {
    const unsigned k = keyOf_[static_cast<unsigned char>(c)];
    if (k != simd::kSkeletonDrop && (!collapse || k != last || k == simd::kSkeletonStar))
      s.push_back(static_cast<char>(k));
    last = k;
  }
}

// The skeleton's keys: the coarse ones of simd.h, found through the fold table and lookalike()
// (so that characters that match have one key, whatever the table); the vector kernel makes
// them only when they are what it computes.
void DisguiseIndex::chooseSkeletonKeys(const search::Options& options) {
  simd::SkeletonKeys& k = keys_;
  const bool look = disguises_.lookalikes;
  for (int i = 0; i < 32; ++i) k.latin[i] = static_cast<uint8_t>(simd::kSkeletonLatin + i);
  for (int d = 0; d < 16; ++d) k.digits[d] = static_cast<uint8_t>(simd::kSkeletonDigits + d);
  // With lookalikes a character takes the key of the Cyrillic letter it stands for.
  k.at = look ? lookalike('@') : simd::kSkeletonAt;
  k.yo = look ? lookalike(0xB8) : simd::kSkeletonYo;
  k.separator = !disguises_.spaced ? simd::kSkeletonOther
                : chains_          ? simd::kSkeletonSeparator
                                   : simd::kSkeletonDrop;
  if (look) {
    for (const char c : std::string_view("abcehkmoptxy"))
      k.latin[c & 0x1F] = lookalike(static_cast<unsigned char>(c));
    for (const char c : std::string_view("0346"))
      k.digits[c & 0x0F] = lookalike(static_cast<unsigned char>(c));
  }
  bool same = true;
  for (int b = 0; b < 256; ++b) {
    unsigned char f = fold_[b];
    if (look) f = lookalike(f);
    keyOf_[b] = simd::skeletonKey(k, f);
    same &= keyOf_[b] == simd::skeletonKey(k, static_cast<unsigned char>(b));
  }
  // The kernels compute the keys of keys_ themselves.
  level_ = same ? simd::usable(options.level) : simd::Level::Off;
  chainLevel_ = simd::usable(options.level);
  for (int b = 0; b < 256; ++b) {
    const unsigned char f = fold_[b];
    disguising_[b] = (look && lookalike(f) != f) || (disguises_.spaced && isSeparator(f));
  }
}

namespace {

// The first four characters of s (as many as it has), the first one highest.
uint32_t firstFour(std::string_view s) {
  uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k)
    v = v << 8 | (k < s.size() ? static_cast<unsigned char>(s[k]) : 0u);
  return v;
}

}  // namespace

// The distinct skeletons, longest first (so that none contains an earlier one and the search
// form keeps them all), and for each the entries that have it.
void DisguiseIndex::buildSkeletonSearch(Skeletons& skeletons, const search::Options& options) {
  // (skeleton, entry) for every skeleton an entry has, sorted longest first, then by text, so
  // that equal ones stand together and those sharing their first characters are numbered
  // together (the search then finds them side by side). A sort: a list of millions takes no
  // node per entry; the first four characters, held as a number of the same order, spare it
  // most comparisons of texts.
  struct Item {
    uint32_t offset, length, entry, first;
  };
  std::vector<Item> items;
  std::size_t count = 0;
  for (std::size_t e = 0; e < entries_.size(); ++e)
    if (!entries_[e].everywhere) count += !skeletons.of(e, 0).empty() + !skeletons.of(e, 1).empty();
  items.reserve(count);
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    if (entries_[e].everywhere) {
      everywhere_.push_back(static_cast<uint32_t>(e));
      continue;
    }
    spelledChains_ |= chains_ && entries_[e].spaceable && entries_[e].size > 2;
    for (int which = 0; which < 2; ++which)
      if (const std::string_view s = skeletons.of(e, which); !s.empty())
        items.push_back({skeletons.at[3 * e + which], static_cast<uint32_t>(s.size()),
                         static_cast<uint32_t>(e), firstFour(s)});
  }
  if (items.empty()) return;
  const std::string_view all = skeletons.text;
  const auto text = [&](const Item& i) { return all.substr(i.offset, i.length); };
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.first != b.first) return a.first < b.first;
    const int c = a.length > 4 ? text(a).compare(text(b)) : 0;  // else the same texts
    return c != 0 ? c < 0 : a.entry < b.entry;
  });
  // The distinct ones, each group of equal texts once: those that go apart (every entry that
  // has it has runs, and it is that entry's collapsed skeleton, short) numbered after the
  // others. Each item marked once: kStarts where a group starts, kApart added there when it
  // goes apart (the texts are compared only where their first four characters and lengths
  // agree). Counted first, so that nothing grows by doubling.
  constexpr uint8_t kStarts = 1, kApart = 2;
  std::vector<uint8_t> marks(items.size(), 0);
  std::size_t distinct = 0, bytes = 0;
  for (std::size_t i = 0, lead = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const bool starts = i == 0 || item.length != items[i - 1].length ||
                        item.first != items[i - 1].first ||
                        (item.length > 4 && text(item) != text(items[i - 1]));
    if (starts) {
      lead = i, marks[i] = kStarts | kApart;
      ++distinct, bytes += item.length;
    }
    if (item.length > kRunKeys || !entries_[item.entry].runs ||
        item.offset != skeletons.at[3 * item.entry])
      marks[lead] &= static_cast<uint8_t>(~kApart);
  }
  search::Entries patterns, runPatterns;
  patterns.text.reserve(bytes);
  patterns.start.reserve(distinct + 1);
  patterns.kind.reserve(distinct);
  patternFirst_.reserve(distinct + 1);
  patternAlways_.reserve(distinct);
  patternEntries_.reserve(items.size());
  for (int pass = 0; pass < 2; ++pass) {
    search::Entries& into = pass == 0 ? patterns : runPatterns;
    for (std::size_t i = 0; i < items.size();) {
      std::size_t j = i + 1;
      while (j < items.size() && !(marks[j] & kStarts)) ++j;
      if (((marks[i] & kApart) != 0) != (pass == 1)) {
        i = j;
        continue;
      }
      patternFirst_.push_back(static_cast<uint32_t>(patternEntries_.size()));
      patternAlways_.push_back(0);
      into.text.append(text(items[i]));
      into.start.push_back(static_cast<uint32_t>(into.text.size()));
      into.kind.push_back(search::Kind::Plain);
      // A skeleton holding the separators' key stands for separators: its hits always go on.
      patternAlways_.back() = text(items[i]).find(static_cast<char>(simd::kSkeletonSeparator)) !=
                              std::string_view::npos;
      for (; i < j; ++i) {
        patternEntries_.push_back(items[i].entry);
        patternAlways_.back() |= entries_[items[i].entry].disguising;
      }
    }
    if (pass == 0) runBase_ = static_cast<uint32_t>(patternFirst_.size());
  }
  patternFirst_.push_back(static_cast<uint32_t>(patternEntries_.size()));
  std::vector<Item>().swap(items);
  std::vector<uint8_t>().swap(marks);
  skeletons = {};
  // With chains the skeleton holds the separators' key, coded as a space: its filter then
  // lets through what the message's would; without, it holds no byte below kSkeletonStar.
  const unsigned lowest = chains_ ? 0 : simd::kSkeletonStar;
  buildSearch(search_, patterns, options, lowest);
  buildSearch(runSearch_, runPatterns, options, lowest);
}

// The search over one set of distinct skeletons: the automaton where it fits, else the hashed
// form.
void DisguiseIndex::buildSearch(SkeletonSearch& search, search::Entries& patterns,
                                const search::Options& options, unsigned lowest) {
  if (patterns.size() == 0) return;
  FoldTable same{};
  for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
  std::vector<search::Contained> contained;  // stays empty: the skeletons are distinct
  const bool automaton = options.form == search::Form::Automaton ||
                         (options.form == search::Form::Auto && Automaton::fits(patterns));
  if (automaton) {
    // The four-letter filter lets through more of a skeleton without separators than of the
    // message: it holds no spaces, whose code matches no letter. Its table is scanned whole
    // instead when the filter would let through more than kMaxSkeletonGramRate of a skeleton's
    // places, of which none is below lowest (10,000 random roots of 3-8 letters, clean 15,001
    // bytes: the filter at about 7 % took 10 % longer than the table; 1,000 such roots, at 1 %,
    // 25 % less time; with chains, the skeleton's separators' keys let the filter through at
    // the message's rate, and the 10,000 roots take it).
    constexpr double kMaxSkeletonGramRate = 0.04;
    const search::Entries kept = patterns;
    Automaton& a =
        search.emplace<Automaton>(patterns, contained, same, options.table,
                                  simd::usable(options.level), options.level.has_value(), true);
    if (a.table() == Automaton::Table::Grams && options.table == Automaton::Table::Auto &&
        a.gramPassRate(lowest) > kMaxSkeletonGramRate) {
      patterns = kept, contained.clear();
      search.emplace<Automaton>(patterns, contained, same, Automaton::Table::ClassesEightParts,
                                simd::usable(options.level), options.level.has_value(), true);
    }
  } else
    search.emplace<HashedSearch>(patterns, contained, same);
}

search::Form DisguiseIndex::form() const {
  return search_.index() == 2 ? search::Form::Hashed : search::Form::Automaton;
}

std::size_t DisguiseIndex::indexOf(std::size_t e) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), e,
                                   [](const Entry& x, std::size_t list) { return x.list < list; });
  return at != entries_.end() && at->list == e ? static_cast<std::size_t>(at - entries_.begin())
                                               : search::kNone;
}

disguise::EntryText DisguiseIndex::textOf(std::size_t k) const {
  const Entry& e = entries_[k];
  const auto* folded = reinterpret_cast<const unsigned char*>(folded_.data()) + e.offset;
  const auto* mapped = e.mapped == search::kNone
                           ? folded
                           : reinterpret_cast<const unsigned char*>(mapped_.data()) + e.mapped;
  return {folded, mapped, e.size, e.stars, e.wordOnly, e.spaceable, e.starPair};
}

}  // namespace filter

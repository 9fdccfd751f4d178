// One message's masking, with disguises caught: the part of the message that decides, the
// entries the list's disguise index says may occur disguised, and their search by the rules at
// their place in the list order.
//
// Why the result is the procedure's (disguise/rules.h): an entry's occurrences in the text as
// the earlier maskings left it are its exact ones (found by the one search of the patterns) and
// those that are not exact, which start where the index says (disguise/index.h). An entry with
// none of the last kind in the message has only exact occurrences: the plain procedure applies
// them (run.cpp). Any other is searched by the rules from all those places, the exact ones
// among them, so that the leftmost (at one place the longest) of all its kinds is masked first
// and the search goes on from there.
#include <algorithm>

#include "masking/run.h"
#include "text/classes.h"

namespace filter {

using disguise::Range;

std::size_t Matcher::decidesUpTo(std::string_view text) const {
  if (!disguisesOn()) return text.size();
  return std::min(text.size(), disguised_.zoneEnd(text) + 1 + maxLength());
}

// The entries to search by the rules in this message, in list order: those the index gives
// places for (or tries everywhere). Their patterns are diverted from the plain procedure. The text
// state they read is made only when there is one.
void MessageRun::findDisguised() {
  const Matcher& m = matcher_;
  const DisguiseIndex& index = m.disguised_;
  DisguiseIndex::Workspace& dw = work_.disguise;
  index.find(dw, text_, std::min(text_.size(), index.window()));
  std::vector<Matcher::Workspace::Disguised>& order = work_.disguisedOrder;
  order.clear();
  for (std::size_t j = 0; j < dw.entries.size(); ++j)
    order.push_back({static_cast<uint32_t>(index.listEntry(dw.entries[j])), dw.entries[j],
                     static_cast<uint32_t>(j)});
  if (order.empty()) return;
  disguised_ = true;
  if (++work_.divertEpoch == 0) {
    std::fill(work_.diverted.begin(), work_.diverted.end(), 0);
    work_.divertEpoch = 1;
  }
  work_.diverted.resize(m.patternEntry_.size(), 0);
  for (const auto& d : order) {
    auto q = static_cast<std::size_t>(
        std::lower_bound(m.patternEntry_.begin(), m.patternEntry_.end(), d.listEntry) -
        m.patternEntry_.begin());
    for (; q < m.patternEntry_.size() && m.patternEntry_[q] == d.listEntry; ++q)
      work_.diverted[q] = work_.divertEpoch;
  }
  // The skeleton counted the text's stars when it covers all of it.
  work_.textState.read(text_, m.fold_, index.level(), dw.length == text_.size() && dw.stars == 0);
}

// The entries to search by the rules that stand at entry or before it in the list.
void MessageRun::disguisedUpTo(std::size_t entry) {
  if (!disguised_) return;
  const auto& order = work_.disguisedOrder;
  while (nextDisguised_ < order.size() && order[nextDisguised_].listEntry <= entry) {
    const auto& d = order[nextDisguised_++];
    maskDisguised(d.indexEntry, d.candidate);
  }
}

// Appends a range for each place where pattern occurred exactly in the text as the scan found
// it (with chains: only those still unmasked, in order; otherwise masked since or not).
void MessageRun::addExactStarts(uint32_t q, std::vector<Range>& ranges) {
  const uint32_t len = matcher_.patternLength_[q];
  if (chained_) {
    const auto& automaton = std::get<Automaton>(matcher_.search_);
    auto& g = work_.chainGroups;
    std::vector<uint32_t>& ends = g.candidates;
    ends.clear();
    if (unmaskedEnds(g.firstFrom(automaton.walkNumber(q)), g.firstFrom(automaton.walkEnd(q)),
                     ends) > 1)
      std::sort(ends.begin(), ends.end());
    for (const uint32_t end : ends) ranges.push_back({end - len, end - len + 1});
    return;
  }
  const search::Occurrence* from =
      std::lower_bound(groupedFirst_, groupedLast_, q,
                       [](const search::Occurrence& o, uint32_t p) { return o.pattern < p; });
  for (; from != groupedLast_ && from->pattern == q; ++from)
    ranges.push_back({from->start, from->start + 1});
}

// One entry searched by the rules: from the places the index gives (all of them for one
// holding "*", from its stars), and its exact occurrences.
void MessageRun::maskDisguised(std::size_t k, std::size_t candidate) {
  const Matcher& m = matcher_;
  const DisguiseIndex& index = m.disguised_;
  const DisguiseIndex::Workspace& dw = work_.disguise;
  const auto entry = static_cast<uint32_t>(index.listEntry(k));
  const disguise::EntryText text = index.textOf(k);
  disguise::EntrySearch search(m.disguises_, text, work_.textState, index.window());
  const auto sink = [&](std::size_t p, std::size_t to) { takeSearched(entry, p, to - p); };
  if (text.stars > 0) {
    search.maskByStars(sink);
    return;
  }
  std::vector<Range>& ranges = work_.entryRanges;
  ranges.clear();
  if (candidate != search::kNone)
    ranges.assign(dw.ranges.begin() + dw.first[candidate],
                  dw.ranges.begin() + dw.first[candidate + 1]);
  auto q = static_cast<std::size_t>(
      std::lower_bound(m.patternEntry_.begin(), m.patternEntry_.end(), entry) -
      m.patternEntry_.begin());
  const auto byStart = [](const Range& a, const Range& b) { return a.start < b.start; };
  for (; q < m.patternEntry_.size() && m.patternEntry_[q] == entry; ++q) {
    // The pattern's places come in order (grouped), or by groups (chained): merged in.
    const std::size_t from = ranges.size();
    addExactStarts(static_cast<uint32_t>(q), ranges);
    const auto mid = ranges.begin() + static_cast<std::ptrdiff_t>(from);
    std::inplace_merge(ranges.begin(), mid, ranges.end(), byStart);
  }
  // Apart, as the search takes them.
  std::size_t kept = 0;
  for (const Range& r : ranges)
    if (kept > 0 && r.start <= ranges[kept - 1].end)
      ranges[kept - 1].end = std::max(ranges[kept - 1].end, r.end);
    else
      ranges[kept++] = r;
  ranges.resize(kept);
  if (!ranges.empty()) search.maskFrom(ranges, sink);
}

// A masking the rules' search made (it has masked the text state itself).
void MessageRun::takeSearched(uint32_t entry, std::size_t pos, std::size_t len) {
  take(entry, pos, len, true, false);
}

}  // namespace filter

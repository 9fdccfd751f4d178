// One message's masking, for an automaton with chains (a pattern ending inside another): the
// occurrences the scan gives are the longest pattern at each place, and each pattern that
// occurs is applied in list order over the places its chain reaches.
#include <algorithm>

#include "masking/bits.h"
#include "masking/run.h"
#include "simd/bitscan.h"

namespace filter {

using bits::anySet;
using bits::isSet;
using search::Occurrence;

// The scan gave the longest pattern ending at each place; a pattern q occurs wherever the
// longest one there has q down its chain, that is, where the longest one lies in q's subtree of
// the chain forest (Automaton::walkNumber). So the places are grouped by their longest pattern,
// the groups ordered by the forest's walk numbers: the places where q ends are those of the
// groups in one range. The patterns that occur are taken in list
// order, each over its own places only, in order of position. A place once masked ends no
// occurrence of any pattern: it leaves its group when the group is next looked at, and a group
// left empty is skipped from then on. So each place is looked at once for each pattern that
// ends there until it is masked, not once for every pattern that occurs.
void MessageRun::applyChained(const Automaton& automaton) {
  const Matcher& m = matcher_;
  const std::vector<Occurrence>& hits = work_.found;
  work_.newEpoch(m.patternLength_.size());
  std::vector<uint32_t>& occurring = work_.occurring;
  occurring.clear();
  for (const Occurrence& o : hits)
    for (uint32_t q = o.pattern; q != search::kNone && work_.stamp[q] != work_.epoch;
         q = automaton.shorter(q)) {
      work_.stamp[q] = work_.epoch;
      occurring.push_back(q);
    }
  inListOrder(occurring);
  groupByChain(automaton);
  Matcher::Workspace::ChainGroups& g = work_.chainGroups;
  std::vector<uint32_t>& ends = g.candidates;  // of the places where the pattern ends
  for (const uint32_t q : occurring) {
    starredUpTo(q);
    disguisedUpTo(m.patternEntry_[q]);
    if (diverted(q)) continue;
    const std::size_t len = m.patternLength_[q];
    const std::size_t first = g.firstFrom(automaton.walkNumber(q)),
                      last = g.firstFrom(automaton.walkEnd(q));
    ends.clear();
    if (unmaskedEnds(first, last, ends) > 1) std::sort(ends.begin(), ends.end());
    std::size_t takenEnd = 0;
    for (const uint32_t end : ends) {
      const std::size_t start = end - len;
      if (start >= takenEnd && !anySet(bits_, start, len)) {
        take(m.patternEntry_[q], start, len, true);
        takenEnd = end;
      }
    }
  }
}

// Appends to ends the places of the groups [first, last) that are still unmasked (as one past
// the ends of their occurrences), each group's in order; the groups keep only those from now
// on, and one left empty is skipped from then on. Returns how many groups gave a place. (A
// masked position ends no occurrence, exact or disguised: a disguised occurrence of an entry
// without "*" covers at least as many characters from its start as the entry has, and never a
// "*".)
std::size_t MessageRun::unmaskedEnds(std::size_t first, std::size_t last,
                                     std::vector<uint32_t>& ends) {
  Matcher::Workspace::ChainGroups& g = work_.chainGroups;
  std::size_t groups = 0;
  for (std::size_t k = g.nextLive(first); k < last; k = g.nextLive(k + 1)) {
    uint32_t* const from = g.ends.data() + g.from[k];
    uint32_t* kept = from;
    for (uint32_t* e = from; e != g.ends.data() + g.to[k]; ++e)
      if (!isSet(bits_, *e - 1)) *kept++ = *e;
    g.to[k] = static_cast<uint32_t>(kept - g.ends.data());
    if (kept == from) {
      g.live[k] = static_cast<uint32_t>(k + 1);  // empty from now on
      continue;
    }
    ends.insert(ends.end(), from, kept);
    ++groups;
  }
  return groups;
}

// Patterns in list order (their ids): by a bit for each pattern where they are many, else by a
// sort.
void MessageRun::inListOrder(std::vector<uint32_t>& patterns) {
  const std::size_t all = matcher_.patternLength_.size();
  if (patterns.size() * 16 < all) {
    std::sort(patterns.begin(), patterns.end());
    return;
  }
  std::vector<uint64_t>& bits = work_.chainGroups.bits;
  bits.assign((all + 63) / 64, 0);
  for (const uint32_t q : patterns) bits[q >> 6] |= uint64_t{1} << (q & 63);
  patterns.clear();
  for (std::size_t w = 0; w < bits.size(); ++w)
    for (uint64_t b = bits[w]; b != 0; b &= b - 1)
      patterns.push_back(static_cast<uint32_t>(64 * w + lowestSet(b)));
}

// The places of the scan grouped by their longest pattern, the groups in order of the chain
// forest's walk numbers, each group's places (as the ends of their occurrences) in order of
// position: by counting where the patterns are few against the places (then also a table of
// the first group from each walk number on), else by a sort.
void MessageRun::groupByChain(const Automaton& automaton) {
  const std::vector<Occurrence>& hits = work_.found;
  Matcher::Workspace::ChainGroups& g = work_.chainGroups;
  const std::size_t patterns = matcher_.patternLength_.size();
  std::vector<uint32_t>& order = work_.counts;
  order.resize(hits.size());
  for (std::size_t h = 0; h < hits.size(); ++h) order[h] = static_cast<uint32_t>(h);
  const auto walkOf = [&](uint32_t h) { return automaton.walkNumber(hits[h].pattern); };
  if (hits.size() * 4 < patterns) {
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return walkOf(a) < walkOf(b); });
  } else {
    std::vector<uint32_t>& at = g.counting;
    at.assign(patterns + 1, 0);
    for (std::size_t h = 0; h < hits.size(); ++h) ++at[walkOf(static_cast<uint32_t>(h)) + 1];
    for (std::size_t w = 0; w < patterns; ++w) at[w + 1] += at[w];
    for (std::size_t h = 0; h < hits.size(); ++h)
      order[at[walkOf(static_cast<uint32_t>(h))]++] = static_cast<uint32_t>(h);
  }
  g.walk.clear(), g.from.clear(), g.to.clear(), g.live.clear(), g.first.clear();
  g.ends.resize(hits.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Occurrence o = hits[order[k]];
    g.ends[k] = o.start + matcher_.patternLength_[o.pattern];
    const uint32_t walk = automaton.walkNumber(o.pattern);
    if (g.walk.empty() || g.walk.back() != walk) {
      if (!g.walk.empty()) g.to.push_back(static_cast<uint32_t>(k));
      g.walk.push_back(walk);
      g.from.push_back(static_cast<uint32_t>(k));
      g.live.push_back(static_cast<uint32_t>(g.live.size()));
    }
  }
  if (!g.walk.empty()) g.to.push_back(static_cast<uint32_t>(order.size()));
  g.live.push_back(static_cast<uint32_t>(g.live.size()));  // one past the last: always live
  if (hits.size() * 4 >= patterns) {
    g.first.resize(patterns + 1);
    std::size_t k = 0;
    for (std::size_t w = 0; w <= patterns; ++w) {
      while (k < g.walk.size() && g.walk[k] < w) ++k;
      g.first[w] = static_cast<uint32_t>(k);
    }
  }
}

}  // namespace filter

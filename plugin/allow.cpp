// allow.txt: finding the allowed stretches and undoing the steps they cover.
#include "allow.h"

#include <algorithm>
#include <numeric>

namespace filter {

AllowList::AllowList(const Matcher::EachEntry& eachEntry, const FoldTable& fold) {
  // The automaton would drop an entry that contains an earlier one; here a longer stretch
  // allows more, so the entries go in longest first (then only exact copies are dropped).
  std::vector<std::string> texts;
  std::vector<uint32_t> line;
  std::size_t n = 0;
  eachEntry([&](std::string_view e) {
    const std::size_t i = n++;
    if (e.empty()) return;
    std::string f(e.size(), '\0');
    for (std::size_t k = 0; k < e.size(); ++k)
      f[k] = static_cast<char>(fold[static_cast<unsigned char>(e[k])]);
    texts.push_back(std::move(f));
    line.push_back(static_cast<uint32_t>(i));
  });
  std::vector<uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return texts[a].size() > texts[b].size(); });
  search::Entries entries;
  std::vector<uint32_t> lineOf;
  for (const uint32_t k : order) {
    entries.text += texts[k];
    entries.start.push_back(static_cast<uint32_t>(entries.text.size()));
    entries.kind.push_back(search::Kind::Plain);  // "*" here is a character like any other
    lineOf.push_back(line[k]);
  }
  std::vector<search::Contained> dropped;
  automaton_ = Automaton(entries, dropped, fold);
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (entries.kind[k] == search::Kind::Plain) entryOf_.push_back(lineOf[k]);
  entries_ = entryOf_.size();
}

MaskResult AllowList::mask(const Matcher& m, std::string_view text, std::size_t limit,
                           std::vector<MaskStep>* steps, std::vector<Undone>* undone) const {
  steps_.clear();
  MaskResult r = m.mask(text, &steps_, limit);
  if (empty() || steps_.empty()) {
    if (steps) steps->insert(steps->end(), steps_.begin(), steps_.end());
    if (!empty() && r.masked && limit < text.size())
      r.masked = mask(m, text, std::string::npos).masked;  // every step lies past the cut
    return r;
  }
  // The allowed stretches around the steps (an occurrence may reach past the last step).
  std::size_t end = 0;
  for (const MaskStep& s : steps_) end = std::max(end, s.pos + s.length);
  const std::string_view part = text.substr(0, std::min(text.size(), end + automaton_.maxLength()));
  hits_.clear();
  automaton_.find(part, hits_);
  // reach[p]: the furthest end of an allowed occurrence that starts at p or before; by[p]: its
  // entry. Of the patterns ending at one place the longest starts earliest, and find() gives
  // just that one, which is enough here.
  reach_.assign(part.size() + 1, 0);
  by_.assign(part.size() + 1, 0);
  for (const search::Occurrence& o : hits_) {
    const uint32_t stop = o.start + automaton_.patternLength(o.pattern);
    if (stop > reach_[o.start]) reach_[o.start] = stop, by_[o.start] = entryOf_[o.pattern];
  }
  for (std::size_t p = 1; p < reach_.size(); ++p)
    if (reach_[p - 1] > reach_[p]) reach_[p] = reach_[p - 1], by_[p] = by_[p - 1];

  // The result: the message's own characters, stars where a kept step covers them.
  const std::size_t shown = r.text.size();
  r.text.assign(text.substr(0, shown));
  bool kept = false;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const MaskStep& s = steps_[k];
    if (reach_[s.pos] >= s.pos + s.length) {
      if (undone) undone->push_back({s, k, by_[s.pos]});
      continue;
    }
    kept = true;
    if (steps) steps->push_back(s);
    for (std::size_t k = s.pos; k < std::min(shown, s.pos + s.length); ++k) r.text[k] = '*';
  }
  // The steps listed are those that start among the first limit characters; past them, the
  // notice needs a step that nothing undoes, which only the whole text can tell.
  if (!kept && r.masked && limit < text.size()) kept = mask(m, text, std::string::npos).masked;
  r.masked = kept;
  return r;
}

}  // namespace filter

// allow.txt: finding the allowed stretches and undoing the steps they cover.
#include "masking/allow.h"

#include <algorithm>
#include <numeric>

namespace filter {

namespace {

// The folded texts of a set of lines, and the line index of each.
struct Collected {
  search::Entries texts;
  std::vector<uint32_t> line;
  void add(std::string_view e, std::size_t i, const FoldTable& fold) {
    if (texts.text.size() + e.size() >= search::kNone)
      throw std::length_error("allow list too large");
    appendFolded(e, texts.text, fold);
    texts.start.push_back(static_cast<uint32_t>(texts.text.size()));
    texts.kind.push_back(search::Kind::Plain);  // "*" here is a character like any other
    line.push_back(static_cast<uint32_t>(i));
  }
};

}  // namespace

AllowList::AllowList(const Matcher::EachEntry& eachEntry, const FoldTable& fold, std::size_t piece,
                     const Disguises& disguises, const search::Options& options, std::size_t window,
                     Scope scope, std::size_t chainedBytes)
    : scope_(scope), fold_(fold), disguises_(disguises), piece_(std::max<std::size_t>(piece, 1)) {
  Collected all, own;
  std::size_t n = 0;
  eachEntry([&](std::string_view e) {
    const std::size_t i = n++;
    if (!e.empty()) (i >= scope_.fromLine ? own : all).add(e, i, fold);
  });
  if (disguises_.any())
    disguised_ = DisguiseIndex(eachEntry, disguises_, options, fold, true, window, chainedBytes);
  // A form drops an entry that contains an earlier one (the automaton) or repeats it (both);
  // here a longer stretch allows more, so the entries go in longest first (then only exact
  // copies are dropped).
  const auto build = [&](Collected& c, Lines& lines) {
    std::vector<uint32_t> order(c.texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return c.texts[a].size() > c.texts[b].size(); });
    search::Entries entries;
    entries.text.reserve(c.texts.text.size());
    std::vector<uint32_t> lineOf;
    lineOf.reserve(order.size());
    for (const uint32_t k : order) {
      entries.text += c.texts[k];
      entries.start.push_back(static_cast<uint32_t>(entries.text.size()));
      entries.kind.push_back(search::Kind::Plain);
      lineOf.push_back(c.line[k]);
    }
    c = {};
    std::vector<search::Contained> dropped;
    if (Automaton::fits(entries))
      lines.search.emplace<Automaton>(entries, dropped, fold);
    else
      lines.search.emplace<HashedSearch>(entries, dropped, fold);
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (entries.kind[k] == search::Kind::Plain) {
        lines.entryOf.push_back(lineOf[k]);
        maxLength_ = std::max<std::size_t>(maxLength_, entries[k].size());
      }
  };
  build(all, all_);
  if (!own.line.empty()) build(own, own_);
  entries_ = all_.entryOf.size() + own_.entryOf.size();
}

std::size_t AllowList::Lines::memoryBytes() const {
  return std::visit([](const auto& s) { return s.memoryBytes(); }, search) +
         entryOf.capacity() * sizeof(uint32_t);
}

std::size_t AllowList::memoryBytes() const {
  return sizeof(*this) + all_.memoryBytes() + own_.memoryBytes();
}

void AllowList::stretchesOf(const Lines& lines, Workspace& work, std::string_view text,
                            std::size_t from, std::size_t to,
                            std::vector<Workspace::Reach>& reach) const {
  reach.clear();
  if (lines.entryOf.empty()) return;
  work.hits.clear();
  std::visit([&](const auto& s) { s.find(text.substr(from, to - from), work.hits, work.search); },
             lines.search);
  // Of the patterns ending at one place the longest starts earliest, and the automaton gives
  // just that one, which is enough here (the hashed form gives them all).
  for (const search::Occurrence& o : work.hits) {
    const uint32_t stop =
        o.start +
        std::visit([&](const auto& s) { return s.patternLength(o.pattern); }, lines.search);
    reach.push_back({static_cast<uint32_t>(from + o.start), static_cast<uint32_t>(from + stop),
                     lines.entryOf[o.pattern]});
  }
  // The disguised ones that start there.
  const bool scoped = &lines == &own_;
  for (const Workspace::Stretch& s : work.disguised)
    if ((s.line >= scope_.fromLine) == scoped && s.start >= from && s.start < to)
      reach.push_back({s.start, s.end, s.line});
  // By start; of those at one place the first found of the furthest end, and each place then
  // takes the furthest end of those before it where that is further.
  std::stable_sort(
      reach.begin(), reach.end(),
      [](const Workspace::Reach& a, const Workspace::Reach& b) { return a.start < b.start; });
  std::size_t kept = 0;
  for (const Workspace::Reach& r : reach) {
    if (kept > 0 && reach[kept - 1].start == r.start) {
      if (r.end > reach[kept - 1].end) reach[kept - 1] = r;
    } else {
      reach[kept++] = r;
    }
  }
  reach.resize(kept);
  for (std::size_t k = 1; k < reach.size(); ++k)
    if (reach[k - 1].end > reach[k].end)
      reach[k].end = reach[k - 1].end, reach[k].line = reach[k - 1].line;
}

void AllowList::findStretches(Workspace& work, std::string_view text, std::size_t from,
                              std::size_t to) const {
  // The disguised stretches are found once a message, when a step first needs them.
  if (!work.disguisedFound) findDisguised(work, text), work.disguisedFound = true;
  stretchesOf(all_, work, text, from, to, work.reach);
  if (!own_.entryOf.empty()) stretchesOf(own_, work, text, from, to, work.reachOwn);
}

// The stretches the allow entries' disguised occurrences cover in the message's window: every
// place the index gives, tried by the rules in the message as it is.
void AllowList::findDisguised(Workspace& work, std::string_view text) const {
  work.disguised.clear();
  if (disguised_.empty() || text.empty()) return;
  const std::size_t upTo = std::min(text.size(), disguised_.zoneEnd(text) + 1 + maxLength_);
  const std::string_view part = text.substr(0, upTo);
  DisguiseIndex::Workspace& dw = work.disguise;
  disguised_.find(dw, part, std::min(upTo, disguised_.window()));
  if (dw.entries.empty()) return;
  work.state.read(part, fold_, disguised_.level());
  for (std::size_t j = 0; j < dw.entries.size(); ++j) {
    const std::size_t k = dw.entries[j];
    const disguise::EntryText entry = disguised_.textOf(k);
    const disguise::EntrySearch search(disguises_, entry, work.state, disguised_.window());
    for (uint32_t r = dw.first[j]; r < dw.first[j + 1]; ++r)
      for (uint32_t p = dw.ranges[r].start; p < dw.ranges[r].end; ++p)
        if (const std::size_t to = search.longestAt(p); to != disguise::kNoMatch)
          work.disguised.push_back(
              {p, static_cast<uint32_t>(to), static_cast<uint32_t>(disguised_.listEntry(k))});
  }
}

// The quick path: a message with nothing to mask is handed back as it is. With no allowed
// stretch in the part of the text that decides what is handed back, nothing there is undone: a
// step there stays. Whether it decided; then view (the matcher's workspace, or the text) and
// masked are the result.
bool AllowList::quickPath(const Matcher& m, Workspace& work, std::string_view text,
                          std::size_t limit, std::string_view& view, bool& masked) const {
  if (empty() || m.hasStarred() || m.disguisesOn()) return false;
  masked = m.maskInPlace(work.matcher, text, limit, view);
  if (!masked) return true;
  // The view is in the workspace only when an occurrence was found in the part that decides
  // what is handed back, and the first one found is always taken: a step there. (Otherwise the
  // steps lie past that part, and only the slow path can tell.)
  if (view.data() == text.data()) return false;
  const std::size_t decides = m.decidingLength(work.matcher, text, limit);
  const std::string_view part = text.substr(0, std::min(text.size(), decides + maxLength_));
  // The allow search has a workspace of its own: view stays valid.
  const auto occurs = [&](const Lines& lines) {
    return !lines.entryOf.empty() &&
           std::visit([&](const auto& s) { return s.occursIn(part, work.search); }, lines.search);
  };
  return !occurs(all_) && !occurs(own_);
}

bool AllowList::maskInPlace(const Matcher& m, Workspace& work, std::string_view text,
                            std::size_t limit, std::string_view& result) const {
  bool masked = false;
  if (quickPath(m, work, text, limit, result, masked)) return masked;
  MaskResult r = maskStepwise(m, work, text, limit, nullptr, nullptr);
  work.result = std::move(r.text);
  result = work.result;
  return r.masked;
}

MaskResult AllowList::mask(const Matcher& m, Workspace& work, std::string_view text,
                           std::size_t limit, std::vector<MaskStep>* steps,
                           std::vector<Undone>* undone) const {
  std::string_view quickView;
  bool quickMasked = false;
  if (!steps && !undone && quickPath(m, work, text, limit, quickView, quickMasked))
    return {std::string(quickView), quickMasked};
  return maskStepwise(m, work, text, limit, steps, undone);
}

// Every step recorded, and those allow.txt covers undone.
MaskResult AllowList::maskStepwise(const Matcher& m, Workspace& work, std::string_view text,
                                   std::size_t limit, std::vector<MaskStep>* steps,
                                   std::vector<Undone>* undone) const {
  std::vector<MaskStep>& performed = work.steps;
  performed.clear();
  work.beyond.clear();
  work.newMessage();
  // With entries holding "*" the matcher masks the whole text anyway: the steps past the limit
  // are looked at as it performs them, each around its own place. With disguises, the steps
  // up to the part that decides the window are taken in too.
  bool keptFurther = false;
  const bool whole = m.hasStarred() && !empty() && limit < text.size();
  const std::size_t decided = std::min(
      text.size(), !whole && m.disguisesOn() ? std::max(limit, m.decidesUpTo(text)) : limit);
  // Whether a step past the ones looked at here stays, for the notice.
  const auto keptPast = [&] {
    return whole ? keptFurther : decided < text.size() && keptPastCut(m, work, text, decided);
  };
  Matcher::StepSink further;
  if (whole)
    further = [&](const MaskStep& s) { keptFurther = keptFurther || keptAlone(work, text, s); };
  else if (decided > std::min(text.size(), limit))
    further = [&](const MaskStep& s) {
      if (s.pos < decided) work.beyond.push_back(s);
    };
  std::string_view view;
  const bool masked =
      m.maskInPlace(work.matcher, text, limit, view, &performed, further ? &further : nullptr);
  MaskResult r{std::string(view), masked};
  const std::size_t shownSteps = performed.size();
  performed.insert(performed.end(), work.beyond.begin(), work.beyond.end());
  if (empty() || performed.empty()) {
    if (steps) steps->insert(steps->end(), performed.begin(), performed.begin() + shownSteps);
    if (!empty() && r.masked && limit < text.size()) r.masked = keptPast();  // every step is past
    return r;
  }
  // The allowed stretches around the steps (an occurrence may reach past the last step).
  std::size_t end = 0;
  for (const MaskStep& s : performed) end = std::max(end, s.pos + s.length);
  findStretches(work, text, 0, std::min(text.size(), end + maxLength_));

  // The result: the message's own characters, stars where a kept step covers them.
  const std::size_t shown = r.text.size();
  r.text.assign(text.substr(0, shown));
  bool kept = false;
  for (std::size_t k = 0; k < performed.size(); ++k) {
    const MaskStep& s = performed[k];
    if (const uint32_t line = coveredBy(work, s); line != search::kNone) {
      if (undone && k < shownSteps) undone->push_back({s, k, line});
      continue;
    }
    kept = true;
    if (k >= shownSteps) continue;
    if (steps) steps->push_back(s);
    for (std::size_t k = s.pos; k < std::min(shown, s.pos + s.length); ++k) r.text[k] = '*';
  }
  // The steps listed are those that start among the first limit characters; past them (past
  // the part that decides, with disguises), the notice needs a step that nothing undoes.
  if (!kept && r.masked && limit < text.size()) kept = keptPast();
  r.masked = kept;
  return r;
}

bool AllowList::keptAlone(Workspace& work, std::string_view text, const MaskStep& s) const {
  return undoneBy(work, text, s) == search::kNone;
}

uint32_t AllowList::undoneBy(Workspace& work, std::string_view text, const MaskStep& s) const {
  // An occurrence covering the step starts at most maxLength_ before its end, and ends at
  // most maxLength_ after its start.
  if (empty() || s.length > maxLength_) return search::kNone;
  const std::size_t from = s.pos + s.length > maxLength_ ? s.pos + s.length - maxLength_ : 0;
  const std::size_t to = std::min(text.size(), s.pos + maxLength_);
  findStretches(work, text, from, to);
  return coveredBy(work, s);
}

// The steps that start at cut or later, a piece of the text at a time. The maskings of a piece
// are those of the text from its start on, with the characters that steps from before it
// masked taken as "*" (no "*"-free entry can match one: exactly the occurrences that those
// steps keep from masking); and the part of the rest that decides them (decidingLength) is all
// that needs masking. So memory stays within a piece and what decides it, whatever the length.
bool AllowList::keptPastCut(const Matcher& m, Workspace& work, std::string_view text,
                            std::size_t cut) const {
  auto& carried = work.carried;
  std::string& pieceText = work.pieceText;
  std::vector<MaskStep>& pieceSteps = work.pieceSteps;
  carried.clear();
  for (const MaskStep& s : work.steps)
    if (s.pos + s.length > cut) carried.emplace_back(s.pos, s.pos + s.length);
  // Small pieces first, growing: a masking that stays is usually found right past the cut.
  std::size_t piece = std::min<std::size_t>(piece_, 4096);
  for (std::size_t a = cut; a < text.size(); piece = std::min(piece_, 2 * piece)) {
    const std::size_t b = std::min(text.size(), a + piece);
    const std::size_t end = a + m.decidingLength(work.matcher, text.substr(a), b - a);
    pieceText.assign(text.substr(a, end - a));
    for (const auto& [from, to] : carried)
      for (std::size_t k = std::max(from, a); k < std::min(to, end); ++k) pieceText[k - a] = '*';
    pieceSteps.clear();
    std::string_view masked;
    m.maskInPlace(work.matcher, pieceText, std::string_view::npos, masked, &pieceSteps, nullptr,
                  true);  // past the window no disguise counts
    // Only the steps that start within the piece are exact; the others come again with the next.
    std::erase_if(pieceSteps, [&](const MaskStep& s) { return s.pos >= b - a; });
    if (!pieceSteps.empty()) {
      std::size_t stepsEnd = 0;
      for (const MaskStep& s : pieceSteps) stepsEnd = std::max(stepsEnd, a + s.pos + s.length);
      const std::size_t from = a > maxLength_ ? a - maxLength_ : 0;
      findStretches(work, text, from, std::min(text.size(), stepsEnd + maxLength_));
      for (const MaskStep& s : pieceSteps)
        if (!covers(work, {s.entry, a + s.pos, s.length})) return true;
    }
    std::erase_if(carried, [&](const auto& range) { return range.second <= b; });
    for (const MaskStep& s : pieceSteps)
      if (a + s.pos + s.length > b) carried.emplace_back(a + s.pos, a + s.pos + s.length);
    a = b;
  }
  return false;
}

void AllowList::Workspace::releaseLarge() {
  matcher.releaseLarge(), search.releaseLarge();
  search::releaseIfLarge(hits), search::releaseIfLarge(reach), search::releaseIfLarge(reachOwn);
  search::releaseIfLarge(steps), search::releaseIfLarge(pieceSteps);
  search::releaseIfLarge(carried), search::releaseIfLarge(pieceText);
  search::releaseIfLarge(result);
}

}  // namespace filter

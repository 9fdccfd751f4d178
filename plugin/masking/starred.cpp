// One message's masking, the entries holding "*": they can match stars (the message's own and
// those masked by entries before them), so each is searched in the current folded text at its
// place in the list, and masks until it no longer occurs there.
#include <algorithm>
#include <cstring>

#include "masking/run.h"
#include "simd/simd.h"

namespace filter {

using search::Occurrence;

// The entries holding "*" that stand before pattern q in the list (all of them for kNone).
void MessageRun::starredUpTo(uint32_t q) {
  const Matcher& m = matcher_;
  if (useDisguises_) return;  // with disguises caught, the index has them
  while (nextStarred_ < m.starred_.size() && m.starred_[nextStarred_].plainBefore <= q) {
    const Matcher::StarredEntry& e = m.starred_[nextStarred_];
    if (e.run != search::kNone) {
      searchRun(m.runs_[e.run]);
      nextStarred_ = m.runs_[e.run].last;
    } else {
      searchStarred(e, nullptr);
      ++nextStarred_;
    }
  }
}

// Whether the text holds no "*" yet (then no entry holding one can occur): asked once, and
// true until the first masking.
bool MessageRun::starlessYet() {
  if (haveFolded_ || masked_) return false;
  if (starless_ < 0) starless_ = simd::findByte(out_, n_, '*') == n_;
  return starless_ == 1;
}

// The current folded text and the count of each of its bytes, made once an entry holding "*"
// needs them (masked positions are "*" already, and fold to "*"); take() keeps both up to date.
void MessageRun::foldCurrentText() {
  if (haveFolded_) return;
  const FoldTable& fold = matcher_.fold_;
  work_.folded.resize(n_);
  const auto* from = reinterpret_cast<const unsigned char*>(out_);
  auto* to = reinterpret_cast<unsigned char*>(work_.folded.data());
  // Four histograms, summed after: a run of one letter would otherwise make each count wait
  // on the one before.
  std::array<std::array<uint32_t, 256>, 4> part{};
  std::size_t i = 0;
  for (; i + 4 <= n_; i += 4)
    for (std::size_t k = 0; k < 4; ++k) ++part[k][to[i + k] = fold[from[i + k]]];
  for (; i < n_; ++i) ++part[0][to[i] = fold[from[i]]];
  for (std::size_t c = 0; c < 256; ++c)
    work_.histogram[c] = part[0][c] + part[1][c] + part[2][c] + part[3][c];
  haveFolded_ = true;
}

// Searches the entry in the text as it stands and masks every occurrence; when windows is
// given, adds to it the stretch around each masking in which other entries may now occur.
void MessageRun::searchStarred(const Matcher::StarredEntry& e, Windows* windows) {
  if (starlessYet()) return;
  foldCurrentText();
  const std::array<uint32_t, 256>& counts = work_.histogram;
  // The entry cannot occur in a text holding fewer of one of its characters than it does
  // (a message of letters without a star holds no entry with one); otherwise candidates are
  // the places of its rarest character in the text as it stands ("*" included).
  const std::string& literal = e.literal;
  for (const auto& [c, times] : e.needs)
    if (counts[c] < times) return;
  std::size_t anchor = 0;
  for (std::size_t k = 1; k < literal.size(); ++k)
    if (counts[static_cast<unsigned char>(literal[k])] <
        counts[static_cast<unsigned char>(literal[anchor])])
      anchor = k;
  const char rarest = literal[anchor];
  const std::size_t reach = matcher_.runMax_ ? matcher_.runMax_ - 1 : 0;
  const std::size_t len = literal.size();
  const char* folded = work_.folded.data();
  // Search again after each masking: only the characters just masked changed, so no new
  // occurrence can start more than the entry's length before them.
  std::size_t from = 0;
  while (counts[static_cast<unsigned char>(rarest)] != 0 && from + len <= n_) {
    const std::size_t span = n_ - len + 1 - from;
    const std::size_t at = simd::findByte(folded + from + anchor, span, rarest);
    if (at == span) break;
    const std::size_t pos = from + at;
    if (std::memcmp(folded + pos, literal.data(), len) != 0) {
      from = pos + 1;
      continue;
    }
    take(e.entry, pos, len, true);
    if (windows)
      windows->emplace_back(pos > reach ? pos - reach : 0, std::min(n_, pos + len + reach));
    from = pos >= len - 1 ? pos - (len - 1) : 0;
  }
}

// A run of entries holding "*" with nothing else between them: one search of all of them tells
// which occur in the text as it stands; after that only the stretches around the maskings made
// since can hold new occurrences. So each entry of the run is searched on its own only when it
// occurs.
void MessageRun::searchRun(const Matcher::StarredRun& run) {
  if (starlessYet()) return;
  foldCurrentText();
  std::vector<uint8_t>& present = work_.runPresent;
  present.assign(run.patterns, 0);
  const auto mark = [&](std::size_t from, std::size_t to) {
    work_.runHits.clear();
    run.search.findFolded(std::string_view(work_.folded).substr(from, to - from), work_.runHits);
    for (const Occurrence& o : work_.runHits) present[o.pattern] = 1;
  };
  mark(0, n_);
  Windows& windows = work_.runWindows;
  windows.clear();
  for (uint32_t k = run.first; k < run.last; ++k) {
    if (!windows.empty()) {  // the stretches changed since, merged where they meet
      std::sort(windows.begin(), windows.end());
      std::size_t from = windows[0].first, to = windows[0].second;
      for (const auto& [a, b] : windows) {
        if (a > to) mark(from, to), from = a;
        to = std::max(to, b);
      }
      mark(from, to);
      windows.clear();
    }
    const uint32_t p = run.patternOf[k - run.first];
    if (!present[p]) continue;
    present[p] = 0;
    searchStarred(matcher_.starred_[k], &windows);
  }
}

}  // namespace filter

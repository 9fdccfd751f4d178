// The masking procedure exactly as it is stated, step by step: for each entry in list order,
// find its first occurrence in the folded text, mask it in both copies, and search the same
// entry again until it no longer occurs. Slow and plain on purpose; the tests compare the
// module's matcher with it. Entries made only of "*" are skipped, as in the matcher (the
// procedure would never end on them).
#ifndef FILTER_TESTS_LITERAL_MASK_H
#define FILTER_TESTS_LITERAL_MASK_H

#include <string>
#include <string_view>
#include <vector>

#include "list/wordlist.h"
#include "masking/mask.h"

namespace filter::testing {

inline MaskResult literalMask(std::string_view text, const WordList& list,
                              std::vector<MaskStep>* steps = nullptr) {
  MaskResult r{std::string(text), false};
  std::string lw = lowerCase(r.text);
  std::size_t i = 0;
  while (i < list.size()) {
    const std::string el = lowerCase(list[i]);
    if (el.find_first_not_of('*') == std::string::npos) {  // empty or only "*"
      ++i;
      continue;
    }
    const std::size_t p = lw.find(el);
    if (p == std::string::npos) {
      ++i;
      continue;
    }
    r.masked = true;
    if (steps) steps->push_back({i, p, list[i].size()});
    for (std::size_t k = p; k < p + list[i].size(); ++k) lw[k] = r.text[k] = '*';
  }
  return r;
}

// The same with allow.txt's entries: the steps above, then those lying inside one occurrence
// of an allow entry in the message (any, overlapping ones too) are undone.
inline MaskResult literalMaskAllowing(std::string_view text, const WordList& list,
                                      const WordList& allowed) {
  std::vector<MaskStep> steps;
  literalMask(text, list, &steps);
  const std::string lt = lowerCase(text);
  MaskResult r{std::string(text), false};
  for (const MaskStep& s : steps) {
    bool undone = false;
    for (const std::string& a : allowed) {
      const std::string la = lowerCase(a);
      if (la.empty()) continue;
      for (std::size_t at = lt.find(la); at != std::string::npos && !undone;
           at = lt.find(la, at + 1))
        undone = at <= s.pos && s.pos + s.length <= at + la.size();
    }
    if (undone) continue;
    r.masked = true;
    for (std::size_t k = s.pos; k < s.pos + s.length; ++k) r.text[k] = '*';
  }
  return r;
}

// Masks text with every root of list through the matcher (built for the one call).
inline MaskResult maskWords(std::string_view text, const WordList& list) {
  return Matcher(list).mask(text);
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_LITERAL_MASK_H

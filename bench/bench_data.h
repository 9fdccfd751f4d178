// What the benchmarks of both builds measure on: word lists and messages, the same bytes on
// Linux and Windows (fixed seeds, the same standard library).
#ifndef FILTER_BENCH_BENCH_DATA_H
#define FILTER_BENCH_BENCH_DATA_H

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "literal_mask.h"
#include "masking/mask.h"
#include "search/prefilter.h"
#include "test_support.h"

namespace filter::testing {

inline const std::string& lowerLetters() {
  static const std::string letters = cp("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  return letters;
}

// Random lowercase Cyrillic roots of 3-8 letters, fixed seed. The first n of a larger count are
// the same roots.
inline WordList randomRoots(std::size_t n, unsigned seed) {
  const std::string& kLower = lowerLetters();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(3, 8), letter(0, static_cast<int>(kLower.size()) - 1);
  WordList roots;
  for (std::size_t i = 0; i < n; ++i) {
    std::string r(static_cast<std::size_t>(len(rng)), ' ');
    for (char& c : r) c = kLower[static_cast<std::size_t>(letter(rng))];
    roots.push_back(r);
  }
  return roots;
}

// Roots of 4-9 letters, each letter drawn by how often it stands in Russian text (the
// prefilter's figures), fixed seed. The first n of a larger count are the same roots.
inline WordList frequentRoots(std::size_t n, unsigned seed) {
  std::string letters;
  std::vector<double> weights;
  for (unsigned x = 0xE0; x <= 0xFF; ++x) {
    letters += static_cast<char>(x);
    weights.push_back(Prefilter::frequency(static_cast<unsigned char>(x)));
  }
  letters += '\xB8';  // ё
  weights.push_back(Prefilter::frequency(0xB8));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(4, 9);
  std::discrete_distribution<std::size_t> letter(weights.begin(), weights.end());
  WordList roots;
  for (std::size_t i = 0; i < n; ++i) {
    std::string r(static_cast<std::size_t>(len(rng)), ' ');
    for (char& c : r) c = letters[letter(rng)];
    roots.push_back(r);
  }
  return roots;
}

// Random lines of lowercase Cyrillic letters, from minLen to maxLen of them, until they hold
// about bytes bytes (with line breaks), fixed seed.
inline WordList randomLines(std::size_t bytes, std::size_t minLen, std::size_t maxLen,
                            unsigned seed) {
  const std::string& kLower = lowerLetters();
  std::mt19937 rng(seed);
  WordList lines;
  for (std::size_t b = 0; b < bytes;) {
    std::string e(minLen + rng() % (maxLen - minLen + 1), ' ');
    for (char& c : e) c = kLower[rng() % kLower.size()];
    b += e.size() + 2;
    lines.push_back(std::move(e));
  }
  return lines;
}

// The sequence over the 32 letters а-я in which every string of three of them stands once
// (de Bruijn's), with its first two letters again at the end.
inline std::string deBruijnOfLetters() {
  const std::string& kLower = lowerLetters();
  std::string out;
  std::vector<int> a(8, 0);
  const std::function<void(int, int)> step = [&](int t, int p) {
    if (t > 3) {
      if (3 % p == 0)
        for (int j = 1; j <= p; ++j)
          out += kLower[static_cast<std::size_t>(a[j] < 6 ? a[j] : a[j] + 1)];
      return;
    }
    a[t] = a[t - p];
    step(t + 1, p);
    for (int j = a[t - p] + 1; j < 32; ++j) a[t] = j, step(t + 1, t);
  };
  step(1, 1);
  return out + out.substr(0, 2);
}

// Three-letter roots that all occur in deBruijnOfLetters(), n of them shuffled (fixed seed),
// behind one made of "ъ" and the first of them, so that the automaton has output chains.
inline WordList chainedRoots(std::size_t n) {
  const std::string s = deBruijnOfLetters();
  WordList roots;
  for (std::size_t i = 0; i + 3 <= s.size() && roots.size() < n; ++i)
    roots.push_back(s.substr(i, 3));
  std::mt19937 rng(41);
  std::shuffle(roots.begin(), roots.end(), rng);
  roots.insert(roots.begin(), cp("ъ") + roots.front());
  return roots;
}

// Russian prose of n bytes (by default the chat-like bench/prose.txt; bench/manual.txt is a
// technical manual; both UTF-8, in Windows-1251 here), taken round from different places of the
// text; then every stretch that a root of list would match is broken up with spaces, so that it
// holds no root.
inline std::string proseText(std::size_t n, const WordList& list, unsigned seed,
                             const char* source = FILTER_PROSE) {
  std::string prose = cp(readFile(source));
  for (char& c : prose)
    if (c == '\n') c = ' ';
  std::mt19937 rng(seed);
  std::string t;
  while (t.size() < n) {
    const std::size_t from = rng() % prose.size();
    const std::size_t space = prose.find(' ', from);
    t += prose.substr(space == std::string::npos ? 0 : space + 1, 200 + rng() % 800);
    t += ' ';
  }
  t.resize(n);
  const Matcher m(list);
  for (;;) {
    const MaskResult r = m.mask(t);
    if (!r.masked) return t;
    for (std::size_t i = 0; i < n; ++i)
      if (r.text[i] == '*' && t[i] != '*') t[i] = ' ';
  }
}

// The same text with count built-in roots written over it at even spacing.
inline std::string withRoots(std::string t, std::size_t count) {
  const WordList roots = splitLines(builtinData());
  for (std::size_t k = 0; k < count; ++k) {
    const std::string& r = roots[(k * 7) % roots.size()];
    t.replace((k + 1) * t.size() / (count + 1), r.size(), r);
  }
  return t;
}

}  // namespace filter::testing

#endif  // FILTER_BENCH_BENCH_DATA_H

// The masking procedure with disguises caught, exactly as the README states it and step by
// step: for each entry in list order, every place of the text (as earlier maskings left it)
// is tried for every kind of occurrence, the leftmost (at one place the longest) is masked,
// and the whole search starts again. The window rule: an occurrence that is not exact counts
// only when it lies wholly within the text's first window characters; its conditions are
// judged on the whole text; exact occurrences count anywhere. Slow and plain on purpose, and
// written apart from the module's rules (no shared tables), so that the tests compare two readings
// of the rules.
#ifndef FILTER_TESTS_LITERAL_DISGUISE_H
#define FILTER_TESTS_LITERAL_DISGUISE_H

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "disguise/rules.h"
#include "list/wordlist.h"
#include "masking/mask.h"
#include "text/cp1251.h"

namespace filter::testing {

class LiteralDisguises {
 public:
  explicit LiteralDisguises(const Disguises& d, std::size_t window = SIZE_MAX)
      : d_(d), window_(window) {}

  // The text masked with every entry of list, and the maskings made.
  MaskResult mask(std::string_view text, const WordList& list,
                  std::vector<MaskStep>* steps = nullptr) const {
    MaskResult r{std::string(text), false};
    std::string f = folded(text);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string e = folded(list[i]);
      if (e.find_first_not_of('*') == std::string::npos) continue;
      for (;;) {
        std::size_t at = std::string::npos, to = 0;
        for (std::size_t p = 0; p < f.size() && at == std::string::npos; ++p)
          if (const std::size_t end = longest(f, e, p); end != std::string::npos) at = p, to = end;
        if (at == std::string::npos) break;
        r.masked = true;
        if (steps) steps->push_back({i, at, to - at});
        for (std::size_t k = at; k < to; ++k) f[k] = r.text[k] = '*';
      }
    }
    return r;
  }

  // The same with allow.txt's entries: maskings lying inside an occurrence of one of them in
  // the message are undone.
  MaskResult maskAllowing(std::string_view text, const WordList& list,
                          const WordList& allowed) const {
    std::vector<MaskStep> steps;
    mask(text, list, &steps);
    const std::string f = folded(text);
    MaskResult r{std::string(text), false};
    for (const MaskStep& s : steps) {
      bool undone = false;
      for (const std::string& a : allowed) {
        const std::string e = folded(a);
        if (e.find_first_not_of('*') == std::string::npos) continue;
        for (std::size_t p = 0; p <= s.pos && !undone; ++p) {
          const std::size_t end = longest(f, e, p);
          undone = end != std::string::npos && end >= s.pos + s.length;
        }
      }
      if (undone) continue;
      r.masked = true;
      for (std::size_t k = s.pos; k < s.pos + s.length; ++k) r.text[k] = '*';
    }
    return r;
  }

 private:
  static std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(cp1251::kFold[static_cast<unsigned char>(c)]);
    return out;
  }
  static bool letter(unsigned char c) {
    if (cp1251::kFold[c] != c) return true;
    for (int b = 0; b < 256; ++b)
      if (b != c && cp1251::kFold[b] == c) return true;
    return false;
  }
  static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool wordChar(unsigned char c) { return letter(c) || digit(c) || c == '@'; }
  static bool cyrillicLetter(unsigned char c) { return c >= 0x80 && letter(c); }
  static bool separator(unsigned char c) {
    return std::string_view(" \t.,-_!?:;'\"~+=/\\|()[]{}<>").find(static_cast<char>(c)) !=
           std::string_view::npos;
  }
  static unsigned char mapped(unsigned char c) {
    const std::string_view from = "abcehkmoptxy0346@";
    const std::string to = cp1251::fromUtf8("абсенкмортхуозчба");
    if (const std::size_t k = from.find(static_cast<char>(c)); k != std::string_view::npos)
      return static_cast<unsigned char>(to[k]);
    if (c == 0xB8) return 0xE5;  // ё
    return c;
  }
  static std::string mapped(std::string s) {
    for (char& c : s) c = static_cast<char>(mapped(static_cast<unsigned char>(c)));
    return s;
  }
  // A character of an entry mapped: the same, but an entry's ё stays ё, which no character of
  // the text maps to (an entry's ё matches only ё; its е matches е and ё).
  static unsigned char entryMapped(unsigned char c) { return c == 0xB8 ? c : mapped(c); }
  static std::string entryMapped(std::string s) {
    for (char& c : s) c = static_cast<char>(entryMapped(static_cast<unsigned char>(c)));
    return s;
  }
  static unsigned char at(const std::string& f, std::size_t i) {
    return static_cast<unsigned char>(f[i]);
  }
  // Whether place i lies in a word holding a Cyrillic letter.
  static bool inCyrillicWord(const std::string& f, std::size_t i) {
    if (!wordChar(at(f, i))) return false;
    std::size_t a = i, b = i;
    while (a > 0 && wordChar(at(f, a - 1))) --a;
    while (b < f.size() && wordChar(at(f, b))) ++b;
    for (std::size_t k = a; k < b; ++k)
      if (cyrillicLetter(at(f, k))) return true;
    return false;
  }

  struct Run {
    unsigned char c;
    std::size_t start, length;
  };
  // A string's runs of one character, each "*" a run of its own.
  static std::vector<Run> runs(const std::string& s, std::size_t from, std::size_t to) {
    std::vector<Run> out;
    for (std::size_t i = from; i < to; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (!out.empty() && out.back().c == c && c != '*' &&
          out.back().start + out.back().length == i)
        ++out.back().length;
      else
        out.push_back({c, i, 1});
    }
    return out;
  }
  // The end of the occurrence of runs of entry e in the runs of key at p, if p starts one.
  static std::size_t runsMatch(const std::vector<Run>& text, const std::string& e, std::size_t p) {
    const std::vector<Run> want = runs(e, 0, e.size());
    for (std::size_t r = 0; r < text.size(); ++r) {
      if (text[r].start != p) continue;
      if (r + want.size() > text.size()) return std::string::npos;
      for (std::size_t j = 0; j < want.size(); ++j)
        if (text[r + j].c != want[j].c || text[r + j].length < want[j].length)
          return std::string::npos;
      const Run& last = text[r + want.size() - 1];
      return last.start + last.length;
    }
    return std::string::npos;
  }

  std::size_t longest(const std::string& f, const std::string& e, std::size_t p) const {
    std::size_t best = std::string::npos;
    const auto exact = [&](std::size_t end) {
      if (end != std::string::npos && (best == std::string::npos || end > best)) best = end;
    };
    const auto take = [&](std::size_t end) {
      if (end != std::string::npos && end <= window_) exact(end);
    };
    if (f.compare(p, e.size(), e) == 0 && p + e.size() <= f.size()) exact(p + e.size());
    const bool wordOnly = std::all_of(
        e.begin(), e.end(), [](char c) { return wordChar(static_cast<unsigned char>(c)); });
    if (d_.lookalikes && wordOnly) take(lookalikeAt(f, e, p));
    if (d_.repeats) take(runsMatch(runs(f, 0, f.size()), e, p));
    if (d_.repeats && d_.lookalikes && wordOnly && inCyrillicWord(f, p)) {
      std::size_t a = p, b = p;  // the word
      while (a > 0 && wordChar(at(f, a - 1))) --a;
      while (b < f.size() && wordChar(at(f, b))) ++b;
      take(runsMatch(runs(mapped(f), a, b), entryMapped(e), p));
    }
    if (d_.spaced) take(spacedAt(f, e, p));
    return best;
  }

  static std::size_t lookalikeAt(const std::string& f, const std::string& e, std::size_t p) {
    if (p + e.size() > f.size()) return std::string::npos;
    for (std::size_t k = 0; k < e.size(); ++k)
      if (!wordChar(at(f, p + k))) return std::string::npos;  // one word
    if (!inCyrillicWord(f, p)) return std::string::npos;
    for (std::size_t k = 0; k < e.size(); ++k) {
      const auto c = static_cast<unsigned char>(e[k]);
      if (at(f, p + k) != c && mapped(at(f, p + k)) != entryMapped(c)) return std::string::npos;
    }
    return p + e.size();
  }

  bool sameCharacter(const std::string& f, std::size_t i, unsigned char c) const {
    return at(f, i) == c ||
           (d_.lookalikes && inCyrillicWord(f, i) && mapped(at(f, i)) == entryMapped(c));
  }

  std::size_t spacedAt(const std::string& f, const std::string& e, std::size_t p) const {
    if (e.size() < 2) return std::string::npos;
    for (const char c : e)
      if (c == '*' || separator(static_cast<unsigned char>(c))) return std::string::npos;
    const auto alone = [&](std::size_t i) {  // no letter or digit at i
      return i >= f.size() || !(letter(at(f, i)) || digit(at(f, i)));
    };
    if (p > 0 && !alone(p - 1)) return std::string::npos;
    std::size_t q = p;
    for (std::size_t k = 0; k < e.size(); ++k) {
      const auto c = static_cast<unsigned char>(e[k]);
      if (q >= f.size() || !sameCharacter(f, q, c)) return std::string::npos;
      if (d_.repeats && q > 0 && sameCharacter(f, q - 1, c)) return std::string::npos;  // a tail
      std::size_t end = q + 1;
      while (d_.repeats && end < f.size() && sameCharacter(f, end, c)) ++end;
      if (!alone(end)) return std::string::npos;
      if (k + 1 == e.size()) return end;
      q = end;
      while (q < f.size() && separator(at(f, q))) ++q;
      if (q == end) return std::string::npos;
    }
    return std::string::npos;
  }

  Disguises d_;
  std::size_t window_;
};

}  // namespace filter::testing

#endif  // FILTER_TESTS_LITERAL_DISGUISE_H

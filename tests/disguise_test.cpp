// Masking with disguises caught (filter.ini's lookalikes, repeats, spaced): named cases and a
// comparison with the literal procedure, through every search form of the skeleton.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "list/wordlist.h"
#include "literal_disguise.h"
#include "masking/allow.h"
#include "masking/mask.h"
#include "search_forms.h"
#include "simd/simd.h"
#include "skeleton_check.h"
#include "test_support.h"
#include "text/cp1251.h"

namespace filter::testing {
namespace {

const WordList& builtins() {
  static const WordList list = splitLines(builtinData());
  return list;
}

Disguises parse(std::string_view options) {  // "lrs": which are on
  return {options.find('l') != std::string_view::npos, options.find('r') != std::string_view::npos,
          options.find('s') != std::string_view::npos};
}

// The list's matcher with the disguises d caught.
Matcher withDisguises(const WordList& list, const Disguises& d, Matcher::Options options = {}) {
  options.disguises = d;
  return Matcher(list, options);
}

MaskResult maskWith(const WordList& list, const Disguises& d, std::string_view text,
                    const Matcher::Options& options = {}) {
  return withDisguises(list, d, options).mask(text);
}

// The search forms, and three of them with the skeleton's chains (disguise/index.h) on the
// short lists here too.
const std::vector<SearchForm>& disguiseForms() {
  static const std::vector<SearchForm> forms = [] {
    std::vector<SearchForm> all = searchForms();
    const std::pair<std::string_view, const char*> chained[] = {
        {"ByteTableSsse3", "ByteTableSsse3Chained"},
        {"GramFilterAvx2", "GramFilterAvx2Chained"},
        {"Hashed", "HashedChained"}};
    for (const auto& [form, name] : chained)
      for (const SearchForm& f : searchForms())
        if (f.name == form) {
          SearchForm c = f;
          c.name = name;
          c.options.chainedBytes = 0;
          all.push_back(c);
        }
    return all;
  }();
  return forms;
}

// filler with root, a space either side, at each of places; and the same with root masked.
std::pair<std::string, std::string> withRootAt(const std::string& filler, const std::string& root,
                                               std::initializer_list<std::size_t> places) {
  std::pair<std::string, std::string> t{filler, filler};
  for (const std::size_t p : places) {
    t.first.replace(p, root.size() + 2, " " + root + " ");
    t.second.replace(p, root.size() + 2, " " + std::string(root.size(), '*') + " ");
  }
  return t;
}

struct DisguiseCase {
  const char* name;
  const char* options;                   // "lrs": lookalikes, repeats, spaced
  std::vector<std::string> fileEntries;  // ahead of the built-in roots, UTF-8
  std::string text;                      // UTF-8
  std::string expected;                  // UTF-8
};

class DisguiseTest : public ::testing::TestWithParam<std::tuple<DisguiseCase, SearchForm>> {};

TEST_P(DisguiseTest, MasksAsTheRulesSay) {
  const auto& [c, form] = GetParam();
  WordList list = cpList(c.fileEntries);
  list.insert(list.end(), builtins().begin(), builtins().end());
  const Disguises d = parse(c.options);
  const MaskResult r = maskWith(list, d, cp(c.text), form.options);
  EXPECT_EQ(cp1251::toUtf8(r.text), c.expected);
  EXPECT_EQ(r.masked, c.expected != c.text);
  const MaskResult literal = LiteralDisguises(d).mask(cp(c.text), list);
  EXPECT_EQ(cp1251::toUtf8(literal.text), c.expected) << "the literal procedure";
}

const DisguiseCase kDisguiseCases[] = {
    // Look-alike letters and digits, inside words holding a Cyrillic letter.
    {"LatinXForKha", "lrs", {}, "xуй", "***"},
    {"LatinCapitalX", "lrs", {}, "XУЙ", "***"},
    {"DigitSixForBe", "lrs", {}, "6ля", "***"},
    {"LatinYForU", "lrs", {}, "сyка", "****"},
    {"AtForA", "l", {}, "м@нда", "****а"},
    {"YoForYe", "l", {}, "ёбаный", "***ный"},
    // An entry's ё matches only ё (written to spare себя, хлеб, небо); its е matches both.
    {"EntryYoMatchesOnlyYo", "l", {"ёб"}, "себя, хлеб, небо, ёб, Ёб", "себя, хлеб, небо, **, **"},
    {"EntryYoUnderEveryDisguise", "lrs", {"ёб"}, "себя ёёб ё б ё6 еб", "себя *** *** ** еб"},
    {"EntryYeMatchesYo", "lrs", {"еб"}, "ёб Ёб ёёб", "** ** ***"},
    {"ZeroForO", "l", {}, "г0вн0", "****0"},
    // Latin p looks like р (er), not п: the literal procedure had it so (the fuzzer found it).
    {"LatinPForEr", "l", {"р"}, "pfсu-бп", "*fсu-бп"},
    {"AllLatinLeftAsItIs", "lrs", {}, "debate kebab eBay Sebastian", "debate kebab eBay Sebastian"},
    {"LatinRootStillExact", "lrs", {}, "fuck", "****"},
    {"KeepsTheMessagesOwnCharacters", "l", {}, "Ну xуйня!", "Ну ***ня!"},
    {"OnlyInsideTheWord", "l", {}, "x уй", "x уй"},
    {"OffNoLookalikes", "rs", {}, "xуууй", "xуууй"},
    // Repeats: runs of n match runs of n or more, covered whole.
    {"Stretched", "r", {}, "хуууууй", "*******"},
    {"StretchedTwice", "r", {}, "идииииот", "********"},
    {"DoubledFirstLetter", "r", {}, "ссука", "*****"},
    {"StretchedLatinLookalike", "lrs", {}, "xуууй", "*****"},
    {"RunInEntryNeedsRunInText", "r", {"касса"}, "кассса касается", "****** касается"},
    {"RunOfThree", "r", {"ооо"}, "оо ооо оооо", "оо *** ****"},
    {"RunsNeverHoldStars", "r", {"х*й"}, "х**й х*й", "х**й ***"},
    // An entry with runs (its skeleton a few keys) occurs only where the text has its runs, or
    // spelled out, each of its characters alone.
    {"EntryRunsNeedTheTextsRuns",
     "lrs",
     {"уукк"},
     "у. к ук уукк ууукк у у к к",
     "у. к ук **** ***** *******"},
    {"EntryRunOfLookalikes", "l", {"сс"}, "cс c с всc", "** c с в**"},
    {"EntryOneRun", "rs", {"ссс"}, "сс ы ссс ы с с с", "сс ы *** ы *****"},
    // Spaced: lone characters with one run of separators between each two.
    {"Spaced", "s", {}, "х у й", "*****"},
    {"SpacedWithDots", "s", {}, "и.д.и.о.т", "*********"},
    {"SpacedWithDashes", "lrs", {}, "и-д-и-о-т", "*********"},
    {"SpacedMixedSeparators", "s", {}, "х ,- у __ й!", "***********!"},
    {"NotALoneLetter", "lrs", {}, "их уйти", "их уйти"},
    {"SpacedRunWithRepeats", "lrs", {}, "хх у й", "******"},
    {"SpacedRunWithoutRepeats", "s", {}, "хх у й", "хх у й"},
    {"StandsAloneOnceMasked", "lrs", {"а"}, "ах у й", "******"},
    {"StarIsNoSeparator", "s", {}, "х*у*й", "х*у*й"},
    // Two spelled-out letters need separators between them: "к@" is one word, not the lone
    // letters к and а (the "@" stands for а only inside a word).
    {"SpacedLettersNeedASeparatorBetween", "ls", {}, "с у к@", "с у к@"},
    // With repeats a spelled-out character is one whole run: not the tail of "@@" or "№№"
    // that follows a letter, nor an "а" that "@" (read as а inside the word) runs into.
    {"SpacedRunTakenWhole", "rs", {"@х"}, "н@@ х", "н@@ х"},
    {"SpacedRunOfNumberSigns", "rs", {"№и"}, "н№№ и", "н№№ и"},
    {"SpacedRunOfLookalikes", "lrs", {"ах"}, "ы@а х", "ы@а х"},
    {"RunTakenWholeElsewhere", "r", {"@@"}, "@ @@6", "@ **6"},
    // "ху" does not occur until "а" is masked, and then only spelled out: the built-in "хуй",
    // which holds it, still masks.
    {"AnEntryHoldingAnEarlierOneStillMasks", "s", {"ху", "а"}, "ах у й", "******"},
    {"NotSpacedWithASeparatorInTheEntry", "ls", {"а б"}, "а  б", "а  б"},
    {"RunOfSeparatorsInTheEntry", "r", {"а б"}, "а  б", "****"},
    // Exact occurrences stay.
    {"ExactAsEver", "lrs", {}, "Ну ты ИДИОТ", "Ну ты *****"},
    {"NothingHere", "lrs", {}, "привет, как дела?", "привет, как дела?"},
};

std::vector<std::tuple<DisguiseCase, SearchForm>> allCases() {
  std::vector<std::tuple<DisguiseCase, SearchForm>> out;
  for (const DisguiseCase& c : kDisguiseCases)
    for (const SearchForm& f : disguiseForms()) out.emplace_back(c, f);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisguiseTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Random lists and texts over letters that look alike, runs and separators: the matcher and
// the literal procedure agree, with each option alone and all together, through every form.
TEST(DisguiseDifferential, AgreesWithTheLiteralProcedure) {
  std::mt19937 rng(20261223 + ::testing::GTEST_FLAG(random_seed));
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::vector<std::string> alphabets = {cp("хуйХ") + "xy .", cp("аб") + "a6@ -",
                                              cp("оО") + "o0 *", cp("ёеЕ") + "e.,", "ab -*"};
  const std::vector<std::string> optionSets = {"l", "r", "s", "lr", "ls", "rs", "lrs"};
  for (int round = 0; round < 1500; ++round) {
    const std::string& alpha = alphabets[pick(alphabets.size())];
    const auto word = [&](std::size_t n) {
      std::string s(n, ' ');
      for (char& ch : s) ch = alpha[pick(alpha.size())];
      return s;
    };
    WordList list;
    for (std::size_t i = pick(6); i > 0; --i) list.push_back(word(1 + pick(4)));
    const std::string text = word(round % 25 == 0 ? 300 : pick(30));
    const Disguises d = parse(optionSets[round % optionSets.size()]);
    const MaskResult slow = LiteralDisguises(d).mask(text, list);
    for (const SearchForm& form : disguiseForms()) {
      const MaskResult fast = maskWith(list, d, text, form.options);
      ASSERT_EQ(fast.text, slow.text)
          << form.name << " round " << round << " options " << optionSets[round % optionSets.size()]
          << " list " << ::testing::PrintToString(list) << " text '" << text << "'";
      ASSERT_EQ(fast.masked, slow.masked) << form.name << " round " << round;
    }
  }
}

// Entries holding "*", whose stars may be those of earlier maskings: found from the text's
// stars, and again around each masking.
TEST(DisguiseDifferential, EntriesWithStarsAgree) {
  std::mt19937 rng(424243 + ::testing::GTEST_FLAG(random_seed));
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::string alpha = "aAb* ";
  const std::vector<std::string> optionSets = {"r", "s", "lrs"};
  for (int round = 0; round < 600; ++round) {
    WordList list;
    for (std::size_t i = 2 + pick(10); i > 0; --i) {
      std::string e(1 + pick(5), ' ');
      for (char& ch : e) ch = alpha[pick(alpha.size())];
      if (pick(3) != 0) e[pick(e.size())] = '*';
      list.push_back(e);
    }
    std::string text(pick(round % 10 == 0 ? 300 : 60), ' ');
    for (char& ch : text) ch = alpha[pick(alpha.size())];
    const Disguises d = parse(optionSets[round % optionSets.size()]);
    const MaskResult slow = LiteralDisguises(d).mask(text, list);
    const MaskResult fast = maskWith(list, d, text);
    ASSERT_EQ(fast.text, slow.text) << "round " << round << " list "
                                    << ::testing::PrintToString(list) << " text '" << text << "'";
    ASSERT_EQ(fast.masked, slow.masked) << "round " << round;
  }
}

// The skeleton's vector kernels give the plain loop's skeleton, places kept, their counts and
// stars, on any bytes and lengths, and on text of Cyrillic letters, separators and line breaks
// only, which they take by a way of their own; those of its chains give their plain loops'.
TEST(DisguiseSkeleton, KernelsAgreeWithThePlainLoop) {
  std::mt19937 rng(99);
  for (const bool look : {false, true})
    for (const uint8_t separator :
         {simd::kSkeletonOther, simd::kSkeletonDrop, simd::kSkeletonSeparator}) {
      simd::SkeletonKeys keys{};
      for (int i = 0; i < 32; ++i)
        keys.latin[i] = static_cast<uint8_t>(look && i % 3 ? 0xE0 + i : simd::kSkeletonLatin + i);
      for (int d = 0; d < 16; ++d) keys.digits[d] = static_cast<uint8_t>(simd::kSkeletonDigits + d);
      keys.at = look ? 0xE0 : simd::kSkeletonAt, keys.yo = look ? 0xE5 : simd::kSkeletonYo;
      keys.separator = separator;
      for (const bool russian : {false, true})
        for (const std::size_t n :
             {0, 1, 2, 5, 17, 31, 33, 60, 63, 64, 65, 100, 127, 128, 191, 200, 1000}) {
          std::string text(n, ' ');
          const std::string alphabet =
              russian ? cp("аАбхХёЁяЯ") + " .,-\t\n" : cp("аАбхХёЁ") + "aAxX09@* .,-\t\x01\x98\xA8";
          for (char& c : text)
            c = russian || rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
          const auto* t = reinterpret_cast<const unsigned char*>(text.data());
          expectSkeletonKernelsAgree(t, n, keys);
          expectChainKernelsAgree(t, n, ' ', rng);
        }
    }
}

// The vector folding gives the table's, on any bytes and lengths.
TEST(DisguiseSkeleton, FoldingAgreesWithTheTable) {
  std::mt19937 rng(98);
  for (const std::size_t n : {0, 1, 15, 16, 33, 63, 64, 65, 100, 128, 1000}) {
    for (const bool anyByte : {false, true}) {
      std::string text(n, ' ');
      const std::string alphabet = cp("аАяЯёЁхХ") + "aAzZ@ .";
      for (char& c : text)
        c = anyByte ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
      const auto* t = reinterpret_cast<const unsigned char*>(text.data());
      for (const simd::Level level :
           {simd::Level::Off, simd::Level::Ssse3, simd::Level::Avx2, simd::Level::Avx512}) {
        if (level > simd::supported()) continue;
        std::string folded(n, '\0');
        simd::foldCp1251(level, t, n, reinterpret_cast<unsigned char*>(folded.data()),
                         cp1251::kFold);
        EXPECT_EQ(folded, lowerCase(text)) << n << " " << static_cast<int>(level);
      }
    }
  }
}

// allow.txt's entries occur under the same options.
TEST(DisguiseDifferential, AllowListAgreesWithTheLiteralProcedure) {
  std::mt19937 rng(7 + ::testing::GTEST_FLAG(random_seed));
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::string alpha = cp("хуйа") + "xa .";
  const auto word = [&](std::size_t n) {
    std::string s(n, ' ');
    for (char& ch : s) ch = alpha[pick(alpha.size())];
    return s;
  };

  for (int round = 0; round < 1500; ++round) {
    WordList list, allowed;
    for (std::size_t i = 1 + pick(4); i > 0; --i) list.push_back(word(1 + pick(3)));
    for (std::size_t i = 1 + pick(3); i > 0; --i) allowed.push_back(word(1 + pick(5)));
    const std::string text = word(pick(30));
    const Disguises d = parse(round % 2 ? "lrs" : (round % 3 ? "r" : "s"));
    const MaskResult slow = LiteralDisguises(d).maskAllowing(text, list, allowed);
    // Every third round with chains, in the allow list's index and the list's.
    const std::size_t chained = round % 3 == 0 ? 0 : disguise::kChainedBytes;
    const MaskResult fast =
        AllowList(allowed, cp1251::kFold, AllowList::kPiece, d, disguise::kWindow, chained)
            .mask(withDisguises(list, d, {.chainedBytes = chained}), text);
    const bool masked = fast.masked;
    ASSERT_EQ(fast.text, slow.text)
        << "round " << round << " list " << ::testing::PrintToString(list) << " allowed "
        << ::testing::PrintToString(allowed) << " text '" << text << "'";
    ASSERT_EQ(masked, slow.masked) << "round " << round;
  }
}

// The window's edge: with a small window, so that the literal procedure can judge texts past
// it, the matcher and allow.txt agree with the rule (an occurrence that is not exact counts when
// it lies wholly within the window, judged on the whole text; exact ones count anywhere):
// roots, spelled-out roots, runs and allowed stretches across the edge.
TEST(DisguiseDifferential, TheWindowsEdgeAsTheRuleSays) {
  std::mt19937 rng(31337 + ::testing::GTEST_FLAG(random_seed));
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::string alpha = cp("хуйаь") + "xa@ .-";
  const auto word = [&](std::size_t n) {
    std::string s(n, ' ');
    for (char& ch : s) ch = alpha[pick(alpha.size())];
    return s;
  };
  const std::vector<std::string> optionSets = {"l", "r", "s", "lr", "ls", "rs", "lrs"};
  for (int round = 0; round < 1500; ++round) {
    const std::size_t window = 4 + pick(20);
    WordList list, allowed;
    for (std::size_t i = 1 + pick(4); i > 0; --i) list.push_back(word(1 + pick(3)));
    for (std::size_t i = pick(3); i > 0; --i) allowed.push_back(word(1 + pick(5)));
    const std::string text = word(window - 3 + pick(window + 6));
    const Disguises d = parse(optionSets[round % optionSets.size()]);
    const LiteralDisguises literal(d, window);
    const MaskResult slow =
        allowed.empty() ? literal.mask(text, list) : literal.maskAllowing(text, list, allowed);
    Matcher::Options options;
    options.window = window;
    const Matcher m = withDisguises(list, d, options);
    const MaskResult fast =
        allowed.empty()
            ? m.mask(text)
            : AllowList(allowed, cp1251::kFold, AllowList::kPiece, d, window).mask(m, text);
    ASSERT_EQ(fast.text, slow.text)
        << "round " << round << " window " << window << " options "
        << optionSets[round % optionSets.size()] << " list " << ::testing::PrintToString(list)
        << " allowed " << ::testing::PrintToString(allowed) << " text '" << text << "'";
    ASSERT_EQ(fast.masked, slow.masked) << "round " << round;
    // The first characters only: the same, and the same notice.
    const std::size_t limit = pick(text.size() + 1);
    const MaskResult cut =
        allowed.empty()
            ? m.mask(text, nullptr, limit)
            : AllowList(allowed, cp1251::kFold, AllowList::kPiece, d, window).mask(m, text, limit);
    ASSERT_EQ(cut.text, slow.text.substr(0, limit)) << "round " << round << " limit " << limit;
    ASSERT_EQ(cut.masked, slow.masked) << "round " << round << " limit " << limit;
  }
}

// A message whose first half is separators, which the skeleton leaves out: a hit in the second
// half stands far from where the skeleton's mean density would put it. Every root is found
// where it stands, near the text's end or not.
TEST(DisguiseDifferential, HitsFarFromTheSkeletonsMeanDensity) {
  const Matcher m = withDisguises(builtins(), parse("lrs"));
  Matcher::Workspace work;
  std::string filler(3000, ' ');
  while (filler.size() < 6000) filler += cp("ыэ ыыэ, ");
  for (const std::string& root : {cp("xуй"), cp("с у к а")})
    for (const std::size_t at : {3100, 3700, 4400, 5100, 5800}) {
      const auto [text, expected] = withRootAt(filler, root, {3010, at});
      std::string_view result;
      m.maskInPlace(work, text, text.size(), result);
      ASSERT_EQ(result, expected) << cp1251::toUtf8(root) << " at " << at;
    }
}

// One workspace from message to message, as the module keeps it: what a message leaves in it
// (the text state's marks of words with a Cyrillic letter, masked places among them) changes
// nothing in the next one. Each message's result is that of a new workspace, through every
// form; the messages of a round share their places (a masked exact occurrence where the next
// message has a look-alike).
TEST(DisguiseDifferential, AWorkspaceKeptFromMessageToMessage) {
  std::mt19937 rng(20261227 + ::testing::GTEST_FLAG(random_seed));
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::vector<std::string> words = {cp("хуй"),  "x" + cp("уй"), cp("х у й"),
                                          cp("хууй"), cp("сука"),     "cyka",
                                          cp("ыэ"),   "ab",           cp("ёж")};
  for (const char* options : {"l", "lrs"}) {
    const Disguises d = parse(options);
    for (const SearchForm& form : disguiseForms()) {
      const Matcher m = withDisguises(builtins(), d, form.options);
      Matcher::Workspace kept;
      for (int round = 0; round < 200; ++round) {
        std::string text;
        // Every tenth message long: more marked stretches than are noted one by one.
        for (std::size_t k = round % 10 == 0 ? 300 : 1 + pick(6); k > 0; --k)
          text += words[pick(words.size())] + " ";
        if (round % 20 == 0) text.insert(0, std::string(pick(400), ' '));
        Matcher::Workspace fresh;
        std::string_view once, again;
        const bool maskedOnce = m.maskInPlace(fresh, text, text.size(), once);
        const bool maskedAgain = m.maskInPlace(kept, text, text.size(), again);
        ASSERT_EQ(again, once) << form.name << " " << options << " round " << round << " '"
                               << cp1251::toUtf8(text) << "'";
        ASSERT_EQ(maskedAgain, maskedOnce) << form.name << " round " << round;
      }
    }
  }
}

// A long message with a disguised root or two: the skeleton's places are then looked up
// one by one (not all written out), here at every offset within a word of 64 places and
// across words. The filler holds no root in any disguise (no root has ы or э).
TEST(DisguiseDifferential, FewDisguisedWordsInALongMessage) {
  const Matcher m = withDisguises(builtins(), parse("lrs"));
  Matcher::Workspace work;
  std::string filler;
  while (filler.size() < 3000) filler += cp("ыэ ыыэ, ");
  for (const std::string& root : {cp("х у й"), cp("xуууй"), cp("с.у.к.а")})
    for (std::size_t at = 0; at < 200; ++at) {
      const auto [text, expected] = withRootAt(filler, root, {at, at + 2500});
      std::string_view result;
      m.maskInPlace(work, text, text.size(), result);
      ASSERT_EQ(result, expected) << cp1251::toUtf8(root) << " at " << at;
    }
}

// A long message whose roots are few: the exact search looks only at the text of the skeleton
// search's hits there. Exact occurrences in any word of 64 places, ending in a run, of an entry
// that contains an earlier one, down an output chain ("ъдур" ends with "дур"), of a
// one-character entry, among disguised ones: the literal procedure's result through every form, and
// the pieces were what was searched.
TEST(DisguiseDifferential, ExactOccurrencesInALongMessage) {
  std::mt19937 rng(20261226 + ::testing::GTEST_FLAG(random_seed));
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  WordList list = {cp("ъдур"), cp("масс"), cp("хуйня"), cp("ю")};
  list.insert(list.end(), builtins().begin(), builtins().end());
  const std::vector<std::string> words = {
      cp("дур"),     cp("ъдур"), cp("масса"), cp("МАСС"),   cp("хуйня"), cp("хуй"), cp("рубля"),
      cp("команда"), cp("xуй"),  cp("х у й"), cp("сууука"), cp("ЕБАТЬ"), cp("Юла")};
  std::string filler;
  while (filler.size() < 1300) filler += cp("ыэ эы, ");
  // (The literal procedure takes seconds over such a text with lookalikes and repeats both on:
  // FewDisguisedWordsInALongMessage has all three on the built-in list.)
  const std::vector<std::string> optionSets = {"l", "r", "s", "ls", "rs"};
  for (int round = 0; round < 10; ++round) {
    std::string text = filler;
    for (std::size_t k = 1 + pick(5); k > 0; --k) {
      const std::string& w = words[pick(words.size())];
      text.replace(pick(text.size() - w.size() - 2), w.size() + 2, " " + w + " ");
    }
    const Disguises d = parse(optionSets[round % optionSets.size()]);
    const MaskResult slow = LiteralDisguises(d).mask(text, list);
    for (const SearchForm& form : disguiseForms()) {
      const Matcher m = withDisguises(list, d, form.options);
      Matcher::Workspace work;
      std::string_view result;
      const bool masked = m.maskInPlace(work, text, text.size(), result);
      ASSERT_EQ(result, slow.text) << form.name << " round " << round;
      ASSERT_EQ(masked, slow.masked) << form.name << " round " << round;
      EXPECT_FALSE(work.exactPieces.empty()) << form.name << " round " << round;
    }
  }
}

// With every option off the disguised matcher is the plain procedure: the same results as the
// matcher on the built-in list.
TEST(DisguiseDifferential, NoOptionIsThePlainProcedure) {
  for (const char* text : {"Ну ты ИДИОТ", "хуууй", "х у й", "xуй", "рубля"}) {
    const MaskResult plain = Matcher(builtins()).mask(cp(text));
    const MaskResult d = maskWith(builtins(), Disguises{}, cp(text));
    EXPECT_EQ(d.text, plain.text) << text;
    EXPECT_EQ(d.masked, plain.masked) << text;
  }
}

}  // namespace
}  // namespace filter::testing

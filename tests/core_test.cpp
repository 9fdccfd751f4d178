// Tests of the core: cutting text into entries, the built-in data, case folding, masking.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "list/filepath.h"
#include "list/ownlist.h"
#include "list/wordlist.h"
#include "literal_mask.h"
#include "masking/allow.h"
#include "masking/mask.h"
#include "masking/translit.h"
#include "search/grams.h"
#include "search/prefilter.h"
#include "search_forms.h"
#include "simd/simd.h"
#include "skeleton_check.h"
#include "test_support.h"
#include "text/cp1251.h"

namespace filter::testing {
namespace {

// --- splitLines -------------------------------------------------------------------------------

struct SplitCase {
  const char* name;
  std::string block;
  WordList entries;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, CutsAtLineBreaksAndStopsAtZero) {
  EXPECT_EQ(splitLines(GetParam().block), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"ZeroFirst", std::string("\0a", 2), {}},
                      SplitCase{"OneLine", "a", {"a"}}, SplitCase{"CrLf", "a\r\nb", {"a", "b"}},
                      SplitCase{"Lf", "a\nb", {"a", "b"}}, SplitCase{"Cr", "a\rb", {"a", "b"}},
                      SplitCase{"FinalBreak", "a\r\n", {"a"}},
                      SplitCase{"FinalLf", "a\nb\n", {"a", "b"}},
                      SplitCase{"EmptyLine", "a\r\n\r\nb", {"a", "", "b"}},
                      SplitCase{"LfCr", "\n\ra", {"", "", "a"}},
                      SplitCase{"CrCr", "a\r\r", {"a", ""}}, SplitCase{"OnlyBreak", "\r\n", {""}},
                      SplitCase{"ZeroInside", std::string("a\0b", 3), {"a"}},
                      SplitCase{"ZeroAfterBreak", std::string("a\r\n\0b\r\nc", 8), {"a"}},
                      SplitCase{"KeepsSpaces", " x \r\n\t", {" x ", "\t"}},
                      SplitCase{"HighBytes", "\xE4\xF3\xF0\r\n\xFF", {"\xE4\xF3\xF0", "\xFF"}}),
    [](const auto& info) { return info.param.name; });

TEST(SplitLines, AppendsAfterExistingEntries) {
  WordList list{"x"};
  appendLines(list, "a\nb");
  EXPECT_EQ(list, (WordList{"x", "a", "b"}));
}

// --- built-in data ----------------------------------------------------------------------------

TEST(BuiltinData, Is138BytesCuttingIntoThe24Roots) {
  const std::string data = builtinData();
  EXPECT_EQ(data.size(), 138u);
  EXPECT_EQ(data.find('\0'), std::string::npos);
  EXPECT_NE(data.substr(data.size() - 2), "\r\n") << "no break after the last root";
  const WordList roots = splitLines(data);
  ASSERT_EQ(roots.size(), 24u);
  EXPECT_EQ(roots, cpList(builtinRootsUtf8()));
  EXPECT_EQ(roots.front(), cp("дур"));
  EXPECT_EQ(roots.back(), "bitch");
}

TEST(BuildWordList, FileEntriesFirstThenBuiltins) {
  WordListBlocks list{"stale", "old", "stale own"};
  const auto failure = buildWordList(list, "a\r\nb", [](std::string& text) {
    text = "x\ny";
    return std::optional<Failure>();
  });
  EXPECT_FALSE(failure);
  EXPECT_EQ(list.entries(), (WordList{"x", "y", "a", "b"}));
}

// The module's own lists' data form: comments and blank lines skipped, UTF-8 read as
// Windows-1251, the exceptions after their header.
TEST(OwnList, ParsedFromTheDataForm) {
  const OwnList l = parseOwnList("# roots\nab\r\n\nмуд\n[exceptions]\n# spared\nмудр\n");
  EXPECT_EQ(l.roots, "ab\n" + cp("муд") + "\n");
  EXPECT_EQ(l.exceptions, cp("мудр") + "\n");
  EXPECT_THROW(parseOwnList("日本\n"), std::invalid_argument);
}

// The module's own lists as their rules need them: spellings of lower-case Latin letters only
// (any other never masks), each once.
TEST(OwnList, TheModulesSpellingsAreLowerCaseLatinEachOnce) {
  EXPECT_GT(splitLines(extendedList().roots).size(), 50u);
  std::set<std::string> seen;
  for (const OwnList* l : {&translitList(), &translitExtendedList()}) {
    for (const std::string& e : splitLines(l->roots)) {
      EXPECT_TRUE(!e.empty() && std::all_of(e.begin(), e.end(), [](char c) {
        return c >= 'a' && c <= 'z';
      })) << e;
      EXPECT_TRUE(seen.insert(e).second) << e << " twice";
    }
    for (const std::string& e : splitLines(l->exceptions))
      EXPECT_TRUE(std::all_of(e.begin(), e.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
          << e;
  }
}

TEST(BuildWordList, FailureLeavesTheListEmpty) {
  WordListBlocks list{"stale", "old", "stale own"};
  const auto failure = buildWordList(list, "a\r\nb", [](std::string& text) {
    text = "half read";
    return std::optional<Failure>(inOutFailure(kFileAccessDenied));
  });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "File access denied");
  EXPECT_TRUE(list.entries().empty());
}

TEST(Failure, MessagesByCode) {
  EXPECT_EQ(ioMessage(kFileNotFound), "File not found");
  EXPECT_EQ(ioMessage(kInvalidFilename), "Invalid filename");
  EXPECT_EQ(ioMessage(kTooManyOpenFiles), "Too many open files");
  EXPECT_EQ(ioMessage(kFileAccessDenied), "File access denied");
  EXPECT_EQ(ioMessage(kReadBeyondEndOfFile), "Read beyond end of file");
  EXPECT_EQ(ioMessage(kDiskFull), "Disk full");
  EXPECT_EQ(ioMessage(kInvalidNumericInput), "Invalid numeric input");
  EXPECT_EQ(ioMessage(32), "I/O error 32");
  EXPECT_EQ(outOfMemory().code, 8);
  EXPECT_EQ(outOfMemory().message, "I/O error 8");
  EXPECT_EQ(resourceNotFound("words").message, "Resource words not found");
  EXPECT_EQ(fileOpenFailure(13, "/x/words.txt").message, "Cannot open file /x/words.txt");
  // A failure inside the module has a code of its own, never a system's (bit 29 set).
  EXPECT_EQ(unexpectedFailure().code, static_cast<int>(QV_ERR_UNEXPECTED));
  EXPECT_EQ(unexpectedFailure().message, "Unexpected error");
  EXPECT_NE(unexpectedFailure().code, outOfMemory().code);
}

// The files init reads stand beside the module: the folder part of its name, up to its last
// separator, and nothing at all when the name has no folder (the current directory plays no
// part).
TEST(PathBesideModule, FolderOfTheModuleOnly) {
  const struct {
    const char* module;
    const char* separators;
    std::optional<std::string> path;
  } cases[] = {
      {"/opt/chat/plugins/filter.qvx", "/", "/opt/chat/plugins/allow.txt"},
      {"C:\\Chat\\Plugins\\filter.qvx", "\\:", "C:\\Chat\\Plugins\\allow.txt"},
      {"C:filter.qvx", "\\:", "C:allow.txt"},
      {"/filter.qvx", "/", "/allow.txt"},
      {"filter.qvx", "/", std::nullopt},
      {"", "/", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pathBesideModule(c.module, c.separators, "allow.txt"), c.path) << c.module;
}

// --- lowerCase --------------------------------------------------------------------------------

#ifdef _WIN32
// The system's conversion, under the code page 1251, agrees with the table on every byte.
TEST(LowerCase, CharLowerBuffAgreesWithTheTable) {
  ASSERT_EQ(GetACP(), 1251u) << "run with a Russian locale (LC_ALL=ru_RU.UTF-8 under Wine)";
  char bytes[256];
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  CharLowerBuffA(bytes, 256);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(static_cast<unsigned char>(bytes[b]), cp1251::kFold[b]) << "byte " << b;
}
#else
// Every byte against the Unicode lower-case mapping, taken independently of the table: the
// byte decoded by iconv, lowered by the C library in a UTF-8 locale, encoded back.
TEST(LowerCase, AgreesWithUnicodeOnAll256Bytes) {
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
  iconv_t dec = iconv_open("WCHAR_T", "CP1251");
  iconv_t enc = iconv_open("CP1251", "WCHAR_T");
  ASSERT_NE(dec, (iconv_t)-1);
  int folded = 0;
  for (int b = 0; b < 256; ++b) {
    unsigned char expected = static_cast<unsigned char>(b);
    char in = static_cast<char>(b);
    wchar_t wc = 0;
    char* src = &in;
    std::size_t left = 1, room = sizeof wc;
    char* dst = reinterpret_cast<char*>(&wc);
    if (iconv(dec, &src, &left, &dst, &room) != static_cast<std::size_t>(-1)) {
      wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wc)));
      char out = 0;
      char* s2 = reinterpret_cast<char*>(&lower);
      std::size_t l2 = sizeof lower, r2 = 1;
      char* d2 = &out;
      if (lower != wc && iconv(enc, &s2, &l2, &d2, &r2) != static_cast<std::size_t>(-1))
        expected = static_cast<unsigned char>(out);
    }
    folded += expected != b;
    EXPECT_EQ(static_cast<unsigned char>(lowerCase(std::string(1, static_cast<char>(b)))[0]),
              expected)
        << "byte " << b;
  }
  EXPECT_EQ(folded, 26 + 32 + 15);
  iconv_close(dec);
  iconv_close(enc);
  std::setlocale(LC_CTYPE, "C");
}

#endif

TEST(LowerCase, KeepsLength) {
  const std::string s("\0A\xC0\xA8z", 5);
  EXPECT_EQ(lowerCase(s), std::string("\0a\xE0\xB8z", 5));
}

// --- masking ----------------------------------------------------------------------------------

// Checks that m was built in the form asked for. The byte table exists only for automata of
// up to Automaton::kByteStates states; unless exact, a larger one may fall back to classes.
inline void expectBuilt(const Matcher& m, const SearchForm& form, bool exact = true) {
  EXPECT_EQ(m.form(), form.options.form) << form.name;
  if (form.options.form != Matcher::Form::Automaton) return;
  if (exact || form.options.table != Automaton::Table::Bytes) {
    EXPECT_EQ(m.table(), form.options.table) << form.name;
  }
  // A forced prefilter runs at its level, or at the best one below it that the processor has.
  const std::optional<simd::Level> asked = form.options.level;
  if (asked && m.prefilter() != simd::Level::Off) {
    EXPECT_EQ(m.prefilter(), simd::usable(asked)) << form.name;
  }
  // The four-letter filter runs its kernel when asked for AVX2 and the processor has it.
  if (m.table() == Automaton::Table::Grams) {
    const bool kernel = simd::usable(asked) >= simd::Level::Avx2;
    EXPECT_EQ(m.gramLevel(), kernel ? simd::Level::Avx2 : simd::Level::Off) << form.name;
  }
}

const WordList& builtins() {
  static const WordList list = splitLines(builtinData());
  return list;
}

struct MaskCase {
  const char* name;
  std::vector<std::string> fileEntries;  // ahead of the built-in roots, UTF-8
  bool withBuiltins;
  std::string text;      // UTF-8
  std::string expected;  // UTF-8
  bool masked;
};

// Every named case runs through every search form and table of the matcher.
class MaskWordsTest : public ::testing::TestWithParam<std::tuple<MaskCase, SearchForm>> {};

TEST_P(MaskWordsTest, MasksLikeTheLiteralProcedure) {
  const auto& [c, form] = GetParam();
  WordList list = cpList(c.fileEntries);
  if (c.withBuiltins) list.insert(list.end(), builtins().begin(), builtins().end());
  const Matcher m(list, form.options);
  expectBuilt(m, form);
  const MaskResult r = m.mask(cp(c.text));
  EXPECT_EQ(cp1251::toUtf8(r.text), c.expected);
  EXPECT_EQ(r.masked, c.masked);
  const MaskResult literal = literalMask(cp(c.text), list);
  EXPECT_EQ(r.text, literal.text);
  EXPECT_EQ(r.masked, literal.masked);
}

// Long enough for the scans in parts: the same cases repeated with filler between them.
TEST_P(MaskWordsTest, SameInALongMessage) {
  const auto& [c, form] = GetParam();
  WordList list = cpList(c.fileEntries);
  if (c.withBuiltins) list.insert(list.end(), builtins().begin(), builtins().end());
  std::string text;
  while (text.size() < 3000) text += cp(c.text) + std::string(1 + text.size() % 7, '.');
  const MaskResult r = Matcher(list, form.options).mask(text);
  const MaskResult literal = literalMask(text, list);
  EXPECT_EQ(r.text, literal.text);
  EXPECT_EQ(r.masked, literal.masked);
}

auto caseName = [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
};

INSTANTIATE_TEST_SUITE_P(
    Basics, MaskWordsTest,
    ::testing::Combine(
        ::testing::Values(
            MaskCase{"EmptyList", {}, false, "Ты ИДИОТ", "Ты ИДИОТ", false},
            MaskCase{"EmptyText", {}, true, "", "", false},
            MaskCase{"NoRoot", {}, true, "Привет, как дела?", "Привет, как дела?", false},
            MaskCase{"Example", {}, true, "Ну ты ИДИОТ, Вася", "Ну ты *****, Вася", true},
            MaskCase{"EveryOccurrence", {}, true, "хер, хер и хер", "***, *** и ***", true},
            MaskCase{"InsideWord", {}, true, "рубля", "ру***", true},
            MaskCase{"LatinInside", {}, true, "scrap", "s****", true},
            MaskCase{"LatinUpper", {}, true, "CRAP", "****", true},
            MaskCase{"LastBuiltin", {}, true, "Bitch!", "*****!", true},
            MaskCase{"MixedCase", {}, true, "ХеР и хЕр", "*** и ***", true},
            MaskCase{"YoFolds", {"Ёж"}, false, "ЁЖИК ёжик", "**ИК **ик", true},
            MaskCase{"SpecialCapitals",
                     {"ђѓљњќћџўјґєїіѕ"},
                     false,
                     "ЂЃЉЊЌЋЏЎЈҐЄЇІЅ!",
                     "**************!",
                     true},
            MaskCase{"NoFoldOutsideTable", {"µ"}, false, "µ", "*", true}),
        ::testing::ValuesIn(searchForms())),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    ListOrder, MaskWordsTest,
    ::testing::Combine(
        ::testing::Values(
            MaskCase{"BuiltinAlone", {}, true, "идиотизм", "*****изм", true},
            MaskCase{"LongerFileEntryFirst", {"идиотизм"}, true, "идиотизм", "********", true},
            MaskCase{"FileRepeatsBuiltin", {"хер"}, true, "Хер", "***", true},
            MaskCase{"EarlierMaskBlocksLater", {"ab", "bc"}, false, "abc", "**c", true},
            MaskCase{"LaterFindsRest", {"ab", "c"}, false, "abcabc", "******", true}),
        ::testing::ValuesIn(searchForms())),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Overlaps, MaskWordsTest,
    ::testing::Combine(
        ::testing::Values(MaskCase{"FourAs", {"aa"}, false, "aaaa", "****", true},
                          MaskCase{"ThreeAs", {"aa"}, false, "aaa", "**a", true},
                          MaskCase{"Periodic", {"aba"}, false, "ababa", "***ba", true},
                          MaskCase{"PeriodicTwice", {"aba"}, false, "abababa", "***b***", true}),
        ::testing::ValuesIn(searchForms())),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    SpecialEntries, MaskWordsTest,
    ::testing::Combine(
        ::testing::Values(MaskCase{"EmptyEntry", {""}, false, "abc", "abc", false},
                          MaskCase{"TrailingSpace", {"хер "}, false, "хер хер", "****хер", true},
                          MaskCase{"OnlyStars", {"**"}, false, "a**b", "a**b", false},
                          MaskCase{"StarMatchesTextStar", {"*b"}, false, "a*b", "a**", true},
                          MaskCase{"StarMatchesEarlierMask", {"a", "*b"}, false, "ab", "**", true},
                          MaskCase{"StarCascadesLeft", {"b", "a*"}, false, "aaab", "****", true},
                          MaskCase{"StarNoMatch", {"x*"}, false, "xy", "xy", false},
                          MaskCase{"StarsInText", {}, true, "**** you", "**** you", false}),
        ::testing::ValuesIn(searchForms())),
    caseName);

// One-character entries, masked before the search where nothing ahead of them could tell.
INSTANTIATE_TEST_SUITE_P(
    OneCharacterEntries, MaskWordsTest,
    ::testing::Combine(
        ::testing::Values(
            MaskCase{"LetterFirst", {"a"}, true, "Banana", "B*n*n*", true},
            MaskCase{"TwoLetters", {"a", "b"}, false, "abc", "**c", true},
            MaskCase{"CyrillicLetter", {"х"}, true, "Хорошо, хер", "*орошо, *ер", true},
            MaskCase{"LetterAfterEntryHoldingIt", {"ab", "a"}, false, "aab", "***", true},
            MaskCase{"LetterAfterStarred", {"*b", "a"}, false, "ab*b", "*b**", true},
            MaskCase{"StarredAfterLetter", {"a", "*b"}, false, "ab", "**", true},
            MaskCase{"LetterTwice", {"a", "A"}, false, "AaB", "**B", true}),
        ::testing::ValuesIn(searchForms())),
    caseName);

TEST(Matcher, DropsEntriesThatCanNeverMask) {
  const Matcher m(WordList{"ab", "", "**", "xaby", "AB", "cd", "c*d", "*ab"});
  EXPECT_EQ(m.activeEntries(), 3u);  // "ab", "cd", "c*d"
}

TEST(Matcher, RecordsEveryStepInOrder) {
  const WordList list{"bb", "a", "*b"};
  std::vector<MaskStep> steps;
  const MaskResult r = Matcher(list).mask("abba ab", &steps);
  EXPECT_EQ(r.text, "**** **");
  ASSERT_EQ(steps.size(), 5u);
  const std::vector<std::vector<std::size_t>> expected = {
      {0, 1, 2}, {1, 0, 1}, {1, 3, 1}, {1, 5, 1}, {2, 5, 2}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].entry, expected[i][0]) << i;
    EXPECT_EQ(steps[i].pos, expected[i][1]) << i;
    EXPECT_EQ(steps[i].length, expected[i][2]) << i;
  }
}

// --- copying out to the host's buffer ---------------------------------------------------------

// Up to the first zero or n bytes, whatever the length and wherever the zero: each length up to
// a few blocks, with no zero and with one at every place; nothing written past what is copied.
TEST(CopyUntilZero, StopsAtTheFirstZeroOrN) {
  for (std::size_t n = 0; n <= 100; ++n)
    for (std::size_t zero = 0; zero <= n; ++zero) {  // zero == n: none in the n bytes
      std::string from(n + 8, 'x');
      for (std::size_t k = 0; k < from.size(); ++k) from[k] = static_cast<char>('a' + k % 26);
      if (zero < n) from[zero] = '\0';
      std::string to(n + 8, '#');
      const std::size_t copied = simd::copyUntilZero(from.data(), to.data(), n);
      ASSERT_EQ(copied, zero) << n << " " << zero;
      EXPECT_EQ(to.substr(0, copied), from.substr(0, copied)) << n << " " << zero;
      EXPECT_EQ(to.find_first_not_of('#', copied), std::string::npos) << n << " " << zero;
    }
}

// The first c among n bytes, n when there is none, as memchr finds it: each length up to a few
// blocks, c at every place and a second one after it, and c past the n bytes, which never
// counts.
TEST(FindByte, FindsTheFirstOneWithinN) {
  for (std::size_t n = 0; n <= 100; ++n)
    for (std::size_t at = 0; at <= n; ++at) {  // at == n: none in the n bytes
      std::string t(n + 8, '*');               // the bytes past n are all c
      for (std::size_t k = 0; k < n; ++k) t[k] = static_cast<char>('a' + k % 26);
      if (at < n) t[at] = '*';
      if (at + 3 < n) t[at + 3] = '*';
      ASSERT_EQ(simd::findByte(t.data(), n, '*'), at) << n << " " << at;
    }
}

// --- a message at the end of readable memory -----------------------------------------------------

// Two pages, the second one unreadable: a message placed to end where the first ends.
class GuardedPage {
 public:
  GuardedPage() {
#ifdef _WIN32
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_) VirtualProtect(base_ + kPage, kPage, PAGE_NOACCESS, &old);
#else
    void* p = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (base_) mprotect(base_ + kPage, kPage, PROT_NONE);
#endif
  }
  ~GuardedPage() {
#ifdef _WIN32
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_) munmap(base_, 2 * kPage);
#endif
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;
  bool ok() const { return base_ != nullptr; }
  // text copied to end just before the unreadable page.
  std::string_view place(const std::string& text) {
    char* at = base_ + kPage - text.size();
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }

 private:
  static constexpr std::size_t kPage = 4096;
  char* base_ = nullptr;
};

// The search reads a short rest in place when that stays in the message's last page: a message
// ending right before an unreadable page, of every length up to a few words of places and in
// every form, is masked as its copy is, and nothing faults. (From four whole words on, the
// AVX-512 prefilter takes the words and the nibble kernel the rest.)
TEST(MaskWordsAtMemoryEnd, MessageBeforeAnUnreadablePage) {
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  const WordList list = cpList(builtinRootsUtf8());
  std::mt19937 rng(4096);
  const std::string alphabet = cp("хуйбляХУЙ ,.дурак") + "ab*";
  for (std::size_t n = 1; n <= 400; ++n) {
    std::string text(n, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    for (const SearchForm& form : searchForms()) {
      const Matcher m(list, form.options);
      EXPECT_EQ(m.mask(page.place(text)).text, m.mask(text).text) << form.name << " " << n;
    }
  }
}

// The disguises' skeleton and fold kernels read a last word's rest in place (a masked load)
// or from a copy: on a text ending right before an unreadable page, of every length up to a few
// words, each gives the plain loop's skeleton (and fold), the chains' kernels their plain
// loops' results, and nothing faults.
TEST(DisguiseSkeletonAtMemoryEnd, TextBeforeAnUnreadablePage) {
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  simd::SkeletonKeys keys{};
  for (int i = 0; i < 32; ++i) keys.latin[i] = static_cast<uint8_t>(simd::kSkeletonLatin + i);
  for (int d = 0; d < 16; ++d) keys.digits[d] = static_cast<uint8_t>(simd::kSkeletonDigits + d);
  keys.at = simd::kSkeletonAt, keys.yo = simd::kSkeletonYo, keys.separator = simd::kSkeletonDrop;
  std::mt19937 rng(4097);
  const std::string alphabet = cp("хуйХУЙ ,.ёё") + "ab*";
  for (std::size_t n = 1; n <= 200; ++n) {
    std::string text(n, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    const auto* placed = reinterpret_cast<const unsigned char*>(page.place(text).data());
    expectSkeletonKernelsAgree(placed, n, keys);
    expectChainKernelsAgree(placed, n, ' ', rng);
    for (const simd::Level level : {simd::Level::Ssse3, simd::Level::Avx2, simd::Level::Avx512}) {
      if (level > simd::supported()) continue;
      std::string folded(n, '\0');
      simd::foldCp1251(level, placed, n, reinterpret_cast<unsigned char*>(folded.data()),
                       cp1251::kFold);
      EXPECT_EQ(folded, lowerCase(text)) << n << " " << static_cast<int>(level);
    }
  }
}

// --- against the literal procedure ------------------------------------------------------------

// Random lists and texts over small alphabets, so that occurrences overlap and nest; mixed
// case in both scripts, the special capitals, "*" in entries and texts, duplicates and empty
// entries; lengths across the matcher's internal split of long texts.
TEST(MaskWordsDifferential, AgreesWithTheLiteralProcedure) {
  std::mt19937 rng(20261222);
  const std::vector<std::string> alphabets = {
      "ab", "abc", "aA*", cp("аАбБ"), cp("ёЁеЕ*"), cp("ђЂіІ") + "x", cp("хуеХУЕ ") + "*"};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  auto word = [&](const std::string& alpha, std::size_t maxLen) {
    std::string s(pick(maxLen + 1), ' ');
    for (char& ch : s) ch = alpha[pick(alpha.size())];
    return s;
  };
  const std::vector<std::size_t> lengths = {0, 1, 2, 7, 63, 255, 256, 257, 1000, 4099};
  for (int round = 0; round < 4000; ++round) {
    const std::string& alpha = alphabets[pick(alphabets.size())];
    WordList list;
    const std::size_t entries = pick(8);
    for (std::size_t i = 0; i < entries; ++i) {
      if (!list.empty() && pick(6) == 0)
        list.push_back(list[pick(list.size())]);  // duplicate
      else
        list.push_back(word(alpha, 1 + pick(6)));
    }
    const std::size_t len = round % 10 == 0 ? lengths[pick(lengths.size())] : pick(40);
    std::string text(len, ' ');
    for (char& ch : text) ch = alpha[pick(alpha.size())];
    const MaskResult slow = literalMask(text, list);
    const std::size_t limit = pick(text.size() + 2);
    for (const SearchForm& form : searchForms()) {
      const Matcher m(list, form.options);
      const MaskResult fast = m.mask(text);
      ASSERT_EQ(fast.text, slow.text) << form.name << " round " << round << " text " << text;
      ASSERT_EQ(fast.masked, slow.masked) << form.name << " round " << round;
      // Only the first limit characters wanted: the same characters, the same flag.
      const MaskResult cut = m.mask(text, nullptr, limit);
      ASSERT_EQ(cut.text, slow.text.substr(0, limit))
          << form.name << " round " << round << " list " << ::testing::PrintToString(list)
          << " text " << text << " limit " << limit;
      ASSERT_EQ(cut.masked, slow.masked) << form.name << " round " << round << " limit " << limit;
    }
  }
}

// The sequence over k letters of alpha in which every string of n of them stands once
// (de Bruijn's), cyclically, with its first n - 1 letters again at the end.
std::string deBruijn(const std::string& alpha, std::size_t n) {
  const std::size_t k = alpha.size();
  std::vector<std::size_t> a(k * n, 0);
  std::string out;
  const std::function<void(std::size_t, std::size_t)> step = [&](std::size_t t, std::size_t p) {
    if (t > n) {
      if (n % p == 0)
        for (std::size_t j = 1; j <= p; ++j) out += alpha[a[j]];
      return;
    }
    a[t] = a[t - p];
    step(t + 1, p);
    for (std::size_t j = a[t - p] + 1; j < k; ++j) a[t] = j, step(t + 1, t);
  };
  step(1, 1);
  return out + out.substr(0, n - 1);
}

// Roots that end where longer ones end (output chains), every one of them occurring: all the
// three-letter strings of five letters, shuffled, behind a longer root holding one of them,
// with shorter roots among them, on a text holding each once. The occurrences are taken entry
// by entry over the places of each, as the literal procedure takes them.
TEST(MaskWordsDifferential, ChainedRootsEachOccurring) {
  std::mt19937 rng(2027);
  const std::string alpha = cp("абвгд");
  const std::string text = deBruijn(alpha, 3);
  WordList roots;
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) roots.push_back(text.substr(i, 3));
  for (int round = 0; round < 40; ++round) {
    WordList list = roots;
    std::shuffle(list.begin(), list.end(), rng);
    for (int k = 0; k < 6; ++k) {
      const std::size_t at = rng() % list.size();
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng() % (list.size() + 1)),
                  list[at].substr(rng() % 3));  // a suffix: it ends where the root ends
    }
    list.insert(list.begin(), cp("ъ") + list[rng() % list.size()]);
    const MaskResult slow = literalMask(text + text, list);
    for (const SearchForm& form : searchForms()) {
      const MaskResult fast = Matcher(list, form.options).mask(text + text);
      ASSERT_EQ(fast.text, slow.text) << form.name << " round " << round;
      ASSERT_EQ(fast.masked, slow.masked);
    }
  }
}

// Runs of entries holding "*" (searched together, then one by one where they occur), with a
// "*"-free entry now and then between runs, on texts whose stars let them cascade.
TEST(MaskWordsDifferential, RunsOfEntriesWithStarsAgree) {
  std::mt19937 rng(424242);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::string alpha = "aAb*";
  for (int round = 0; round < 2000; ++round) {
    WordList list;
    for (std::size_t i = 4 + pick(20); i > 0; --i) {
      std::string e(1 + pick(6), ' ');
      for (char& ch : e) ch = alpha[pick(alpha.size())];
      if (pick(5) != 0 && e.find('*') == std::string::npos) e[pick(e.size())] = '*';
      list.push_back(e);
    }
    std::string text(pick(round % 10 == 0 ? 600 : 60), ' ');
    for (char& ch : text) ch = alpha[pick(alpha.size())];
    const MaskResult slow = literalMask(text, list);
    for (const SearchForm& form : searchForms()) {
      const MaskResult fast = Matcher(list, form.options).mask(text);
      ASSERT_EQ(fast.text, slow.text) << form.name << " round " << round << " list "
                                      << ::testing::PrintToString(list) << " text " << text;
      ASSERT_EQ(fast.masked, slow.masked) << form.name << " round " << round;
    }
  }
}

// Lists large enough for automata of thousands of states (the class table out of the first-level
// cache), on texts long enough to be scanned in parts, through every form. Short entries over
// few letters would make nearly every later entry redundant (it contains one of them), so the
// entries have three letters or more out of twenty.
// Lists whose every entry is long, so that the hashed form groups them by five to eight first
// characters (held as a number) or by nine and more (by hash and text): every form agrees.
TEST(MaskWordsDifferential, LongEntriesAgree) {
  std::mt19937 rng(11);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (const std::size_t shortest : {5u, 8u, 9u, 12u}) {
    for (int round = 0; round < 150; ++round) {
      const std::string alpha = round % 2 ? "ab" : "abC";
      WordList list;
      for (std::size_t i = 1 + pick(30); i > 0; --i) {
        std::string e(shortest + pick(5), ' ');
        for (char& ch : e) ch = alpha[pick(alpha.size())];
        list.push_back(e);
      }
      std::string text(20 + pick(400), ' ');
      for (char& ch : text) ch = alpha[pick(alpha.size())];
      const MaskResult slow = literalMask(text, list);
      for (const SearchForm& form : searchForms()) {
        const MaskResult fast = Matcher(list, form.options).mask(text);
        ASSERT_EQ(fast.text, slow.text) << form.name << ", shortest " << shortest << ", round "
                                        << round << " list " << ::testing::PrintToString(list);
        ASSERT_EQ(fast.masked, slow.masked);
      }
    }
  }
}

TEST(MaskWordsDifferential, LargeListsAgree) {
  std::mt19937 rng(7);
  const std::string alpha = "abcdefghijklmnopqrstABCDE*" + cp("жЖ");
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  bool reachedLargeTable = false;
  for (const std::size_t entries : {30u, 300u, 3000u}) {
    for (int round = 0; round < 12; ++round) {
      WordList list;
      for (std::size_t i = 0; i < entries; ++i) {
        std::string e(3 + pick(7), ' ');
        for (char& ch : e) ch = alpha[pick(alpha.size() - (pick(8) ? 1 : 0) * 3)];
        list.push_back(e);
      }
      std::string text(2000 + pick(3000), ' ');
      for (char& ch : text) ch = alpha[pick(alpha.size())];
      const MaskResult slow = literalMask(text, list);
      const Automaton::Table chosen = Matcher(list).table();
      reachedLargeTable |=
          chosen == Automaton::Table::ClassesEightParts || chosen == Automaton::Table::Grams;
      for (const SearchForm& form : searchForms()) {
        const Matcher m(list, form.options);
        expectBuilt(m, form, false);
        const MaskResult fast = m.mask(text);
        ASSERT_EQ(fast.text, slow.text)
            << form.name << ", " << entries << " entries, round " << round;
        ASSERT_EQ(fast.masked, slow.masked);
      }
    }
  }
  EXPECT_TRUE(reachedLargeTable) << "no list was large enough for the table out of cache";
}

// The prefilter marks every place a pattern starts at each level, around its word edges and on
// a long text, with prefixes of every length up to three from random patterns (the bytes fold:
// capitals, ё, Latin, punctuation). Its whole-byte kernel (AVX-512) marks no place the nibble
// kernels do not, and with one pattern it marks just where the pattern's folded prefix stands
// (in the whole words of a long text, where it runs).
TEST(Prefilter, MarksEveryStartAndTheWholeByteKernelNoMore) {
  std::vector<simd::Level> levels;
  for (const simd::Level l : {simd::Level::Ssse3, simd::Level::Avx2, simd::Level::Avx512})
    if (simd::supported() >= l) levels.push_back(l);
  if (levels.empty()) GTEST_SKIP() << "no SSSE3 on this processor";
  std::mt19937 rng(43);
  const std::string alpha = cp("оеаинтОЕАёЁъ") + "oeO ,.7" + std::string("\x01\xff\x80", 3);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto starts = [](const std::vector<std::string>& patterns, std::string_view text,
                         std::size_t i) {
    for (const std::string& p : patterns) {
      const std::size_t k = std::min<std::size_t>(p.size(), Prefilter::kPrefix);
      if (i + k <= text.size() && lowerCase(text.substr(i, k)) == p.substr(0, k)) return true;
    }
    return false;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> patterns(round % 4 == 0 ? 1 : 1 + pick(30));
    for (std::string& p : patterns) {
      p.assign(1 + pick(round % 4 == 0 ? 3 : 5), ' ');
      for (char& c : p) c = alpha[pick(alpha.size())];
      p = lowerCase(p);
    }
    std::vector<Prefilter> filters(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) {
      for (const std::string& p : patterns) filters[l].add(p);
      filters[l].finish(levels[l], true, cp1251::kFold);
      ASSERT_EQ(filters[l].level(), levels[l]);
    }
    for (const std::size_t n : {1, 2, 3, 4, 63, 64, 65, 66, 67, 127, 128, 129, 130, 15001}) {
      std::string text(n, ' ');
      for (char& c : text) c = alpha[pick(alpha.size())];
      const auto* t = reinterpret_cast<const unsigned char*>(text.data());
      std::vector<std::vector<uint64_t>> marks(levels.size());
      for (std::size_t l = 0; l < levels.size(); ++l) filters[l].mark(t, n, marks[l]);
      for (std::size_t i = 0; i < n; ++i) {
        const bool start = starts(patterns, text, i);
        for (std::size_t l = 0; l < levels.size(); ++l) {
          const bool marked = marks[l][i / 64] >> (i % 64) & 1;
          ASSERT_TRUE(marked || !start) << "round " << round << ", length " << n << ", place " << i;
          if (levels[l] == simd::Level::Avx512) {
            ASSERT_TRUE(!marked || (marks[l - 1][i / 64] >> (i % 64) & 1)) << round << " " << i;
            // (A short text and a long one's last word go through the nibble kernel.)
            if (patterns.size() == 1 && n > 1000 && i < (n - 2) / 64 * 64) {
              ASSERT_EQ(marked, start) << round << " " << i;
            }
          } else if (l > 0) {
            ASSERT_EQ(marked, marks[l - 1][i / 64] >> (i % 64) & 1) << round << " " << i;
          }
        }
      }
    }
  }
}

// The four-letter filter's vector kernel marks exactly the places its plain loop marks, at
// every length around its word and block edges and on a long text, with rows from random
// patterns (of every length from one) over letters, capitals, spaces and other bytes.
TEST(GramFilter, KernelMarksWhatThePlainLoopMarks) {
  if (simd::supported() < simd::Level::Avx2) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(31);
  const std::string alpha = cp("оеаинтсрЁёъфOЖ ,.7") + std::string("\x01\xff\x80", 3);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 20; ++round) {
    GramFilter grams(cp1251::kFold);
    for (int k = 0; k < 40; ++k) {
      std::string p(1 + pick(6), ' ');
      for (char& c : p) c = alpha[pick(alpha.size())];
      grams.add(lowerCase(p));
    }
    for (const std::size_t n :
         {0, 1, 3, 4, 5, 63, 64, 65, 79, 80, 81, 95, 96, 143, 144, 145, 200, 15001}) {
      std::string text(n, ' ');
      for (char& c : text) c = alpha[pick(alpha.size())];
      const auto* t = reinterpret_cast<const unsigned char*>(text.data());
      std::vector<uint64_t> kernel, plain;
      grams.mark(t, n, kernel, simd::Level::Avx2);
      grams.mark(t, n, plain, simd::Level::Off);
      ASSERT_EQ(kernel, plain) << "round " << round << ", length " << n;
    }
  }
}

// The filter and its sieve let through every place a pattern starts whatever the fold table:
// here one that folds digits and punctuation to letters and a letter to a digit, so that bytes
// of one code fold apart and bytes of different codes fold together. The automaton's own table
// under the same fold is the yardstick.
TEST(GramFilter, FindsEveryStartUnderAnyFoldTable) {
  FoldTable fold = cp1251::kFold;
  fold['1'] = 0xE0;  // а
  fold['#'] = 0xE6;  // ж
  fold[0xDA] = '7';  // Ъ
  fold[static_cast<unsigned char>('Q')] = ' ';
  std::mt19937 rng(57);
  const std::string alpha = cp("аАжЖъЪё") + "1#7Q q";
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 30; ++round) {
    WordList list;
    for (int k = 0; k < 60; ++k) {
      std::string e(1 + pick(7), ' ');
      for (char& c : e) c = alpha[pick(alpha.size())];
      list.push_back(e);
    }
    std::string text(100 + pick(3000), ' ');
    for (char& c : text) c = alpha[pick(alpha.size())];
    const MaskResult expected = Matcher(list,
                                        {.form = Matcher::Form::Automaton,
                                         .table = Automaton::Table::Classes,
                                         .level = simd::Level::Off},
                                        fold)
                                    .mask(text);
    for (const simd::Level level : {simd::Level::Off, simd::Level::Avx2}) {
      const Matcher m(
          list,
          {.form = Matcher::Form::Automaton, .table = Automaton::Table::Grams, .level = level},
          fold);
      ASSERT_EQ(m.table(), Automaton::Table::Grams);
      const MaskResult got = m.mask(text);
      ASSERT_EQ(got.text, expected.text) << "round " << round;
      ASSERT_EQ(got.masked, expected.masked);
    }
  }
}

// Messages the filter would serve badly are scanned with the automaton's table instead, with
// the same result: a text where nearly every place is let through, and places where many long
// patterns share their first bytes (the ladder of "a"s, longest first, on long runs of "a"),
// for the whole text and for a first part of it (the rest then only asked whether anything
// occurs).
TEST(GramFilter, MessagesItServesBadlyGiveTheSameResult) {
  WordList ladder;
  for (std::size_t n = 300; n >= 1; --n) ladder.push_back(std::string(n, 'a'));
  const WordList one = {"aaaa", "baaab"};
  const std::vector<const WordList*> lists = {&ladder, &one};
  const std::string as(3000, 'a');
  std::string spaced = as;
  for (std::size_t i = 0; i < spaced.size(); i += 7) spaced[i] = 'b';
  std::string runs(30000, 'b');  // few places let through, each with the ladder's patterns
  runs.replace(1000, 300, std::string(300, 'a')), runs.replace(20000, 299, std::string(299, 'a'));
  for (const WordList* list : lists)
    for (const std::string* text :
         {&as, static_cast<const std::string*>(&spaced), static_cast<const std::string*>(&runs)}) {
      const MaskResult expected = literalMask(*text, *list);
      for (const simd::Level level : {simd::Level::Off, simd::Level::Avx2}) {
        const Matcher m(
            *list,
            {.form = Matcher::Form::Automaton, .table = Automaton::Table::Grams, .level = level});
        ASSERT_EQ(m.table(), Automaton::Table::Grams);
        const MaskResult got = m.mask(*text);
        EXPECT_EQ(got.text, expected.text);
        EXPECT_EQ(got.masked, expected.masked);
        const MaskResult cut = m.mask(*text, nullptr, 100);
        EXPECT_EQ(cut.text, expected.text.substr(0, 100));
        EXPECT_EQ(cut.masked, expected.masked);
      }
    }
}

// The form that the size of the list picks.
TEST(Matcher, PicksTheFormBySize) {
  EXPECT_EQ(Matcher(WordList{"ab", "cd"}).table(), Automaton::Table::Bytes);
#if defined(__i386__) || defined(__x86_64__)
  // The prefilter goes with the tables in cache, at the best level the processor has, and
  // with every forced level on the built-in list.
  EXPECT_EQ(Matcher(WordList{"ab", "cd"}).prefilter(), simd::supported());
  EXPECT_EQ(Matcher(builtins()).prefilter(), simd::supported());
  for (const SearchForm& form : searchForms())
    if (form.options.table != Automaton::Table::ClassesEightParts &&
        form.options.table != Automaton::Table::Grams &&
        form.options.form == Matcher::Form::Automaton) {
      EXPECT_EQ(Matcher(builtins(), form.options).prefilter(), simd::usable(form.options.level))
          << form.name;
    }
#endif
  WordList medium;
  for (int i = 0; i < 60; ++i) medium.push_back("q" + std::to_string(10000 + i * 7919 % 90000));
  EXPECT_EQ(Matcher(medium).table(), Automaton::Table::Classes);
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_EQ(Matcher(medium).prefilter(), simd::supported());  // rare 'q': few candidates
#endif
  // Every small letter alone: nearly every place of a Russian text would be a candidate.
  WordList letters;
  for (const char c : cp("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")) letters.push_back(std::string(1, c));
  EXPECT_EQ(Matcher(letters).prefilter(), simd::Level::Off);
  // A table out of cache: the four-letter filter where the processor has its kernel and it
  // lets through few places ("q" and digits are rare in Russian text), the table in eight
  // parts where it would let through many (every three of Russian's eleven commonest letters).
  WordList large;
  for (int i = 0; i < 3000; ++i) large.push_back("q" + std::to_string(100000 + i * 7));
  const bool avx2 = simd::supported() >= simd::Level::Avx2;
  EXPECT_EQ(Matcher(large).table(),
            avx2 ? Automaton::Table::Grams : Automaton::Table::ClassesEightParts);
  EXPECT_EQ(Matcher(large).form(), Matcher::Form::Automaton);
  const std::string common = cp("оеаинтсрвлк");
  WordList frequent;
  for (const char a : common)
    for (const char b : common)
      for (const char c : common) frequent.push_back({a, b, c});
  EXPECT_EQ(Matcher(frequent).table(), Automaton::Table::ClassesEightParts);
  // Nor with an entry of two characters, whose rows would let through every place of them.
  WordList withShort = large;
  withShort.push_back("zz");
  EXPECT_EQ(Matcher(withShort).table(), Automaton::Table::ClassesEightParts);
  // Forced, the filter is taken whatever it lets through.
  EXPECT_EQ(Matcher(frequent, {.form = Matcher::Form::Automaton, .table = Automaton::Table::Grams})
                .table(),
            Automaton::Table::Grams);
}

// allow.txt against the literal steps and the undo rule, on the same kind of random lists and
// texts, also when only a first part of the result is wanted.
class AllowListDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(AllowListDifferential, AgreesWithTheLiteralSteps) {
  std::mt19937 rng(1214);
  const std::string alpha = GetParam() + cp("бБ");
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  auto word = [&](std::size_t maxLen) {
    std::string s(pick(maxLen + 1), ' ');
    for (char& ch : s) ch = alpha[pick(alpha.size())];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    WordList list, allowed;
    for (std::size_t i = pick(6); i > 0; --i) list.push_back(word(4));
    for (std::size_t i = 1 + pick(4); i > 0; --i) allowed.push_back(word(7));
    std::string text = word(round % 10 == 0 ? 300 : 30);
    const MaskResult expected = literalMaskAllowing(text, list, allowed);
    const Matcher m(list);
    const AllowList allow(allowed);
    const MaskResult r = allow.mask(m, text);
    ASSERT_EQ(r.text, expected.text) << "round " << round << " text " << text;
    ASSERT_EQ(r.masked, expected.masked) << "round " << round;
    const std::size_t limit = pick(text.size() + 1);
    const MaskResult cut = allow.mask(m, text, limit);
    ASSERT_EQ(cut.text, expected.text.substr(0, limit)) << "round " << round;
    ASSERT_EQ(cut.masked, expected.masked) << "round " << round << " limit " << limit;
    // Past the limit the rest is looked at a piece at a time: pieces of a few characters show
    // that nothing is lost or invented where they meet.
    const std::size_t piece = 1 + pick(6);
    const MaskResult pieces = AllowList(allowed, cp1251::kFold, piece).mask(m, text, limit);
    ASSERT_EQ(pieces.text, cut.text) << "round " << round;
    ASSERT_EQ(pieces.masked, expected.masked)
        << "round " << round << " limit " << limit << " piece " << piece << " text " << text;
  }
}

// With "*" the whole text is masked and the steps past the limit looked at as they come;
// without, the rest is masked a piece at a time.
INSTANTIATE_TEST_SUITE_P(Alphabets, AllowListDifferential, ::testing::Values("abAB*", "abAB"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "WithStars" : "WithoutStars");
                         });

// Scoped allow lines (the module's own lists' exceptions): they undo only the steps of the
// entries in their scope, and a longer scoped line ending where an allow.txt line ends does
// not hide that line from the other entries' steps.
TEST(AllowListScope, ScopedLinesUndoOnlyTheirEntriesSteps) {
  const WordList list = {"b", "c"};  // "c" is in scope
  const Matcher m(list);
  struct Case {
    WordList lines;
    std::size_t fromLine;
    std::string text, expected;
  };
  const Case cases[] = {
      {{"ab", "xab", "xc"}, 1, "xab xc c", "xab xc *"},
      {{"ab"}, 0, "ab ac", "a* a*"},  // a scoped line spares nothing of "b"
      {{"ac"}, 0, "ab ac", "a* ac"},  // but "c" in it
      {{"ab", "ac"}, 1, "ab ac", "ab ac"},
  };
  for (const Case& c : cases) {
    const AllowList allow(
        [&](const auto& visit) {
          for (const std::string& l : c.lines) visit(l);
        },
        cp1251::kFold, AllowList::kPiece, {}, {}, disguise::kWindow, {c.fromLine, 1});
    EXPECT_EQ(allow.mask(m, c.text).text, c.expected) << c.text << " from line " << c.fromLine;
  }
}

// The Latin spellings: only where a Latin word starts, short ones only as whole words, the
// first in the list of those at one place, exceptions undoing their maskings.
TEST(Translit, WordStartsShortWholeWordsAndExceptions) {
  const std::vector<std::string> spellings = {"hui",   "blya", "ebu", "nahui",
                                              "blyad", "kher", "Xyz"};
  const std::vector<std::string> exceptions = {"kherson"};
  const Translit t(
      [&](const auto& visit) {
        for (const auto& e : spellings) visit(e);
      },
      [&](const auto& visit) {
        for (const auto& e : exceptions) visit(e);
      },
      100);
  EXPECT_EQ(t.entries(), 7u);
  const auto masked = [&](const std::string& text) {
    Translit::Workspace work;
    std::vector<Translit::Step> steps;
    t.find(work, text, 0, text.size(), steps);
    std::string out = text;
    for (const auto& st : steps) out.replace(st.step.pos, st.step.length, st.step.length, '*');
    return out;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"blyadstvo", "****dstvo"},  // "blya" comes first in the list
      {"debug, Ebu, ebut", "debug, ***, ebut"},
      {"hui! huinya xhui 1hui", "***! huinya xhui 1***"},
      {"NAHUI nahuiii", "***** *****ii"},
      {cp("хуйblya"), cp("хуй****")},    // a Cyrillic letter is no Latin one
      {"Kherson kher", "Kherson ****"},  // the exception
      {"xyz", "xyz"},                    // "Xyz" is no spelling: not lower case
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(masked(text), expected) << text;
  Translit::Workspace work;
  std::vector<Translit::Step> steps;
  const std::string text = "x blya";
  t.find(work, text, 0, text.size(), steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].step.entry, 101u);
  // Only those that start in the range; the rest of the text still judges them.
  steps.clear();
  t.find(work, "hui huia", 1, 8, steps);
  EXPECT_TRUE(steps.empty());
}

// The Latin spellings against their rules done literally: each spelling in list order, every
// place left to right where it occurs (case ignored) after no Latin letter, short ones before
// none, not overlapping a masking made before; then the exceptions.
TEST(Translit, AgreesWithTheLiteralRules) {
  std::mt19937 rng(2612);
  const std::string alpha = "abAB1 " + cp("я");
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto word = [&](const std::string& letters, std::size_t maxLen) {
    std::string w(1 + pick(maxLen), ' ');
    for (char& c : w) c = letters[pick(letters.size())];
    return w;
  };
  const auto latin = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> spellings, exceptions;
    for (std::size_t k = 1 + pick(5); k > 0; --k) spellings.push_back(word("ab", 5));
    for (std::size_t k = pick(3); k > 0; --k) exceptions.push_back(word("ab1 ", 7));
    const std::string text = word(alpha, 40);
    const Translit t(
        [&](const auto& v) {
          for (const auto& e : spellings) v(e);
        },
        [&](const auto& v) {
          for (const auto& e : exceptions) v(e);
        },
        0);
    Translit::Workspace work;
    std::vector<Translit::Step> steps;
    t.find(work, text, 0, text.size(), steps);
    std::string got = text;
    for (const auto& st : steps) got.replace(st.step.pos, st.step.length, st.step.length, '*');
    // Literally.
    std::vector<bool> taken(text.size());
    std::vector<MaskStep> literal;
    for (std::size_t e = 0; e < spellings.size(); ++e) {
      const std::string& sp = spellings[e];
      for (std::size_t p = 0; p + sp.size() <= text.size(); ++p) {
        bool occurs = true;
        for (std::size_t k = 0; k < sp.size() && occurs; ++k)
          occurs = (text[p + k] | 0x20) == sp[k] && latin(text[p + k]) && !taken[p + k];
        if (!occurs || (p > 0 && latin(text[p - 1])) ||
            (sp.size() <= 3 && p + sp.size() < text.size() && latin(text[p + sp.size()])))
          continue;
        for (std::size_t k = 0; k < sp.size(); ++k) taken[p + k] = true;
        literal.push_back({e, p, sp.size()});
      }
    }
    std::string expected = text;
    for (const MaskStep& st : literal) {
      bool undone = false;
      for (const std::string& x : exceptions)
        for (std::size_t j = 0; j + x.size() <= text.size() && !undone; ++j) {
          bool same = j <= st.pos && j + x.size() >= st.pos + st.length;
          for (std::size_t k = 0; k < x.size() && same; ++k)
            same = (text[j + k] | (latin(text[j + k]) ? 0x20 : 0)) == x[k];
          undone = same;
        }
      if (!undone) expected.replace(st.pos, st.length, st.length, '*');
    }
    ASSERT_EQ(got, expected) << "round " << round << " text '" << text << "'";
  }
}

TEST(MaskWordsDifferential, WorstCasesReturnAndAgree) {
  const std::string text(15001, 'a');
  WordList ascending, descending;
  for (std::size_t n = 1; n <= 200; ++n) ascending.push_back(std::string(n, 'a'));
  descending.assign(ascending.rbegin(), ascending.rend());
  EXPECT_EQ(maskWords(text, {"a"}).text, std::string(15001, '*'));
  EXPECT_EQ(maskWords(text, ascending).text, std::string(15001, '*'));
  const std::string expected = literalMask(text, descending).text;
  for (const SearchForm& form : searchForms())
    EXPECT_EQ(Matcher(descending, form.options).mask(text).text, expected) << form.name;
}

}  // namespace
}  // namespace filter::testing

// Hostile input through the real module: huge and binary word files, huge messages. Each must
// return with the exact result; how long it takes belongs in the benchmarks.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "failing_new.h"
#include "literal_mask.h"
#include "module_fixture.h"
#include "test_support.h"

namespace filter::testing {
namespace {

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override { sayTextCalls().clear(); }
  void writeWords(const std::string& content) {
    std::ofstream(dir.path() / "words.txt", std::ios::binary) << content;
  }
  // Loads the module and runs init, which must leave every file in the folder as it was.
  std::unique_ptr<Module> loadAndInit() {
    auto m = std::make_unique<Module>(dir.path());
    const bool hadWordFile = fs::exists(dir.path() / "words.txt");
    const auto before = snapshot(dir.path());
    captureStderr([&] { m->init(); });
    if (hadWordFile) {
      EXPECT_EQ(snapshot(dir.path()), before) << "init changed the folder";
    }
    return m;
  }
  std::string process(Module& m, const std::string& text) {
    std::string out;
    captureStderr([&] { out = m.process(text); });
    return out;
  }
  TempDir dir;
};

// Random lines of lowercase Cyrillic letters, fixed seed.
std::string randomLines(std::size_t bytes, std::size_t minLen, std::size_t maxLen) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> len(minLen, maxLen);
  std::uniform_int_distribution<int> letter(0xE0, 0xFF);
  std::string s;
  s.reserve(bytes + maxLen + 2);
  while (s.size() < bytes) {
    for (std::size_t k = len(rng); k > 0; --k) s += static_cast<char>(letter(rng));
    s += "\r\n";
  }
  return s;
}

TEST_F(HostileTest, FiftyMegabyteWordFile) {
  writeWords(randomLines(50u << 20, 5, 40) + "zzq");
  auto m = loadAndInit();
  EXPECT_EQ(process(*m, "a zzq " + cp("идиот")), "a *** *****");
}

TEST_F(HostileTest, MillionLineWordFile) {
  std::string content;
  for (int i = 0; i < 1000000; ++i) content += "q" + std::to_string(i) + "\n";
  writeWords(content);
  auto m = loadAndInit();
  // "q9" comes first of all the entries that occur, and takes the start of "q999999".
  EXPECT_EQ(process(*m, "x q999999 q"), "x **99999 q");
}

TEST_F(HostileTest, OneMegabyteLine) {
  std::string line(1u << 20, 'q');
  writeWords("zz\n" + line + "\n");
  auto m = loadAndInit();
  EXPECT_EQ(process(*m, "zz " + line.substr(0, 100)), "** " + line.substr(0, 100));
}

// Entries holding "*" that could once hold a message for seconds: 10,000 distinct entries of
// "a" and "*", and one of 500,000 "a"s and a "*", on messages of "a"s (with and without stars).
TEST_F(HostileTest, EntriesWithStarsOnRunsOfOneLetter) {
  std::mt19937 rng(7);
  std::set<std::string> entries;
  while (entries.size() < 10000) {
    std::string e(16, 'a');
    for (char& c : e) c = rng() % 3 == 0 ? '*' : 'a';
    if (e.find('*') != std::string::npos) entries.insert(e);
  }
  std::string words;
  for (const std::string& e : entries) words += e + "\n";
  words += std::string(500000, 'a') + "*\n";
  writeWords(words);
  auto m = loadAndInit();
  const std::string run(QV_OUT_CHARS, 'a');
  EXPECT_EQ(process(*m, run), run);
  EXPECT_TRUE(sayTextCalls().empty());
  EXPECT_EQ(process(*m, std::string(1000000, 'a')), run);
  // Stars in the message: the entries holding one now find places, exactly as the plain
  // procedure does (on a shorter message, for the procedure's sake).
  WordList list(entries.begin(), entries.end());
  list.push_back(std::string(500000, 'a') + "*");
  for (const std::string& r : builtinRootsUtf8()) list.push_back(cp(r));
  std::string starred(2000, 'a');
  for (std::size_t at = 97; at < starred.size(); at += 331) starred[at] = '*';
  const MaskResult expected = literalMask(starred, list);
  EXPECT_EQ(process(*m, starred), expected.text);
  EXPECT_TRUE(expected.masked);
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

TEST_F(HostileTest, EveryByteValue) {
  std::string garbage;
  for (int b = 1; b < 256; ++b) garbage += static_cast<char>(b);
  writeWords(garbage + std::string(1, '\0') + "zz");
  auto m = loadAndInit();
  // Cut at CR and LF: the bytes 1-9, 11-12 and 14-255 form three entries, none of which
  // occurs in this message; the entry after the zero byte is never read.
  EXPECT_EQ(process(*m, "zz " + cp("хер")), "zz ***");
}

// The memory bounds are checked in the plain build (see kSanitized).
constexpr bool kMeasuresMemory = !kSanitized;

// Peak resident memory of this process so far, in bytes (each test runs in a process of its own).
std::size_t peakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// A word file of count copies of line, written piece by piece (nothing large held here).
void writeRepeated(const fs::path& path, const std::string& line, std::size_t count) {
  std::ofstream out(path, std::ios::binary);
  const std::size_t per = std::max<std::size_t>(1, (1u << 20) / line.size());
  std::string piece;
  for (std::size_t k = 0; k < per; ++k) piece += line;
  for (std::size_t done = 0; done < count; done += per)
    out.write(piece.data(),
              static_cast<std::streamsize>(line.size() * std::min(per, count - done)));
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// 50 MB of empty lines: init holds at most three times the file and 64 MB more.
TEST_F(HostileTest, FiftyMegabytesOfEmptyLinesInBoundedMemory) {
  writeRepeated(dir.path() / "words.txt", "\n", 50 * kMiB);
  const std::size_t before = peakMemory();
  auto m = loadAndInit();
  if (kMeasuresMemory) {
    EXPECT_LE(peakMemory() - before, 3 * 50 * kMiB + 64 * kMiB);
  }
  EXPECT_EQ(process(*m, cp("идиот")), "*****");
}

// 20 MB of random 4-12 letter lines with every disguise on: init builds the disguise index
// beside the exact search within eighteen times the file and 64 MB more (it took 22 times,
// and a 32-bit module ran out of its address space on 100 MB); the list still masks.
TEST_F(HostileTest, LargeListWithTheDisguisesOnInBoundedMemory) {
  {
    std::string lines = randomLines(20 * kMiB, 4, 12);
    std::ofstream(dir.path() / "words.txt", std::ios::binary) << lines << cp("zzq\r\n");
  }
  std::ofstream(dir.path() / "filter.ini", std::ios::binary)
      << "lookalikes = on\r\nrepeats = on\r\nspaced = on\r\n";
  const std::size_t before = peakMemory();
  auto m = loadAndInit();
  if (kMeasuresMemory) {
    EXPECT_LE(peakMemory() - before, 18 * 20 * kMiB + 64 * kMiB);
  }
  EXPECT_EQ(process(*m, "zzq z z q"), "*** *****");
}

// A 3 MB allow.txt (300,000 words): built like the same lines in words.txt would be, within
// three times the file and 64 MB more; the allowed words are kept, the roots still masked.
TEST_F(HostileTest, LargeAllowFileInBoundedMemory) {
  const std::string lines = randomLines(3u << 20, 5, 14);
  std::ofstream(dir.path() / "allow.txt", std::ios::binary) << lines << cp("команд\r\n");
  const std::size_t before = peakMemory();
  auto m = loadAndInit();
  if (kMeasuresMemory) {
    EXPECT_LE(peakMemory() - before, 3 * (3u << 20) + 64 * kMiB);
  }
  EXPECT_EQ(process(*m, cp("команда идиот")), cp("команда *****"));
  sayTextCalls().clear();
  EXPECT_EQ(process(*m, cp("команда")), cp("команда"));
  EXPECT_TRUE(sayTextCalls().empty());
}

// The Latin spellings beside a long allow.txt line: the stretches allow.txt leaves alone are
// found once around all of a message's spellings, not once for each (each look spans the
// longest line: 2,500 spellings once meant 2,500 looks over a megabyte). Every spelling is
// allowed, in the handed part and past it: nothing masked, no notice.
TEST_F(HostileTest, ManySpellingsBesideALongAllowLine) {
  writeWords("");
  std::ofstream(dir.path() / "filter.ini", std::ios::binary) << "translit = on\n";
  std::ofstream(dir.path() / "allow.txt", std::ios::binary)
      << std::string(1u << 20, 'x') << "\nblyat\n";
  auto m = loadAndInit();
  std::string message;
  while (message.size() < 4 * QV_OUT_CHARS) message += "blyat ";
  EXPECT_EQ(process(*m, message), message.substr(0, QV_OUT_CHARS));
  EXPECT_TRUE(sayTextCalls().empty());
  EXPECT_EQ(process(*m, message + "blyad"), message.substr(0, QV_OUT_CHARS));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// filter.ini is read a line at a time: 300 MB of comment lines, then a setting, initialise in
// memory that does not grow with the file, and the setting counts.
TEST_F(HostileTest, HugeSettingsFileInBoundedMemory) {
  writeWords("");
  {
    std::ofstream ini(dir.path() / "filter.ini", std::ios::binary);
    const std::string comments = [] {
      std::string c;
      while (c.size() < (1u << 20)) c += "; a comment line of the settings file, kept short\r\n";
      return c;
    }();
    for (int k = 0; k < 300; ++k) ini << comments;
    ini << "lookalikes = on\r\n";
  }
  const std::size_t before = peakMemory();
  auto m = loadAndInit();
  if (kMeasuresMemory) {
    EXPECT_LE(peakMemory() - before, 64 * kMiB);
  }
  EXPECT_EQ(process(*m, cp("xуй")), "***");
}

// A sparse 1 GB file whose first line is a root: read only up to its first zero byte.
TEST_F(HostileTest, SparseGigabyteFileReadToItsFirstZero) {
  writeWords("zzq\n");
  fs::resize_file(dir.path() / "words.txt", std::size_t{1} << 30);
  Module m(dir.path());
  const std::size_t before = peakMemory();
  EXPECT_EQ(initOutcome(m), "ok");
  if (kMeasuresMemory) {
    EXPECT_LT(peakMemory() - before, 64 * kMiB);
  }
  EXPECT_EQ(process(m, "zzq"), "***");
}

// A 10^8-character message with the root "a": masked exactly where the host sees it, the
// notice posted, in at most 64 MB beyond the host's own message.
TEST_F(HostileTest, HundredMillionCharactersInBoundedMemory) {
  writeWords("a");
  auto m = loadAndInit();
  HostString message(std::string(100000000, 'a'));
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  const std::size_t before = peakMemory();
  captureStderr([&] { m->processor(message.chars(), out.data()); });
  if (kMeasuresMemory) {
    EXPECT_LE(peakMemory() - before, 64 * kMiB);
  }
  EXPECT_EQ(std::string(out.data()), std::string(QV_OUT_CHARS, '*'));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// With every disguise caught the same bounds hold: the disguises are looked for in the
// message's first part only, the rest as without them.
TEST_F(HostileTest, HundredMillionCharactersWithDisguisesInBoundedMemory) {
  writeWords("a\nxay");
  std::ofstream(dir.path() / "filter.ini", std::ios::binary)
      << "lookalikes = on\nrepeats = on\nspaced = on\n";
  auto m = loadAndInit();
  for (const char fill : {'a', ' ', '*'}) {
    sayTextCalls().clear();
    HostString message(std::string(100000000, fill));
    std::vector<char> out(QV_OUT_SIZE, '\x55');
    const std::size_t before = peakMemory();
    captureStderr([&] { m->processor(message.chars(), out.data()); });
    if (kMeasuresMemory) {
      EXPECT_LE(peakMemory() - before, 64 * kMiB) << fill;
    }
    EXPECT_EQ(std::string(out.data()), std::string(QV_OUT_CHARS, fill == ' ' ? ' ' : '*'));
    EXPECT_EQ(sayTextCalls().size(), fill == 'a' ? 1u : 0u) << fill;
  }
}

// Memory running out at any one allocation inside processor: the message comes back masked as
// the rules say, or (allow.txt only ever unmasks) masked as if there were no allow.txt, or,
// when even that cannot be done, empty: never with a root unmasked, and nothing escapes to
// the host. Every allocation of the call is made to fail in turn, each in a fresh module.
TEST_F(HostileTest, OutOfMemoryInProcessorNeverHandsBackARoot) {
  std::string message, allowed, withoutAllow;
  for (int k = 0; k < 20; ++k) {
    message += cp("команда идиот, ");
    allowed += cp("команда *****, ");
    withoutAllow += cp("ко****а *****, ");
  }
  for (const bool withAllowFile : {true, false}) {
    const std::string& exact = withAllowFile ? allowed : withoutAllow;
    bool fellBack = false, emptied = false, reachedTheEnd = false;
    for (long k = 0; k < 10000 && !reachedTheEnd; ++k) {
      const fs::path folder =
          dir.path() / (std::to_string(withAllowFile) + "-" + std::to_string(k));
      fs::create_directories(folder);
      std::ofstream(folder / "words.txt", std::ios::binary) << "";
      if (withAllowFile) std::ofstream(folder / "allow.txt", std::ios::binary) << cp("команд");
      Module m(folder);
      captureStderr([&] { m.init(); });
      HostString text(message);
      std::vector<char> out(QV_OUT_SIZE, '\x55');
      sayTextCalls().clear();
      sayTextCalls().reserve(4);  // the host's record of the notice allocates nothing
      bool failed = false;
      captureStderr([&] {
        failAllocationAfter(k);
        m.processor(text.chars(), out.data());
        failed = allocationFailed();
        stopFailingAllocations();
      });
      const std::string got = out.data();
      reachedTheEnd = !failed;
      if (!failed) {
        EXPECT_EQ(got, exact) << "no allocation failed";
      } else if (got.empty()) {
        emptied = true;
      } else if (withAllowFile && got == withoutAllow) {
        fellBack = true;
        EXPECT_EQ(sayTextCalls().size(), 1u);
      } else {
        EXPECT_EQ(got, exact) << "allocation " << k << " failed";
      }
      EXPECT_EQ(out[QV_OUT_CHARS], '\0');
    }
    EXPECT_TRUE(reachedTheEnd);
    EXPECT_TRUE(emptied) << "no failure left the output empty";
    if (withAllowFile) {
      EXPECT_TRUE(fellBack) << "no failure in allow.txt's part fell back on masking in full";
    }
  }
}

// Resident memory of this process now, in bytes.
std::size_t residentMemory() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// One long message leaves no large working space behind: after the call the module holds at
// most 64 MB more than before it (an entry holding "*" makes the whole message count; allow.txt
// has working space of its own).
struct KeptCase {
  const char* name;
  std::string words, allow;
  char fill;
};
class WorkingSpaceTest : public HostileTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(WorkingSpaceTest, NotKeptAfterALongMessage) {
  const KeptCase& c = GetParam();
  writeWords(c.words);
  if (!c.allow.empty()) std::ofstream(dir.path() / "allow.txt", std::ios::binary) << c.allow;
  auto m = loadAndInit();
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  std::size_t before = 0;
  {
    HostString message(std::string(100000000, c.fill));
    before = residentMemory();
    captureStderr([&] { m->processor(message.chars(), out.data()); });
  }
  const std::size_t message = 100000000;
  if (kMeasuresMemory) {
    EXPECT_LE(residentMemory(), before - message + 64 * kMiB);
  }
  EXPECT_EQ(process(*m, "x y xay"), "x y ***");
}

INSTANTIATE_TEST_SUITE_P(Lists, WorkingSpaceTest,
                         ::testing::Values(KeptCase{"Starred", "x*y\nxay", "", 'a'},
                                           KeptCase{"StarredWithAllow", "x*y\nxay", "zzz", 'a'},
                                           KeptCase{"PlainWithAllow", "xay\na", "a", 'a'}),
                         [](const auto& info) { return info.param.name; });

// s repeated to n characters.
std::string repeated(const std::string& s, std::size_t n) {
  std::string out;
  while (out.size() < n) out += s;
  return out.substr(0, n);
}

// allow.txt keeps a long message within the same bounds: the part past the cut only asks
// whether a masking there stays, in at most 64 MB beyond the host's own message.
struct LongAllowedCase {
  const char* name;
  std::string words, allow;
  std::string head;  // the message: head, then fill up to 10^8 bytes
  std::string fill;
  std::string shown;  // its first 15001 characters as the host gets them
  bool notice;
};
class LongAllowedTest : public HostileTest,
                        public ::testing::WithParamInterface<LongAllowedCase> {};

TEST_P(LongAllowedTest, BoundedAndExact) {
  const LongAllowedCase& c = GetParam();
  writeWords(c.words);
  std::ofstream(dir.path() / "allow.txt", std::ios::binary) << c.allow;
  auto m = loadAndInit();
  std::string text = c.head;
  while (text.size() < 100000000) text += c.fill;
  HostString message(text);
  text = {};
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  const std::size_t before = peakMemory();
  captureStderr([&] { m->processor(message.chars(), out.data()); });
  if (kMeasuresMemory) {
    EXPECT_LE(peakMemory() - before, 64 * kMiB);
  }
  EXPECT_EQ(std::string(out.data()), c.shown);
  EXPECT_EQ(sayTextCalls().size(), c.notice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LongAllowedTest,
    ::testing::Values(LongAllowedCase{"CleanHeadThenRoots", "", "zzz",
                                      std::string(QV_OUT_CHARS, '.'), cp("хер "),
                                      std::string(QV_OUT_CHARS, '.'), true},
                      LongAllowedCase{"EveryMaskingUndone", "a", "a", "", "a",
                                      std::string(QV_OUT_CHARS, 'a'), false},
                      LongAllowedCase{"RootsUndoneAllTheWay", "", cp("команд"), "", cp("команда "),
                                      repeated(cp("команда "), QV_OUT_CHARS), false}),
    [](const auto& info) { return info.param.name; });

struct HugeCase {
  const char* name;
  std::size_t length;
};
class HugeMessageTest : public HostileTest, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(HugeMessageTest, CutAt15001AndMasked) {
  auto m = loadAndInit();
  std::string text(GetParam().length, 'x');
  for (std::size_t at = 0; at + 3 <= text.size(); at += 4999) text.replace(at, 3, cp("хер"));
  HostString message(text);
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  captureStderr([&] { m->processor(message.chars(), out.data()); });
  std::string expected = text.substr(0, QV_OUT_CHARS);
  for (std::size_t at = 0; at + 3 <= expected.size(); at += 4999) expected.replace(at, 3, "***");
  EXPECT_EQ(std::string(out.data()), expected);
  EXPECT_EQ(out[QV_OUT_CHARS], '\0');
  EXPECT_EQ(message.header()->refCount, 1);
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeMessageTest,
                         ::testing::Values(HugeCase{"OneMegabyte", 1u << 20},
                                           HugeCase{"HundredMegabytes", 100u << 20}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace filter::testing

// Hostile input through the real module: huge and binary word files, huge messages. Each must
// return with the exact result; how long it takes belongs in the benchmarks.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>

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
    if (hadWordFile) EXPECT_EQ(snapshot(dir.path()), before) << "init changed the folder";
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

TEST_F(HostileTest, EveryByteValue) {
  std::string garbage;
  for (int b = 1; b < 256; ++b) garbage += static_cast<char>(b);
  writeWords(garbage + std::string(1, '\0') + "zz");
  auto m = loadAndInit();
  // Cut at CR and LF: the bytes 1-9, 11-12 and 14-255 form three entries, none of which
  // occurs in this message; the entry after the zero byte is never read.
  EXPECT_EQ(process(*m, "zz " + cp("хер")), "zz ***");
}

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

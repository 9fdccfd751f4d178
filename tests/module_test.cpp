// The real module through its exports: the texts it hands out, and the frame of each message
// (the notice through SayText, the beep, the copy into the host's buffer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include "module_fixture.h"
#include "test_support.h"

namespace filter::testing {
namespace {

// A loaded copy of the module in a folder of its own, initialised with an empty word file.
class ModuleTest : public ::testing::Test {
 protected:
  // SayText calls are recorded in a list that outlives one test, so it is emptied here: the checks
  // on sayTextCalls().size() then count this test's notices alone. The module is loaded but init
  // is left to the tests, since some of them check the behaviour before it.
  void SetUp() override {
    sayTextCalls().clear();
    module = std::make_unique<Module>(dir.path());
  }
  void initQuietly() {
    // What init prints on standard error is dropped here, so a later captureStderr holds just what
    // the processor call wrote, such as the "\a" of the beep.
    captureStderr([&] { module->init(); });
  }

  // Declared before module, so it is destroyed after it: the folder outlasts the module loaded
  // from it.
  TempDir dir;
  std::unique_ptr<Module> module;
};

TEST(ModuleExports, ExactlyTheFourEntryPoints) {
  // nm lists the symbols the module defines for dynamic linking. The deleter is pclose, as a
  // stream from popen must not be closed with fclose.
  std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -D --defined-only " FILTER_MODULE_PATH, "r"),
                                           pclose);
  ASSERT_TRUE(nm);
  std::set<std::string> names;
  char type = 0;
  // One byte more than the 255 characters the scan format lets in, for the terminating zero.
  char name[256];
  unsigned long long address = 0;
  while (std::fscanf(nm.get(), "%llx %c %255s", &address, &type, name) == 3) names.insert(name);
  // Comparing whole sets catches an export too many as well as a missing one, and the order of
  // nm's lines does not matter.
  EXPECT_EQ(names, (std::set<std::string>{"about", "category", "init", "processor"}));
}

TEST_F(ModuleTest, CategoryAndAboutBeforeInit) {
  EXPECT_EQ(module->category(), 0);
  const char* text = module->about();
  EXPECT_EQ(std::string(text), expectedAbout());
  EXPECT_EQ(module->about(), text) << "the same pointer on every call";
  EXPECT_EQ(std::string(text).find('\n'), std::string::npos);
}

// A host that runs every line it shows through the filter, the notice too: processor entered
// again from inside SayText masks and copies, but neither beeps nor posts a notice, and the
// outer call's output stays its own.
struct NoticeFilteredCase {
  const char* name;
  std::string words;           // words.txt
  std::string message;         // UTF-8
  std::string expected;        // UTF-8
  std::string noticeFiltered;  // the notice as the inner call hands it back, UTF-8
};
class NoticeFilteredTest : public ModuleTest,
                           public ::testing::WithParamInterface<NoticeFilteredCase> {};

TEST_P(NoticeFilteredTest, OneLevelAndTheOuterOutputExact) {
  const NoticeFilteredCase& c = GetParam();
  // The list must be on disk before initQuietly, because init is what reads it.
  std::ofstream(dir.path() / "words.txt", std::ios::binary) << cp(c.words);
  initQuietly();
  std::vector<std::string> inner;
  // The hook captures inner by reference and enters processor while the outer call is still
  // running. It has an output buffer of its own, so if the outer text comes out wrong, the
  // module's own state was mixed up between the two calls.
  onSayText() = [&](const char* notice) {
    std::vector<char> out(QV_OUT_SIZE, '\x55');
    module->processor(notice, out.data());
    inner.push_back(out.data());
  };
  std::string out, err;
  err = captureStderr([&] { out = module->process(cp(c.message)); });
  // Taken out before the locals it captured go out of scope; a later test's notice would otherwise
  // call into dead references.
  onSayText() = nullptr;
  EXPECT_EQ(cp1251::toUtf8(out), c.expected);
  EXPECT_EQ(err, "\a") << "one beep, from the outer call";
  ASSERT_EQ(sayTextCalls().size(), 1u);
  // One entry means SayText was entered once: a notice posted by the inner call would have run the
  // hook again.
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(cp1251::toUtf8(inner[0]), c.noticeFiltered);
}

// In NoticeClean the word "q" is not in the notice, so the inner call returns it whole; in
// NoticeMaskedToo "не" also hits its "Не", as case is ignored. In Long the root starts at
// character 20,001, past the 15,001 handed out: the output is all x, yet the notice is still
// posted.
INSTANTIATE_TEST_SUITE_P(
    Hosts, NoticeFilteredTest,
    ::testing::Values(NoticeFilteredCase{"NoticeClean", "q", "q идиот", "* *****",
                                         "Ташвик: Не ругайтесь!"},
                      NoticeFilteredCase{"NoticeMaskedToo", "не", "не идиот", "** *****",
                                         "Ташвик: ** ругайтесь!"},
                      NoticeFilteredCase{"Long", "не", std::string(20000, 'x') + "не",
                                         std::string(QV_OUT_CHARS, 'x'), "Ташвик: ** ругайтесь!"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModuleTest, ProcessorBeforeInitMasksNothing) {
  // "идиот" is a built-in root, so its passing unmasked shows that the built-in list too is empty
  // until init.
  EXPECT_EQ(module->process(cp("идиот")), cp("идиот"));
  EXPECT_TRUE(sayTextCalls().empty());
}

TEST_F(ModuleTest, ExampleEndToEnd) {
  initQuietly();
  HostString message(cp("Ну ты ИДИОТ, Вася"));
  // The filler is not zero, so each zero found afterwards was written by the module.
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  const std::string err = captureStderr([&] { module->processor(message.chars(), out.data()); });
  EXPECT_EQ(std::string(out.data()), cp("Ну ты *****, Вася"));
  // The last place is zeroed even for a short text, besides the zero that ends the text itself.
  EXPECT_EQ(out[QV_OUT_CHARS], '\0');
  EXPECT_EQ(err, "\a") << "one beep";
  ASSERT_EQ(sayTextCalls().size(), 1u);
  EXPECT_EQ(noticeMismatch(sayTextCalls()[0]), "");
  EXPECT_EQ(message.header()->refCount, 1) << "the reference is given back";
  EXPECT_EQ(message.view(), cp("Ну ты ИДИОТ, Вася")) << "the host's text is unchanged";
}

TEST_F(ModuleTest, NoRootNoNotice) {
  initQuietly();
  std::string out;
  const std::string err = captureStderr([&] { out = module->process(cp("Привет, Вася")); });
  EXPECT_EQ(out, cp("Привет, Вася"));
  EXPECT_EQ(err, "");
  EXPECT_TRUE(sayTextCalls().empty());
}

TEST_F(ModuleTest, ThreeOccurrencesOneNotice) {
  initQuietly();
  std::string out;
  // The root "дур" covers three letters of "дурак", so "ак" stays. Three maskings in one message
  // still give one beep and one notice.
  const std::string err = captureStderr([&] { out = module->process(cp("хер, дурак и fuck")); });
  EXPECT_EQ(out, cp("***, ***ак и ****"));
  EXPECT_EQ(err, "\a");
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

TEST_F(ModuleTest, ConstantMessageCountLeftAlone) {
  initQuietly();
  // A count of -1 marks a constant string: it must still be -1 after the call, where an ordinary
  // message ends at the 1 it started with.
  HostString message(cp("хер"), -1);
  std::vector<char> out(QV_OUT_SIZE);
  captureStderr([&] { module->processor(message.chars(), out.data()); });
  EXPECT_EQ(message.header()->refCount, -1);
  EXPECT_EQ(std::string(out.data()), "***");
}

TEST_F(ModuleTest, NullAndEmptyMessages) {
  initQuietly();
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  module->processor(nullptr, out.data());
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[QV_OUT_CHARS], '\0');
  // Filled again so the zeros left by the null message cannot pass for those of the empty one.
  std::fill(out.begin(), out.end(), '\x55');
  HostString empty("");
  module->processor(empty.chars(), out.data());
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[QV_OUT_CHARS], '\0');
  EXPECT_TRUE(sayTextCalls().empty());
}

TEST_F(ModuleTest, EmbeddedZeroEndsTheOutput) {
  initQuietly();
  std::string out;
  // The explicit length 2 keeps the zero in the text; built from the bare literal, the string
  // would end after "a".
  captureStderr([&] { out = module->process(std::string("a\0", 2) + cp("хер")); });
  EXPECT_EQ(out, "a");
  EXPECT_EQ(sayTextCalls().size(), 1u) << "the text after the zero was masked all the same";
}

// Long messages: out holds the first 15001 characters, masked, and out[15001] is zero. The
// root stands across the cut where the length allows it.
struct LengthCase {
  const char* name;
  std::size_t length;
};
class LongMessageTest : public ModuleTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LongMessageTest, CutAt15001) {
  initQuietly();
  const std::size_t n = GetParam().length;
  std::string text(n, 'x');
  const std::string root = cp("хер");
  // For 15,000 and 15,001 the root is the last three characters (at 14,997 and 14,998). From
  // 15,002 on it starts at 14,999, so two of its letters are handed out and the third falls past
  // the cut.
  const std::size_t at = std::min<std::size_t>(QV_OUT_CHARS - 2, n - root.size());
  text.replace(at, root.size(), root);
  HostString message(text);
  std::vector<char> out(QV_OUT_SIZE, '\x55');
  captureStderr([&] { module->processor(message.chars(), out.data()); });
  std::string expected = text;
  expected.replace(at, root.size(), "***");
  // Cut after masking, not before: a root cut to two letters would no longer match, while the
  // module must show "**" at the end.
  expected.resize(std::min<std::size_t>(n, QV_OUT_CHARS));
  EXPECT_EQ(std::string(out.data()), expected);
  EXPECT_EQ(out[QV_OUT_CHARS], '\0');
  EXPECT_EQ(message.view(), text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongMessageTest,
                         ::testing::Values(LengthCase{"L15000", 15000}, LengthCase{"L15001", 15001},
                                           LengthCase{"L15002", 15002},
                                           LengthCase{"L20000", 20000}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace filter::testing

// The stand-in host as a user runs it: UTF-8 lines in, filtered lines out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace filter::testing {
namespace {

namespace fs = std::filesystem;

struct QuorvRun {
  std::string out, err;
  int status;
};

// Runs quorv with args in a shell, input on standard input, in a folder of its own holding a
// copy of the module (so the first start's words.txt lands there).
QuorvRun quorv(const std::string& args, const std::string& input, const fs::path& dir) {
  fs::create_directories(dir / "plugins");
  fs::copy_file(FILTER_MODULE_PATH, dir / "plugins" / "filter.qvx",
                fs::copy_options::overwrite_existing);
  fs::copy_file(FILTER_QUORV_PATH, dir / "quorv", fs::copy_options::overwrite_existing);
  { std::ofstream(dir / "in.txt", std::ios::binary) << input; }
  const std::string cmd = "cd '" + dir.string() + "' && LC_ALL=C.UTF-8 ./quorv " + args +
                          " < in.txt > out.txt 2> err.txt";
  const int status = std::system(cmd.c_str());
  return {readFile(dir / "out.txt"), readFile(dir / "err.txt"), WEXITSTATUS(status)};
}

class QuorvTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("quorv-test-" + std::to_string(getpid()));
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(QuorvTest, FiltersPipedLines) {
  const QuorvRun r = quorv("", "Ну ты ИДИОТ, Вася\nПривет\nкоманда\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Ну ты *****, Вася\nПривет\nко****а\n");
  EXPECT_NE(r.err.find("About\n"), std::string::npos) << "first start shows the about text";
  EXPECT_NE(r.err.find("Ташвик: Не ругайтесь!\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "plugins" / "words.txt"));
}

TEST_F(QuorvTest, UnrepresentableCharactersBecomeQuestionMarks) {
  const QuorvRun r = quorv("", "мир 😀 \xFF хер\n", dir);
  EXPECT_EQ(r.out, "мир ? ? ***\n");
}

TEST_F(QuorvTest, InitFailureIsPrintedAndTheHostGoesOn) {
  fs::create_directories(dir / "plugins" / "words.txt");
  const QuorvRun r = quorv("", "хер\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("init failed: File access denied\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "хер\n") << "an empty list masks nothing";
}

TEST_F(QuorvTest, AboutAndHelp) {
  const QuorvRun about = quorv("--about", "", dir);
  EXPECT_EQ(about.status, 0);
  EXPECT_EQ(about.out.find("Фильтр слов\nВерсия " FILTER_VERSION "\n\n"), 0u) << about.out;
  const QuorvRun help = quorv("--help", "", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--plugin PATH"), std::string::npos);
  EXPECT_EQ(quorv("--bogus", "", dir).status, 2);
}

}  // namespace
}  // namespace filter::testing

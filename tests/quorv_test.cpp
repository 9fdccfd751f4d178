// The stand-in host as a user runs it: UTF-8 lines in, filtered lines out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace filter::testing {
namespace {

namespace fs = std::filesystem;

struct QuorvRun {
  std::string out, err;
  // The exit code, taken out of what std::system returns. The tests rely on 0 for success with no
  // findings, 1 for a check with findings and 2 for a run that was refused or could not be done.
  int status;
};

// Runs quorv with args in a shell, input on standard input, in a folder of its own holding a
// copy of the module (so the first start's words.txt lands there).
// The language comes from env (English unless it says otherwise); memoryKb, when set, bounds
// its address space.
QuorvRun quorv(const std::string& args, const std::string& input, const fs::path& dir,
               const std::string& env = "LC_ALL=C.UTF-8", std::size_t memoryKb = 0) {
  // Files already in the folder stay, so a test can write words.txt or filter.ini first and then
  // run the host several times. Only the programs and the in, out and err files are replaced by
  // each run.
  fs::create_directories(dir / "plugins");
  fs::copy_file(FILTER_MODULE_PATH, dir / "plugins" / "filter.qvx",
                fs::copy_options::overwrite_existing);
  fs::copy_file(FILTER_QUORV_PATH, dir / "quorv", fs::copy_options::overwrite_existing);
  { std::ofstream(dir / "in.txt", std::ios::binary) << input; }
  // The bound is set inside the shell that std::system starts, in units of 1024 bytes, so it holds
  // for quorv and not for the test program.
  const std::string limit = memoryKb ? "ulimit -v " + std::to_string(memoryKb) + " && " : "";
  // The three language variables are cleared before env is applied, so the developer's own locale
  // cannot change the expected texts. args goes to the shell unquoted: spaces in it separate
  // arguments. Input comes from a file, which spares quoting and lets it hold any bytes.
  const std::string cmd = "cd '" + dir.string() + "' && " + limit +
                          "env -u LC_ALL -u LC_MESSAGES -u LANG " + env + " ./quorv " + args +
                          " < in.txt > out.txt 2> err.txt";
  const int status = std::system(cmd.c_str());
  // Read after the shell has ended, when both files are complete. Each run overwrites them, so the
  // texts are kept in the result.
  return {readFile(dir / "out.txt"), readFile(dir / "err.txt"), WEXITSTATUS(status)};
}

class QuorvTest : public ::testing::Test {
 protected:
  // The process number keeps test programs running at the same time apart. Tests within one
  // program share the path, one after another, which is why TearDown has to remove the folder: a
  // words.txt left behind would change the next test's list.
  fs::path dir = fs::temp_directory_path() / ("quorv-test-" + std::to_string(getpid()));
  void TearDown() override { fs::remove_all(dir); }
  // Writes a file beside the module (creating the folder).
  void writePluginFile(const std::string& name, const std::string& content) {
    fs::create_directories(dir / "plugins");
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before quorv starts. The bytes are written as given: text that is to be Windows-1251 must go
    // through cp first.
    std::ofstream(dir / "plugins" / name, std::ios::binary) << content;
  }
};

TEST_F(QuorvTest, FiltersPipedLines) {
  const QuorvRun r = quorv("", "Ну ты ИДИОТ, Вася\nПривет\nкоманда\n", dir);
  EXPECT_EQ(r.status, 0);
  // The root "манд" starts at the third letter of "команда", so "ко" and the last "а" stay around
  // four asterisks.
  EXPECT_EQ(r.out, "Ну ты *****, Вася\nПривет\nко****а\n");
  EXPECT_NE(r.err.find("About\n"), std::string::npos) << "first start shows the about text";
  // The notice and the about text go to standard error, so standard output holds the filtered
  // lines and nothing else, as the exact comparison above requires.
  EXPECT_NE(r.err.find("Ташвик: Не ругайтесь!\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "plugins" / "words.txt"));
}

TEST_F(QuorvTest, UnrepresentableCharactersBecomeQuestionMarks) {
  // The emoji is four bytes but one character, so it gives one question mark; \xFF is not valid
  // UTF-8 and gives one of its own. The text after both is still filtered.
  const QuorvRun r = quorv("", "мир 😀 \xFF хер\n", dir);
  EXPECT_EQ(r.out, "мир ? ? ***\n");
}

TEST_F(QuorvTest, InitFailureIsPrintedAndTheHostGoesOn) {
  // A folder with the word file's name makes init fail without depending on file permissions,
  // which would not stop a test run as root.
  fs::create_directories(dir / "plugins" / "words.txt");
  const QuorvRun r = quorv("", "хер\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("init failed: File access denied\n"), std::string::npos) << r.err;
  // Even the built-in root "хер" passes: after a failed init the list is empty, not reduced to the
  // built-in roots.
  EXPECT_EQ(r.out, "хер\n") << "an empty list masks nothing";
}

TEST_F(QuorvTest, AboutAndHelp) {
  const QuorvRun about = quorv("--about", "", dir);
  EXPECT_EQ(about.status, 0);
  // Position 0 and not just "found": the about text has to open the output.
  EXPECT_EQ(about.out.find("Фильтр слов\nВерсия " FILTER_VERSION "\n\n"), 0u) << about.out;
  const QuorvRun help = quorv("--help", "", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--plugin PATH"), std::string::npos);
  // An unknown option is refused with status 2, so it cannot be mistaken for a check that had
  // findings.
  EXPECT_EQ(quorv("--bogus", "", dir).status, 2);
}

// --- --check -------------------------------------------------------------------------------

struct CheckCase {
  const char* name;
  const char* fixture;
  int status;
  // Matched as parts of the output, so an entry may stop in the middle of a line, before a path or
  // a list of words that may change.
  std::vector<std::string> expected;  // lines that must appear (UTF-8)
};

class QuorvCheckTest : public QuorvTest, public ::testing::WithParamInterface<CheckCase> {};

// The fixture is named on the command line, so the word file in the plugins folder plays no part
// as the checked list.
TEST_P(QuorvCheckTest, ReportsFindings) {
  const CheckCase& c = GetParam();
  const std::string path = std::string(FILTER_FIXTURES) + "/" + c.fixture;
  const QuorvRun r = quorv("--check " + path, "", dir);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  for (const std::string& line : c.expected)
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, QuorvCheckTest,
    ::testing::Values(
        CheckCase{"Utf8ReadAndConverted",
                  "utf8.txt",
                  1,
                  {"note: read as UTF-8 with a byte order mark, converted to Windows-1251",
                   "line 1 'хер' masks 3 common words", "26 entries read: 2 from"}},
        CheckCase{"NeverMask",
                  "never.txt",
                  1,
                  {"line 2 '': empty line: masks nothing", "line 3 '**': only \"*\": masks nothing",
                   "line 4 'AB': duplicate of line 1 'ab'",
                   "line 5 'xaby': contains line 1 'ab', which always masks first",
                   "30 entries read: 6 from", "5 findings"}},
        CheckCase{"Spaces",
                  "spaces.txt",
                  1,
                  {"line 1 'хер ': leading or trailing space", "line 2 '\\x09дебил': leading"}},
        CheckCase{"InnocentWords",
                  "innocent.txt",
                  1,
                  {"line 1 'манд' masks 19 common words, e.g. команда",
                   "note: built-in #8 'манд': duplicate of line 1 'манд'"}},
        CheckCase{
            "Clean", "clean.txt", 0, {"note: built-in #1 'дур' masks", "процедура", "0 findings"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuorvTest, CheckOfAnUnreadableFileFailsWithInitsError) {
  const QuorvRun missing = quorv("--check " + (dir / "nowhere.txt").string(), "", dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("File not found"), std::string::npos) << missing.err;
  fs::create_directories(dir);
  // A named pipe exists but has no writer, and an ordinary open for reading would wait for one
  // without end. The check must report that it cannot open the file instead of hanging. The pipe
  // is made inside the lambda so that it is there before quorv runs.
  const QuorvRun fifo = [&] {
    const std::string p = (dir / "fifo.txt").string();
    std::system(("mkfifo '" + p + "'").c_str());
    return quorv("--check " + p, "", dir);
  }();
  EXPECT_EQ(fifo.status, 2);
  EXPECT_NE(fifo.err.find("Cannot open file"), std::string::npos) << fifo.err;
}

TEST_F(QuorvTest, CheckOfAFolderSaysSo) {
  fs::create_directories(dir / "folder");
  const QuorvRun r = quorv("--check " + (dir / "folder").string(), "", dir);
  EXPECT_EQ(r.status, 2);
  // A folder gets a message of its own in place of init's error text, with the same status 2 as
  // other lists that cannot be read.
  EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
}

// Odd files: a zero byte ending the list early, lines outside the code page, millions of
// empty lines (told as one finding, in bounded output).
TEST_F(QuorvTest, CheckOfOddFiles) {
  fs::create_directories(dir);
  {
    std::ofstream(dir / "zero.txt", std::ios::binary)
        << std::string("ab\r\ncd\0ef\r\ngh\r\nij\r\n", 17);
  }
  const QuorvRun zero = quorv("--check " + (dir / "zero.txt").string(), "", dir);
  EXPECT_EQ(zero.status, 1);
  EXPECT_NE(zero.out.find("line 2: a zero character ends the list there: the 2 lines after it "
                          "are ignored"),
            std::string::npos)
      << zero.out;

  // The same in UTF-16: the zero unit at the start of line 3, one line after it.
  {
    const std::string le = std::string(
        "\xFF\xFE"
        "a\0b\0\r\0\n\0c\0\r\0\n\0\0\0x\0\r\0\n\0y\0\r\0\n\0",
        30);
    std::ofstream(dir / "zero16.txt", std::ios::binary) << le;
  }
  const QuorvRun zero16 = quorv("--check " + (dir / "zero16.txt").string(), "", dir);
  EXPECT_NE(zero16.out.find("line 3: a zero character ends the list there: the 1 line after "
                            "it is ignored"),
            std::string::npos)
      << zero16.out;

  { std::ofstream(dir / "emoji.txt", std::ios::binary) << "козел\n\xF0\x9F\x99\x82\nдебил\n"; }
  const QuorvRun emoji = quorv("--check " + (dir / "emoji.txt").string(), "", dir);
  EXPECT_NE(emoji.out.find("note: read as UTF-8, converted to Windows-1251"), std::string::npos);
  EXPECT_NE(emoji.out.find("line 2: holds a character that Windows-1251 cannot hold"),
            std::string::npos)
      << emoji.out;

  {
    // A named stream in a block of its own: it must be closed, with its last bytes written, before
    // the check reads the file.
    std::ofstream out(dir / "empty.txt", std::ios::binary);
    out << "ab\n";
    const std::string block(1 << 20, '\n');
    for (int i = 0; i < 5; ++i) out << block;
  }
  const QuorvRun empty = quorv("--check " + (dir / "empty.txt").string(), "", dir);
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.out.find("lines 2-5242881: empty lines: they mask nothing"), std::string::npos)
      << empty.out.substr(0, 2000);
  // One finding per empty line would run to many megabytes; the bound shows they are gathered into
  // one.
  EXPECT_LT(empty.out.size(), 20000u);
}

TEST_F(QuorvTest, CheckReadsTheModulesWordFileByDefault) {
  fs::create_directories(dir / "plugins");
  std::ofstream(dir / "plugins" / "words.txt", std::ios::binary) << "ab\r\nab\r\n";
  // With no path after --check, the list is the words.txt beside the module in the plugins folder.
  const QuorvRun r = quorv("--check", "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 2 'ab': duplicate of line 1 'ab'"), std::string::npos) << r.out;
}

// --- --explain ---------------------------------------------------------------------------------

// Each explained line: the module's output, then the steps. Applying the steps to the message
// must give exactly the module's output.
TEST_F(QuorvTest, ExplainAgreesWithTheModule) {
  fs::create_directories(dir / "plugins");
  // The first entry contains the built-in root "идиот", so the order of the list shows in the
  // steps. The second holds an asterisk itself, so a literal asterisk in a message can be part of
  // what is masked.
  std::ofstream(dir / "plugins" / "words.txt", std::ios::binary) << cp("идиотизм\r\n*b\r\n");
  const std::vector<std::string> messages = {
      "Ну ты ИДИОТ, Вася", "идиотизм и идиот", "команда корабля", "ab*b scrap", "чисто", ""};
  std::string input;
  for (const auto& m : messages) input += m + "\n";
  const QuorvRun r = quorv("--explain", input, dir);
  ASSERT_EQ(r.status, 0);
  std::istringstream out(r.out);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(out, line)) lines.push_back(line);
  std::size_t at = 0;
  for (const std::string& message : messages) {
    ASSERT_LT(at, lines.size());
    // The output line comes first in each block, and is there for the empty message too. None of
    // the messages begins with two spaces, so a line that does is a step.
    const std::string masked = lines[at++];
    // Positions in the steps count characters. In Windows-1251 a character is one byte, so they
    // can be used as indexes here, which would fail on the UTF-8 text.
    std::string rebuilt = cp(message);
    for (; at < lines.size() && lines[at].rfind("  ", 0) == 0; ++at) {
      // "  line 1 'идиотизм' at 1: 'идиотизм'" or "  built-in #19 'идиот' at 7: 'ИДИОТ'"
      const std::size_t p = lines[at].rfind(" at ");
      // Searched from the position on, so a colon and quote inside the entry's own text cannot be
      // taken for this one.
      const std::size_t colon = lines[at].find(": '", p);
      // The digits lie between " at " (four characters) and the colon; the printed positions start
      // at 1 and the string's at 0.
      const std::size_t pos = std::stoul(lines[at].substr(p + 4, colon - p - 4)) - 1;
      // Three characters are skipped for the colon, space and opening quote; the length leaves out
      // those three and the closing quote as well.
      const std::string covered = cp(lines[at].substr(colon + 3, lines[at].size() - colon - 4));
      // A step must name the text that stands there now, or lie wholly where asterisks already
      // are. A step with a wrong position or text fails here, near its cause, and not just in the
      // final comparison.
      ASSERT_EQ(rebuilt.substr(pos, covered.size()).find_first_not_of('*') == std::string::npos ||
                    rebuilt.substr(pos, covered.size()) == covered,
                true)
          << lines[at];
      // The replacement is as long as what it covers, so the positions in the following steps stay
      // right.
      rebuilt.replace(pos, covered.size(), std::string(covered.size(), '*'));
    }
    EXPECT_EQ(cp1251::toUtf8(rebuilt), masked) << message;
  }
  // From the second message: the longer entry of the file is tried before the built-in root inside
  // it, so the whole word is covered by one step.
  EXPECT_NE(r.out.find("  line 1 'идиотизм' at 1: 'идиотизм'"), std::string::npos) << r.out;
  // From the first message: "Ну ты " takes six characters, so the root is at 7. The step quotes
  // the text as written in the message, in capitals, and the root as it stands in the list.
  EXPECT_NE(r.out.find("  built-in #19 'идиот' at 7: 'ИДИОТ'"), std::string::npos) << r.out;
}

// Lists too large for the memory there is: the module's init fails with its error, and the
// tool's own copy of the filter says so and stops, in the user's language, never aborting.
TEST_F(QuorvTest, ListsBeyondTheMemoryThereIsAreAnErrorNotACrash) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime reserves more than the bound";
  // A fixed seed gives the same list on each run, so the memory it needs does not vary.
  std::mt19937 rng(7);
  std::string words;
  while (words.size() < (std::size_t{4} << 20)) {
    // Each word has 4 to 12 letters; the length is drawn once, as the loop starts. The values 0xE0
    // to 0xFF are the letters "а" to "я" in Windows-1251, except "ё", so the file is valid text.
    for (std::size_t k = 4 + rng() % 9; k > 0; --k) words += static_cast<char>(0xE0 + rng() % 32);
    words += "\r\n";
  }
  writePluginFile("words.txt", words);
  // The three disguises are on so that the filter is built with all of them over the four-megabyte
  // list.
  writePluginFile("filter.ini", "lookalikes = on\r\nrepeats = on\r\nspaced = on\r\n");
  for (const auto& [env, says] :
       {std::pair<std::string, std::string>{"LC_ALL=C.UTF-8", "quorv: out of memory"},
        {"LC_ALL=ru_RU.UTF-8", "quorv: не хватает памяти"}}) {
    // 100 * 1024 units of 1024 bytes bound the address space to 100 MiB. --explain is used because
    // that mode builds the tool's own filter besides the module's.
    const QuorvRun r = quorv("--explain", "хер\n", dir, env, 100 * 1024);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    // The C++ runtime prints this word when an exception is not caught, so its absence shows the
    // shortage was handled and not just that the right message came first.
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  }
}

// allow.txt beside words.txt: checked like it, and its lines shown where they undo a masking.
// Whether text holds before, a number, then after (an entry named by its number in a list
// whose numbering the test need not know).
bool holdsNumbered(const std::string& text, const std::string& before, const std::string& after) {
  // An occurrence of before may be followed by other text, so the search goes on from the next
  // character until one fits: with several "extended #" steps in the output, the wanted one need
  // not be first.
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    std::size_t k = at + before.size();
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    // At least one digit is required, and after must follow it directly. For "\n  extended #12
    // 'мудак' at 4", k passes over "12" and the comparison starts at the space. When the digits
    // end the text, k equals its size, which compare accepts.
    if (k > at + before.size() && text.compare(k, after.size(), after) == 0) return true;
  }
  return false;
}

// With extended = on the tools name the extended list's entries and exceptions, count them,
// and find nothing to note on them (each root can mask, none masks a common word).
TEST_F(QuorvTest, ExtendedListNamedByCheckAndExplain) {
  writePluginFile("words.txt", "");
  writePluginFile("filter.ini", "extended = on\n");
  // --notes asks for every note, so the missing "extended #" below means there is none, not that
  // it was shortened to a summary.
  const QuorvRun check = quorv("--check --notes", "", dir);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("extended #"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(" built-in, "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(" extended; "), std::string::npos) << check.out;

  const QuorvRun r = quorv("--explain", "ты мудак, требуется\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ты *****, требуется\n"), std::string::npos) << r.out;
  // The leading line break ties the step to the start of a line, and the one at the end of after
  // shows that nothing follows, such as a remark that the masking was undone.
  EXPECT_TRUE(holdsNumbered(r.out, "\n  extended #", " 'мудак' at 4: 'мудак'\n")) << r.out;
  // "требуется" starts at 11, so "ебу" is at 13 to 15 and the exception "требу" at 11 to 15 covers
  // it whole. The step is still listed, with what undid it, though the output line shows the word
  // unmasked.
  EXPECT_TRUE(holdsNumbered(r.out, "\n  extended #",
                            " 'ебу' at 13: 'ебу', undone by the extended list's exception "
                            "'требу'\n"))
      << r.out;
}

// With translit = on the tools name the Latin spellings and their exceptions.
TEST_F(QuorvTest, TranslitNamedByCheckAndExplain) {
  writePluginFile("words.txt", "");
  writePluginFile("filter.ini", "translit = on\n");
  const QuorvRun check = quorv("--check", "", dir);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find(" translit; "), std::string::npos) << check.out;
  const QuorvRun r = quorv("--explain", "ty blyad, Kherson\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ty ****d, Kherson\n"), std::string::npos) << r.out;
  // "blya" covers four letters of "blyad", so the "d" stays in the output.
  EXPECT_TRUE(holdsNumbered(r.out, "\n  translit #", " 'blya' at 4: 'blya'\n")) << r.out;
  // The root is quoted as in the list and the covered text as in the message, so "kher" stands
  // beside "Kher".
  EXPECT_TRUE(holdsNumbered(r.out, "\n  translit #",
                            " 'kher' at 11: 'Kher', undone by the translit list's exception "
                            "'kherson'\n"))
      << r.out;
}

TEST_F(QuorvTest, AllowFileCheckedAndExplained) {
  fs::create_directories(dir / "plugins");
  std::ofstream(dir / "plugins" / "words.txt", std::ios::binary) << "";
  // Three lines on purpose: one that works, an empty one, and one whose leading space keeps it
  // from matching at the start of a word. All three are counted in ", 3 from " below.
  std::ofstream(dir / "plugins" / "allow.txt", std::ios::binary) << cp("команд\r\n\r\n рубл");
  const QuorvRun check = quorv("--check", "", dir);
  EXPECT_NE(check.out.find("allow.txt: line 2: empty line: allows nothing"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("allow.txt: line 3 ' рубл': leading or trailing space"),
            std::string::npos);
  // Without allow.txt this root masks 19 common words; the line "команд" keeps 14 of them, which
  // leaves 5, and the example given is one that is still masked.
  EXPECT_NE(check.out.find("'манд' masks 5 common words, e.g. мандарин"), std::string::npos)
      << "allow.txt keeps команда and the like; the rest are counted";
  EXPECT_NE(check.out.find("built-in #14 'бля' masks 19 common words, e.g. рубля"),
            std::string::npos);
  EXPECT_NE(check.out.find("allow.txt keeps a word when it holds it as a line, as 'рубля'"),
            std::string::npos);
  EXPECT_NE(check.out.find(", 3 from "), std::string::npos);

  const QuorvRun r = quorv("--explain", "команда идиот\n", dir);
  EXPECT_EQ(r.status, 0);
  // "команд" covers characters 1 to 6 and so holds the root at 3 to 6, which undoes that step. The
  // second root, at 9, lies outside it and is masked.
  EXPECT_NE(r.out.find("команда *****\n"
                       "  built-in #8 'манд' at 3: 'манд', undone by allow.txt line 1 'команд'\n"
                       "  built-in #19 'идиот' at 9: 'идиот'\n"),
            std::string::npos)
      << r.out;
}

// filter.ini beside the word file: --check names the lines init leaves out or overrides.
TEST_F(QuorvTest, CheckReportsTheSettingsFile) {
  // An empty word file gives the check a list to read and no findings of its own, so the total
  // below is that of filter.ini.
  writePluginFile("words.txt", "");
  writePluginFile(
      "filter.ini",
      "[filter]\n; quiet\nbeep = off\nbeeep = off\nnotice = maybe\nnotice\nbeep = on\n");
  const QuorvRun r = quorv("--check", "", dir);
  EXPECT_EQ(r.status, 1);
  for (const std::string line :
       {"filter.ini: line 4: unknown setting 'beeep': the line is left out (known: lookalikes, "
        "repeats, spaced, extended, translit, beep, notice)",
        "filter.ini: line 5: 'maybe' is not a value for notice: the line is left out (on/off, "
        "yes/no, true/false, 1/0)",
        "filter.ini: line 6: 'notice' is not \"key = value\", a comment or [filter]: the line is "
        "left out",
        "filter.ini: line 7: beep again: this line wins over line 3"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("4 findings"), std::string::npos) << r.out;
}

// The lines of filter.ini that init leaves out as it reads the file are findings too: a line
// with a byte that is not UTF-8 in a UTF-8 file, and the lines after a zero character.
TEST_F(QuorvTest, CheckReportsSettingsLinesLeftOutAsRead) {
  writePluginFile("words.txt", "");
  writePluginFile("filter.ini", std::string("\xEF\xBB\xBF"
                                            "beep = off\n"
                                            "lookalikes = on\xFF\n"
                                            "repeats = on\n\0"
                                            "spaced = on\n"
                                            "beep = on\n",
                                            67));
  const QuorvRun r = quorv("--check", "", dir);
  EXPECT_EQ(r.status, 1);
  for (const std::string line :
       {"filter.ini: line 2: holds a character that Windows-1251 cannot hold, or a byte that is "
        "not UTF-8: the line is left out",
        "filter.ini: line 4: a zero character ends the settings there: the 1 line after it is "
        "ignored"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("2 findings"), std::string::npos) << r.out;
}

// --check and --explain are two modes: given both, the host says so rather than take one.
TEST_F(QuorvTest, CheckAndExplainTogetherAreRefused) {
  const QuorvRun r = quorv("--check --explain", "хер\n", dir);
  EXPECT_EQ(r.status, 2);
  // Nothing on standard output: the waiting input line is not filtered either, as the run is
  // refused before any work.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("quorv: --check and --explain do not go together: give one of them"),
            std::string::npos)
      << r.err;
}

// A message longer than the host is handed: the maskings inside the 15,001 characters, then
// one line for the rest.
TEST_F(QuorvTest, ExplainListsOnlyWhatTheHostIsHanded) {
  fs::create_directories(dir / "plugins");
  // With "a" as an entry each character is a masking of its own, so the number of steps is the
  // number of characters looked at.
  std::ofstream(dir / "plugins" / "words.txt", std::ios::binary) << "a";
  const QuorvRun r = quorv("--explain", std::string(20000, 'a') + "\n", dir);
  ASSERT_EQ(r.status, 0);
  std::size_t steps = 0;
  // After each hit the search moves on by one character; without that it would find the same step
  // again without end.
  for (std::size_t at = 0; (at = r.out.find("  line 1 'a' at ", at)) != std::string::npos; ++at)
    ++steps;
  EXPECT_EQ(steps, 15001u);
  EXPECT_NE(r.out.find("(the message is 20000 characters long; the host is handed the first "
                       "15001, and maskings after them are not listed)"),
            std::string::npos);
}

// With filter.ini's disguises, --explain names those each masking needed, none where the
// text there is the root itself.
TEST_F(QuorvTest, ExplainNamesTheDisguisesEachMaskingNeeded) {
  writePluginFile("words.txt", "");
  writePluginFile("filter.ini", "lookalikes = on\nrepeats = on\nspaced = on\n");
  // The first message begins with a Latin "x" and has "у" three times, so it needs two disguises.
  // In the second the masking covers the spaces between the letters too, which gives five
  // asterisks for three letters.
  const QuorvRun r = quorv("--explain", "xуууй\nх у й\nхер\n", dir);
  ASSERT_EQ(r.status, 0);
  // The whole output is compared, so a disguise named without need, or an extra step, fails the
  // test as well.
  EXPECT_EQ(r.out,
            "*****\n  built-in #5 'хуй' at 1: 'xуууй' (lookalikes, repeats)\n"
            "*****\n  built-in #5 'хуй' at 1: 'х у й' (spaced)\n"
            "***\n  built-in #15 'хер' at 1: 'хер'\n");
}

// --- the mistakes of a first list, the folder, the language ----------------------------------

struct MistakeCase {
  const char* name;
  const char* line;     // of words.txt (UTF-8)
  const char* finding;  // what --check says of it, or "" for none of these
};

class QuorvMistakeTest : public QuorvTest, public ::testing::WithParamInterface<MistakeCase> {};

// Each mistake is looked for by its wording together with the line's number and text, so a finding
// on another entry cannot satisfy the test.
TEST_P(QuorvMistakeTest, NamesTheMistake) {
  const MistakeCase& c = GetParam();
  writePluginFile("words.txt", std::string(c.line) + "\n");
  const QuorvRun r = quorv("--check", "", dir);
  const std::string kinds[] = {"several words separated by commas or semicolons",
                               "looks like a comment", "quotes around the entry"};
  for (const std::string& kind : kinds) {
    // All three wordings are checked each time: the one expected must be there and the other two
    // must not. For an empty finding none may appear, which guards against calling a good entry a
    // mistake.
    const bool expected = kind == c.finding;
    EXPECT_EQ(r.out.find("line 1 '" + std::string(c.line) + "': " + kind) != std::string::npos,
              expected)
        << kind << "\n"
        << r.out;
  }
  // The status is left open for lines that are none of these mistakes, since this test makes no
  // claim about other findings on them.
  if (*c.finding) {
    EXPECT_EQ(r.status, 1);
  }
}

// The last three are near misses: a space alone does not separate entries, a comma between digits
// is not a list, and one quote is not a pair around the entry. "; список" must be taken for a
// comment and not for a list with semicolons.
INSTANTIATE_TEST_SUITE_P(
    Lines, QuorvMistakeTest,
    ::testing::Values(MistakeCase{"CommaList", "дурак, идиот, лох",
                                  "several words separated by commas or semicolons"},
                      MistakeCase{"SemicolonList", "дурак;идиот",
                                  "several words separated by commas or semicolons"},
                      MistakeCase{"HashComment", "# мой список", "looks like a comment"},
                      MistakeCase{"SlashComment", "// список", "looks like a comment"},
                      MistakeCase{"SemicolonComment", "; список", "looks like a comment"},
                      MistakeCase{"StraightQuotes", "\"козёл\"", "quotes around the entry"},
                      MistakeCase{"Guillemets", "«козёл»", "quotes around the entry"},
                      MistakeCase{"PhraseWithSpaces", "тупой урод", ""},
                      MistakeCase{"NumberWithComma", "3,14", ""},
                      MistakeCase{"OneQuote", "\"козёл", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuorvTest, CheckNamesFilesTheModuleDoesNotRead) {
  writePluginFile("words.txt", "хрен\n");
  writePluginFile("words.txt.txt", "дурак\n");
  writePluginFile("filter.ini.txt", "beep = off\n");
  writePluginFile("filter-example.ini", "; an example\n");
  writePluginFile("allow-example.txt", "команд\n");
  { std::ofstream(dir / "words.txt", std::ios::binary) << "дурак\n"; }  // where quorv starts
  const QuorvRun r = quorv("--check", "", dir);
  // The messages give full paths, so the expected texts are built from the absolute folder and not
  // from the relative one quorv was started with.
  const std::string plugins = fs::absolute(dir / "plugins").string();
  EXPECT_EQ(r.status, 1) << r.out;
  for (const std::string& line :
       {plugins + "/words.txt.txt: the module reads words.txt, not this file (its real name is "
                  "words.txt.txt: Explorer hides the extension); rename it to words.txt",
        plugins + "/filter.ini.txt: the module reads filter.ini, not this file",
        fs::absolute(dir).string() + "/words.txt: the module does not read this file: it reads " +
            plugins + "/words.txt, beside filter.qvx",
        plugins +
            "/filter-example.ini: note: only an example: the module reads its settings "
            "from " +
            plugins + "/filter.ini",
        plugins +
            "/allow-example.txt: note: only an example: the module reads the words it leaves "
            "alone from " +
            plugins + "/allow.txt"})
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
  // An example with no filter.ini is no mistake: alone, the check stays clean.
  fs::remove(dir / "plugins" / "words.txt.txt");
  fs::remove(dir / "plugins" / "filter.ini.txt");
  fs::remove(dir / "words.txt");
  // Only the two example files are left besides the real word file, and they are reported as
  // notes, which do not raise the status.
  EXPECT_EQ(quorv("--check", "", dir).status, 0);
}

// The findings come first; on a terminal the notes on the built-in roots are one line (all of
// them with --notes, or in a report written to a file).
TEST_F(QuorvTest, CheckOnATerminalPutsTheFindingsFirst) {
  writePluginFile("words.txt", "ab\nAB\n");
  quorv("", "", dir);  // copies the programs
  const auto onTerminal = [&](const std::string& args) {
    // script runs the command on a pseudo-terminal, so quorv sees a terminal although the result
    // ends up in a file. Its own record goes to /dev/null, and what it shows is sent to tty.txt.
    const std::string cmd = "cd '" + dir.string() + "' && LC_ALL=C.UTF-8 script -qec './quorv " +
                            args + "' /dev/null > tty.txt 2>&1";
    std::system(cmd.c_str());
    return readFile(dir / "tty.txt");
  };
  const std::string shown = onTerminal("--check");
  const std::size_t finding = shown.find("line 2 'AB': duplicate of line 1 'ab'"),
                    summary = shown.find("12 notes on the built-in roots");
  ASSERT_NE(finding, std::string::npos) << shown;
  ASSERT_NE(summary, std::string::npos) << shown;
  // Both positions are known to be valid from the two assertions above; without them a missing
  // text would compare as the largest position.
  EXPECT_LT(finding, summary);
  EXPECT_EQ(shown.find("note: built-in #"), std::string::npos) << shown;
  EXPECT_NE(onTerminal("--check --notes").find("note: built-in #8 'манд' masks 19 common words"),
            std::string::npos);
  // quorv() sends the output to a file, where no notes are folded into a summary even without
  // --notes.
  EXPECT_NE(quorv("--check", "", dir).out.find("note: built-in #8 'манд'"), std::string::npos)
      << "a report to a file has every note";
}

// The README's example is the tool's output on a terminal, word for word.
TEST_F(QuorvTest, ReadmeCheckExampleIsTheRealOutput) {
  // Found from the fixtures folder, two levels below the one that holds the README.
  const std::string readme = readFile(fs::path(FILTER_FIXTURES) / ".." / ".." / "README.md");
  const std::string start = "$ build/quorv --check\n", end = "```";
  const std::size_t a = readme.find(start);
  ASSERT_NE(a, std::string::npos);
  // The first closing fence after the command ends the example, so the text in between is the
  // shown output with its last line break.
  const std::size_t b = readme.find(end, a);
  const std::string example = readme.substr(a + start.size(), b - a - start.size());
  // These must be the entries the README's example was made with; when the tool's wording or the
  // example changes, the other has to follow.
  writePluginFile("words.txt", "ab\nAB\nxaby\n");
  quorv("", "", dir);
  const std::string cmd = "cd '" + dir.string() +
                          "' && LC_ALL=C.UTF-8 script -qec './quorv --check' /dev/null > tty.txt";
  std::system(cmd.c_str());
  std::string shown = readFile(dir / "tty.txt");
  // The terminal turns each line end into "\r\n". One character is erased at p, the "\r", which
  // leaves the "\n" in place to match the README.
  for (std::size_t p; (p = shown.find("\r\n")) != std::string::npos;) shown.erase(p, 1);
  const std::string here = fs::absolute(dir / "plugins").string();
  // The temporary folder differs from run to run, so it is replaced by the path the README shows.
  // The loop ends because that path does not contain the one replaced.
  for (std::size_t p; (p = shown.find(here)) != std::string::npos;)
    shown.replace(p, here.size(), "/home/you/wordfilter/build/plugins");
  EXPECT_EQ(shown, example);
}

TEST_F(QuorvTest, SpeaksTheUsersLanguage) {
  writePluginFile("words.txt", "ab\nAB\n");
  const QuorvRun ru = quorv("--check", "", dir, "LC_ALL=ru_RU.UTF-8");
  EXPECT_NE(ru.out.find("строка 2 'AB': то же, что строка 1 'ab': никогда ничего не скрывает"),
            std::string::npos)
      << ru.out;
  EXPECT_NE(ru.out.find("Записей прочитано: 26 ("), std::string::npos) << ru.out;
  // The two counts need different Russian plurals: 2 takes "замечания", while 12 takes
  // "примечаний", the form for many.
  EXPECT_NE(ru.out.find("; 2 замечания, 12 примечаний"), std::string::npos) << ru.out;
  // quorv() has cleared LC_ALL and LC_MESSAGES, so here LANG alone decides.
  EXPECT_NE(quorv("--help", "", dir, "LANG=ru_RU.UTF-8").out.find("Использование: quorv"),
            std::string::npos);
  // LC_ALL, then LC_MESSAGES, then LANG.
  EXPECT_NE(quorv("--help", "", dir, "LC_MESSAGES=C LANG=ru_RU.UTF-8").out.find("Usage: quorv"),
            std::string::npos);
  // Both variables are set and disagree; the English text shows that LC_ALL is asked before LANG.
  EXPECT_NE(quorv("--help", "", dir, "LC_ALL=C.UTF-8 LANG=ru_RU.UTF-8").out.find("Usage: quorv"),
            std::string::npos);
  const QuorvRun explained = quorv("--explain", "Ну ты ИДИОТ\n", dir, "LC_ALL=ru_RU.UTF-8");
  // The same step as in the English output, with the same root number and position 7; only the
  // words around them are translated.
  EXPECT_NE(explained.out.find("  встроенный корень №19 'идиот', позиция 7: 'ИДИОТ'"),
            std::string::npos)
      << explained.out;
  // The failures of reading a list, and of the arguments, in Russian too.
  EXPECT_NE(quorv("--check nowhere.txt", "", dir, "LC_ALL=ru_RU.UTF-8").err.find("файл не найден"),
            std::string::npos);
  EXPECT_NE(quorv("--check --explain", "", dir, "LC_ALL=ru_RU.UTF-8")
                .err.find("quorv: --check и --explain нельзя указать вместе"),
            std::string::npos);
}

}  // namespace
}  // namespace filter::testing

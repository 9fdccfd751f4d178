// The word file through the real module: words.txt beside each copy of the module, the first
// start, line ends, and every fault of the file operations.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>

#include "module_fixture.h"
#include "test_support.h"

namespace filter::testing {
namespace {

void writeFile(const fs::path& p, std::string_view content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A Unix socket bound at path (left there: the test folder goes with it).
void bindSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

class WordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { sayTextCalls().clear(); }
  fs::path wordFile() const { return dir.path() / "words.txt"; }
  std::unique_ptr<Module> load() { return std::make_unique<Module>(dir.path()); }
  // init() with standard error captured; returns what init wrote there.
  std::string init(Module& m) {
    return captureStderr([&] { m.init(); });
  }
  std::string process(Module& m, const std::string& utf8) {
    std::string out;
    captureStderr([&] { out = m.process(cp(utf8)); });
    return cp1251::toUtf8(out);
  }
  TempDir dir;
};

TEST_F(WordFileTest, FirstStartCreatesEmptyFileAndShowsAboutOnce) {
  auto m = load();
  const std::string err = init(*m);
  ASSERT_TRUE(fs::is_regular_file(wordFile()));
  EXPECT_EQ(fs::file_size(wordFile()), 0u);
  std::string shown = cp1251::toUtf8(m->about());
  std::replace(shown.begin(), shown.end(), '\r', '\n');
  EXPECT_EQ(err, "About\n" + shown + "\n");
  EXPECT_NE(shown.find("Модуль фильтрующий слова. Список слов в файле \"words.txt\"\n"),
            std::string::npos);
  for (const std::string& root : builtinRootsUtf8())
    EXPECT_EQ(process(*m, root), std::string(cp(root).size(), '*')) << root;

  EXPECT_EQ(init(*m), "") << "second start: the file is there, no box";
  EXPECT_EQ(process(*m, "идиот"), "*****");
}

TEST_F(WordFileTest, FileEntriesComeFirst) {
  writeFile(wordFile(), cp("козел\r\nдебил\r\nидиотизм"));
  auto m = load();
  EXPECT_EQ(init(*m), "");
  EXPECT_EQ(process(*m, "Козел, ДЕБИЛ, идиотизм, дурак"), "*****, *****, ********, ***ак");
}

TEST_F(WordFileTest, RepeatedBuiltinMasksTheSame) {
  writeFile(wordFile(), cp("хер"));
  auto m = load();
  init(*m);
  EXPECT_EQ(process(*m, "хер хер"), "*** ***");
}

struct LineEndCase {
  const char* name;
  std::string content;
  std::string text;      // UTF-8
  std::string expected;  // UTF-8
};
class WordFileLinesTest : public WordFileTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(WordFileLinesTest, CutLikeTheBuiltinData) {
  writeFile(wordFile(), GetParam().content);
  auto m = load();
  init(*m);
  EXPECT_EQ(process(*m, GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, WordFileLinesTest,
    ::testing::Values(LineEndCase{"CrLf", "qq\r\nzz", "qq zz", "** **"},
                      LineEndCase{"Lf", "qq\nzz\n", "qq zz", "** **"},
                      LineEndCase{"Cr", "qq\rzz\r", "qq zz", "** **"},
                      LineEndCase{"LfCr", "qq\n\rzz", "qq zz", "** **"},
                      LineEndCase{"ZeroAfterFirstLine", std::string("qq\r\n\0zz", 7), "qq zz",
                                  "** zz"},
                      LineEndCase{"SpacesKept", "qq \r\n", "qq qqx", "***qqx"},
                      LineEndCase{"BinaryGarbage", std::string("\x01\xFF\x00qq", 5), "qq", "qq"}),
    [](const auto& info) { return info.param.name; });

// words.txt as editors save it: Notepad's UTF-8 (with or without the mark), UTF-16 either way
// round; the roots work all the same. A line holding a character Windows-1251 lacks is left
// out; the others stay.
std::string utf16(std::string_view utf8, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned cp = b;
    if (b >= 0xC0) {
      cp = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      i += 2;
    } else {
      ++i;
    }
    const char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WordFileLinesTest,
    ::testing::Values(
        LineEndCase{"Utf8", "козел\r\nдебил", "Козел, ДЕБИЛ", "*****, *****"},
        LineEndCase{"Utf8WithMark",
                    "\xEF\xBB\xBF"
                    "козел\r\nдебил",
                    "Козел, ДЕБИЛ", "*****, *****"},
        LineEndCase{"Utf16Le", utf16("козел\r\nдебил", true), "Козел, ДЕБИЛ", "*****, *****"},
        LineEndCase{"Utf16Be", utf16("козел\nдебил\n", false), "Козел, ДЕБИЛ", "*****, *****"},
        LineEndCase{"Utf16ZeroUnitEndsTheList",
                    utf16("козел", true) + std::string("\0\0", 2) + utf16("тупица", true).substr(2),
                    "Козел, ТУПИЦА", "*****, ТУПИЦА"},
        LineEndCase{"Utf8LineOutsideTheCodePageLeftOut", "козел\n\xF0\x9F\x99\x82 дебил\nдебил",
                    "Козел, ДЕБИЛ", "*****, *****"},
        // An emoji is a surrogate pair in UTF-16 (U+1F642: D83D DE42); its line is left out
        // whole, not read as " дебил", which would mask the space before ДЕБИЛ too.
        LineEndCase{
            "Utf16SurrogatePairLineLeftOut",
            utf16("козел\n", true) + "\x3D\xD8\x42\xDE" + utf16(" дебил\nдебил", true).substr(2),
            "Козел, ДЕБИЛ", "*****, *****"},
        // C2 AB is valid UTF-8 (U+00AB, a guillemet) but holds no Cyrillic letter: the file
        // stays Windows-1251, the root "В«".
        LineEndCase{"Utf8WithoutACyrillicLetterStaysWindows1251", "\xC2\xAB", "В«, «", "**, «"},
        LineEndCase{"Windows1251StaysAsItIs", "\xEA\xEE\xE7\xE5\xEB", "Козел", "*****"},
        // "Сё" in Windows-1251 (D1 B8) is valid UTF-8 for a letter the code page lacks.
        LineEndCase{"Windows1251ThatIsValidUtf8", "\xD1\xB8", "Всё хорошо", "В** хорошо"},
        // "яюшка": FF FE and an odd count of bytes after it.
        LineEndCase{"Windows1251StartingLikeUtf16", "\xFF\xFE\xF8\xEA\xE0", "ЯЮШКА", "*****"},
        LineEndCase{"Windows1251StartingLikeUtf16ToItsZero",
                    std::string("\xFE\xFF\xE4\xF3\xF0\n\0zz", 9), "ЮЯДУР zz", "***** zz"},
        LineEndCase{"AsciiEitherWay", "qq\nzz", "qq zz", "** **"},
        // FF FE with an odd length is Windows-1251 ("яю"), whatever zero units follow.
        LineEndCase{"Windows1251StartingLikeUtf16WithAZeroPair",
                    std::string("\xFF\xFE\x61\x00\x00\x00\x62", 7), "ЯЮa, a", "***, a"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WordFileTest, RootAddedAfterInitWaitsForTheNextInit) {
  auto m = load();
  init(*m);
  writeFile(wordFile(), "qq");
  EXPECT_EQ(process(*m, "qq"), "qq");
  init(*m);
  EXPECT_EQ(process(*m, "qq"), "**");
}

TEST_F(WordFileTest, LongModulePath) {
  fs::path deep = dir.path();
  while (deep.string().size() < 320) deep /= std::string(40, 'd');
  writeFile((fs::create_directories(deep), deep / "words.txt"), "qq");
  Module m(deep);
  init(m);
  EXPECT_EQ(process(m, "qq"), "**");
  EXPECT_GT(m.path().string().size(), 300u);
}

// A module loaded by a relative path from a folder whose full path is longer than PATH_MAX
// (20 nested folders of 250 letters): it finds that folder, creates and reads its words.txt
// there, and never overruns a buffer on the way.
TEST_F(WordFileTest, RelativeLoadFromAFolderDeeperThanPathMax) {
  const Descriptor home{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(home.fd, 0);
  const std::string part(250, 'd');
  auto enterDeep = [&] {
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    for (int i = 0; i < 20; ++i) {
      ::mkdir(part.c_str(), 0755);
      EXPECT_EQ(::chdir(part.c_str()), 0);
    }
  };
  enterDeep();
  fs::copy_file(FILTER_MODULE_PATH, "filter.qvx");
  Module m(Module::AsIs{}, "./filter.qvx");
  ASSERT_EQ(::fchdir(home.fd), 0);  // the current directory must play no part
  const std::string err = captureStderr([&] { EXPECT_EQ(initOutcome(m), "ok"); });
  EXPECT_EQ(err.rfind("About\n", 0), 0u) << "first start: the box";
  enterDeep();
  struct stat st {};
  EXPECT_EQ(::stat("words.txt", &st), 0) << "words.txt created beside the module";
  writeFile("words.txt", "zzq");
  ASSERT_EQ(::fchdir(home.fd), 0);
  EXPECT_EQ(initOutcome(m), "ok");
  EXPECT_EQ(process(m, "zzq"), "***");
  // Removed folder by folder: the whole path is too long for one call.
  enterDeep();
  ::unlink("words.txt");
  ::unlink("filter.qvx");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(::chdir(".."), 0);
    ::rmdir(part.c_str());
  }
  ASSERT_EQ(::fchdir(home.fd), 0);
}

// Loaded by a relative path, the module finds its folder whatever the folder is called and
// whatever became of the module's file since it was loaded.
struct RelativeLoadCase {
  const char* name;
  std::string folder;
  std::function<void(const fs::path& module)> after;
};
class RelativeLoadTest : public WordFileTest,
                         public ::testing::WithParamInterface<RelativeLoadCase> {};

TEST_P(RelativeLoadTest, FindsItsFolder) {
  const RelativeLoadCase& c = GetParam();
  const Descriptor home{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(home.fd, 0);
  const fs::path folder = dir.path() / c.folder;
  fs::create_directories(folder);
  // The kernel writes a newline in a name as \012: both readings stand side by side.
  fs::create_directories(dir.path() / "a\nb");
  fs::create_directories(dir.path() / "a\\012b");
  fs::copy_file(FILTER_MODULE_PATH, folder / "filter.qvx");
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  std::unique_ptr<Module> m;
  try {
    m = std::make_unique<Module>(Module::AsIs{}, "./filter.qvx");
  } catch (...) {
    ASSERT_EQ(::fchdir(home.fd), 0);
    throw;
  }
  ASSERT_EQ(::fchdir(home.fd), 0);
  if (c.after) c.after(folder / "filter.qvx");
  writeFile(folder / "words.txt", "zzq");
  EXPECT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "zzq"), "***");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RelativeLoadTest,
    ::testing::Values(RelativeLoadCase{"BackslashAndDigitsInTheName", "a\\012b", nullptr},
                      RelativeLoadCase{"NewlineInTheName", "a\nb", nullptr},
                      RelativeLoadCase{"ModuleDeleted", "m",
                                       [](const fs::path& p) { fs::remove(p); }},
                      RelativeLoadCase{"ModuleReplaced", "m",
                                       [](const fs::path& p) {
                                         writeFile(p.string() + ".new", "other");
                                         fs::rename(p.string() + ".new", p);
                                       }},
                      RelativeLoadCase{"ModuleDeletedInANameWithBackslashes", "a\\012b",
                                       [](const fs::path& p) { fs::remove(p); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(WordFileTest, TwoCopiesInOneProcessReadTheirOwnFiles) {
  fs::create_directories(dir.path() / "one");
  fs::create_directories(dir.path() / "two");
  writeFile(dir.path() / "one" / "words.txt", "qq");
  writeFile(dir.path() / "two" / "words.txt", "zz");
  Module one(dir.path() / "one"), two(dir.path() / "two");
  init(one);
  init(two);
  EXPECT_EQ(process(one, "qq zz"), "** zz");
  EXPECT_EQ(process(two, "qq zz"), "qq **");
}

TEST_F(WordFileTest, CurrentDirectoryPlaysNoPart) {
  TempDir cwd;
  writeFile(cwd.path() / "words.txt", "qq");
  const fs::path before = fs::current_path();
  // Loaded by a relative path, and the current directory changed before init.
  fs::create_directories(dir.path() / "plugins");
  fs::copy_file(FILTER_MODULE_PATH, dir.path() / "plugins" / "filter.qvx");
  fs::current_path(dir.path());
  Module m(Module::AsIs{}, "./plugins/filter.qvx");
  fs::current_path(cwd.path());
  init(m);
  fs::current_path(before);
  EXPECT_EQ(process(m, "qq"), "qq");
  EXPECT_TRUE(fs::exists(dir.path() / "plugins" / "words.txt"));
  EXPECT_EQ(readFile(cwd.path() / "words.txt"), "qq");
}

TEST_F(WordFileTest, ExistingFileIsNeverWritten) {
  writeFile(wordFile(), "qq\r\nzz");
  auto m = load();
  const auto mtime = fs::last_write_time(wordFile());
  const auto before = snapshot(dir.path());
  init(*m);
  init(*m);
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_EQ(fs::last_write_time(wordFile()), mtime);
}

// --- failures ---------------------------------------------------------------------------------

struct FaultCase {
  const char* name;
  std::function<void(const fs::path& dir)> arrange;  // makes the fault
  std::string outcome;                               // with <path> for the word file's path
  bool unprivileged;  // the fault shows only to a user without root's rights
};

class WordFileFaultTest : public WordFileTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WordFileFaultTest, InitFailsClearlyAndTouchesNothing) {
  const FaultCase& c = GetParam();
  auto m = load();
  c.arrange(dir.path());
  const auto before = snapshot(dir.path());
  std::string expected = c.outcome;
  if (auto at = expected.find("<path>"); at != std::string::npos)
    expected.replace(at, 6, wordFile().string());
  if (auto at = expected.find("<dir>"); at != std::string::npos)
    expected.replace(at, 5, dir.path().string());

  std::string outcome;
  if (c.unprivileged) {
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    outcome = runUnprivileged([&] {
      std::string r;
      captureStderr([&] { r = initOutcome(*m); });
      // After the failure the list is empty: not even the built-in roots mask.
      std::string out;
      captureStderr([&] { out = m->process(cp("идиот")); });
      return out == cp("идиот") ? r : r + " (but the list was not empty)";
    });
  } else {
    std::string err;
    err = captureStderr([&] { outcome = initOutcome(*m); });
    EXPECT_EQ(err, "") << "no about box on a failure";
    EXPECT_EQ(process(*m, "идиот"), "идиот") << "the list stays empty";
  }
  EXPECT_EQ(outcome, expected);
  EXPECT_EQ(snapshot(dir.path()), before) << "nothing in the folder appeared or changed";
}

const fs::perms kReadOnlyDir =
    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Faults, WordFileFaultTest,
    ::testing::Values(
        FaultCase{"FolderNamedWordsTxt",
                  [](const fs::path& d) { fs::create_directory(d / "words.txt"); },
                  "InOutError 5 File access denied", false},
        FaultCase{"SymlinkToFolder",
                  [](const fs::path& d) {
                    fs::create_directory(d / "sub");
                    fs::create_directory_symlink(d / "sub", d / "words.txt");
                  },
                  "InOutError 5 File access denied", false},
        FaultCase{"DanglingSymlink",
                  [](const fs::path& d) { fs::create_symlink(d / "nowhere", d / "words.txt"); },
                  "InOutError 5 File access denied", false},
        FaultCase{"Fifo", [](const fs::path& d) { mkfifo((d / "words.txt").c_str(), 0644); },
                  "FileOpenError 5 Cannot open file <path>", false},
        FaultCase{"UnixSocket", [](const fs::path& d) { bindSocket(d / "words.txt"); },
                  "FileOpenError 5 Cannot open file <path>", false},
        FaultCase{"UnreadableFile",
                  [](const fs::path& d) {
                    writeFile(d / "words.txt", "qq");
                    fs::permissions(d / "words.txt", fs::perms::none);
                  },
                  "FileOpenError 5 Cannot open file <path>", true},
        FaultCase{"FolderNotWritable", [](const fs::path& d) { fs::permissions(d, kReadOnlyDir); },
                  "InOutError 5 File access denied", true},
        // filter.ini, beside a good words.txt, fails init the same way.
        FaultCase{"SettingsFileIsAFolder",
                  [](const fs::path& d) {
                    writeFile(d / "words.txt", "qq");
                    fs::create_directory(d / "filter.ini");
                  },
                  "FileOpenError 5 Cannot open file <dir>/filter.ini", false},
        FaultCase{"SettingsFileUnreadable",
                  [](const fs::path& d) {
                    writeFile(d / "words.txt", "qq");
                    writeFile(d / "filter.ini", "lookalikes = on");
                    fs::permissions(d / "filter.ini", fs::perms::none);
                  },
                  "FileOpenError 5 Cannot open file <dir>/filter.ini", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(WordFileTest, InitWorksAgainOnceTheCauseIsGone) {
  fs::create_directory(wordFile());
  auto m = load();
  EXPECT_EQ(initOutcome(*m), "InOutError 5 File access denied");
  fs::remove(wordFile());
  writeFile(wordFile(), "qq");
  EXPECT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "qq идиот"), "** *****");
}

TEST_F(WordFileTest, FailedInitAfterAGoodOneEmptiesTheList) {
  writeFile(wordFile(), "qq");
  auto m = load();
  EXPECT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "qq идиот"), "** *****");
  fs::remove(wordFile());
  fs::create_directory(wordFile());
  EXPECT_EQ(initOutcome(*m), "InOutError 5 File access denied");
  EXPECT_EQ(process(*m, "qq идиот"), "qq идиот") << "not even the built-in roots";
}

TEST_F(WordFileTest, DeletedWhileRunningIsCreatedAgainWithTheBox) {
  auto m = load();
  EXPECT_NE(init(*m), "");
  EXPECT_EQ(init(*m), "");
  fs::remove(wordFile());
  EXPECT_EQ(init(*m).rfind("About\n", 0), 0u) << "the box again";
  EXPECT_TRUE(fs::is_regular_file(wordFile()));
}

// The codes of the error table from real causes.
TEST_F(WordFileTest, FolderRemovedGivesFileNotFound) {
  auto m = load();
  fs::remove_all(dir.path());
  EXPECT_EQ(initOutcome(*m), "InOutError 2 File not found");
  fs::create_directories(dir.path());
}

TEST_F(WordFileTest, FolderReplacedByAFileGivesInvalidFilename) {
  auto m = load();
  fs::remove_all(dir.path());
  writeFile(dir.path(), "not a folder");
  EXPECT_EQ(initOutcome(*m), "InOutError 3 Invalid filename");
  fs::remove(dir.path());
  fs::create_directories(dir.path());
}

// init's outcome in a child process whose descriptor limit is what it has open already, the
// free numbers below the limit taken too.
std::string initWithoutFreeDescriptor(Module& m) {
  return runInChild([&] {
    int highest = 2;
    for (int fd = 0; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    const rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    return initOutcome(m);
  });
}

TEST_F(WordFileTest, NoFreeDescriptorGivesTooManyOpenFiles) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  auto m = load();
  EXPECT_EQ(initWithoutFreeDescriptor(*m), "InOutError 4 Too many open files");
}

// Loaded by a relative path, the module asks the kernel where it is: without a free descriptor
// for that, the same failure.
TEST_F(WordFileTest, NoFreeDescriptorAfterARelativeLoadGivesTooManyOpenFiles) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  const Descriptor home{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  fs::copy_file(FILTER_MODULE_PATH, dir.path() / "filter.qvx");
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  Module m(Module::AsIs{}, "./filter.qvx");
  ASSERT_EQ(::fchdir(home.fd), 0);
  EXPECT_EQ(initWithoutFreeDescriptor(m), "InOutError 4 Too many open files");
}

// A file system without a free inode: the file cannot be created. Needs root (to mount).
TEST_F(WordFileTest, FullFileSystemGivesDiskFull) {
  const fs::path mnt = dir.path() / "small";
  fs::create_directory(mnt);
  if (geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64m,nr_inodes=3") != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  {
    Module m(mnt);                  // the folder's inode, the module's
    writeFile(mnt / "filler", "");  // the last free inode
    EXPECT_EQ(initOutcome(m), "InOutError 101 Disk full");
  }
  ::umount(mnt.c_str());
}

// --- allow.txt ----------------------------------------------------------------------------------

struct AllowCase {
  const char* name;
  std::string words;     // words.txt, UTF-8 (read as UTF-8)
  std::string allow;     // allow.txt, UTF-8
  std::string text;      // UTF-8
  std::string expected;  // UTF-8
  bool notice;
};
class AllowFileTest : public WordFileTest, public ::testing::WithParamInterface<AllowCase> {};

TEST_P(AllowFileTest, UndoesTheMaskingsItCovers) {
  const AllowCase& c = GetParam();
  writeFile(wordFile(), c.words);
  writeFile(dir.path() / "allow.txt", c.allow);
  auto m = load();
  EXPECT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, c.text), c.expected);
  EXPECT_EQ(sayTextCalls().size(), c.notice ? 1u : 0u);
}

const std::string kLong(QV_OUT_CHARS, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowFileTest,
    ::testing::Values(
        AllowCase{"WordKept", "", "команд", "команда", "команда", false},
        AllowCase{"OtherRootStillMasked", "", "команд", "команда идиот", "команда *****", true},
        AllowCase{"RootReachingOutStaysWhole", "", "рубл", "рубля", "ру***", true},
        AllowCase{"WholeWordKept", "", "рубля", "рубля", "рубля", false},
        AllowCase{"StepUndoneAfterTheProcedure", "ab\nbc", "ab", "abc", "abc", false},
        AllowCase{"CaseIgnored", "", "КОМАНД", "Команда и КОМАНДА", "Команда и КОМАНДА", false},
        AllowCase{"EveryOccurrence", "", "команд", "команда, команды, манда",
                  "команда, команды, ****а", true},
        AllowCase{"EmptyLinesAllowNothing", "", "\n\n", "идиот", "*****", true},
        AllowCase{"NoticeForAMaskingPastTheCut", "", "команд", kLong + " идиот", kLong, true},
        AllowCase{"NoNoticeWhenAllPastTheCutIsAllowed", "", "команд", kLong + " команда", kLong,
                  false},
        // "ab" reaches past the cut and keeps "bc" from matching there, though it is undone.
        AllowCase{"StepAcrossTheCutStillCounts", "ab\nbc", "ab", kLong.substr(1) + "abc",
                  kLong.substr(1) + "a", false},
        AllowCase{"NoticeForAMaskingFarPastTheCut", "", "команд",
                  kLong + std::string(1000000, '.') + " идиот", kLong, true},
        AllowCase{"NoNoticeWhenAllFarPastTheCutIsAllowed", "", "команд",
                  kLong + std::string(1000000, '.') + " команда", kLong, false}),
    [](const auto& info) { return info.param.name; });

// allow.txt is there but cannot be read: init fails as for words.txt, after the word-file step
// (here the first start: words.txt created, the box shown), and the list stays empty.
struct AllowFaultCase {
  const char* name;
  std::function<void(const fs::path& allow)> arrange;
  bool unprivileged;
};
class AllowFaultTest : public WordFileTest, public ::testing::WithParamInterface<AllowFaultCase> {};

TEST_P(AllowFaultTest, InitFailsAndTheListStaysEmpty) {
  const AllowFaultCase& c = GetParam();
  auto m = load();
  const fs::path allow = dir.path() / "allow.txt";
  c.arrange(allow);
  std::string outcome, out, err;
  auto run = [&] {
    err = captureStderr([&] { outcome = initOutcome(*m); });
    captureStderr([&] { out = m->process(cp("идиот")); });
    return outcome + (out == cp("идиот") ? "" : " (but the list was not empty)");
  };
  if (c.unprivileged) {
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    outcome = runUnprivileged(run);
  } else {
    outcome = run();
    EXPECT_EQ(err.rfind("About\n", 0), 0u) << "the word-file step ran first";
  }
  EXPECT_EQ(outcome, "FileOpenError 5 Cannot open file " + allow.string());
  EXPECT_TRUE(fs::exists(wordFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AllowFaultTest,
    ::testing::Values(
        AllowFaultCase{"Folder", [](const fs::path& a) { fs::create_directory(a); }, false},
        AllowFaultCase{"Fifo", [](const fs::path& a) { mkfifo(a.c_str(), 0644); }, false},
        AllowFaultCase{"UnixSocket", [](const fs::path& a) { bindSocket(a); }, false},
        AllowFaultCase{"Device", [](const fs::path& a) { fs::create_symlink("/dev/zero", a); },
                       false},
        AllowFaultCase{"Unreadable",
                       [](const fs::path& a) {
                         writeFile(a, "qq");
                         fs::permissions(a, fs::perms::none);
                       },
                       true}),
    [](const auto& info) { return info.param.name; });

TEST_F(WordFileTest, AllowFileAbsentOrALinkToNothingChangesNothing) {
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "allow.txt");
  writeFile(wordFile(), "qq");
  auto m = load();
  EXPECT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "qq команда"), "** ко****а");
  EXPECT_FALSE(fs::exists(dir.path() / "allow.txt")) << "never created";
}

TEST_F(WordFileTest, FailuresAreCaughtByStdException) {
  fs::create_directory(wordFile());
  auto m = load();
  try {
    m->init();
    FAIL() << "init succeeded";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
}

// --- filter.ini ---------------------------------------------------------------------------------

// filter.ini's switches: the masking is the same; the beep and the notice as the file says.
struct SettingsCase {
  const char* name;
  std::string ini;  // filter.ini, UTF-8 (or as given)
  bool beep, notice;
};
class SettingsFileTest : public WordFileTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFileTest, BeepAndNoticeAsTheFileSays) {
  const SettingsCase& c = GetParam();
  writeFile(dir.path() / "filter.ini", c.ini);
  auto m = load();
  EXPECT_EQ(initOutcome(*m), "ok");
  std::string out;
  const std::string err = captureStderr([&] { out = m->process(cp("Ну ты ИДИОТ")); });
  EXPECT_EQ(cp1251::toUtf8(out), "Ну ты *****");
  EXPECT_EQ(err.find('\a') != std::string::npos, c.beep) << err;
  EXPECT_EQ(sayTextCalls().size(), c.notice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        SettingsCase{"Empty", "", true, true}, SettingsCase{"BeepOff", "beep = off\n", false, true},
        SettingsCase{"NoticeOff", "notice=off", true, false},
        SettingsCase{"BothOffWithHeaderAndComments",
                     "; the filter's settings\r\n[Filter]\r\n  # quiet\r\n\tBEEP\t=\tNo \r\n"
                     "Notice = FALSE\r\n",
                     false, false},
        SettingsCase{"EveryWayToSayIt", "beep = 0\nnotice = yes\n", false, true},
        SettingsCase{"LaterLineWins", "beep = off\nbeep = on\nnotice = 1\nnotice = 0", true, false},
        // A typo must not switch the filter off: the line is left out.
        SettingsCase{"UnknownKeyAndBadValueLeftOut", "beeep = off\nbeep = of\nnotice off\n", true,
                     true},
        SettingsCase{"Utf16", utf16("beep = off\r\n", true), false, true},
        SettingsCase{"ZeroEndsIt", std::string("notice = off\n\0beep = off\n", 26), true, false},
        // Read a line at a time: long lines are no trouble; only the first 4 KiB of one counts,
        // and a setting with only spaces after it there is still that setting.
        SettingsCase{"LongCommentLine", ";" + std::string(100000, 'x') + "\nbeep = off\n", false,
                     true},
        SettingsCase{"LongBlankTail", "beep = off" + std::string(10000, ' ') + "\n", false, true},
        SettingsCase{"LongLineWithMoreLeftOut", "beep = off" + std::string(10000, ' ') + "x\n",
                     true, true},
        // In a UTF-8 file a line with a byte that is not UTF-8 is left out, as in words.txt.
        SettingsCase{"Utf8LineWithABadByteLeftOut",
                     "\xEF\xBB\xBF"
                     "beep = off\xFF\nnotice = off\n",
                     true, false}),
    [](const auto& info) { return info.param.name; });

// The disguises filter.ini switches on, through the module: the examples users are told of.
struct DisguiseFileCase {
  const char* name;
  std::string ini, words;  // filter.ini and words.txt, UTF-8
  std::string message, expected;
  bool notice;
};
class DisguiseFileTest : public WordFileTest,
                         public ::testing::WithParamInterface<DisguiseFileCase> {};

TEST_P(DisguiseFileTest, MasksTheDisguisedRoots) {
  const DisguiseFileCase& c = GetParam();
  if (!c.ini.empty()) writeFile(dir.path() / "filter.ini", c.ini);
  writeFile(wordFile(), cp(c.words));
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  std::string out;
  const std::string err = captureStderr([&] { out = m->process(cp(c.message)); });
  EXPECT_EQ(cp1251::toUtf8(out), c.expected);
  EXPECT_EQ(sayTextCalls().size(), c.notice ? 1u : 0u);
  EXPECT_EQ(err == "\a", c.notice && c.ini.find("beep = off") == std::string::npos) << err;
}

const std::string kAll = "lookalikes = on\nrepeats = on\nspaced = on\n";
INSTANTIATE_TEST_SUITE_P(
    Files, DisguiseFileTest,
    ::testing::Values(
        DisguiseFileCase{"LatinX", kAll, "", "xуй", "***", true},
        DisguiseFileCase{"LatinXStretched", kAll, "", "xуууй", "*****", true},
        DisguiseFileCase{"RunSpelledOut", kAll, "", "хх у й", "******", true},
        DisguiseFileCase{"AloneOnceMasked", kAll, "а", "ах у й", "******", true},
        DisguiseFileCase{"AllLatin", kAll, "", "debate, kebab", "debate, kebab", false},
        DisguiseFileCase{"LatinCapitalX", kAll, "", "XУЙ", "***", true},
        DisguiseFileCase{"Six", kAll, "", "6ля", "***", true},
        DisguiseFileCase{"LatinY", kAll, "", "сyка", "****", true},
        DisguiseFileCase{"Stretched", kAll, "", "хуууууй", "*******", true},
        DisguiseFileCase{"Spaced", kAll, "", "х у й", "*****", true},
        DisguiseFileCase{"Dashes", kAll, "", "и-д-и-о-т", "*********", true},
        DisguiseFileCase{"NotLone", kAll, "", "их уйти", "их уйти", false},
        DisguiseFileCase{"LatinRoot", kAll, "", "fuck", "****", true},
        DisguiseFileCase{"NoFile", "", "", "xуй", "xуй", false},
        DisguiseFileCase{"OnlyRepeats", "repeats = on\n", "", "xуууй", "xуууй", false},
        DisguiseFileCase{"BeepOff", "beep = off\n" + kAll, "", "хер", "***", true},
        DisguiseFileCase{"SectionAndCase", "[Filter]\r\nLookAlikes = YES\r\n", "", "Ну xуйня",
                         "Ну ***ня", true}),
    [](const auto& info) { return info.param.name; });

// allow.txt with the disguises on: every line counts on its own, in every occurrence, also one
// that holds an earlier line (dropping such a line is the list's rule, where the earlier entry
// masks first; a longer allowed stretch allows more).
struct AllowDisguisedCase {
  const char* name;
  std::string ini, allow;  // filter.ini and allow.txt, UTF-8 (words.txt is empty)
  std::string message, expected;
  bool notice;
};
class AllowDisguisedTest : public WordFileTest,
                           public ::testing::WithParamInterface<AllowDisguisedCase> {};

TEST_P(AllowDisguisedTest, EveryAllowLineCounts) {
  const AllowDisguisedCase& c = GetParam();
  writeFile(dir.path() / "filter.ini", c.ini);
  writeFile(dir.path() / "allow.txt", cp(c.allow));
  writeFile(wordFile(), "");
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  std::string out;
  captureStderr([&] { out = m->process(cp(c.message)); });
  EXPECT_EQ(cp1251::toUtf8(out), c.expected);
  EXPECT_EQ(sayTextCalls().size(), c.notice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AllowDisguisedTest,
    ::testing::Values(
        AllowDisguisedCase{"Lookalikes", "lookalikes = on\n", "у\nхуй", "хуй", "хуй", false},
        AllowDisguisedCase{"Repeats", "repeats = on\n", "у\nхуй", "хууй", "хууй", false},
        AllowDisguisedCase{"Spaced", "spaced = on\n", "у\nхуй", "х у й", "х у й", false},
        AllowDisguisedCase{"AllOnManda", kAll, "а\nманд", "манд", "манд", false},
        AllowDisguisedCase{"AllOnSuka", kAll, "у\nсука", "сука", "сука", false},
        AllowDisguisedCase{"OtherRootsStillMasked", kAll, "у\nсука", "сука идиот", "сука *****",
                           true}),
    [](const auto& info) { return info.param.name; });

// allow.txt's entries occur with the same disguises: a disguised allowed word stays.
TEST_F(WordFileTest, AllowTxtEntriesOccurDisguisedToo) {
  writeFile(dir.path() / "filter.ini", kAll);
  writeFile(dir.path() / "allow.txt", cp("команда\n"));
  writeFile(wordFile(), cp("манда\n"));
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "кoмaндa и м а н д а"), "кoмaндa и *********");
  EXPECT_EQ(process(*m, "к о м а н д а"), "к о м а н д а");
}

// The release's allow-example.txt, copied as allow.txt, with every disguise caught: the innocent
// words the built-in roots mask in ordinary text keep their letters, every line of it is such a
// word (each earns its place), and the roots' own forms stay masked as without it.
TEST_F(WordFileTest, AllowExampleSparesTheInnocentWordsOnly) {
  writeFile(dir.path() / "filter.ini", kAll);
  const std::string example = readFile(FILTER_ALLOW_EXAMPLE);
  ASSERT_EQ(example.substr(0, 3), "\xEF\xBB\xBF");  // UTF-8 with its mark, as Notepad shows it
  const std::vector<std::string> lines = splitLines(example.substr(3));
  ASSERT_LE(lines.size(), 200u);
  const std::vector<std::string> roots = {
      "дурак",  "дура",    "говно",   "жопа",  "пизда",  "хуй",    "хуйня",  "нахуя", "хуево",
      "манда",  "пидарас", "ублюдок", "мразь", "козел",  "дерьмо", "блядь",  "бля",   "ебать",
      "заебал", "ебись",   "хер",     "похер", "чмо",    "идиот",  "писька", "сука",  "fuck",
      "crap",   "bitch",   "х у й",   "xуй",   "сууука", "бля6ь"};
  std::vector<std::string> masked;
  {
    auto without = load();
    ASSERT_EQ(initOutcome(*without), "ok");
    for (const std::string& line : lines)
      EXPECT_NE(process(*without, line), line) << line << ": masked by no built-in root";
    for (const std::string& root : roots) {
      masked.push_back(process(*without, root));
      EXPECT_NE(masked.back(), root);
    }
  }
  writeFile(dir.path() / "allow.txt", example);
  auto with = load();
  ASSERT_EQ(initOutcome(*with), "ok");
  for (const std::string& line : lines) EXPECT_EQ(process(*with, line), line);
  const char* innocent =
      "Команда, процедура, рубля, корабля, хлеба, учеба, потребитель, страхуй, Херсон, козерог, "
      "scrape";
  EXPECT_EQ(process(*with, innocent), innocent);
  for (std::size_t k = 0; k < roots.size(); ++k)
    EXPECT_EQ(process(*with, roots[k]), masked[k]) << roots[k] << ": spared by the example";
}

// A root written with ё, to spare the words with е: with lookalikes on, its ё matches only ё.
TEST_F(WordFileTest, RootWithYoSparesTheWordsWithYe) {
  writeFile(dir.path() / "filter.ini", kAll);
  writeFile(wordFile(), cp("ёб\n"));
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "себя, хлеб, небо"), "себя, хлеб, небо");
  EXPECT_EQ(process(*m, "ёб, ё б, ё6"), "**, ***, **");
}

// extended = on: the chat words the built-in roots miss are caught plain and in every
// disguise the switches catch; the extended list's exceptions spare the ordinary words that
// hold its roots; without the switch nothing of it applies.
TEST_F(WordFileTest, ExtendedListCatchesChatWordsInEveryDisguise) {
  writeFile(dir.path() / "filter.ini", kAll + "extended = on\n");
  writeFile(wordFile(), "");
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  // Whether the module changes the message (Windows-1251) and posts the notice.
  const auto masks = [&](const std::string& message) {
    sayTextCalls().clear();
    std::string out;
    captureStderr([&] { out = m->process(message); });
    return out != message && sayTextCalls().size() == 1;
  };
  // Each disguise of a word (Windows-1251, a letter a byte): capitals, a stretched letter,
  // spelled out three ways, Latin look-alikes.
  const std::string cyrillic = cp("аеорсухк"), latin = "aeopcyxk";
  const auto disguises = [&](const std::string& w) {
    std::string upper, stretched, spaced, dotted, underscored, alike;
    for (std::size_t k = 0; k < w.size(); ++k) {
      const auto c = static_cast<unsigned char>(w[k]);
      upper += static_cast<char>(c >= 0xE0 ? c - 0x20 : c == 0xB8 ? 0xA8 : std::toupper(c));
      stretched += std::string(k == 1 ? 3 : 1, w[k]);
      if (k > 0) spaced += ' ', dotted += '.', underscored += '_';
      spaced += w[k], dotted += w[k], underscored += w[k];
      const std::size_t at = cyrillic.find(w[k]);
      alike += at == std::string::npos ? w[k] : latin[at];
    }
    std::vector<std::string> forms = {upper, stretched, spaced, dotted, underscored};
    // Look-alikes count inside words that keep a Cyrillic letter.
    if (alike != w && std::any_of(alike.begin(), alike.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }))
      forms.push_back(alike);
    return forms;
  };
  for (const char* word :
       {"ебу", "ебёт", "ебло", "еблан", "уёбок", "долбоёб", "мудак", "пидор", "пидорас", "сучка",
        "суки", "гандон", "залупа", "шлюха", "дрочить", "хую", "хуи", "shit"}) {
    EXPECT_TRUE(masks(cp(word))) << word;
    for (const std::string& form : disguises(cp(word)))
      EXPECT_TRUE(masks(form)) << cp1251::toUtf8(form);
  }
  EXPECT_EQ(process(*m, "ты мудак, еблан"), "ты *****, ***ан");
  const char* ordinary =
      "Требуется хлебу и небу, ребёнок мудрый, изумруд, сучков нет, педикюр, плохую и тихую, "
      "дебош, колеблется, употребление, неблагодарный, учебную, хлебнул";
  EXPECT_FALSE(masks(cp(ordinary))) << process(*m, ordinary);

  // Without the switch: the built-in roots only.
  m.reset();
  writeFile(dir.path() / "filter.ini", kAll);
  auto off = load();
  ASSERT_EQ(initOutcome(*off), "ok");
  EXPECT_EQ(process(*off, "мудак, шлюха"), "мудак, шлюха");
}

// The extended list's exceptions spare its own maskings only: the user's roots still mask in
// those words; allow.txt spares the extended roots' maskings as any other.
TEST_F(WordFileTest, ExtendedExceptionsSpareOnlyItsOwnMaskings) {
  writeFile(dir.path() / "filter.ini", "extended = on\n");
  writeFile(wordFile(), cp("требу\n"));
  writeFile(dir.path() / "allow.txt", cp("мудак\n"));
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "требуется"), "*****ется");
  EXPECT_EQ(process(*m, "мудак шлюха"), "мудак ****а");
}

// translit = on: the Latin chat spellings of the built-in roots, and with extended = on
// those of its roots; ordinary English words that hold them are spared; allow.txt spares
// them as any masking; one past the characters the host is handed still brings the notice.
TEST_F(WordFileTest, TranslitCatchesLatinSpellings) {
  writeFile(wordFile(), "");
  struct Case {
    std::string ini, message, expected;
  };
  const Case cases[] = {
      {"translit = on\n", "ty blyad, suka, nahui, pizdec, cyka, xyu",
       "ty ****d, ****, *****, ****ec, ****, ***"},
      {"translit = on\n", "mudak eblan", "mudak eblan"},  // the extended list's: not on
      {"translit = on\nextended = on\n", "mudak eblan", "***** *****"},
      {kAll + "translit = on\nextended = on\n", "Mudak, blyat", "*****, ****t"},
      {"translit = on\nextended = on\n",
       "debug hue her during Kherson chmod padlock mandate sukiyaki",
       "debug hue her during Kherson chmod padlock mandate sukiyaki"},
      {"", "blyad", "blyad"},  // without the switch
  };
  for (const Case& c : cases) {
    writeFile(dir.path() / "filter.ini", c.ini);
    auto m = load();
    ASSERT_EQ(initOutcome(*m), "ok");
    sayTextCalls().clear();
    EXPECT_EQ(process(*m, c.message), c.expected) << c.ini << c.message;
    EXPECT_EQ(sayTextCalls().size(), c.expected == c.message ? 0u : 1u) << c.message;
  }
  writeFile(dir.path() / "filter.ini", "translit = on\n");
  writeFile(dir.path() / "allow.txt", "blyat\n");
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  EXPECT_EQ(process(*m, "blyat blyad"), "blyat ****d");
  std::string message(20000, '.');
  message += " blyad";
  sayTextCalls().clear();
  std::string out;
  captureStderr([&] { out = m->process(message); });
  EXPECT_EQ(out, std::string(15001, '.'));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// A long message with the disguises on: the host gets its first 15,001 characters, masked;
// a disguise past them still brings the notice.
TEST_F(WordFileTest, LongMessageWithDisguises) {
  writeFile(dir.path() / "filter.ini", kAll);
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  const std::string tail = cp(" х у й");
  std::string message(20000, '.');
  message.replace(14998, tail.size(), tail);
  std::string out;
  captureStderr([&] { out = m->process(message); });
  ASSERT_EQ(out.size(), 15001u);
  EXPECT_EQ(out.substr(14990), std::string(8, '.') + " **");
  sayTextCalls().clear();
  message.assign(30000, '.');
  message += cp("xуй");
  captureStderr([&] { out = m->process(message); });
  EXPECT_EQ(out, std::string(15001, '.'));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// The window's edge (65,536 characters): an exact root across it still counts; a spelled-out
// root that ends at it is judged with what follows (here a letter, so it is no root); allowed
// stretches across it are exact ones, and count. Each as with no filter.ini, where it applies.
TEST_F(WordFileTest, TheWindowsEdgeWithTheDisguisesOn) {
  const std::string softSigns = cp("ь");
  const auto repeated = [&](std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s += softSigns;
    return s;
  };
  struct Case {
    const char* name;
    std::string ini, allow, message;
    bool notice;
  };
  const std::vector<Case> cases = {
      {"RootAcrossTheEdge", "repeats = on\n", "", repeated(65535) + cp("хуй"), true},
      {"RootAcrossTheEdgeAllOn", kAll, "", repeated(65535) + cp("хуй"), true},
      {"SpelledOutUpToTheEdgeThenALetter", "spaced = on\n", "",
       repeated(65530) + cp(" х у й") + cp("ня"), false},
      {"AllowedAcrossTheEdge", "repeats = on\n", cp("команд"), repeated(65534) + cp("команда"),
       false},
      {"AllowedAcrossTheEdgeNoSettings", "", cp("команд"), repeated(65534) + cp("команда"), false},
  };
  for (const Case& c : cases) {
    fs::remove(dir.path() / "filter.ini"), fs::remove(dir.path() / "allow.txt");
    if (!c.ini.empty()) writeFile(dir.path() / "filter.ini", c.ini);
    if (!c.allow.empty()) writeFile(dir.path() / "allow.txt", c.allow);
    writeFile(wordFile(), "");
    auto m = load();
    ASSERT_EQ(initOutcome(*m), "ok") << c.name;
    sayTextCalls().clear();
    std::string out;
    captureStderr([&] { out = m->process(c.message); });
    EXPECT_EQ(out, c.message.substr(0, QV_OUT_CHARS)) << c.name;
    EXPECT_EQ(sayTextCalls().size(), c.notice ? 1u : 0u) << c.name;
  }
  // A spelled-out root whose last letter stands at the edge, followed by a letter: nothing of
  // it is masked, not even in the part the host is handed.
  writeFile(dir.path() / "filter.ini", "spaced = on\n");
  fs::remove(dir.path() / "allow.txt");
  std::string message(14990, '.');
  message += cp(" х");
  message += std::string(65536 - message.size() - 3, ' ');
  message += cp("у й") + cp("ня");
  ASSERT_EQ(message.size(), 65538u);
  auto m = load();
  ASSERT_EQ(initOutcome(*m), "ok");
  sayTextCalls().clear();
  std::string out;
  captureStderr([&] { out = m->process(message); });
  EXPECT_EQ(out, message.substr(0, QV_OUT_CHARS));
  EXPECT_TRUE(sayTextCalls().empty());
}

// Absent, or a link to nothing: everything as without it; never created.
TEST_F(WordFileTest, SettingsFileAbsentChangesNothing) {
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "filter.ini");
  auto m = load();
  EXPECT_EQ(initOutcome(*m), "ok");
  std::string err = captureStderr([&] { m->process(cp("хер")); });
  EXPECT_EQ(err, "\a");
  EXPECT_EQ(sayTextCalls().size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "filter.ini")) << "never created";
}

// Present but not readable: init fails as for allow.txt, and nothing is masked.
TEST_F(WordFileTest, SettingsFileThatCannotBeReadFailsInit) {
  auto m = load();
  init(*m);
  const fs::path ini = dir.path() / "filter.ini";
  fs::create_directory(ini);
  std::string outcome;
  captureStderr([&] { outcome = initOutcome(*m); });
  EXPECT_EQ(outcome, "FileOpenError 5 Cannot open file " + ini.string());
  EXPECT_EQ(process(*m, "идиот"), "идиот");
  fs::remove(ini);
  writeFile(ini, "beep = off");
  fs::permissions(ini, fs::perms::none);
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
  outcome = runUnprivileged([&] {
    std::string r;
    captureStderr([&] { r = initOutcome(*m); });
    return r;
  });
  EXPECT_EQ(outcome, "FileOpenError 5 Cannot open file " + ini.string());
}

}  // namespace
}  // namespace filter::testing

// The real Windows module through LoadLibrary and GetProcAddress, as the host uses it. This
// program is built as quorv.exe: the module imports SayText from the executable of that name.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_side.h"
#include "hoststring.h"
#include "plugins.h"
#include "seh_init.h"
#include "test_support.h"

extern "C" int32_t QV_CALL SayText(const char* text, int32_t a, int32_t b) {
  return filter::testing::recordSayText(text, a, b);
}

namespace filter::testing {
namespace {

// A new, empty folder of its own (names of earlier runs may still stand: never reuse one).
std::string tempFolder() {
  char base[MAX_PATH + 1];
  GetTempPathA(sizeof base, base);
  for (unsigned serial = 0;; ++serial) {
    const std::string path = std::string(base) + "filter-win-" + std::to_string(GetTickCount64()) +
                             "-" + std::to_string(serial);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
  }
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

void writeFileW(const std::wstring& path, const std::string& content) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
}

bool existsW(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A copy of the module (or of the given module file) in a folder of its own, loaded.
class Module {
 public:
  explicit Module(const std::string& folder, const char* source = FILTER_MODULE_PATH)
      : folder_(folder) {
    path_ = folder + "\\filter.qvx";
    if (!CopyFileA(source, path_.c_str(), FALSE)) throw std::runtime_error("copy");
    load(LoadLibraryA(path_.c_str()));
  }
  // A copy in a folder given by its wide name (any characters, any length).
  struct Wide {};
  Module(Wide, const std::wstring& folder) {
    const std::wstring path = folder + L"\\filter.qvx";
    if (!CopyFileW(std::filesystem::path(FILTER_MODULE_PATH).wstring().c_str(), path.c_str(),
                   FALSE))
      throw std::runtime_error("copy");
    load(LoadLibraryW(path.c_str()));
  }
  void load(HMODULE handle) {
    handle_ = handle;
    if (!handle_) throw std::runtime_error("LoadLibrary");
    category = reinterpret_cast<QvCategoryFn>(entry("category"));
    about = reinterpret_cast<QvAboutFn>(entry("about"));
    init = reinterpret_cast<QvInitFn>(entry("init"));
    processor = reinterpret_cast<QvProcessorFn>(entry("processor"));
  }
  ~Module() { FreeLibrary(handle_); }
  void* entry(const char* name) { return reinterpret_cast<void*>(GetProcAddress(handle_, name)); }
  HMODULE handle() const { return handle_; }
  void* entry(int ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(handle_, MAKEINTRESOURCEA(ordinal)));
  }
  std::string wordFile() const { return folder_ + "\\words.txt"; }

  std::string process(const std::string& text, int32_t* countAfter = nullptr) {
    qv::HostStringBuffer message(text);
    std::vector<char> out(QV_OUT_SIZE, '\x55');
    processor(message.chars(), out.data());
    if (countAfter) *countAfter = message.header()->refCount;
    EXPECT_EQ(out[QV_OUT_CHARS], '\0');
    EXPECT_EQ(message.view(), text) << "the host's text is unchanged";
    return out.data();
  }

  QvCategoryFn category;
  QvAboutFn about;
  QvInitFn init;
  QvProcessorFn processor;

 private:
  std::string folder_, path_;
  HMODULE handle_ = nullptr;
};

// Points the module's import of name (from dll) at replacement, through its import address
// table, so the test sees the module's calls to the system.
bool hookImport(HMODULE module, const char* dll, const char* name, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
       ++imp) {
    if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
      return true;
    }
  }
  return false;
}

struct BoxCall {
  HWND owner;
  std::string text, caption;
  UINT flags;
};
std::vector<BoxCall> boxes;
std::vector<UINT> beeps;
int WINAPI recordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  boxes.push_back({owner, text, caption, flags});
  return IDOK;
}
BOOL WINAPI recordBeep(UINT type) {
  beeps.push_back(type);
  return TRUE;
}

class WinModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { sayTextCalls().clear(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder = tempFolder();
};

TEST_F(WinModuleTest, ExportsByNameAndByOrdinal) {
  Module m(folder);
  const char* names[] = {"category", "processor", "about", "init"};
  for (int ordinal = 1; ordinal <= 4; ++ordinal) {
    EXPECT_NE(m.entry(names[ordinal - 1]), nullptr) << names[ordinal - 1];
    EXPECT_EQ(m.entry(ordinal), m.entry(names[ordinal - 1])) << ordinal;
  }
}

TEST_F(WinModuleTest, CategoryAndAboutBeforeInit) {
  Module m(folder);
  EXPECT_EQ(m.category(), 0);
  EXPECT_EQ(std::string(m.about()), expectedAbout());
  EXPECT_EQ(m.process(cp("идиот")), cp("идиот")) << "before init nothing is masked";
}

TEST_F(WinModuleTest, FirstStartThenExampleEndToEnd) {
  Module m(folder);
  EXPECT_FALSE(quorv::callInit(m.init).failed);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(m.wordFile().c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 0u) << "words.txt created empty";
  int32_t count = 0;
  EXPECT_EQ(m.process(cp("Ну ты ИДИОТ, Вася"), &count), cp("Ну ты *****, Вася"));
  EXPECT_EQ(count, 1);
  ASSERT_EQ(sayTextCalls().size(), 1u);
  EXPECT_EQ(noticeMismatch(sayTextCalls()[0]), "");
  for (const std::string& root : builtinRootsUtf8())
    EXPECT_EQ(m.process(cp(root)), std::string(cp(root).size(), '*')) << root;
  EXPECT_EQ(m.process(cp("Ёлки, ЁЖ, рубля, Bitch!")), cp("Ёлки, ЁЖ, ру***, *****!"));
}

TEST_F(WinModuleTest, FileEntriesComeFirst) {
  writeFile(folder + "\\words.txt", cp("козел\r\nдебил\nидиотизм"));
  Module m(folder);
  EXPECT_FALSE(quorv::callInit(m.init).failed);
  EXPECT_EQ(m.process(cp("Козел, ДЕБИЛ, идиотизм")), cp("*****, *****, ********"));
}

// words.txt in the encodings the DLL tells apart by their first bytes, as the native build does.
TEST_F(WinModuleTest, WordFileEncodings) {
  struct Case {
    const char* name;
    std::string bytes, message, expected;
  } cases[] = {
      {"UTF-8", "\xD0\xBA\xD0\xBE\xD0\xB7\xD0\xB5\xD0\xBB", "Козел", "*****"},
      {"UTF-16 LE", std::string("\xFF\xFE\x3A\x04\x3E\x04\x37\x04\x35\x04\x3B\x04", 12), "Козел",
       "*****"},
      // FF FE with an odd length is Windows-1251 ("яю"), whatever zero units follow.
      {"FF FE, odd length", std::string("\xFF\xFE\x61\x00\x00\x00\x62", 7), "ЯЮa, a", "***, a"},
  };
  for (const Case& c : cases) {
    writeFile(folder + "\\words.txt", c.bytes);
    Module m(folder);
    EXPECT_FALSE(quorv::callInit(m.init).failed) << c.name;
    EXPECT_EQ(m.process(cp(c.message)), cp(c.expected)) << c.name;
  }
}

TEST_F(WinModuleTest, LongMessagesAreCut) {
  Module m(folder);
  quorv::callInit(m.init);
  for (std::size_t n : {15001u, 15002u, 20000u}) {
    const std::size_t at = std::min<std::size_t>(14999, n - 3);  // across the cut if it can be
    std::string text(n, 'x');
    text.replace(at, 3, cp("хер"));
    std::string expected = text;
    expected.replace(at, 3, "***");
    expected.resize(QV_OUT_CHARS);
    EXPECT_EQ(m.process(text), expected) << n;
  }
}

// init fails with code and message, the list stays empty, and once removeCause has run, init
// works again.
void expectFailureThenRecovery(Module& m, uint32_t code, const std::string& message,
                               const std::function<void()>& removeCause) {
  const quorv::InitOutcome r = quorv::callInit(m.init);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.code, code);
  EXPECT_EQ(r.message, message);
  EXPECT_EQ(m.process(cp("идиот")), cp("идиот")) << "the list stays empty";
  removeCause();
  EXPECT_FALSE(quorv::callInit(m.init).failed) << "works again once the cause is gone";
  EXPECT_EQ(m.process(cp("идиот")), "*****");
}

TEST_F(WinModuleTest, FolderNamedWordsTxtFailsInit) {
  CreateDirectoryA((folder + "\\words.txt").c_str(), nullptr);
  Module m(folder);
  expectFailureThenRecovery(m, 5, "File access denied",
                            [&] { RemoveDirectoryA((folder + "\\words.txt").c_str()); });
}

TEST_F(WinModuleTest, FileLockedForWritingCannotBeOpened) {
  writeFile(folder + "\\words.txt", "qq");
  Module m(folder);
  HANDLE writer =
      CreateFileA(m.wordFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const quorv::InitOutcome r = quorv::callInit(m.init);
  CloseHandle(writer);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.message, "Cannot open file " + m.wordFile());
}

// A host that has the shared gcc unwinder loaded (built with mingw's shared runtime, or with
// another plug-in that uses it) must still get init's failure, not an aborted process.
TEST_F(WinModuleTest, FailureReachesAHostWithTheSharedUnwinderLoaded) {
  ASSERT_NE(LoadLibraryA("libgcc_s_dw2-1.dll"), nullptr);
  CreateDirectoryA((folder + "\\words.txt").c_str(), nullptr);
  Module m(folder);
  for (int i = 0; i < 3; ++i) {
    const quorv::InitOutcome r = quorv::callInit(m.init);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.message, "File access denied");
  }
}

// Folders whose names the ANSI code page (1251) cannot hold: the module works in the folder
// itself, never in a best-fit look-alike ("cafe" for "café").
TEST_F(WinModuleTest, FolderNamesOutsideTheCodePage) {
  const std::wstring base = widen(folder);
  ASSERT_TRUE(CreateDirectoryW((base + L"\\cafe").c_str(), nullptr));
  const std::wstring cafe = base + L"\\caf\u00e9";
  ASSERT_TRUE(CreateDirectoryW(cafe.c_str(), nullptr)) << GetLastError();
  {
    Module m(Module::Wide{}, cafe);
    EXPECT_FALSE(quorv::callInit(m.init).failed);
    EXPECT_TRUE(existsW(cafe + L"\\words.txt")) << "created in café";
    EXPECT_FALSE(existsW(base + L"\\cafe\\words.txt")) << "nothing in cafe";
    writeFileW(cafe + L"\\words.txt", "zzq");
    EXPECT_FALSE(quorv::callInit(m.init).failed);
    EXPECT_EQ(m.process("zzq " + cp("идиот")), "*** *****");
  }
  const std::wstring chinese = base + L"\\\u8bcd\U0001F642";
  ASSERT_TRUE(CreateDirectoryW(chinese.c_str(), nullptr));
  writeFileW(chinese + L"\\words.txt", "zzq");
  Module m(Module::Wide{}, chinese);
  const quorv::InitOutcome r = quorv::callInit(m.init);
  EXPECT_FALSE(r.failed) << r.message;
  EXPECT_EQ(m.process("zzq"), "***");
}

// A folder path longer than MAX_PATH: the module (whose own name may then start with \\?\)
// creates and reads words.txt there.
TEST_F(WinModuleTest, FolderPathLongerThanMaxPath) {
  std::wstring deep = L"\\\\?\\" + widen(folder);
  while (deep.size() < 320) {
    deep += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  Module m(Module::Wide{}, deep);
  EXPECT_FALSE(quorv::callInit(m.init).failed);
  EXPECT_TRUE(existsW(deep + L"\\words.txt"));
  writeFileW(deep + L"\\words.txt", "zzq");
  const quorv::InitOutcome r = quorv::callInit(m.init);
  EXPECT_FALSE(r.failed) << r.code << " " << r.message;
  EXPECT_EQ(m.process("zzq"), "***");
}

// A module whose built-in data is gone (a damaged or altered file): init fails before it looks
// at the word file, and the list stays empty.
TEST_F(WinModuleTest, MissingBuiltinDataFailsInit) {
  std::ifstream in(FILTER_MODULE_PATH, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string name("W\0O\0R\0D\0S\0", 10);  // the resource name, UTF-16
  const std::size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 'X';  // "WORDX"
  const std::string altered = folder + "\\altered.qvx";
  writeFile(altered, bytes);
  const std::string sub = folder + "\\m";
  CreateDirectoryA(sub.c_str(), nullptr);
  Module m(sub, altered.c_str());
  const quorv::InitOutcome r = quorv::callInit(m.init);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.code, 1814u);
  EXPECT_EQ(r.message, "Resource words not found");
  EXPECT_EQ(GetFileAttributesA(m.wordFile().c_str()), INVALID_FILE_ATTRIBUTES)
      << "the word-file step did not run";
  EXPECT_EQ(m.process(cp("идиот")), cp("идиот"));
}

// Memory running out inside the module throws a C++ exception there. With the shared unwinder
// in the process (loaded by the test above, as another plug-in would), that exception must
// still be caught inside the module: init fails with the out-of-memory code, the host lives.
TEST_F(WinModuleTest, OutOfMemoryInsideTheModuleWithTheSharedUnwinderLoaded) {
  ASSERT_NE(GetModuleHandleA("libgcc_s_dw2-1.dll"), nullptr);
  {
    // 1 GiB of one long line: more than a 32-bit process can hold twice.
    HANDLE h = CreateFileA((folder + "\\words.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string chunk(1 << 20, 'q');
    for (int i = 0; i < 1024; ++i) {
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr));
    }
    CloseHandle(h);
  }
  Module m(folder);
  expectFailureThenRecovery(m, 8, "I/O error 8",
                            [&] { DeleteFileA((folder + "\\words.txt").c_str()); });
}

// The first-start box (no owner, caption "About", the information icon and an OK button, the
// about text) and one MessageBeep(0) per masked message, however many roots it holds.
TEST_F(WinModuleTest, BoxAndBeepAsTheSystemSeesThem) {
  Module m(folder);
  ASSERT_TRUE(
      hookImport(m.handle(), "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&recordBox)));
  ASSERT_TRUE(
      hookImport(m.handle(), "user32.dll", "MessageBeep", reinterpret_cast<void*>(&recordBeep)));
  boxes.clear(), beeps.clear();
  EXPECT_FALSE(quorv::callInit(m.init).failed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].caption, "About");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
  EXPECT_EQ(boxes[0].text, expectedAbout());
  EXPECT_FALSE(quorv::callInit(m.init).failed);
  EXPECT_EQ(boxes.size(), 1u) << "the file is there: no box";
  m.process(cp("Привет"));
  EXPECT_TRUE(beeps.empty());
  m.process(cp("хер, хер и хер"));
  m.process(cp("идиот"));
  EXPECT_EQ(beeps, (std::vector<UINT>{0, 0}));
}

// allow.txt beside the module keeps what it names; the other roots are masked as before.
TEST_F(WinModuleTest, AllowFileKeepsWhatItNames) {
  writeFile(folder + "\\allow.txt",
            "\xEF\xBB\xBF"
            "команд");  // as Notepad saves it
  Module m(folder);
  ASSERT_FALSE(quorv::callInit(m.init).failed);
  EXPECT_EQ(m.process(cp("команда")), cp("команда"));
  EXPECT_TRUE(sayTextCalls().empty());
  EXPECT_EQ(m.process(cp("команда идиот")), cp("команда *****"));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// The DLL carries the module's own lists: the extended roots and the Latin spellings, with
// their exceptions, as filter.ini switches them on (written as Notepad saves it).
TEST_F(WinModuleTest, ExtendedListAndLatinSpellingsFromFilterIni) {
  writeFile(folder + "\\filter.ini",
            "\xEF\xBB\xBF"
            "extended = on\r\ntranslit = on\r\n");
  Module m(folder);
  ASSERT_FALSE(quorv::callInit(m.init).failed);
  EXPECT_EQ(m.process(cp("ты мудак, blyad, требуется, Kherson")),
            cp("ты *****, ****d, требуется, Kherson"));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// Bytes in use on the C runtime's heap (the module's and the test's alike).
std::size_t heapInUse() {
  std::size_t used = 0;
  _HEAPINFO info{};
  while (_heapwalk(&info) == _HEAPOK)
    if (info._useflag == _USEDENTRY) used += info._size;
  return used;
}

// A failed init hands its failure to the host's handler, whose unwinding runs none of the
// module's destructors: nothing the module allocated may be left then. 20,000 failures (a
// folder named allow.txt, a long message with the path) leave the heap as it was.
TEST_F(WinModuleTest, FailedInitsLeakNothing) {
  CreateDirectoryA((folder + "\\allow.txt").c_str(), nullptr);
  Module m(folder);
  for (int i = 0; i < 100; ++i) quorv::callInit(m.init);  // the module's own first needs
  const std::size_t before = heapInUse();
  quorv::InitOutcome r;
  for (int i = 0; i < 20000; ++i) r = quorv::callInit(m.init);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.message, "Cannot open file " + folder + "\\allow.txt");
  EXPECT_LE(heapInUse(), before + 4096) << "grew by " << heapInUse() - before << " bytes";
}

// A host that runs the notice through processor too, from inside SayText: the inner call
// masks it but posts nothing (no endless recursion), and the outer output is exact.
TEST_F(WinModuleTest, NoticeRunThroughProcessorFromInsideSayText) {
  writeFile(folder + "\\words.txt", cp("не"));
  Module m(folder);
  ASSERT_FALSE(quorv::callInit(m.init).failed);
  std::vector<std::string> inner;
  onSayText() = [&](const char* notice) {
    std::vector<char> out(QV_OUT_SIZE, '\x55');
    m.processor(notice, out.data());
    inner.push_back(out.data());
  };
  const std::string out = m.process(cp("не идиот"));
  onSayText() = nullptr;
  EXPECT_EQ(out, cp("** *****"));
  EXPECT_EQ(sayTextCalls().size(), 1u);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0], cp("Ташвик: ** ругайтесь!"));
}

// A 10^8-character message with the root "a", in the same process: masked exactly where the
// host sees it (the module works out only those characters), not left empty for want of
// memory.
TEST_F(WinModuleTest, HundredMillionCharacterMessage) {
  writeFile(folder + "\\words.txt", "a");
  Module m(folder);
  ASSERT_FALSE(quorv::callInit(m.init).failed);
  EXPECT_EQ(m.process(std::string(100000000, 'a')), std::string(QV_OUT_CHARS, '*'));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

// The same with allow.txt, 8 * 10^7 characters whose first 15,001 hold nothing to mask: the
// rest is looked at a piece at a time for the notice, never worked through whole (which left a
// 32-bit process without memory and the host with an empty line).
TEST_F(WinModuleTest, LongMessageWithAllowFile) {
  writeFile(folder + "\\allow.txt", "zzz");
  Module m(folder);
  ASSERT_FALSE(quorv::callInit(m.init).failed);
  std::string text(QV_OUT_CHARS, '.');
  const std::string root = cp("хер ");
  text.reserve(80000000 + root.size());
  while (text.size() < 80000000) text += root;
  EXPECT_EQ(m.process(text), std::string(QV_OUT_CHARS, '.'));
  EXPECT_EQ(sayTextCalls().size(), 1u);
}

}  // namespace
}  // namespace filter::testing

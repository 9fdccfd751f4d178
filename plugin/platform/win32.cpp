// The platform layer on Windows: the built-in data as a resource of the module, files through
// the wide calls (CreateFileW, ReadFile), the about box, the beep and the system's case
// conversion.
//
// Paths are held as UTF-8 and handed to the system as UTF-16, so that a folder whose name the
// ANSI code page cannot hold (café under code page 1251) is the folder itself, not a best-fit
// look-alike, and paths longer than MAX_PATH work (with the \\?\ prefix). Messages that show
// a path give it in the ANSI code page, "?" for what that cannot hold.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32_text.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this module's own base: its handle

namespace filter::platform {

namespace {

HMODULE self() { return reinterpret_cast<HMODULE>(&__ImageBase); }

// The input/output code for a Win32 error code (see IoCode).
int ioCode(DWORD err) {
  switch (err) {
    case ERROR_FILE_EXISTS:     // CREATE_NEW where a file or a folder already stands
    case ERROR_ALREADY_EXISTS:  // the same, as some systems report it
      return kFileAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return kDiskFull;
    case ERROR_OUTOFMEMORY: return kOutOfMemory;
    default:  // 2, 3, 4, 5 and 8 mean the same as the codes of the table
      return static_cast<int>(err);
  }
}

Failure ioFailure(DWORD err) { return inOutFailure(ioCode(err)); }

// The path for the system's wide calls: drive and network paths of MAX_PATH or more get the
// \\?\ prefix that lifts the length limit.
std::wstring systemPath(const std::string& path) {
  std::wstring w = wide(path);
  if (w.size() < MAX_PATH - 12 || w.rfind(L"\\\\?\\", 0) == 0) return w;
  if (w.size() > 2 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
  if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

}  // namespace

std::wstring wide(std::string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w, unsigned codePage) {
  if (w.empty()) return {};
  // No best fit: a character the code page lacks becomes "?", never a look-alike.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* unknown = codePage == CP_UTF8 ? nullptr : "?";
  const int n = WideCharToMultiByte(codePage, flags, w.data(), static_cast<int>(w.size()), nullptr,
                                    0, unknown, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, w.data(), static_cast<int>(w.size()), s.data(), n, unknown,
                      nullptr);
  return s;
}

std::string shownPath(const std::string& path) { return narrow(wide(path), CP_ACP); }

std::optional<std::string_view> builtinWords() {
  // Resource names compare without regard to case: "words" finds the resource WORDS.
  HRSRC info = FindResourceA(self(), kBuiltinWordsName, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  HGLOBAL data = info ? LoadResource(self(), info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(self(), info));
}

std::string moduleFileName(int*) {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(self(), name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) return narrow({name.data(), n}, CP_UTF8);
    if (name.size() >= 65536) return {};
    name.resize(name.size() * 2);  // cut short: try again with more room
  }
}

bool exists(const std::string& path) {
  const std::wstring p = systemPath(path);
  const DWORD attributes = GetFileAttributesW(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // A link: there only if what it leads to is.
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
  }
  CloseHandle(h);
  return true;
}

bool isFile(const std::string& path) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(systemPath(path).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Closes a file handle however its scope ends (memory running out while reading, too).
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

std::optional<Failure> readFile(const std::string& path,
                                const std::function<bool(std::string_view)>& consume) {
  // Others may read the file while it is read here, but not write it.
  const Handle file{CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  const HANDLE h = file.h;
  if (h == INVALID_HANDLE_VALUE) return fileOpenFailure(ioCode(GetLastError()), shownPath(path));
  if (GetFileType(h) != FILE_TYPE_DISK)  // a pipe or a device would never end
    return fileOpenFailure(kFileAccessDenied, shownPath(path));
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) return ioFailure(GetLastError());
    if (n == 0 || !consume({buffer, n})) break;
  }
  return std::nullopt;
}

std::optional<Failure> createEmptyFile(const std::string& path) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ioFailure(GetLastError());
  if (!CloseHandle(h)) return ioFailure(GetLastError());
  return std::nullopt;
}

void showAbout(std::string_view text) {
  const std::string z(text);
  MessageBoxA(nullptr, z.c_str(), "About", MB_ICONINFORMATION | MB_OK);
}

const std::array<unsigned char, 256>& foldTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    CharLowerBuffA(bytes, 256);
    for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(bytes[b]);
    // Masking relies on "*" and only "*" folding to "*".
    for (int b = 0; b < 256; ++b)
      if ((t[b] == '*') != (b == '*')) t[b] = static_cast<unsigned char>(b);
    return t;
  }();
  return table;
}

void beep() { MessageBeep(0); }

}  // namespace filter::platform

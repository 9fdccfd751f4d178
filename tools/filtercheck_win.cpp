// filtercheck.exe: the word tools on Windows, beside the module and without the chat host.
// --check [FILE] checks a word file (by default the words.txt beside this program, which is the
// module's own when both stand in the host's plug-in folder); --explain masks the lines typed
// or piped in and lists every masking. Started from Explorer (a console of its own), it checks
// the words.txt beside it and waits for Enter before its window closes.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_text.h"
#include "host_options.h"
#include "list/encoding.h"
#include "list/wordfile.h"
#include "platform/platform.h"
#include "platform/win32_text.h"
#include "plugins.h"
#include "text/cp1251.h"
#include "texts.h"
#include "wordcheck.h"

namespace {

using filter::platform::narrow;
using filter::platform::wide;

// UTF-16 text as Windows-1251, "?" for what it cannot hold (never a look-alike).
std::string to1251(std::wstring_view w) { return narrow(w, 1251); }

// Writes UTF-8 text: to a console as UTF-16 (right whatever its code page), elsewhere (a file,
// a pipe) as the UTF-8 bytes.
void write(HANDLE out, const std::string& utf8) {
  DWORD mode = 0, done = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring w = wide(utf8, CP_UTF8);
    WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
  } else {
    WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
  }
}

// One line of standard input as Windows-1251: typed at a console (read as UTF-16), or piped in
// (UTF-8, code page 866 or Windows-1251, told by the text: quorv::pipedReading). False at the
// end.
bool readLine(std::string& line) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  line.clear();
  if (GetConsoleMode(in, &mode)) {
    std::wstring w;
    for (;;) {
      wchar_t c = 0;
      DWORD got = 0;
      if (!ReadConsoleW(in, &c, 1, &got, nullptr) || got == 0) {
        if (w.empty()) return false;
        break;
      }
      if (c == L'\n') break;
      if (c != L'\r') w += c;
    }
    line = to1251(w);
    return true;
  }
  std::string bytes;
  if (!std::getline(std::cin, bytes)) return false;
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  // A console beside the pipe (cmd.exe's) says which code page its programs write in.
  const UINT consoleCodePage = GetConsoleCP();
  switch (quorv::pipedReading(bytes, static_cast<int>(consoleCodePage))) {
    case quorv::Reading::Utf8: line = to1251(wide(bytes, CP_UTF8)); break;
    case quorv::Reading::Cp866: line = quorv::from866(bytes); break;
    case quorv::Reading::Cp1251: line = bytes; break;
  }
  return true;
}

// The folder of a path, without its last separator.
std::string folderOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(0, at);
}

// A file of the folder this program was started from, as UTF-8.
std::string currentFolderFile(const std::string& name) {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring w(n, L'\0');
  w.resize(GetCurrentDirectoryW(n, w.data()));
  std::string folder = narrow(w, CP_UTF8);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + name;
}

// Whether this program has its console to itself: started from Explorer, not from cmd.exe.
bool ownsConsole() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// The work of one start; its exit status.
int run() {
  const std::string usage(quorv::filtercheckUsage());
  // The arguments as UTF-8 (the ANSI ones would lose a file name's other characters).
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, a.data(), n, nullptr, nullptr);
    args.push_back(a);
  }
  LocalFree(wargv);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const quorv::HostOptions options = quorv::parseHostOptions(argc, argv.data(), true);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  // The stand-in host's --plugin and --about mean nothing here.
  const std::string unknown = !options.error.empty()    ? options.error
                              : !options.plugin.empty() ? std::string("--plugin")
                              : options.about           ? std::string("--about")
                                                        : std::string();
  if (!unknown.empty()) {
    write(err, quorv::say(quorv::Text::UnknownArgument, {"filtercheck", unknown}) + "\n\n" + usage);
    return 2;
  }
  if (!options.conflict.first.empty()) {
    write(err, quorv::say(quorv::Text::DoNotGoTogether,
                          {"filtercheck", options.conflict.first, options.conflict.second}) +
                   "\n\n" + usage);
    return 2;
  }
  if (options.help) {
    write(out, usage);
    return 0;
  }
  const std::string wordFile =
      filter::wordFilePath(filter::platform::moduleFileName(), filter::platform::kFolderSeparators);
  int status = 0;
  if (options.explain) {
    quorv::SourcedList list;
    std::string error;
    if (!quorv::loadList(wordFile, list, error)) {
      write(err, "filtercheck: " + wordFile + ": " + error + quorv::say(quorv::Text::OnlyBuiltIns) +
                     "\n");
      list = {};
      list.builtins = filter::splitLines(filter::platform::builtinWords().value_or(""));
      list.blocks.builtin = filter::platform::builtinWords().value_or("");
    }
    const filter::Filter built = quorv::filterOf(list);
    std::string line;
    while (readLine(line)) {
      std::ostringstream shown;
      shown << filter::cp1251::toUtf8(quorv::filtered(built, line)) << "\n";
      quorv::explain(list, built, line, shown);
      write(out, shown.str());
    }
  } else {
    const std::string path = options.checkFile.empty() ? wordFile : options.checkFile;
    quorv::SourcedList list;
    std::string error;
    if (!quorv::loadList(path, list, error)) {
      write(err, "filtercheck: " + path + ": " + error + "\n");
      // Started where it was unpacked, say, rather than in the plug-in folder.
      const std::string module = filter::wordFilePath(
          filter::platform::moduleFileName(), filter::platform::kFolderSeparators, "filter.qvx");
      if (options.checkFile.empty() && !filter::platform::exists(module))
        write(err, quorv::say(quorv::Text::NotBesideModule, {folderOf(module)}) + "\n");
      status = 2;
    } else {
      // In a console the built-in roots' notes are one line; a report to a file has them all.
      quorv::CheckOptions check;
      DWORD mode = 0;
      check.allNotes = options.notes || !GetConsoleMode(out, &mode);
      if (options.checkFile.empty()) check.strayWordFile = currentFolderFile("words.txt");
      std::ostringstream report;
      status = quorv::check(list, report, check);
      write(out, report.str());
    }
  }
  return status;
}

}  // namespace

int main() {
  quorv::setLanguage(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN
                         ? quorv::Language::Russian
                         : quorv::Language::English);
  int status = 2;
  bool outOfMemory = false;
  try {
    status = run();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::length_error&) {  // a list beyond the 32-bit indices: the same to a user
    outOfMemory = true;
  }
  if (outOfMemory)
    write(GetStdHandle(STD_ERROR_HANDLE),
          quorv::say(quorv::Text::ToolOutOfMemory, {"filtercheck"}) + "\n");
  if (ownsConsole()) {
    write(GetStdHandle(STD_OUTPUT_HANDLE),
          std::string("\n").append(quorv::say(quorv::Text::PressEnter)).append("\n"));
    std::string ignored;
    std::getline(std::cin, ignored);
  }
  return status;
}

// quorv.exe: the stand-in chat host on Windows. Loads plugins\filter.qvx from its own folder
// (or --plugin PATH), initialises it, and passes every line of standard input to it as a chat
// message, printing the filtered line. The console's text is Windows-1251 already.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host_options.h"
#include "hoststring.h"
#include "plugins.h"
#include "seh_init.h"

namespace {

const char kUsage[] =
    "Usage: quorv [--plugin PATH] [--about | --help]\n"
    "\n"
    "Stand-in chat host for the word filter. Loads the module (by default\n"
    "plugins\\filter.qvx in quorv's own folder), calls category, about and init, then\n"
    "passes every line read from standard input to the module as a chat message and\n"
    "prints the filtered line on standard output. The module's notice is printed on\n"
    "standard error.\n";

std::string ownFolder() {
  std::vector<char> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return ".";
    if (n < name.size()) {
      std::string path(name.data(), n);
      return path.substr(0, path.find_last_of("\\/"));
    }
    name.resize(name.size() * 2);
  }
}

std::string lines(std::string s) {
  for (char& c : s)
    if (c == '\r') c = '\n';
  return s;
}

}  // namespace

// The host's function that the module calls to post its notice.
extern "C" int32_t QV_CALL SayText(const char* text, int32_t, int32_t) {
  const std::string_view notice = qv::hostStringView(text);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(notice.size()), notice.data());
  std::fflush(stderr);
  return 0;
}

int main(int argc, char** argv) {
  const quorv::HostOptions options = quorv::parseHostOptions(argc, argv, false);
  if (const auto status = quorv::helpOrComplaint(options, kUsage)) return *status;
  std::string plugin = options.plugin;
  const bool aboutOnly = options.about;
  if (plugin.empty()) plugin = ownFolder() + "\\plugins\\filter.qvx";
  HMODULE module = LoadLibraryA(plugin.c_str());
  if (!module) {
    std::fprintf(stderr, "quorv: cannot load %s (error %lu)\n", plugin.c_str(), GetLastError());
    return 1;
  }
  // GetProcAddress gives a generic function pointer; each entry point has its own type.
  auto entry = [&](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
  };
  const auto category = reinterpret_cast<QvCategoryFn>(entry("category"));
  const auto aboutFn = reinterpret_cast<QvAboutFn>(entry("about"));
  const auto initFn = reinterpret_cast<QvInitFn>(entry("init"));
  const auto processorFn = reinterpret_cast<QvProcessorFn>(entry("processor"));
  if (!category || !aboutFn || !initFn || !processorFn) {
    std::fprintf(stderr, "quorv: %s lacks the entry points of a filter module\n", plugin.c_str());
    return 1;
  }
  category();
  if (aboutOnly) {
    std::printf("%s\n", lines(aboutFn()).c_str());
    return 0;
  }
  const quorv::InitOutcome outcome = quorv::callInit(initFn);
  if (outcome.failed) std::fprintf(stderr, "init failed: %s\n", outcome.message.c_str());
  std::fflush(stderr);

  std::vector<char> out(QV_OUT_SIZE);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    qv::HostStringBuffer message(line);
    processorFn(message.chars(), out.data());
    std::printf("%s\n", out.data());
    std::fflush(stdout);
  }
  return 0;
}

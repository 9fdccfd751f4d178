// quorv: a small stand-in for the chat host. Loads the filter module, initialises it, and
// passes every line of standard input to it as a chat message, printing the filtered line.
#include <dlfcn.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host_options.h"
#include "hoststring.h"
#include "list/wordfile.h"
#include "masking/mask.h"
#include "plugins.h"
#include "wordcheck.h"

namespace {

// Converts between the terminal's character set and Windows-1251. What cannot be converted
// becomes "?", one per character (or per invalid byte); nothing is dropped.
class Converter {
 public:
  Converter(const char* from, const char* to)
      : cd_(iconv_open(to, from)), probe_(iconv_open("UTF-32LE", from)) {}
  ~Converter() {
    if (cd_ != invalid()) iconv_close(cd_);
    if (probe_ != invalid()) iconv_close(probe_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != invalid(); }

  std::string operator()(std::string_view in) const {
    std::string out;
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // A character the target lacks, or bytes invalid in the source: one "?" for it.
      out += '?';
      const std::size_t skip = characterLength(src, left);
      src += skip;
      left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

  // Bytes of the one source character at s, or 1 if it is not a valid character.
  std::size_t characterLength(char* s, std::size_t left) const {
    if (probe_ == invalid()) return 1;
    iconv(probe_, nullptr, nullptr, nullptr, nullptr);
    char wide[8];
    for (std::size_t k = 1; k <= left && k <= 8; ++k) {
      char* src = s;
      std::size_t l = k;
      char* dst = wide;
      std::size_t room = 4;
      if (iconv(probe_, &src, &l, &dst, &room) != static_cast<std::size_t>(-1) && l == 0) return k;
      iconv(probe_, nullptr, nullptr, nullptr, nullptr);
    }
    return 1;
  }

  iconv_t cd_;
  iconv_t probe_;
};

std::string terminalCharset() {
  const char* codeset = nl_langinfo(CODESET);
  std::string cs = codeset ? codeset : "";
  if (cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII") return "UTF-8";
  return cs;
}

const Converter* toTerminal = nullptr;

std::string ownFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return ".";
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<std::size_t>(n));
      return path.substr(0, path.find_last_of('/'));
    }
    buf.resize(buf.size() * 2);
  }
}

std::string forTerminal(std::string_view cp1251Text) {
  std::string s = (*toTerminal)(cp1251Text);
  for (char& c : s)
    if (c == '\r') c = '\n';
  return s;
}

}  // namespace

// The host's function that the module calls to post its notice.
extern "C" QV_EXPORT int32_t QV_CALL SayText(const char* text, int32_t, int32_t) {
  const std::string line = forTerminal(qv::hostStringView(text));
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return 0;
}

namespace {

int run(int argc, char** argv) {
  quorv::setLanguage(
      quorv::languageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
  const quorv::HostOptions options = quorv::parseHostOptions(argc, argv, true);
  if (const auto status = quorv::helpOrComplaint(options, quorv::quorvUsage())) return *status;
  std::string plugin = options.plugin;
  const bool aboutOnly = options.about, explainMode = options.explain;
  if (plugin.empty()) plugin = ownFolder() + "/plugins/filter.qvx";
  const std::string wordFile = filter::wordFilePath(plugin, "/");
  if (options.check) {
    quorv::SourcedList list;
    std::string error;
    const std::string path = options.checkFile.empty() ? wordFile : options.checkFile;
    if (!quorv::loadList(path, list, error)) {
      std::fprintf(stderr, "quorv: %s: %s\n", path.c_str(), error.c_str());
      return 2;
    }
    // On a terminal the built-in roots' notes are one line; a report to a file has them all.
    quorv::CheckOptions check;
    check.allNotes = options.notes || !isatty(STDOUT_FILENO);
    if (options.checkFile.empty()) {
      std::error_code ec;
      const std::filesystem::path here = std::filesystem::current_path(ec);
      if (!ec) check.strayWordFile = (here / "words.txt").string();
    }
    return quorv::check(list, std::cout, check);
  }

  const std::string charset = terminalCharset();
  const Converter fromTerminal(charset.c_str(), "CP1251");
  const Converter back("CP1251", charset.c_str());
  if (!fromTerminal.ok() || !back.ok()) {
    std::fprintf(stderr, "quorv: cannot convert between %s and CP1251\n", charset.c_str());
    return 1;
  }
  toTerminal = &back;

  void* module = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "quorv: cannot load %s: %s\n", plugin.c_str(), dlerror());
    return 1;
  }
  const auto category = reinterpret_cast<QvCategoryFn>(dlsym(module, "category"));
  const auto aboutFn = reinterpret_cast<QvAboutFn>(dlsym(module, "about"));
  const auto initFn = reinterpret_cast<QvInitFn>(dlsym(module, "init"));
  const auto processorFn = reinterpret_cast<QvProcessorFn>(dlsym(module, "processor"));
  if (!category || !aboutFn || !initFn || !processorFn) {
    std::fprintf(stderr, "quorv: %s lacks the entry points of a filter module\n", plugin.c_str());
    return 1;
  }
  category();
  const std::string aboutText = forTerminal(aboutFn());
  if (aboutOnly) {
    std::printf("%s\n", aboutText.c_str());
    return 0;
  }
  try {
    initFn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "init failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "init failed: unknown error\n");
  }
  std::fflush(stderr);

  // For --explain: the same list the module built, and the module's own masking code.
  quorv::SourcedList explained;
  if (explainMode) {
    std::string error;
    if (!quorv::loadList(wordFile, explained, error)) explained = {};
  }
  const filter::Filter explainer = quorv::filterOf(explained);

  std::vector<char> out(QV_OUT_SIZE);
  std::string line;
  while (std::getline(std::cin, line)) {
    qv::HostStringBuffer message(fromTerminal(line));
    processorFn(message.chars(), out.data());
    const std::string shown = back(out.data());
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    if (explainMode) {
      std::fflush(stdout);
      quorv::explain(explained, explainer, qv::hostStringView(message.chars()), std::cout);
      std::cout.flush();
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // a list beyond the 32-bit indices: the same to a user
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", quorv::say(quorv::Text::ToolOutOfMemory, {"quorv"}).c_str());
  return 2;
}

// The benchmark of the Windows module: the whole processor() call through LoadLibrary, as the
// host makes it, beside one memchr pass over the same buffer (the floor, the C runtime's own),
// on the same lists and messages as the Linux benchmark. Built as quorv.exe (the module imports
// SayText from it); run under Wine by make bench. Medians of seven timed batches.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "hoststring.h"
#include "plugins.h"
#include "seh_init.h"

extern "C" int32_t QV_CALL SayText(const char*, int32_t, int32_t) { return 0; }

namespace {

using namespace filter;
using namespace filter::testing;

double now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Nanoseconds per call of fn: the median of seven batches, each about 20 ms long.
template <class Fn>
double perCall(Fn fn) {
  std::size_t n = 1;
  for (;;) {
    const double t0 = now();
    for (std::size_t i = 0; i < n; ++i) fn();
    const double t = now() - t0;
    if (t > 0.02 || n >= (std::size_t{1} << 30)) break;
    n *= 2;
  }

  std::vector<double> runs;
  for (int r = 0; r < 7; ++r) {
    const double t0 = now();
    for (std::size_t i = 0; i < n; ++i) fn();
    runs.push_back((now() - t0) * 1e9 / static_cast<double>(n));
  }
  std::sort(runs.begin(), runs.end());
  return runs[3];
}

// Nanoseconds per call of fn with cold caches: 64 MiB walked before each call (outside the
// time), the median of 31 calls.
template <class Fn>
double perColdCall(Fn fn) {
  static std::vector<char> buffer(std::size_t{64} << 20, 1);
  std::vector<double> runs;
  unsigned sum = 0;
  for (int r = 0; r < 31; ++r) {
    for (std::size_t i = 0; i < buffer.size(); i += 64)
      sum += static_cast<unsigned char>(buffer[i]++);
    const double t0 = now();
    fn();
    runs.push_back((now() - t0) * 1e9);
  }
  static volatile unsigned sink = 0;
  sink = sink + sum;
  std::sort(runs.begin(), runs.end());
  return runs[15];
}

struct Loaded {
  QvInitFn init = nullptr;
  QvProcessorFn processor = nullptr;
  HMODULE handle = nullptr;
  double initMs = 0;
};

// A copy of the module in a folder of its own, with words.txt holding roots, initialised.
Loaded load(const std::string& module, const std::string& name, const WordList& roots,
            const std::string& ini = "") {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const std::string folder =
      std::string(temp) + "filter-bench-" + name + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA(module.c_str(), (folder + "\\filter.qvx").c_str(), FALSE);
  std::string content;
  for (const std::string& r : roots) content += r + "\r\n";
  std::ofstream(folder + "\\words.txt", std::ios::binary) << content;
  if (!ini.empty()) std::ofstream(folder + "\\filter.ini", std::ios::binary) << ini;
  HMODULE h = LoadLibraryA((folder + "\\filter.qvx").c_str());
  Loaded l;
  if (!h) return l;
  l.handle = h;
  l.init = reinterpret_cast<QvInitFn>(reinterpret_cast<void*>(GetProcAddress(h, "init")));
  l.processor =
      reinterpret_cast<QvProcessorFn>(reinterpret_cast<void*>(GetProcAddress(h, "processor")));
  const double t0 = now();
  if (quorv::callInit(l.init).failed) l.processor = nullptr;
  l.initMs = (now() - t0) * 1e3;
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string module = argc > 1 ? argv[1] : FILTER_MODULE_PATH;
  const WordList builtins = splitLines(builtinData());
  // The lists and messages of the Linux benchmark's large cases, the same bytes.
  const auto withBuiltins = [&](WordList roots) {
    roots.insert(roots.end(), builtins.begin(), builtins.end());
    return roots;
  };
  const WordList roots10k = randomRoots(10000, 2), roots1k = randomRoots(1000, 2);
  const WordList ru10k = frequentRoots(10000, 11), ru1k = frequentRoots(1000, 11);
  const Loaded s24 = load(module, "24", {}), s1k = load(module, "1024", roots1k),
               s10k = load(module, "10024", roots10k), r1k = load(module, "1024ru", ru1k),
               r10k = load(module, "10024ru", ru10k);
  // The same with every disguise switch on (filter.ini as filter-example.ini has it).
  const std::string all = "lookalikes = on\nrepeats = on\nspaced = on\n";
  const Loaded s24d = load(module, "24d", {}, all), s10kd = load(module, "10024d", roots10k, all);
  for (const Loaded* l : {&s24, &s1k, &s10k, &r1k, &r10k, &s24d, &s10kd})
    if (!l->processor) {
      std::fprintf(stderr, "cannot load %s\n", module.c_str());
      return 1;
    }
  const std::string clean = proseText(QV_OUT_CHARS, withBuiltins(roots10k), 7);
  const std::string clean60 = proseText(60, withBuiltins(roots10k), 8);
  const std::string manual = proseText(QV_OUT_CHARS, withBuiltins(ru10k), 7, FILTER_MANUAL);
  struct Case {
    const char* list;
    const Loaded* module;
    const char* name;
    std::string text;
  };
  std::vector<Case> cases = {{"24", &s24, "clean60", clean60},
                             {"24", &s24, "line60", withRoots(clean60, 1)},
                             {"24", &s24, "roots15001", withRoots(clean, 10)},
                             {"24", &s24, "clean15001", clean},
                             {"1024", &s1k, "roots15001", withRoots(clean, 10)},
                             {"1024", &s1k, "clean15001", clean},
                             {"10024", &s10k, "roots15001", withRoots(clean, 10)},
                             {"10024", &s10k, "clean15001", clean},
                             {"1024ru", &r1k, "manual15001", manual},
                             {"10024ru", &r10k, "manualroots15001", withRoots(manual, 10)},
                             {"10024ru", &r10k, "manual15001", manual},
                             {"24+d", &s24d, "clean60", clean60},
                             {"24+d", &s24d, "roots15001", withRoots(clean, 10)},
                             {"24+d", &s24d, "clean15001", clean},
                             {"24+d", &s24d, "manual15001", manual},
                             {"10024+d", &s10kd, "clean15001", clean}};
  // Lists that once froze the chat: chained roots, many short roots with the disguises on,
  // the hashed form with and without them (the same bytes as the Linux benchmark's).
  const Loaded chained = load(module, "chained", chainedRoots(15000));
  const Loaded shortRoots = load(module, "short", randomLines(50000, 2, 3, 43), all);
  WordList lines = randomLines(2u << 20, 4, 12, 44);
  const Loaded h2 = load(module, "h2", lines), h2d = load(module, "h2d", lines, all);
  WordList().swap(lines);
  const std::string prose = proseText(QV_OUT_CHARS, {}, 12), prose64 = proseText(65536, {}, 13);
  std::vector<Case> hostile = {
      {"chained15000", &chained, "debruijn15001", deBruijnOfLetters().substr(0, QV_OUT_CHARS)},
      {"short20000+d", &shortRoots, "prose15001", prose},
      {"short20000+d", &shortRoots, "prose65536", prose64},
      {"hashed2MB", &h2, "prose15001", prose},
      {"hashed2MB+d", &h2d, "prose15001", prose}};
  for (Case& c : hostile)
    if (c.module->processor) cases.push_back(std::move(c));
  std::printf("%-22s %12s %12s %10s %12s\n", "list/message", "processor", "floor", "x floor",
              "cold");
  std::vector<char> out(QV_OUT_SIZE);
  for (const Case& c : cases) {
    qv::HostStringBuffer message(c.text);
    const double p = perCall([&] { c.module->processor(message.chars(), out.data()); });
    // Through a pointer the compiler cannot see through: one real call of the runtime's memchr.
    static const void* (*volatile scan)(const void*, int, std::size_t) =
        [](const void* p, int b, std::size_t n) -> const void* { return std::memchr(p, b, n); };
    const double f = perCall([&] { scan(c.text.data(), '\x01', c.text.size()); });
    const bool slow = p > 1e6;  // a hostile list: no cold calls beside it
    const double cold =
        slow ? 0 : perColdCall([&] { c.module->processor(message.chars(), out.data()); });
    std::printf("%-22s %10.0fns %10.1fns %10.1f %10.0fns\n",
                (std::string(c.list) + "/" + c.name).c_str(), p, f, p / f, cold);
  }
  // 50 MB of random lines, with and without the disguises: one module at a time (each takes
  // much of the 32-bit address space), its init timed.
  for (const bool disguises : {false, true}) {
    Loaded l;
    double initMs = 0;
    {
      const WordList lines = randomLines(50u << 20, 4, 12, 45);
      l = load(module, disguises ? "h50d" : "h50", lines, disguises ? all : "");
      initMs = l.initMs;
    }
    const char* name = disguises ? "hashed50MB+d" : "hashed50MB";
    if (!l.processor) {
      std::printf("%-22s init failed\n", name);
    } else {
      qv::HostStringBuffer message(prose);
      const double p = perCall([&] { l.processor(message.chars(), out.data()); });
      std::printf("%-22s %10.0fns   (init %.0f ms)\n", (std::string(name) + "/prose15001").c_str(),
                  p, initMs);
    }
    if (l.handle) FreeLibrary(l.handle);
  }
  return 0;
}

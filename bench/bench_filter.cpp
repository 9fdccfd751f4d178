// Benchmarks of the whole processor() call through the real module, beside a memchr pass over
// the same buffer (the floor) and the literal masking procedure, for word lists of 24, 1,024 and
// 10,024 roots. Prints the ratios, init time and matcher memory at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "literal_mask.h"
#include "masking/mask.h"
#include "module_fixture.h"
#include "test_support.h"

#ifdef FILTER_HAVE_HYPERSCAN
#include <emmintrin.h>
#include <hs/hs.h>
#endif

// The host's SayText: the benchmark only needs it to exist.
extern "C" QV_EXPORT int32_t QV_CALL SayText(const char*, int32_t, int32_t) { return 0; }

namespace {

using namespace filter;
using namespace filter::testing;

const std::string& kLower = lowerLetters();

#ifdef FILTER_HAVE_HYPERSCAN
// A yardstick: a filter built on Hyperscan, the message folded with the same table and every
// match of every root masked. It ignores list order (not the exact procedure), so its time is a
// lower bound for an exact filter built on it.
class HyperscanFilter {
 public:
  explicit HyperscanFilter(const WordList& list) {
    std::vector<std::string> roots;
    for (const std::string& e : list)
      if (!e.empty() && e.find('*') == std::string::npos) roots.push_back(lowerCase(e));
    std::vector<const char*> exprs;
    std::vector<unsigned> flags(roots.size(), 0), ids;
    for (std::size_t i = 0; i < roots.size(); ++i) {
      exprs.push_back(roots[i].data());
      lengths_.push_back(roots[i].size());
      ids.push_back(static_cast<unsigned>(i));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(exprs.data(), flags.data(), ids.data(), lengths_.data(),
                             static_cast<unsigned>(roots.size()), HS_MODE_BLOCK, nullptr, &db_,
                             &error) != HS_SUCCESS) {
      std::fprintf(stderr, "hyperscan: %s\n", error ? error->message : "?");
      hs_free_compile_error(error);
      db_ = nullptr;
      return;
    }
    hs_alloc_scratch(db_, &scratch_);
  }
  ~HyperscanFilter() {
    hs_free_scratch(scratch_);
    hs_free_database(db_);
  }
  HyperscanFilter(const HyperscanFilter&) = delete;
  HyperscanFilter& operator=(const HyperscanFilter&) = delete;

  void run(const std::string& text) {
    folded_.resize(text.size());
    fold(reinterpret_cast<const unsigned char*>(text.data()),
         reinterpret_cast<unsigned char*>(folded_.data()), text.size());
    out_.assign(text);
    if (db_)
      hs_scan(db_, folded_.data(), static_cast<unsigned>(folded_.size()), 0, scratch_, onMatch,
              this);
    benchmark::DoNotOptimize(out_.data());
  }

 private:
  // The module's table, sixteen bytes at a time: A-Z and А-Я by comparison (SSE2), a block
  // holding any other byte from 0x80 up (Ё and the other capitals among them) byte by byte.
  static void fold(const unsigned char* __restrict from, unsigned char* __restrict to,
                   std::size_t n) {
    const unsigned char* table = cp1251::kFold.data();
    std::size_t i = 0;
    const __m128i latinLow = _mm_set1_epi8('A' - 1), latinHigh = _mm_set1_epi8('Z' + 1);
    const __m128i cyrLow = _mm_set1_epi8(static_cast<char>(0xC0 - 1)),
                  cyrHigh = _mm_set1_epi8(static_cast<char>(0xDF + 1));
    const __m128i upperHalfLow = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i delta = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      // Signed bytes: 0x80-0xBF are the lowest, below 0xC0.
      if (_mm_movemask_epi8(_mm_cmplt_epi8(v, upperHalfLow))) {
        for (std::size_t k = i; k < i + 16; ++k) to[k] = table[from[k]];
        continue;
      }
      const __m128i latin =
          _mm_and_si128(_mm_cmpgt_epi8(v, latinLow), _mm_cmplt_epi8(v, latinHigh));
      const __m128i cyr = _mm_and_si128(_mm_cmpgt_epi8(v, cyrLow), _mm_cmplt_epi8(v, cyrHigh));
      const __m128i up = _mm_or_si128(latin, cyr);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_add_epi8(v, _mm_and_si128(up, delta)));
    }
    for (; i < n; ++i) to[i] = table[from[i]];
  }
  static int onMatch(unsigned id, unsigned long long, unsigned long long to, unsigned, void* p) {
    auto* self = static_cast<HyperscanFilter*>(p);
    const std::size_t len = self->lengths_[id];
    std::memset(self->out_.data() + to - len, '*', len);
    return 0;
  }
  hs_database_t* db_ = nullptr;
  hs_scratch_t* scratch_ = nullptr;
  std::vector<std::size_t> lengths_;
  std::string folded_, out_;
};
#endif

struct Setup {
  std::string name;
  WordList fileRoots;  // words.txt; the module appends the built-in roots
  WordList list;       // the whole list, as the module builds it
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<Module> module;
  double initMs = 0;
  std::size_t matcherBytes = 0;
};

std::vector<std::unique_ptr<Setup>> setups;
std::map<std::string, std::string> messages;

// Catches every disguise filter.ini knows of.
const std::string kDisguises = "lookalikes = on\nrepeats = on\nspaced = on\n";

Setup& makeSetup(const std::string& name, const WordList& fileRoots,
                 const std::string& allowText = "", const std::string& ini = "", int inits = 5) {
  auto s = std::make_unique<Setup>();
  s->name = name;
  s->fileRoots = fileRoots;
  s->list = fileRoots;
  const WordList builtins = splitLines(builtinData());
  s->list.insert(s->list.end(), builtins.begin(), builtins.end());
  s->dir = std::make_unique<TempDir>();
  std::string content;
  for (const auto& r : fileRoots) content += r + "\r\n";
  std::ofstream(s->dir->path() / "words.txt", std::ios::binary) << content;
  if (!allowText.empty())
    std::ofstream(s->dir->path() / "allow.txt", std::ios::binary) << allowText;
  if (!ini.empty()) std::ofstream(s->dir->path() / "filter.ini", std::ios::binary) << ini;
  s->module = std::make_unique<Module>(s->dir->path());
  double best = 1e18;
  for (int i = 0; i < inits; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    s->module->init();
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  s->initMs = best;
  if (inits > 1) s->matcherBytes = Matcher(s->list).memoryBytes();
  setups.push_back(std::move(s));
  return *setups.back();
}

void processorBench(benchmark::State& state, Setup* s, const std::string* text) {
  HostString message(*text);
  std::vector<char> out(QV_OUT_SIZE);
  for (auto _ : state) {
    s->module->processor(message.chars(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// Cold caches, as in a chat where the window runs between messages: 64 MiB walked before each
// call (outside the time), the call itself timed by hand.
std::vector<char>& evictionBuffer() {
  static std::vector<char> buffer(std::size_t{64} << 20, 1);
  return buffer;
}

void evictCaches() {
  std::vector<char>& b = evictionBuffer();
  unsigned sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 64) sum += static_cast<unsigned char>(b[i]++);
  benchmark::DoNotOptimize(sum);
}

void coldBench(benchmark::State& state, Setup* s, const std::string* text) {
  HostString message(*text);
  std::vector<char> out(QV_OUT_SIZE);
  for (auto _ : state) {
    evictCaches();
    const auto t0 = std::chrono::steady_clock::now();
    s->module->processor(message.chars(), out.data());
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.data());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}

#ifdef FILTER_HAVE_HYPERSCAN
void hyperscanBench(benchmark::State& state, HyperscanFilter* filter, const std::string* text) {
  for (auto _ : state) filter->run(*text);
}

// The same with cold caches, as coldBench.
void hyperscanColdBench(benchmark::State& state, HyperscanFilter* filter, const std::string* text) {
  for (auto _ : state) {
    evictCaches();
    const auto t0 = std::chrono::steady_clock::now();
    filter->run(*text);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
#endif

void floorBench(benchmark::State& state, const std::string* text) {
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text->data(), '\x01', text->size()));
}

void literalBench(benchmark::State& state, Setup* s, const std::string* text) {
  for (auto _ : state) benchmark::DoNotOptimize(literalMask(*text, s->list));
}

// Keeps each run's time per iteration, for the ratios printed at the end.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the median stands for the case; a single run stands for itself.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.run_name.str();
      name = name.substr(0, std::min(name.find("/min_time"), name.find("/iterations")));
      ns[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The module beeps on standard error for every masked message; keep the terminal quiet.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;

  Setup& s24 = makeSetup("24", {});
  // allow.txt with the usual complaints: one more pass over the message, and the undo step.
  Setup& s24allow = makeSetup("24+allow", {}, cp("команд\r\nрубля\r\nпроцедур\r\nхлеб"));
  // Random roots (every letter alike); the first thousand of the ten, so that a message clean
  // for the larger list is clean for the smaller one.
  Setup& s1k = makeSetup("1024", randomRoots(1000, 2));
  Setup& s10k = makeSetup("10024", randomRoots(10000, 2));
  // Roots of 4-9 letters drawn by Russian letter frequency, on the prose of a technical
  // manual: the lists and messages the large lists' speed is judged by.
  Setup& r1k = makeSetup("1024ru", frequentRoots(1000, 11));
  Setup& r10k = makeSetup("10024ru", frequentRoots(10000, 11));
  WordList ladder;
  for (std::size_t n = 1; n <= 200; ++n) ladder.push_back(std::string(n, 'a'));
  Setup& sA = makeSetup("a", {"a"});
  Setup& sLadder = makeSetup("a..a200", ladder);

  // Lists that once froze the chat for a second on one message.
  WordList starred, descending, random;
  std::mt19937 rng(3);
  for (int i = 0; i < 10000; ++i) {
    std::string e = "*";
    for (int k = 0; k < 5; ++k) e += kLower[rng() % kLower.size()];
    starred.push_back(e);
  }
  for (std::size_t n = 1000; n >= 1; --n) descending.push_back(std::string(n, 'a'));
  for (std::size_t bytes = 0; bytes < (10u << 20);) {
    std::string e(1 + rng() % 1000, ' ');
    for (char& c : e) c = kLower[rng() % kLower.size()];
    bytes += e.size() + 2;
    random.push_back(e);
  }
  Setup& sStars = makeSetup("*+5x10000", starred);
  Setup& sDesc = makeSetup("a1000..a", descending);
  Setup& sRandom = makeSetup("random10MB", random);
  // Entries of "a" and "*": every place of a message of "a"s is a candidate for each of them.
  WordList aStars;
  while (aStars.size() < 10000) {
    std::string e(16, 'a');
    for (char& c : e) c = rng() % 3 == 0 ? '*' : 'a';
    if (e.find('*') != std::string::npos) aStars.push_back(e);
  }
  std::sort(aStars.begin(), aStars.end());
  aStars.erase(std::unique(aStars.begin(), aStars.end()), aStars.end());
  Setup& sAStars = makeSetup("a*x16", aStars);
  Setup& sLongStar = makeSetup("a500000*", {std::string(500000, 'a') + "*"});
  // Long random lines of many lengths: the hashed form, one length after another once.
  WordList lengths;
  for (int i = 0; i < 3000; ++i) {
    std::string e(9 + rng() % 3000, ' ');
    for (char& c : e) c = kLower[rng() % kLower.size()];
    lengths.push_back(e);
  }
  Setup& sLengths = makeSetup("9..3008x3000", lengths);
  // allow.txt and a long message past the cut: only the notice is in question there.
  Setup& sAllowZ = makeSetup("24+allow-zzz", {}, "zzz");
  Setup& sAllowA = makeSetup("a+allow-a", {"a"}, "a");
  // The same with every disguise caught (filter.ini).
  Setup& d24 = makeSetup("24+d", {}, "", kDisguises);
  Setup& d1k = makeSetup("1024+d", s1k.fileRoots, "", kDisguises);
  Setup& d10k = makeSetup("10024+d", s10k.fileRoots, "", kDisguises);
  Setup& d24allow =
      makeSetup("24+allow+d", {}, cp("команд\r\nрубля\r\nпроцедур\r\nхлеб"), kDisguises);
  // The extended list on (its roots after the built-in ones, its exceptions), with and
  // without the disguises.
  Setup& x24 = makeSetup("24+extended", {}, "", "extended = on\n");
  Setup& dx24 = makeSetup("24+extended+d", {}, "", kDisguises + "extended = on\n");
  Setup& xt24 = makeSetup("24+extended+translit", {}, "", "extended = on\ntranslit = on\n");
  Setup& dxt24 =
      makeSetup("24+extended+translit+d", {}, "", kDisguises + "extended = on\ntranslit = on\n");
  Setup& dA = makeSetup("a+d", {"a"}, "", kDisguises);
  Setup& dLadder = makeSetup("a..a200+d", ladder, "", kDisguises);
  Setup& dStars = makeSetup("*+5x10000+d", starred, "", kDisguises);
  Setup& dDesc = makeSetup("a1000..a+d", descending, "", kDisguises);
  Setup& dRandom = makeSetup("random10MB+d", random, "", kDisguises);
  Setup& dAStars = makeSetup("a*x16+d", aStars, "", kDisguises);
  Setup& dLongStar = makeSetup("a500000*+d", {std::string(500000, 'a') + "*"}, "", kDisguises);
  Setup& dLengths = makeSetup("9..3008x3000+d", lengths, "", kDisguises);
  Setup& dAllowA = makeSetup("a+allow-a+d", {"a"}, "a", kDisguises);

  // Lists that once froze the chat with the disguises on, or with chained roots.
  // Three-letter roots that all occur, with output chains, on a de Bruijn sequence.
  const WordList chained = chainedRoots(15000);
  Setup& sChained = makeSetup("chained15000", chained);
  Setup& dShort = makeSetup("short20000+d", randomLines(50000, 2, 3, 43), "", kDisguises);
  // Random lines of 4-12 letters: the hashed form, with and without the disguises.
  const WordList hashed2 = randomLines(2u << 20, 4, 12, 44);
  Setup& sHashed2 = makeSetup("hashed2MB", hashed2, "", "", 1);
  Setup& dHashed2 = makeSetup("hashed2MB+d", hashed2, "", kDisguises, 1);
  WordList hashed50 = randomLines(50u << 20, 4, 12, 45);
  Setup& sHashed50 = makeSetup("hashed50MB", hashed50, "", "", 1);
  Setup& dHashed50 = makeSetup("hashed50MB+d", hashed50, "", kDisguises, 1);
  WordList().swap(hashed50);
  sHashed50.list = {}, dHashed50.list = {};

  const std::string clean = proseText(QV_OUT_CHARS, s10k.list, 7);
  messages["clean60"] = proseText(60, s10k.list, 8);
  messages["line60"] = withRoots(messages["clean60"], 1);
  messages["roots15001"] = withRoots(clean, 10);
  messages["clean15001"] = clean;
  messages["clean150001"] = proseText(10 * QV_OUT_CHARS - 9, s10k.list, 9);
  messages["manual15001"] = proseText(QV_OUT_CHARS, r10k.list, 7, FILTER_MANUAL);
  messages["manualroots15001"] = withRoots(messages["manual15001"], 10);
  messages["aaaa15001"] = std::string(QV_OUT_CHARS, 'a');
  messages["stars15001"] = std::string(QV_OUT_CHARS, '*');
  std::string noise(QV_OUT_CHARS, ' ');
  for (char& c : noise) c = kLower[rng() % kLower.size()];
  messages["random15001"] = noise;
  std::string noise1M(1u << 20, ' ');
  for (char& c : noise1M) c = kLower[rng() % kLower.size()];
  messages["random1M"] = noise1M;
  messages["aaaa1M"] = std::string(1000000, 'a');
  std::string starredRun(QV_OUT_CHARS, 'a');
  for (std::size_t at = 97; at < starredRun.size(); at += 331) starredRun[at] = '*';
  messages["aaaa*15001"] = starredRun;
  std::string dotsThenRoots(QV_OUT_CHARS, '.');
  while (dotsThenRoots.size() < 10000000) dotsThenRoots += cp("хер ");
  messages["dots+roots10M"] = dotsThenRoots;
  messages["aaaa10M"] = std::string(10000000, 'a');
  messages["debruijn15001"] = deBruijnOfLetters().substr(0, QV_OUT_CHARS);
  messages["prose15001"] = proseText(QV_OUT_CHARS, {}, 12);
  messages["prose65536"] = proseText(65536, {}, 13);

  struct Case {
    Setup* setup;
    std::string message;
    bool literal = true;   // also time the literal procedure (far too slow for some lists)
    bool hostile = false;  // a list that once froze the chat
  };
  std::vector<Case> cases;
  for (Setup* s : {&s24, &s1k, &s10k})
    for (const char* m : {"clean60", "line60", "roots15001", "clean15001"}) cases.push_back({s, m});
  for (Setup* s : {&r1k, &r10k})
    for (const char* m : {"manualroots15001", "manual15001"}) cases.push_back({s, m});
  cases.push_back({&s24, "clean150001", false});
  for (Setup* s : {&sA, &sLadder}) {
    cases.push_back({s, "aaaa15001"});
    cases.push_back({s, "clean15001"});
  }
  for (const char* m : {"clean60", "line60", "roots15001", "clean15001"})
    cases.push_back({&s24allow, m, false});
  cases.push_back({&sStars, "stars15001", false, true});
  cases.push_back({&sDesc, "aaaa15001", false, true});
  cases.push_back({&sRandom, "random15001", false, true});
  cases.push_back({&sAStars, "aaaa15001", false, true});
  cases.push_back({&sAStars, "aaaa*15001", false, true});
  cases.push_back({&sLongStar, "aaaa1M", false, true});
  cases.push_back({&sLengths, "random15001", false, true});
  cases.push_back({&sLengths, "random1M", false, true});
  cases.push_back({&sAllowZ, "dots+roots10M", false, true});
  cases.push_back({&sAllowA, "aaaa10M", false, true});
  cases.push_back({&sChained, "debruijn15001", false, true});
  cases.push_back({&dShort, "prose15001", false, true});
  cases.push_back({&dShort, "prose65536", false, true});
  for (Setup* s : {&sHashed2, &dHashed2, &sHashed50, &dHashed50})
    cases.push_back({s, "prose15001", false, true});
  for (Setup* s : {&d24, &d1k, &d10k})
    for (const char* m : {"clean60", "line60", "roots15001", "clean15001"})
      cases.push_back({s, m, false});
  for (const char* m : {"clean60", "roots15001", "clean15001"})
    cases.push_back({&d24allow, m, false});
  for (Setup* s : {&x24, &dx24, &xt24, &dxt24})
    for (const char* m : {"clean60", "line60", "roots15001", "clean15001"})
      cases.push_back({s, m, false});
  cases.push_back({&d24, "clean150001", false});
  // Prose of another kind (a device's manual), the built-in list with the switches off and on.
  for (Setup* s : {&s24, &d24}) cases.push_back({s, "manual15001", false});
  for (Setup* s : {&dA, &dLadder}) cases.push_back({s, "aaaa15001", false, true});
  cases.push_back({&dStars, "stars15001", false, true});
  cases.push_back({&dDesc, "aaaa15001", false, true});
  cases.push_back({&dRandom, "random15001", false, true});
  cases.push_back({&dAStars, "aaaa15001", false, true});
  cases.push_back({&dAStars, "aaaa*15001", false, true});
  cases.push_back({&dLongStar, "aaaa1M", false, true});
  cases.push_back({&dLengths, "random15001", false, true});
  cases.push_back({&dLengths, "random1M", false, true});
  cases.push_back({&dAllowA, "aaaa10M", false, true});
  for (const Case& c : cases) {
    const std::string* text = &messages[c.message];
    const std::string tag = c.setup->name + "/" + c.message;
    benchmark::RegisterBenchmark(("processor/" + tag).c_str(), processorBench, c.setup, text);
    benchmark::RegisterBenchmark(("floor/" + tag).c_str(), floorBench, text);
    benchmark::RegisterBenchmark(("cold/" + tag).c_str(), coldBench, c.setup, text)
        ->UseManualTime()
        ->Iterations(c.hostile ? 10 : 50);
    if (c.literal)
      benchmark::RegisterBenchmark(("literal/" + tag).c_str(), literalBench, c.setup, text)
          ->MinTime(0.05);
  }
#ifdef FILTER_HAVE_HYPERSCAN
  HyperscanFilter hs24(s24.list), hs10k(s10k.list), hs10kRu(r10k.list);
  struct Yardstick {
    std::string list;
    HyperscanFilter* filter;
    std::vector<const char*> messages;
  };
  const std::vector<Yardstick> yardsticks = {
      {"24", &hs24, {"clean60", "roots15001", "clean15001"}},
      {"10024", &hs10k, {"clean60", "roots15001", "clean15001"}},
      {"10024ru", &hs10kRu, {"manualroots15001", "manual15001"}}};
  for (const auto& [list, filter, ms] : yardsticks)
    for (const char* m : ms) {
      benchmark::RegisterBenchmark(("hyperscan/" + list + "/" + m).c_str(), hyperscanBench, filter,
                                   &messages[m]);
      benchmark::RegisterBenchmark(("hyperscan-cold/" + list + "/" + m).c_str(), hyperscanColdBench,
                                   filter, &messages[m])
          ->UseManualTime()
          ->Iterations(50);
    }
#endif
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);

  std::printf("\n%-22s %12s %12s %14s %10s %12s %12s\n", "list/message", "processor", "floor",
              "literal", "x floor", "x faster", "cold");
  for (const Case& c : cases) {
    const std::string tag = c.setup->name + "/" + c.message;
    const double p = recorder.ns["processor/" + tag], f = recorder.ns["floor/" + tag],
                 l = recorder.ns["literal/" + tag];
    if (p == 0) continue;
    std::printf("%-22s %10.0fns %10.1fns %12.0fns %10.1f %12.0f %10.0fns\n", tag.c_str(), p, f, l,
                p / f, l / p, recorder.ns["cold/" + tag]);
  }
  std::printf(
      "\nhostile lists against the built-in list on a clean message (goal: at most 1000 x):\n");
  for (const Case& c : cases) {
    if (!c.hostile) continue;
    const std::string tag = c.setup->name + "/" + c.message;
    std::printf("  %-24s %10.0fns %8.1f x\n", tag.c_str(), recorder.ns["processor/" + tag],
                recorder.ns["processor/" + tag] / recorder.ns["processor/24/clean15001"]);
  }
  std::printf("\n%-10s %10s %14s %10s\n", "list", "init", "matcher", "active");
  for (const auto& s : setups)
    std::printf("%-10s %8.2fms %12.2fMiB %10zu\n", s->name.c_str(), s->initMs,
                s->matcherBytes / 1048576.0, Matcher(s->list).activeEntries());
  const auto ratio = [&](const std::string& a, const std::string& b) {
    return recorder.ns["processor/" + a] / recorder.ns["processor/" + b];
  };
#ifdef FILTER_HAVE_HYPERSCAN
  std::printf(
      "\nagainst Hyperscan (fold, scan, mask every match; not the exact procedure),"
      " warm and cold:\n");
  for (const auto& [list, filter, ms] : yardsticks)
    for (const std::string m : ms) {
      const std::string tag = list + "/" + m;
      std::printf("  %-18s %10.0fns %10.0fns %6.2f x   cold %10.0fns %10.0fns %6.2f x\n",
                  tag.c_str(), recorder.ns["processor/" + tag], recorder.ns["hyperscan/" + tag],
                  recorder.ns["processor/" + tag] / recorder.ns["hyperscan/" + tag],
                  recorder.ns["cold/" + tag], recorder.ns["hyperscan-cold/" + tag],
                  recorder.ns["cold/" + tag] / recorder.ns["hyperscan-cold/" + tag]);
    }
#endif
  std::printf("\nallow.txt (4 lines) against none, with the built-in list:\n");
  for (const std::string m : {"clean60", "line60", "roots15001", "clean15001"})
    std::printf("  %-12s %10.0fns %6.2f x\n", m.c_str(), recorder.ns["processor/24+allow/" + m],
                ratio("24+allow/" + m, "24/" + m));
  std::printf("\nevery disguise caught (filter.ini) against none (goal: at most 2 x):\n");
  for (const std::string list : {"24", "1024", "10024", "24+allow"})
    for (const std::string m : {"clean60", "roots15001", "clean15001"})
      std::printf("  %-22s %10.0fns %6.2f x\n", (list + "+d/" + m).c_str(),
                  recorder.ns["processor/" + list + "+d/" + m],
                  ratio(list + "+d/" + m, list + "/" + m));
  std::printf("\nthe extended list on against the built-in list alone:\n");
  for (const std::string list : {"24+extended", "24+extended+translit"})
    for (const std::string d : {"", "+d"})
      for (const std::string m : {"clean60", "line60", "roots15001", "clean15001"})
        std::printf("  %-34s %10.0fns %6.2f x\n", (list + d + "/" + m).c_str(),
                    recorder.ns["processor/" + list + d + "/" + m],
                    ratio(list + d + "/" + m, "24" + d + "/" + m));
  std::printf(
      "\nthe hashed form, every disguise caught against none (goal: at most 2 x, or within the "
      "hostile bound): 2 MB %.2f x, 50 MB %.2f x\n",
      ratio("hashed2MB+d/prose15001", "hashed2MB/prose15001"),
      ratio("hashed50MB+d/prose15001", "hashed50MB/prose15001"));
  const auto floorOf = [&](const std::string& tag) {
    return recorder.ns["processor/" + tag] / recorder.ns["floor/" + tag];
  };
  std::printf(
      "\nlarge lists, clean 15,001 bytes, x memchr (goals: 10,024 at most 90, 1,024 at most "
      "70):\n");
  for (const std::string tag :
       {"10024ru/manual15001", "1024ru/manual15001", "10024/clean15001", "1024/clean15001"})
    std::printf("  %-22s %8.1f x   cold %8.0fns\n", tag.c_str(), floorOf(tag),
                recorder.ns["cold/" + tag]);
#ifdef FILTER_HAVE_HYPERSCAN
  std::printf(
      "cold, x Hyperscan cold (goal: at most 0.35): 10024ru %.2f, 10024 %.2f\n",
      recorder.ns["cold/10024ru/manual15001"] / recorder.ns["hyperscan-cold/10024ru/manual15001"],
      recorder.ns["cold/10024/clean15001"] / recorder.ns["hyperscan-cold/10024/clean15001"]);
#endif
  std::printf("\npast the cut: 150,001 clean bytes against 15,001, built-in list: %.1f x\n",
              ratio("24/clean150001", "24/clean15001"));
  std::printf("\nworst cases against the clean message with the same list:\n");
  std::printf("  'a' on 15001 'a's:        %.1f x\n", ratio("a/aaaa15001", "a/clean15001"));
  std::printf("  'a'..'a'x200 on 'a's:     %.1f x\n",
              ratio("a..a200/aaaa15001", "a..a200/clean15001"));
  return 0;
}

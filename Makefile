# The two everyday commands, and a few more. CMake presets do the work. Every goal first
# installs what it needs (as root; otherwise it prints the commands to run and stops).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build debug clang asan windows windows-debug dist fuzz fuzzers bench plot clean \
        deps deps-native deps-clang deps-windows deps-bench

# Configures a preset into its folder; a configure that fails leaves no cache there, so that
# the next one (once the cause is gone) starts afresh rather than from what the failed one left.
configure = cmake --preset $(1) >/dev/null || { rm -rf $(2)/CMakeCache.txt $(2)/CMakeFiles; \
  echo "Configuring $(1) failed; $(2) is left without a cache, to start afresh next time." >&2; \
  exit 1; }

# Build (Release) and start the stand-in host on the terminal. Standard output carries the
# filtered lines only: what the build prints goes to standard error.
run:
	@$(MAKE) --no-print-directory build 1>&2
	@./build/quorv

# Build and run every test: the native build at -O2 and at -O0, a clang build, the same suites
# under the sanitizers, a short run of every fuzz target, the Windows module's suites under
# Wine at -O2 and at -O0, and two builds of the release from the committed sources, which must
# agree byte for byte.
test: deps build debug clang asan fuzzers windows windows-debug
	ctest --preset native -j $(JOBS)
	ctest --preset debug -j $(JOBS)
	ctest --preset clang -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	bash scripts/run-fuzzers.sh $(FUZZ_SHORT_SECONDS)
	bash scripts/run-windows-tests.sh windows
	bash scripts/run-windows-tests.sh windows-debug
	bash scripts/check-reproducible.sh $(JOBS)

# The native module and stand-in host (build/plugins/filter.qvx, build/quorv) and their tests.
build: deps-native
	$(call configure,native,build)
	cmake --build --preset native -j $(JOBS)

# The same at -O0 (build-debug/), and built with clang (build-clang/).
debug: deps-native
	$(call configure,debug,build-debug)
	cmake --build --preset debug -j $(JOBS)

clang: deps-clang
	$(call configure,clang,build-clang)
	cmake --build --preset clang -j $(JOBS)

# The 32-bit Windows module (build-windows/plugins/filter.qvx) and its tests; the same at -O0
# in build-windows-debug/.
windows: deps-windows
	$(call configure,windows,build-windows)
	cmake --build --preset windows -j $(JOBS)

windows-debug: deps-windows
	$(call configure,windows-debug,build-windows-debug)
	cmake --build --preset windows-debug -j $(JOBS)

# The release archive for Windows users: dist/filter-<version>-win32.zip and its SHA-256 sum.
dist: windows
	mkdir -p dist
	cp build-windows/dist/filter-*-win32.zip build-windows/dist/filter-*-win32.zip.sha256 dist/
	@ls dist

asan: deps-native
	$(call configure,asan,build-asan)
	cmake --build --preset asan -j $(JOBS)

# Benchmarks of the real module (Release build of its own in build-bench/), then of the
# Windows DLL under Wine on the same lists and messages; both pinned to one CPU (BENCH_CPU).
BENCH_CPU ?= 1
bench: deps-bench windows
	$(call configure,bench,build-bench)
	cmake --build --preset bench -j $(JOBS)
	taskset -c $(BENCH_CPU) ./build-bench/bench/filter_bench --benchmark_out=build-bench/bench.json \
	  --benchmark_out_format=json $(BENCH_ARGS)
	BENCH_CPU=$(BENCH_CPU) bash scripts/run-windows-bench.sh

# Medians of five runs: this machine is a shared virtual one.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# The plot of the last `make bench` run.
plot: deps-bench
	bash bench/plot.sh build-bench/bench.json bench/time-per-message.png

# Every fuzz target for FUZZ_SECONDS seconds (all at once).
FUZZ_SECONDS ?= 60
FUZZ_SHORT_SECONDS ?= 20
fuzz: fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_SECONDS)

fuzzers: deps-clang
	$(call configure,fuzz,build-fuzz)
	cmake --build --preset fuzz -j $(JOBS)

deps:
	bash scripts/install-deps.sh

deps-native:
	bash scripts/install-deps.sh native

deps-clang:
	bash scripts/install-deps.sh native clang

deps-windows:
	bash scripts/install-deps.sh native windows

deps-bench:
	bash scripts/install-deps.sh native windows bench

clean:
	rm -rf build build-*

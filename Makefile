# The two everyday commands, and a few more. CMake presets do the work.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build asan windows dist fuzz fuzzers bench plot deps deps-native deps-bench clean

# Build (Release) and start the stand-in host on the terminal. Standard output carries the
# filtered lines only: what the build prints goes to standard error.
run:
	@$(MAKE) --no-print-directory deps-native build 1>&2
	@./build/quorv

# Build and run every test: the native build, the same suites under the sanitizers, a short
# run of every fuzz target, the Windows module's suites under Wine, and two builds of the
# release from the committed sources, which must agree byte for byte.
test: deps build asan fuzzers windows
	ctest --preset native -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	bash scripts/run-fuzzers.sh $(FUZZ_SHORT_SECONDS)
	bash scripts/run-windows-tests.sh
	bash scripts/check-reproducible.sh $(JOBS)

# The 32-bit Windows module (build-windows/plugins/filter.qvx) and its tests.
windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The release archive for Windows users: dist/filter-<version>-win32.zip and its SHA-256 sum.
dist: deps windows
	mkdir -p dist
	cp build-windows/dist/filter-*-win32.zip build-windows/dist/filter-*-win32.zip.sha256 dist/
	@ls dist

asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

build:
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

# Benchmarks of the real module (Release build of its own in build-bench/), then of the
# Windows DLL under Wine on the same lists and messages; both pinned to one CPU (BENCH_CPU).
BENCH_CPU ?= 1
bench: deps-bench windows
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	taskset -c $(BENCH_CPU) ./build-bench/bench/filter_bench --benchmark_out=build-bench/bench.json \
	  --benchmark_out_format=json $(BENCH_ARGS)
	BENCH_CPU=$(BENCH_CPU) bash scripts/run-windows-bench.sh

# Medians of five runs: this machine is a shared virtual one.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# The plot of the last `make bench` run (needs gnuplot).
plot:
	bash bench/plot.sh build-bench/bench.json bench/time-per-message.png

# Every fuzz target for FUZZ_SECONDS seconds (all at once).
FUZZ_SECONDS ?= 60
FUZZ_SHORT_SECONDS ?= 20
fuzz: deps fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_SECONDS)

fuzzers:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

deps:
	bash scripts/install-deps.sh

deps-native:
	bash scripts/install-deps.sh native

deps-bench:
	bash scripts/install-deps.sh bench

clean:
	rm -rf build build-*

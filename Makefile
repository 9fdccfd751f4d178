# The two everyday commands, and a few more. CMake presets do the work.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps clean

# Build (Release) and start the stand-in host on the terminal.
run: deps build
	./build/quorv

# Build and run every test.
test: deps build
	ctest --preset native -j $(JOBS)

build:
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf build build-*

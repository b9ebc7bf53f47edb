# The front door: `make run` and `make test` set everything up themselves.
JOBS    ?= $(shell nproc)
ARGS    ?=
FUZZ_SECONDS ?= 60
CMAKE   ?= cmake
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build run test test-core-sanitizers test-fuzz fuzz bench format clean

all: build

deps:
	./scripts/install-deps

build/%/CMakeCache.txt:
	$(CMAKE) -S . -B build/$* $(GEN) $(CMAKE_ARGS_$*)

CMAKE_ARGS_debug   := -DCMAKE_BUILD_TYPE=Debug
CMAKE_ARGS_release := -DCMAKE_BUILD_TYPE=Release
CMAKE_ARGS_asan    := -DCMAKE_BUILD_TYPE=Debug -DNOCTAVO_CORE_ONLY=ON -DNOCTAVO_SANITIZE=address,undefined
CMAKE_ARGS_tsan    := -DCMAKE_BUILD_TYPE=Debug -DNOCTAVO_CORE_ONLY=ON -DNOCTAVO_SANITIZE=thread

build: deps build/debug/CMakeCache.txt
	$(CMAKE) --build build/debug -j $(JOBS)

# Only the program and what it embeds (the page build feeds the asset table): the tests
# and benchmarks are built by `make test` and `make bench`.
run: deps build/release/CMakeCache.txt
	$(CMAKE) --build build/release -j $(JOBS) --target noctavo
	./build/release/src/noctavo $(ARGS)

# Every test: the whole debug build, then the portable core again under ASan+UBSan
# and under TSan, then each fuzz target once over its checked-in seeds.
test: build test-core-sanitizers test-fuzz
	ctest --test-dir build/debug --output-on-failure -j $(JOBS)

test-core-sanitizers: deps build/asan/CMakeCache.txt build/tsan/CMakeCache.txt
	$(CMAKE) --build build/asan -j $(JOBS)
	ctest --test-dir build/asan --output-on-failure -j $(JOBS)
	$(CMAKE) --build build/tsan -j $(JOBS)
	ctest --test-dir build/tsan --output-on-failure -j $(JOBS)

# The fuzz targets (tests/fuzz) over their seeds: a regression run of seconds once built.
test-fuzz: deps
	JOBS=$(JOBS) ./scripts/fuzz check

# Each fuzz target for FUZZ_SECONDS; what they find stays under build/.
fuzz: deps
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/fuzz run

bench: deps build/release/CMakeCache.txt
	$(CMAKE) --build build/release -j $(JOBS)
	./bench/run build/release

# clang-format over the C++ files git knows in src/, tests/, bench/ and tools/; the
# ctest entry format_check fails on any file this would change.
format: deps
	./scripts/format

clean:
	rm -rf build dist

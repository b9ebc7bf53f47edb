# The front door: `make run`, `make install`, `make test` and `make windows` set up what
# they need themselves, each only that (scripts/install-deps names the groups).
JOBS    ?= $(shell nproc)
ARGS    ?=
FUZZ_SECONDS ?= 60
CMAKE   ?= cmake
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Where `make install` puts the program; DESTDIR, when set, is put in front of it.
PREFIX  ?= /usr/local

.PHONY: all deps deps-run deps-windows build run install uninstall test test-core-sanitizers test-fuzz fuzz \
        windows windows-deps test-windows bench bench-windows format clean

all: build

# Everything: every test on Linux and on Windows.
deps:
	./scripts/install-deps test

# Building and running the program only.
deps-run:
	./scripts/install-deps run

# That, and the Windows build and its tests.
deps-windows:
	./scripts/install-deps windows

build/%/CMakeCache.txt:
	$(CMAKE) -S . -B build/$* $(GEN) $(CMAKE_ARGS_$*)

CMAKE_ARGS_debug   := -DCMAKE_BUILD_TYPE=Debug
# The program alone: no tests or benchmarks, so none of their packages.
CMAKE_ARGS_release := -DCMAKE_BUILD_TYPE=Release -DNOCTAVO_TESTS=OFF
# Optimised as shipped, but with the test hooks, so that the benchmarks' programs can be
# told to take their update check to a closed loopback port: a benchmark asks nothing
# outside the machine.
CMAKE_ARGS_bench   := -DCMAKE_BUILD_TYPE=Release -DNOCTAVO_TEST_HOOKS=ON
CMAKE_ARGS_asan    := -DCMAKE_BUILD_TYPE=Debug -DNOCTAVO_CORE_ONLY=ON -DNOCTAVO_SANITIZE=address,undefined
CMAKE_ARGS_tsan    := -DCMAKE_BUILD_TYPE=Debug -DNOCTAVO_CORE_ONLY=ON -DNOCTAVO_SANITIZE=thread
# The Windows build: Debian's mingw-w64 cross compiler, with the libraries Debian ships only
# for Linux built from Debian's sources into build/windows-deps (scripts/windows-deps).
WINDOWS_DEPS       := build/windows-deps
# Without debug information: nothing reads it under wine, and it makes the statically
# linked test programs ten times larger and their linking slow.
CMAKE_ARGS_windows := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
                      -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/mingw-w64-x86_64.cmake \
                      -DNOCTAVO_WINDOWS_PREFIX=$(CURDIR)/$(WINDOWS_DEPS)/prefix
# The program that is shipped: optimised, without the web view's developer tools and
# without test hooks, with its installer beside it.
CMAKE_ARGS_windows-release := -DCMAKE_BUILD_TYPE=Release \
                      -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/mingw-w64-x86_64.cmake \
                      -DNOCTAVO_WINDOWS_PREFIX=$(CURDIR)/$(WINDOWS_DEPS)/prefix
build/windows/CMakeCache.txt: | windows-deps
build/windows-release/CMakeCache.txt: | windows-deps

build: deps build/debug/CMakeCache.txt
	$(CMAKE) --build build/debug -j $(JOBS)

# Only the program, its helpers and what it embeds (the page build feeds the asset
# table): the tests and benchmarks are built by `make test` and `make bench`.
run: deps-run build/release/CMakeCache.txt
	$(CMAKE) --build build/release -j $(JOBS) --target noctavo
	./build/release/src/noctavo $(ARGS)

# The program in $(PREFIX)/bin, its helpers in $(PREFIX)/libexec/noctavo, the desktop
# entry and icons in $(PREFIX)/share. The build stays the user's; only the copying asks
# for root (through sudo), and only where the destination is not writable.
install: deps-run build/release/CMakeCache.txt
	$(CMAKE) -S . -B build/release -DNOCTAVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	$(CMAKE) --build build/release -j $(JOBS) --target noctavo
	DESTDIR="$(DESTDIR)" ./scripts/install-program install build/release

# Removes what the last `make install` put in place (CMake lists it in
# build/release/install_manifest.txt), and the helpers' folder once empty. The users'
# own settings, statistics and autostart entries stay.
uninstall:
	DESTDIR="$(DESTDIR)" ./scripts/install-program uninstall build/release

# Every test: the whole debug build, then the portable core again under ASan+UBSan
# and under TSan, then each fuzz target once over its checked-in seeds, then the Windows
# build's core and platform tests under wine.
test: build test-core-sanitizers test-fuzz test-windows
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

# The release noctavo.exe with its installer and bundle icons (build/windows-release), and
# the debug build the Windows tests use (build/windows).
windows: deps-windows windows-deps build/windows/CMakeCache.txt build/windows-release/CMakeCache.txt
	$(CMAKE) --build build/windows-release -j $(JOBS) --target noctavo noctavo_installer
	$(CMAKE) --build build/windows -j $(JOBS)

windows-deps: deps-windows
	NOCTAVO_DEPS_JOBS=$(JOBS) ./scripts/windows-deps $(WINDOWS_DEPS)

test-windows: windows
	ctest --test-dir build/windows --output-on-failure -j $(JOBS)

bench: deps build/bench/CMakeCache.txt
	$(CMAKE) --build build/bench -j $(JOBS)
	./bench/run build/bench

# The release noctavo.exe's size and its memory at rest under wine, next to a bare Win32
# tray program built the same way.
bench-windows: windows
	$(CMAKE) --build build/windows-release -j $(JOBS) --target floor_tray bench_windows_footprint
	./bench/windows/footprint/run build/windows-release build/windows

# clang-format over the C++ files git knows in src/, tests/, bench/ and tools/; the
# ctest entry format_check fails on any file this would change.
format: deps
	./scripts/format

clean:
	rm -rf build dist

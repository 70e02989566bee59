# The README's commands. Every target installs what it needs first.
.PHONY: all deps build programs installables run test test-main test-clang test-asan test-windows fuzz bench install package clean

BUILD      ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
JOBS       ?= $(shell nproc)
# Warnings are errors in CI.
WERROR     ?= $(if $(CI),ON,OFF)
FUZZ_SECONDS ?= 20
# make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX     ?= /usr/local

CMAKE_COMMON = -G Ninja -DTWINLEX_WERROR=$(WERROR)

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The two programs only, not the tests and benchmarks.
programs: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target twinlex twinlex-cli

# Everything the install rules copy.
installables: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target twinlex_installables

run: programs
	@bash scripts/run.sh $(BUILD)

test: test-main test-clang test-asan fuzz test-windows

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A second compiler, with CMake's default generator and no build type, as a plain `cmake -S . -B b`
# makes it: everything builds (warnings are errors in CI here too), and the tests of the parts
# without Qt run.
$(CLANG_BUILD)/Makefile: | deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DTWINLEX_WERROR=$(WERROR)

# Without MAKELEVEL the inner make does not announce every folder it enters, as a sub-make does.
test-clang: deps $(CLANG_BUILD)/Makefile
	env -u MAKELEVEL cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -L '^(engine|documents|cli)$$'

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DTWINLEX_SANITIZE=ON -DTWINLEX_BUILD_BENCH=OFF

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE nosanitize

# The engine, the documents and twinlex-cli cross-built for Windows (mingw-w64), their tests run
# under wine, and both twinlex-cli builds compared byte for byte. No display needed.
test-windows: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target twinlex-cli
	WERROR=$(WERROR) bash scripts/test-windows.sh $(WINDOWS_BUILD) $(BUILD)/app/twinlex-cli $(JOBS)

$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTWINLEX_BUILD_FUZZ=ON -DTWINLEX_BUILD_UI=OFF -DTWINLEX_BUILD_TESTS=OFF -DTWINLEX_BUILD_BENCH=OFF

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	bash bench/run.sh $(BUILD)

install: installables
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# build/twinlex_<version>_amd64.deb
package: installables
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(CLANG_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)

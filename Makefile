# The two entry points of the project. Everything they need is installed by scripts/install-deps.sh.
PRESET ?= debug
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: deps configure build test bench formato clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS) --timeout 600

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./scripts/run-bench.sh build/release

formato: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

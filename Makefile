# The two entry points of the project. Everything they need is installed by scripts/install-deps.sh.
PRESET ?= debug
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: deps configure build test prueba run bench formato clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS) --timeout 600

# Builds the test programs and runs only the tests whose name matches FILTRO (a ctest regex), e.g.
# make prueba FILTRO=Venta
TEST_BINARIES := pos_core_tests pos_app_tests runner_tests servidor_tests
prueba:
	@if [ -z "$(FILTRO)" ]; then echo "Uso: make prueba FILTRO=expresión (por ejemplo FILTRO=Venta)" >&2; exit 1; fi
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS) --target $(TEST_BINARIES)
	ctest --preset $(PRESET) -j $(JOBS) --timeout 600 --output-on-failure -R "$(FILTRO)"

# Installs, builds the optimised program and starts the till on "pos.sqlite" in the user's data folder.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "Quorvel POS necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY) para abrir su ventana; las pruebas (make test) corren sin pantalla." >&2; \
		exit 1; \
	fi
	./scripts/install-deps.sh
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target quorvel_pos
	./build/release/quorvel_pos

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./scripts/run-bench.sh build/release

formato: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

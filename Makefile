# The two entry points of the project. Everything they need is installed by scripts/install-deps.sh, each target only
# what it uses: make run the till's build, make servidor the server's too, make test and make bench the rest.
PRESET ?= debug
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)
# Test groups run half as many again as JOBS: groups wait on the servers, sockets and programs they start, and with
# one group per core the cores stood idle about a third of the test run.
PRUEBAS_JOBS ?= $(shell echo $$(( $(JOBS) * 3 / 2 )))

.PHONY: deps configure build test prueba run servidor bench formato clean

deps:
	./scripts/install-deps.sh pruebas

configure: deps
	cmake --preset $(PRESET) -DPOS_PRUEBAS=ON -DPOS_SERVIDOR=ON -DPOS_CAJA=ON

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(PRUEBAS_JOBS) --timeout 600

# Builds test programs and runs some tests. AREA: one area alone, its programs only (the areas are the labels that
# "ctest --print-labels" lists: venta, clientes, db, servicios…), e.g. make prueba AREA=venta. FILTRO: the test groups
# (named area.Suite) whose name matches a ctest regex, across every test program, e.g. make prueba FILTRO=Venta. Both:
# the area's groups that match. A choice that matches no group fails with a message.
prueba:
	@if [ -z "$(AREA)$(FILTRO)" ]; then echo "Uso: make prueba AREA=área y/o FILTRO=expresión (por ejemplo AREA=venta o FILTRO=Venta)" >&2; exit 1; fi
	cmake --preset $(PRESET) -DPOS_PRUEBAS=ON -DPOS_SERVIDOR=ON -DPOS_CAJA=ON
	cmake --build --preset $(PRESET) -j $(JOBS) --target $(if $(AREA),pruebas_$(AREA),pruebas)
	./scripts/correr-grupos.sh --preset $(PRESET) -j $(PRUEBAS_JOBS) --timeout 600 --output-on-failure $(if $(AREA),-L '^$(AREA)$$') $(if $(FILTRO),-R "$(FILTRO)")

# Installs, builds the optimised program and starts the till on "pos.sqlite" in the user's data folder.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "Quorvel POS necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY) para abrir su ventana; las pruebas (make test) corren sin pantalla." >&2; \
		exit 1; \
	fi
	./scripts/install-deps.sh caja
	cmake --preset release -DPOS_PRUEBAS=OFF -DPOS_BENCH=OFF -DPOS_SERVIDOR=OFF -DPOS_CAJA=ON
	cmake --build --preset release -j $(JOBS) --target quorvel_pos
	./build/release/quorvel_pos

# Installs what the store server needs and builds it optimised: build/release/servidor/quorvel_servidor. Without
# the till, so that a headless computer needs none of its screen or printing libraries.
servidor:
	./scripts/install-deps.sh servidor
	cmake --preset release -DPOS_PRUEBAS=OFF -DPOS_BENCH=OFF -DPOS_SERVIDOR=ON -DPOS_CAJA=OFF
	cmake --build --preset release -j $(JOBS) --target quorvel_servidor
	@echo "El servidor de la tienda quedó en build/release/servidor/quorvel_servidor"

bench:
	./scripts/install-deps.sh bench
	cmake --preset release -DPOS_PRUEBAS=ON -DPOS_BENCH=ON -DPOS_SERVIDOR=ON -DPOS_CAJA=ON
	cmake --build --preset release -j $(JOBS)
	./scripts/run-bench.sh build/release

formato: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

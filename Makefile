# Pelmora's front door. `make run` opens the application, `make test` runs every test layer.
# Both install what a fresh Debian 12 machine lacks first (scripts/setup.sh).

JOBS   ?= $(shell nproc)
NATIVE := build/native
WASM   := build/wasm
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup wasm page native build test run bench clean

MAKEFLAGS += --no-print-directory

all: build

setup:
	@scripts/setup.sh

# The core compiled to WebAssembly: build/engine/node.cjs (node) and build/engine/web.mjs (the page).
# CMake configures once; its build step notices edited CMake files by itself.
wasm: setup
	@[ -f $(WASM)/CMakeCache.txt ] || emcmake cmake -S . -B $(WASM) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WASM) -j $(JOBS)

# The page: dist/index.html, one script, one stylesheet. Built again only when one of its inputs is
# newer than the last build (a folder's time covers files added, removed or renamed in it). A second
# make reads the inputs once the engine step has written them.
PAGE_STAMP  := build/page.stamp
PAGE_INPUTS := editor/index.html editor/vite.config.mts editor/tsconfig.json package.json package-lock.json \
	build/engine/web.mjs build/engine/web.wasm $(shell find editor/src engine/client 2>/dev/null)
page: wasm
	@$(MAKE) -s $(PAGE_STAMP)

$(PAGE_STAMP): $(PAGE_INPUTS)
	@scripts/page.sh
	@touch $@

# Without dist/ (removed by hand) the page is built whatever the stamp says.
ifeq ($(wildcard dist/index.html),)
.PHONY: $(PAGE_STAMP)
endif

# Native core, tests, benchmarks and the shell (which embeds dist/).
native: page
	@[ -f $(NATIVE)/CMakeCache.txt ] || cmake -S . -B $(NATIVE) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

build: native

test: build
	@scripts/test.sh

run: build
	@scripts/run.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf build dist

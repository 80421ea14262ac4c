# Pelmora's front door. `make run` opens the application, `make test` runs every test layer.
# Both install what a fresh Debian 12 machine lacks first (scripts/setup.sh).

JOBS   ?= $(shell nproc)
NATIVE := build/native
WASM   := build/wasm
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup wasm page native build test run bench clean

all: build

setup:
	@scripts/setup.sh

# The core compiled to WebAssembly: build/engine/node.cjs (node) and build/engine/web.mjs (the page).
wasm: setup
	@emcmake cmake -S . -B $(WASM) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WASM) -j $(JOBS)

# The page: dist/index.html, one script, one stylesheet.
page: wasm
	@npx vite build --config editor/vite.config.ts --logLevel warn

# Native core, tests, benchmarks and the shell (which embeds dist/).
native: page
	@cmake -S . -B $(NATIVE) >/dev/null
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

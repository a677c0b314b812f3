# make run   installs what is missing, builds and starts the utility
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps test-deps build run test bench screenshot clean

all: build

deps:
	@bash tools/install-deps.sh

test-deps:
	@bash tools/install-deps.sh --with-tests

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@bash tools/grant-capability.sh $(BUILD)/norva-search
	$(BUILD)/norva-search

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: test-deps build
	bash tests/bench/run-benchmarks.sh $(BUILD)

screenshot: build
	bash tools/screenshot.sh $(BUILD) docs/screenshot.png

clean:
	rm -rf $(BUILD)

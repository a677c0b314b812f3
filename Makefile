# make run   installs what is missing, builds and starts the utility
# make test  installs what is missing, builds and runs every test
# make check builds and runs the unit and GUI tests only
# make test-debian13  make test, make run and make package on a fresh Debian 13 root (CI runs it)
BUILD ?= build
JOBS ?= $(shell nproc)
# Extra cmake options, such as -DNORVA_WERROR=ON.
CMAKE_ARGS ?=
# CI builds with every warning an error.
ifeq ($(CI),true)
CMAKE_ARGS += -DNORVA_WERROR=ON
endif
# The test groups that need root, clang, an X server or minutes: everything
# but unit, GUI and install.
SLOW_TEST_LABELS = ^(lan|fuzz|sanitize|package|desktop)$$
# Test groups that make test leaves out (a ctest label regex), as the
# Debian 13 check does for the groups it runs elsewhere.
NORVA_TEST_EXCLUDE ?=
# The build says what it compiles and links, not the targets it found up to
# date ("Built target ...") nor the folders make enters.
QUIET_BUILD = 2>&1 | grep --line-buffered -Ev '^\[ *[0-9]*%\] Built target |^g?make\[[0-9]+\]: (Entering|Leaving) directory' ; exit $${PIPESTATUS[0]}
SHELL = /bin/bash

.PHONY: all deps test-deps build test-build run test check test-debian13 bench screenshot package demo clean

all: build

deps:
	@bash tools/install-deps.sh

test-deps:
	@bash tools/install-deps.sh --with-tests

# The tests are built when their libraries are installed (make test installs
# them); make run and make package need only the run-time and build packages.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) $(QUIET_BUILD)

test-build: test-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_BUILD_TESTS=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) $(QUIET_BUILD)

# The window needs a graphical session; without one the build is still made.
run: build
	@bash tools/grant-capability.sh $(BUILD)/norva-bind80
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: built $(BUILD)/norva-search, but the window needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); in a terminal, try $(BUILD)/norva-discover/norva-discover or sudo make demo"; \
	else \
	  $(BUILD)/norva-search; \
	fi

test: test-build
	@bash tools/run-tests.sh $(BUILD) --output-on-failure -j$(JOBS) $(if $(NORVA_TEST_EXCLUDE),-LE '$(NORVA_TEST_EXCLUDE)')

check: test-build
	@bash tools/run-tests.sh $(BUILD) --output-on-failure -j$(JOBS) -LE '$(SLOW_TEST_LABELS)'

# Debian 13 (trixie) as a newcomer meets it, on a fresh root made with
# debootstrap (needs root): tests/package/test_release.sh says what it runs.
test-debian13:
	@bash tests/package/test_release.sh . trixie

bench: test-build
	bash tests/bench/run-benchmarks.sh $(BUILD)

# The window listing the demo LAN's cameras, for the README and the
# metainfo (needs root: sudo make screenshot).
screenshot: build
	@bash tools/install-deps.sh --with-screenshot
	@bash tools/demo-lan.sh $(BUILD) docs/screenshot.png

# The Debian packages in $(BUILD): norva-search_<version>_<arch>.deb (the
# window and norva-discover) and norva-camsim_<version>_<arch>.deb (the
# simulator of the tests and the demo).
package: build
	@bash tools/package.sh $(BUILD)

# A test LAN of simulated cameras, searched from the terminal and the window
# (needs root: sudo make demo).
demo: build
	@bash tools/install-deps.sh --with-demo
	@bash tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)

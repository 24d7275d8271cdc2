# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages the build and the tests need.
PACKAGES := cmake ninja-build g++ libgtest-dev libncurses-dev tmux \
  clang-14 libclang-rt-14-dev valgrind libbenchmark-dev

# The number-format test checks a decimal-comma locale, built from these sources.
PACKAGES += locales

# vlpt's PDF output (cairo and a monospace font), and the PDF tools its test reads it with.
PACKAGES += pkg-config libcairo2-dev fonts-dejavu-core poppler-utils

# make lint: the formatter, clang-tidy and shellcheck.
PACKAGES += clang-format-14 clang-tidy-14 shellcheck

.PHONY: all deps build test lint format fuzz-test run install clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Please install these Debian packages first (as root):"; \
	    echo "  apt-get install$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DACCTSTMT_SANITIZE=ON -DACCTSTMT_UNIT_ONLY=ON

test: build lint $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -L unit
	$(MAKE) --no-print-directory fuzz-test

# The house rules: the layers of src/ kept, the tree formatted, clang-tidy and shellcheck clean.
CXX_SOURCES = $(shell find src tests tools bench -name '*.cpp' -o -name '*.hpp')
SCRIPTS = $(shell find tests tools bench -name '*.sh') .ci/run examples/INVOICE.exe

lint: build
	@tools/layers.sh
	@echo "lint: clang-format" && clang-format-14 --dry-run --Werror $(CXX_SOURCES)
	@echo "lint: clang-tidy" && run-clang-tidy-14 -p $(BUILD) -quiet -j $(JOBS) '$(CURDIR)/(src|tools|tests/unit|tests/sim|bench)/' >$(BUILD)/clang-tidy.log 2>&1 \
	  || { grep -E -A3 'error:|warning:' $(BUILD)/clang-tidy.log; exit 1; }
	@echo "lint: shellcheck" && shellcheck $(SCRIPTS)

format:
	clang-format-14 -i $(CXX_SOURCES)

# The fuzz targets, built with clang in a build of their own, each run briefly over its corpus.
$(FUZZ_BUILD)/build.ninja:
	CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACCTSTMT_FUZZ=ON

fuzz-test: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz

# The demo: the shipped data in a fresh scratch directory, acctstmt printing through vlpt in
# this terminal; when it hands off, the demo's menu program can show what was printed.
DEMO_DIR ?= $(BUILD)/demo-run

run: build
	@rm -rf -- "$(DEMO_DIR)" && mkdir -p -- "$(DEMO_DIR)" && cp -R examples/. "$(DEMO_DIR)/"
	@echo "Starting acctstmt on the demo data in $(DEMO_DIR), printing through vlpt."
	@bin=$$(realpath -- "$(BUILD)/bin") && demo=$$(realpath -- "$(DEMO_DIR)") && cd "$$demo" && \
	  ACCTSTMT_DEMO_BIN="$$bin/acctstmt" ACCTSTMT_DEMO_CAPTURE="$$demo/printout.prn" \
	  "$$bin/vlpt" -o "$$demo/printout.prn" --pdf "$$demo/printout.pdf" -- "$$bin/acctstmt"
	@echo "The printout is in $(DEMO_DIR)/printout.prn and $(DEMO_DIR)/printout.pdf."
	@echo "Every customer's statement at once (the month-end run):"
	@echo "  cd $(DEMO_DIR) && $(BUILD)/bin/vlpt -o month.prn --pdf month.pdf -- $(BUILD)/bin/acctstmt-batch"

install: build
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/man/man1"
	install -m 755 "$(BUILD)/bin/acctstmt" "$(BUILD)/bin/acctstmt-batch" "$(BUILD)/bin/acctstmt-data" "$(BUILD)/bin/vlpt" "$(DESTDIR)$(PREFIX)/bin/"
	install -m 644 man/acctstmt.1 man/acctstmt-batch.1 man/acctstmt-data.1 man/vlpt.1 "$(DESTDIR)$(PREFIX)/share/man/man1/"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

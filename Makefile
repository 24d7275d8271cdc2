# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages that building and running the programs need.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libcairo2-dev fonts-dejavu-core \
  libcups2-dev

# What the tests add: GoogleTest, Google Benchmark, the terminal (tmux), valgrind, clang and its
# fuzzing runtime, a decimal-comma locale's sources, the PDF tools, Python for reading the
# exports back, the lint tools, and the package tools the .deb is checked with.
TEST_PACKAGES := libgtest-dev libbenchmark-dev tmux valgrind clang-14 libclang-rt-14-dev locales \
  poppler-utils python3 file clang-format-14 clang-tidy-14 shellcheck dpkg-dev lintian cups

.PHONY: all deps deps-build deps-test build programs test lint format fuzz-test run install \
  uninstall deb clean

all: build

# Installs the missing packages of a list (as root), or says how.
define install_missing
	@missing=""; for p in $(1); do \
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
endef

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test: deps-build
	$(call install_missing,$(TEST_PACKAGES))

deps: deps-test

# A build tree made for running the programs leaves the tests out; `make test` turns them on.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF

# The programs alone.
programs: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target acctstmt acctstmt-batch acctstmt-data vlpt man_pages package_docs

# Everything, the tests included.
build: deps-test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DACCTSTMT_SANITIZE=ON -DACCTSTMT_UNIT_ONLY=ON

test: build lint $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS) >$(ASAN_BUILD)/build.log 2>&1 || { cat $(ASAN_BUILD)/build.log; exit 1; }
	@tools/test_group.sh "unit and end-to-end tests" $(BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  tools/test_group.sh "unit tests, address and undefined-behaviour sanitizers" $(ASAN_BUILD) -j $(JOBS) -L unit
	@$(MAKE) --no-print-directory fuzz-test

# The house rules: the layers of src/ kept, the tree formatted, clang-tidy and shellcheck clean.
CXX_SOURCES = $(shell find src tests tools bench -name '*.cpp' -o -name '*.hpp')
SCRIPTS = $(shell find tests tools bench -name '*.sh') .ci/run examples/INVOICE.exe

lint: build
	@tools/layers.sh --quiet
	@echo "lint: clang-format" && clang-format-14 --dry-run --Werror $(CXX_SOURCES)
	@echo "lint: clang-tidy" && run-clang-tidy-14 -p $(BUILD) -quiet -j $(JOBS) '$(CURDIR)/(src|tools|tests/unit|tests/sim|bench)/' >$(BUILD)/clang-tidy.log 2>&1 \
	  || { grep -E -A3 'error:|warning:' $(BUILD)/clang-tidy.log; exit 1; }
	@echo "lint: shellcheck" && shellcheck $(SCRIPTS)

format:
	clang-format-14 -i $(CXX_SOURCES)

# The fuzz targets, built with clang in a build of their own, each run briefly over its corpus.
$(FUZZ_BUILD)/build.ninja:
	CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACCTSTMT_FUZZ=ON

fuzz-test: deps-test $(FUZZ_BUILD)/build.ninja
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) >$(FUZZ_BUILD)/build.log 2>&1 || { cat $(FUZZ_BUILD)/build.log; exit 1; }
	@tools/test_group.sh "fuzz targets" $(FUZZ_BUILD) -j $(JOBS) -L fuzz

# The demo: the shipped data in a fresh scratch directory, acctstmt printing through vlpt in
# this terminal; when it hands off, the demo's menu program can show what was printed.
DEMO_DIR ?= $(BUILD)/demo-run

run: deps-build $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) --target acctstmt vlpt acctstmt-batch
	@rm -rf -- "$(DEMO_DIR)" && mkdir -p -- "$(DEMO_DIR)" && cp -R examples/. "$(DEMO_DIR)/"
	@echo "Starting acctstmt on the demo data in $(DEMO_DIR), printing through vlpt."
	@bin=$$(realpath -- "$(BUILD)/bin") && demo=$$(realpath -- "$(DEMO_DIR)") && cd "$$demo" && \
	  ACCTSTMT_DEMO_BIN="$$bin/acctstmt" ACCTSTMT_DEMO_CAPTURE="$$demo/printout.prn" \
	  "$$bin/vlpt" -o "$$demo/printout.prn" --pdf "$$demo/printout.pdf" -- "$$bin/acctstmt"
	@echo "The printout is in $(DEMO_DIR)/printout.prn and $(DEMO_DIR)/printout.pdf."
	@echo "Every customer's statement at once (the month-end run):"
	@bin=$$(realpath -- "$(BUILD)/bin") && demo=$$(realpath -- "$(DEMO_DIR)") && \
	  printf '  cd %q && %q -o month.prn --pdf month.pdf -- %q\n' "$$demo" "$$bin/vlpt" "$$bin/acctstmt-batch"

# A thin layer over cmake --install: PREFIX and DESTDIR as usual, the programs stripped.
# What it put in place is kept, DESTDIR included, for `make uninstall`.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt >$(BUILD)/installed_files.txt

# Removes what the last install put in place.
uninstall:
	@[ -f $(BUILD)/installed_files.txt ] || { echo "Nothing was installed from $(BUILD)."; exit 1; }
	@xargs -d '\n' rm -fv -- <$(BUILD)/installed_files.txt
	@rm -f $(BUILD)/installed_files.txt

# The Debian package, in $(BUILD)/package.
deb: programs
	$(call install_missing,dpkg-dev)
	cd $(BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(BUILD)/package/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages that building and running the programs need.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libcairo2-dev fonts-dejavu-core \
  libcups2-dev libcurl4-openssl-dev

# What the tests add: GoogleTest, Google Benchmark, the terminal (tmux), valgrind, clang and its
# fuzzing runtime, a decimal-comma locale's sources, the PDF tools, Python for reading the
# exports back, the lint tools, the package tools the .deb is checked with, and a mail server
# with the certificate tool for the mail tests, a clock that can be set (a run across midnight),
# systemd-analyze for the month-end's units, and mmdebstrap for a clean Debian root to set up a
# site in, and strace to stop a run at a chosen system call.
TEST_PACKAGES := libgtest-dev libbenchmark-dev tmux valgrind clang-14 libclang-rt-14-dev locales \
  poppler-utils python3 file clang-format-14 clang-tidy-14 shellcheck dpkg-dev debhelper lintian \
  cups python3-aiosmtpd openssl faketime systemd mmdebstrap strace

# What building the Debian package adds to the build packages.
DEB_PACKAGES := dpkg-dev debhelper

# Runs a command with its output kept in a log that is shown only when the command fails: the
# first `make test` reads like the next ones.
quietly = mkdir -p $(dir $(1)) && ( $(2) ) >$(1) 2>&1 || { cat $(1); exit 1; }

.PHONY: all deps deps-build deps-test build programs test lint format fuzz-test run demo install \
  uninstall deb clean

all: build

# Installs the missing packages of a list (as root), or says how. Installing is the one thing
# that needs root.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing (log: /tmp/acctstmt-apt.log)"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    { apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; } \
	      >/tmp/acctstmt-apt.log 2>&1 || { cat /tmp/acctstmt-apt.log; exit 1; }; \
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
	@$(call quietly,$(BUILD)/configure.log,cmake -S . -B $(BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF)

# The programs alone.
programs: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target acctstmt acctstmt-batch acctstmt-data vlpt man_pages package_docs

# Everything, the tests included.
build: deps-test
	@echo "build: $(BUILD)"
	@$(call quietly,$(BUILD)/build.log,cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=ON && cmake --build $(BUILD) -j $(JOBS))

$(ASAN_BUILD)/build.ninja:
	@$(call quietly,$(ASAN_BUILD)/configure.log,cmake -S . -B $(ASAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DACCTSTMT_SANITIZE=ON -DACCTSTMT_UNIT_ONLY=ON)

$(TSAN_BUILD)/build.ninja:
	@$(call quietly,$(TSAN_BUILD)/configure.log,cmake -S . -B $(TSAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACCTSTMT_THREAD_SANITIZE=ON -DACCTSTMT_UNIT_ONLY=ON)

test: build lint $(ASAN_BUILD)/build.ninja $(TSAN_BUILD)/build.ninja
	@echo "build: $(ASAN_BUILD) and $(TSAN_BUILD) (sanitizers)"
	@$(call quietly,$(ASAN_BUILD)/build.log,cmake --build $(ASAN_BUILD) -j $(JOBS) && \
	  cmake --build $(TSAN_BUILD) -j $(JOBS))
	@tools/test_group.sh "unit and end-to-end tests" $(BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  tools/test_group.sh "unit tests, address and undefined-behaviour sanitizers" $(ASAN_BUILD) -j $(JOBS) -L unit
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  tools/test_group.sh "unit tests, thread sanitizer" $(TSAN_BUILD) -j $(JOBS) -L unit
	@$(MAKE) --no-print-directory fuzz-test

# The house rules: the layers of src/ kept, the tree formatted, clang-tidy and shellcheck clean.
CXX_SOURCES = $(shell find src tests tools bench -name '*.cpp' -o -name '*.hpp')
SCRIPTS = $(shell find tests tools bench -name '*.sh') .ci/run examples/INVOICE.exe systemd/month-end-failed

lint: build
	@tools/layers.sh --quiet
	@echo "lint: clang-format" && clang-format-14 --dry-run --Werror $(CXX_SOURCES)
	@echo "lint: clang-tidy (every source file: a few minutes)" && run-clang-tidy-14 -p $(BUILD) -quiet -j $(JOBS) '$(CURDIR)/(src|tests/unit|tests/sim|tests/probe|bench)/' >$(BUILD)/clang-tidy.log 2>&1 \
	  || { grep -E -A3 'error:|warning:' $(BUILD)/clang-tidy.log; exit 1; }
	@echo "lint: shellcheck" && shellcheck $(SCRIPTS)

format:
	clang-format-14 -i $(CXX_SOURCES)

# The fuzz targets, built with clang in a build of their own, each run briefly over its corpus.
$(FUZZ_BUILD)/build.ninja:
	@$(call quietly,$(FUZZ_BUILD)/configure.log,CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACCTSTMT_FUZZ=ON)

fuzz-test: deps-test $(FUZZ_BUILD)/build.ninja
	@echo "build: $(FUZZ_BUILD) (fuzz targets)"
	@$(call quietly,$(FUZZ_BUILD)/build.log,cmake --build $(FUZZ_BUILD) -j $(JOBS))
	@tools/test_group.sh "fuzz targets" $(FUZZ_BUILD) -j $(JOBS) -L fuzz

# The demo: the shipped data in a fresh scratch directory, acctstmt printing through vlpt in
# this terminal; when it hands off, the demo's menu program can show what was printed.
DEMO_DIR ?= $(BUILD)/demo-run

# Under sudo only the packages are root's to install: the build and the demo are the user's,
# so that the build tree stays theirs (one a root run made is given back to them).
run: deps-build
	@if [ "$$(id -u)" = 0 ] && [ -n "$${SUDO_UID:-}" ] && [ "$$SUDO_UID" != 0 ]; then \
	  user=$$(getent passwd "$$SUDO_UID" | cut -d: -f1) home=$$(getent passwd "$$SUDO_UID" | cut -d: -f6); \
	  [ ! -e "$(BUILD)" ] || chown -R -- "$$SUDO_UID:$$SUDO_GID" "$(BUILD)"; \
	  echo "make run: building and running as $$user (only the packages needed root)"; \
	  exec setpriv --reuid="$$SUDO_UID" --regid="$$SUDO_GID" --init-groups -- \
	    env HOME="$$home" USER="$$user" LOGNAME="$$user" $(MAKE) --no-print-directory demo; \
	fi; \
	$(MAKE) --no-print-directory demo

demo: deps-build $(BUILD)/build.ninja
	@echo "build: $(BUILD) (log: $(BUILD)/build.log)"
	@$(call quietly,$(BUILD)/build.log,cmake --build $(BUILD) -j $(JOBS) --target acctstmt vlpt \
	  acctstmt-batch acctstmt-data)
	@rm -rf -- "$(DEMO_DIR)" && mkdir -p -- "$(DEMO_DIR)" && cp -R examples/. "$(DEMO_DIR)/"
	@# A menu program its group may change is not started (a umask of 002 gives one).
	@chmod go-w -- "$(DEMO_DIR)/INVOICE.exe"
	@echo "Starting acctstmt on the demo data in $(DEMO_DIR), printing through vlpt."
	@bin=$$(realpath -- "$(BUILD)/bin") && demo=$$(realpath -- "$(DEMO_DIR)") && cd "$$demo" && \
	  ACCTSTMT_DEMO_BIN="$$bin/acctstmt" ACCTSTMT_DEMO_CAPTURE="$$demo/printout.prn" \
	  "$$bin/vlpt" -o "$$demo/printout.prn" --pdf "$$demo/printout.pdf" -- "$$bin/acctstmt"
	@echo "The printout is in $(DEMO_DIR)/printout.prn and $(DEMO_DIR)/printout.pdf."
	@echo "Every customer's statement at once (the month-end run):"
	@bin=$$(realpath -- "$(BUILD)/bin") && demo=$$(realpath -- "$(DEMO_DIR)") && \
	  printf '  cd %q && %q -o month.prn --pdf month.pdf -- %q\n' "$$demo" "$$bin/vlpt" "$$bin/acctstmt-batch"

# A thin layer over cmake --install: PREFIX and DESTDIR as usual, the programs stripped. What
# it put in place is recorded under PREFIX (not in the build tree), so that `make uninstall`
# with the same PREFIX and DESTDIR takes it away again, also after `make clean`.
install: programs
	@tools/install.sh "$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

uninstall:
	@tools/uninstall.sh "$(PREFIX)" "$(DESTDIR)"

# The Debian package as a Debian developer builds it (dpkg-buildpackage, debhelper), from a
# copy of the tree: the package, its -dbgsym package, the .buildinfo and the .changes land in
# $(BUILD)/package.
DEB_WORK = $(BUILD)/debian-build
deb: deps-build
	$(call install_missing,$(DEB_PACKAGES))
	@rm -rf -- "$(DEB_WORK)" "$(BUILD)/package" && mkdir -p -- "$(DEB_WORK)/acctstmt" "$(BUILD)/package"
	@tar -c --exclude-vcs --exclude='./build*' --exclude='./obj-*' --exclude='./debian/.debhelper' \
	  --exclude='./debian/acctstmt' --exclude='./debian/tmp' --exclude='./debian/files' \
	  --exclude='./debian/*.substvars' --exclude='./debian/*debhelper*' -f - . | \
	  tar -x -C "$(DEB_WORK)/acctstmt"
	@echo "deb: dpkg-buildpackage (log: $(DEB_WORK)/build.log)"
	@$(call quietly,$(DEB_WORK)/build.log,cd "$(DEB_WORK)/acctstmt" && dpkg-buildpackage -us -uc -b)
	@mv -- "$(DEB_WORK)"/*.deb "$(DEB_WORK)"/*.buildinfo "$(DEB_WORK)"/*.changes "$(BUILD)/package/"
	@ls "$(BUILD)"/package/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

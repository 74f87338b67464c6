# The two commands of the README: `make demo` and `make test`. Both install what they need first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD ?= build-deb
PREFIX ?= /usr/local
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_FLAGS ?=
TSAN_BUILD ?= build-tsan
# The concurrency tests: their names carry one of these words.
TSAN_TESTS ?= Soak|Concurrent|SeveralThreads|SeveralProcesses|TwoThreads

.PHONY: all deps build build-asan test test-normal test-asan demo bench clean install deb site build-fuzz fuzz build-tsan test-tsan soak

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRENMOOR254_SANITIZE=ON -DBRENMOOR254_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

# Both suites; the sanitizer run comes last, so CTest's summary line closes the output.
test: test-normal test-asan

demo: build
	@mkdir -p demo
	@[ -f demo/site.db ] || $(BUILD)/brenmoor254 init-db demo/site.db --sample
	cd demo && ../$(BUILD)/brenmoor254 run ../examples/demo.json

# The demonstration site on http://127.0.0.1:$(PORT)/ over demo/site.db (made with the sample data
# when missing); its pages call the classes through the Python package.
PORT ?= 8080
PYTHON ?= /usr/bin/python3
site: build
	@mkdir -p demo
	BRENMOOR254_LIBRARY=$(abspath $(BUILD))/libbrenmoor254.so.1 $(PYTHON) site/serve.py --port $(PORT) --db demo/site.db --template $(BUILD)/templates/cpd-statement.dotx

# Every bench program, then one table of their BENCH_RESULT lines.
bench: build
	@for b in $(BUILD)/bench/*; do if [ -x "$$b" ]; then "$$b" || echo "bench: $$b failed"; fi; done \
	  | tee $(BUILD)/bench.out
	@python3 bench/bench_table.py $(BUILD)/bench.out

# Installs under PREFIX (default /usr/local), staged below DESTDIR when it is given.
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# The Debian package, built for /usr with Debian's compiler flags, in $(DEB_BUILD)/packages/;
# lintian must report no error.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBRENMOOR254_BENCH=OFF \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS) --target installable
	rm -f $(DEB_BUILD)/packages/*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	lintian --fail-on error $(DEB_BUILD)/packages/*.deb

# The libFuzzer targets of fuzz/ (clang, ASan+UBSan, assertions on), each run FUZZ_SECONDS on its
# corpus; FUZZ_FLAGS go to every run (e.g. -fork=2). A crash or a broken property fails the target.
build-fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
	  -DBRENMOOR254_SANITIZE=ON -DBRENMOOR254_FUZZ=ON -DBRENMOOR254_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_FLAGS="$(FUZZ_FLAGS)" scripts/run-fuzz $(FUZZ_BUILD)

# The suite built with ThreadSanitizer; the concurrency tests run under it (tests/tsan.supp names
# the one known false report it suppresses).
build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
	  -DBRENMOOR254_BENCH=OFF >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS)

test-tsan: build-tsan
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest -j $(JOBS) -R '$(TSAN_TESTS)' --output-on-failure

# The long soak, by hand: 16 threads x 1,000 address edits and 4 processes on one database file.
soak: build
	BRENMOOR254_SOAK_THREADS=16 BRENMOOR254_SOAK_EDITS=1000 BRENMOOR254_SOAK_PROCESSES=4 \
	  BRENMOOR254_CONFIG=/nonexistent/brenmoor254.conf $(BUILD)/test_concurrency --gtest_filter='Soak.*'

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)

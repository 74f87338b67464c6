# The two commands of the README: `make demo` and `make test`. Both install what they need first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all deps build build-asan test test-normal test-asan demo bench clean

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
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

# Both suites; the sanitizer run comes last, so CTest's summary line closes the output.
test: test-normal test-asan

demo: build
	@mkdir -p demo
	@[ -f demo/site.db ] || $(BUILD)/brenmoor254 init-db demo/site.db --sample
	cd demo && ../$(BUILD)/brenmoor254 run ../examples/demo.json

# Every bench program, then one table of their BENCH_RESULT lines.
bench: build
	@for b in $(BUILD)/bench/*; do if [ -x "$$b" ]; then "$$b" || echo "bench: $$b failed"; fi; done \
	  | tee $(BUILD)/bench.out
	@python3 bench/bench_table.py $(BUILD)/bench.out

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

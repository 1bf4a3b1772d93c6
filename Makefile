# The two everyday commands, plus the heavier ones. Each starts by installing what is missing.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps selfcheck test asan tsan windows bench fuzz clean

all: test

deps:
	@scripts/install-deps.sh

# Builds and runs the self-check executable: the named checks.
selfcheck: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug --target tovarix-selfcheck -j $(JOBS)
	@build/debug/tests/tovarix-selfcheck

# Builds everything and runs every check and test through ctest, in parallel.
test: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)

# The sanitizer builds, and the Windows build (MinGW-w64), whose tests run under Wine.
asan tsan windows: deps
	@cmake --preset $@ >/dev/null
	@cmake --build --preset $@ -j $(JOBS)
	@ctest --preset $@ -j $(JOBS)

# Builds the release preset and runs every benchmark program. Each case runs BENCH_REPETITIONS
# times, its repetitions interleaved at random with those of every other case, so that no case
# profits from the heap or the caches that an earlier one warmed; the ratio table compares the
# medians and the fastest repetitions. BENCH_ARGS go to each program after these, e.g.
# BENCH_ARGS=--benchmark_filter=unit.
BENCH_REPETITIONS ?= 15
BENCH_MIN_TIME ?= 0.2
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@for program in build/release/bench/tovarix-bench-*; do \
	  echo "== $$program"; \
	  $$program --benchmark_enable_random_interleaving=true \
	    --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_min_time=$(BENCH_MIN_TIME) \
	    $(BENCH_ARGS) || exit 1; \
	done

# Runs every fuzz target for FUZZ_SECONDS (default 60) each.
fuzz: deps
	@scripts/run-fuzzers.sh $(FUZZ_SECONDS)

clean:
	rm -rf build

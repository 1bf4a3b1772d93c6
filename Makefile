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

# Builds the release preset and runs every benchmark program. BENCH_ARGS go to each program,
# e.g. BENCH_ARGS=--benchmark_min_time=0.01 for a quick run.
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@for program in build/release/bench/tovarix-bench-*; do echo "== $$program"; $$program $(BENCH_ARGS) || exit 1; done

# Runs every fuzz target for FUZZ_SECONDS (default 60) each.
fuzz: deps
	@scripts/run-fuzzers.sh $(FUZZ_SECONDS)

clean:
	rm -rf build

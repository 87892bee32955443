# The README's commands. Thin wrapper over CMake and CTest.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build

.PHONY: all deps build test test-release test-asan test-tsan fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)

# Release tree, AddressSanitizer+UBSan tree, ThreadSanitizer tree (concurrency tests) and short
# fuzz runs. Every stage runs even when an earlier one failed; the exit status reports any failure.
test: deps
	@status=0; \
	$(MAKE) --no-print-directory test-release || status=1; \
	$(MAKE) --no-print-directory test-asan || status=1; \
	$(MAKE) --no-print-directory test-tsan || status=1; \
	$(MAKE) --no-print-directory fuzz || status=1; \
	if [ $$status -ne 0 ]; then echo "make test: FAILED"; else echo "make test: all stages passed"; fi; \
	exit $$status

test-release:
	cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKARU_SANITIZE="address;undefined" -DKARU_BENCH=OFF
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B $(BUILD)/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKARU_SANITIZE=thread -DKARU_TEST_SET=concurrency -DKARU_BENCH=OFF
	cmake --build $(BUILD)/tsan -j $(JOBS)
	cd $(BUILD)/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Each libFuzzer target runs for FUZZ_SECONDS on its seed corpus.
FUZZ_SECONDS ?= 20
fuzz:
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARU_FUZZ=ON
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh $(BUILD)/fuzz

clean:
	rm -rf $(BUILD)

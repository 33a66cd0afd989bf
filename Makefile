# The two commands of the README. Each first installs what is missing.
#   make run   - build, then run the suite against the bundled stand-in vesk
#   make test  - the same, then every test through ctest
#   make windows-test - the suite and the stand-in cross-built for Windows
#                       and run under wine (scripts/windows-test.sh)
#   make windows-package - the Windows build as a zip in build/windows/package
# CI=true selects the preset whose warnings are errors. The build and ctest
# run CMAKE_BUILD_PARALLEL_LEVEL jobs when it is set (JOBS=N says the same),
# else one per processor.

PRESET ?= $(if $(filter true,$(CI)),ci,default)
JOBS   ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc 2>/dev/null || echo 2))
BUILD   = build/$(PRESET)

.PHONY: all deps build run test sanitize windows-test windows-package bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD)/tests/golden_live/golden_live

test: run
	ctest --preset $(PRESET) -j $(JOBS)

# The same tests under AddressSanitizer+UBSan, then ThreadSanitizer.
sanitize: deps
	@for p in asan tsan; do \
	  cmake --preset $$p >/dev/null && \
	  cmake --build --preset $$p -j $(JOBS) && \
	  ctest --preset $$p -j $(JOBS) || exit 1; \
	done

# Cross-builds with MinGW-w64 and runs the suite, the process runner's tests
# and the Windows scenarios under wine; installs what it needs when missing.
windows-test:
	@bash scripts/windows-test.sh

# The suite, the stand-in, the CMake package and README-windows.txt, as a
# zip that runs wherever it is unpacked (cmake/windows_package.cmake).
windows-package:
	@bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix googletest
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target golden_live golden_live_vesk
	cd build/windows && cpack --config CPackConfig.cmake

# Builds the default preset with the benchmarks of bench/ (they link its
# golden_live_core) and measures; see docs/performance.md.
bench: deps
	@bash scripts/install-deps.sh hyperfine python3
	cmake --preset default -DGOLDEN_LIVE_BUILD_BENCH=ON >/dev/null
	cmake --build --preset default -j $(JOBS)
	bash bench/run.sh build/default

# The mutation check of scripts/mutants.json (not part of CI; long).
mutants: deps
	@bash scripts/install-deps.sh python3
	nice -n 10 python3 scripts/mutants.py --jobs $(JOBS)

clean:
	rm -rf build target

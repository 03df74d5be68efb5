# The three things people do with Kastorel. Each does its own set-up first.
#   make run    install what is missing, build, and start Kastorel
#   make test   install what is missing, build twice (plain and under the
#               sanitizers) and run the whole test suite in both builds
#   make bench  install what is missing, build and run the benchmarks
#   make test-windows
#               install and cross-build what the Windows build needs, build
#               kastorel.exe and the test programs with mingw-w64 and run the
#               tests under wine on a private X server

JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 600

.PHONY: run test test-windows bench deps build

deps:
	bash scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

run: build
	@if [ -x build/release/KastorelLinux/kastorel ]; then \
	  exec build/release/KastorelLinux/kastorel; \
	else \
	  echo "Kastorel's program is not built yet: only the library and tests were built."; \
	fi

test: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	cd build/release && ctest $(CTEST_FLAGS)
	cd build/sanitize && ctest $(CTEST_FLAGS)

# All test programs share one wine session (see tests/support/wine-session-run).
test-windows:
	JOBS=$(JOBS) bash scripts/install-windows-deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	KASTOREL_WINE_KEEPER="$(CURDIR)/build/windows/tests/wine_desktop_keeper.exe" \
	  tests/support/wine-session-run --session ctest --test-dir build/windows $(CTEST_FLAGS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bash bench/run-all build/bench

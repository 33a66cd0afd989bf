#!/usr/bin/env bash
# Cross-compiles the suite for 64-bit Windows with MinGW-w64: golden_live_core,
# the cases, the golden_live executable and the runner smoke test. Proves the
# Windows platform code (the -win32.cc sources) compiles and links, with
# warnings as errors. When wine64 is installed it also runs `golden_live
# --list` and the runner smoke test under it.
#
# Usage: scripts/check-windows-build.sh [build dir]   (default build-windows)
# Installs the cross compiler (an optional package, needed only here) when it
# is missing; wine is never installed, only used when present.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-windows}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  "$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix
fi

# The header-only dependencies come from the host, each through a link in a
# folder of their own: the host's whole /usr/include would shadow the MinGW
# C runtime's headers with glibc's.
headers="$build/header-only"
mkdir -p "$headers"
for dir in nlohmann CLI; do
  if [ ! -d "/usr/include/$dir" ]; then
    echo "check-windows-build: /usr/include/$dir is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
  ln -sfn "/usr/include/$dir" "$headers/$dir"
done

cmake -S "$root/cmake/windows-check" -B "$build/cross" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DGOLDEN_LIVE_HEADER_ONLY_INCLUDE="$headers"
cmake --build "$build/cross" -j2 --target golden_live runner_smoke
echo "check-windows-build: the suite builds for Windows"

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine="$candidate"
    break
  fi
done
if [ -z "$wine" ]; then
  echo "check-windows-build: wine64 not installed; the Windows programs were not run"
  exit 0
fi

export WINEDEBUG=-all WINEPREFIX="$build/wineprefix"
cd "$build/cross"
listed="$("$wine" golden_live/golden_live.exe --list | tr -d '\r')"
cases="$(printf '%s\n' "$listed" | grep -c ': test$' || true)"
if [ "$cases" -ne 15 ]; then
  printf 'check-windows-build: golden_live --list under wine gave:\n%s\n' "$listed" >&2
  exit 1
fi
echo "check-windows-build: golden_live --list under wine lists $cases cases"
"$wine" ./runner_smoke.exe

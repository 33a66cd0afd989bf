#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already present. Safe to run again; does nothing when all are installed.
# Extra package names given as arguments are installed too (make bench asks
# for hyperfine this way).
set -euo pipefail

# libxml2-utils: xmllint, which the fault tests read the JUnit reports with.
# gdb, strace, gcovr: the tests run a case under a debugger and a tracer, and
# measure the coverage of a tool built for it.
# tmux: the terminal on which the fault tests watch the status line.
packages=(cmake make g++ nlohmann-json3-dev libcli11-dev libgtest-dev libdtl-dev libtomlplusplus-dev libxml2-utils
          gdb strace gcovr tmux "$@")

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

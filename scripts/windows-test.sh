#!/usr/bin/env bash
# make windows-test: cross-builds the suite, the stand-in and the Windows test
# programs with MinGW-w64 (the `windows` preset, with GoogleTest built from
# Debian's sources) and runs them under wine: the whole suite with the
# default threads and with one, the process runner's tests
# (tests/golden_live_unit), the zip of make windows-package unpacked and run,
# a test of golden_live_add_tests whose tool ends the suite early, the
# Windows scenarios (tests/golden_live_faults/windows_scenarios_test.cc), and
# last a check that %TEMP% is empty again.
# Installs what is missing, fails (never skips) when something cannot run.
#
# Wine's rules this script keeps: a private prefix made afresh each run; one
# persistent wineserver for the whole run, stopped at the end; wine's output
# always into files, never a pipe (wine's background services inherit the
# standard handles of the wine process that starts them, so a pipe read to
# its end would wait for them); winedbg disabled, so a crash adds no
# debugger text to what the crashing program printed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The outer time limit on everything, build included; each wine program has
# a limit of its own besides.
limit="${WINDOWS_TEST_TIME_LIMIT:-1800}"
if [ -z "${GOLDEN_LIVE_WINDOWS_TEST_LIMITED:-}" ]; then
  export GOLDEN_LIVE_WINDOWS_TEST_LIMITED=1
  exec timeout --kill-after=30 "$limit" bash "${BASH_SOURCE[0]}" "$@"
fi

say() { printf 'windows-test: %s\n' "$*"; }
die() {
  say "$*" >&2
  exit 1
}

cd "$root" || die "cannot enter the project folder"
started=$(date +%s)

# googletest: GoogleTest's sources, which the cross build compiles for Windows.
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 googletest ||
  die "cannot install the tools"
find_program() {  # find_program NAME FALLBACK: prints the program's path
  command -v "$1" 2>/dev/null && return
  [ -x "$2" ] && echo "$2"
}
wine="$(find_program wine64 /usr/lib/wine/wine64)" || die "wine64 is not installed"
wineserver="$(find_program wineserver /usr/lib/wine/wineserver)" || die "wineserver is not installed"

say "cross-building (cmake --preset windows)"
cmake --preset windows >/dev/null || die "cmake --preset windows failed"
cmake --build --preset windows -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" || die "the Windows build failed"
build="$root/build/windows"
say "built in $(($(date +%s) - started)) s"

# Everything of this run: the prefix, the programs' output, and the folder
# they start in (outside the project, to show the compiled-in project root
# is found from anywhere).
work="$build/windows-test"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ -d "$WINEPREFIX" ]; then "$wineserver" -k >/dev/null 2>&1; fi
rm -rf "$work"
mkdir -p "$WINEPREFIX" "$work/logs" "$work/start" || die "cannot create $work"
logs="$work/logs"

stop_wine() { "$wineserver" -k >/dev/null 2>&1; "$wineserver" -w >/dev/null 2>&1; }
trap stop_wine EXIT
trap 'exit 1' INT TERM
"$wineserver" -p >"$logs/wineserver.log" 2>&1 || die "wineserver -p failed; see $logs/wineserver.log"
# Output of wineboot goes to files: the services it starts keep them.
"$wine" wineboot -i >"$logs/wineboot.out" 2>"$logs/wineboot.err" </dev/null ||
  die "wineboot -i failed; see $logs/wineboot.err"
say "wine prefix ready after $(($(date +%s) - started)) s"

failures=0
# run_step NAME SECONDS PROGRAM ARGS...: runs a Windows program under wine
# with its output in $logs/NAME.out and .err; prints its stdout, and its
# stderr when it fails. The exit status is left in $status.
run_step() {
  local name=$1 seconds=$2
  shift 2
  local step_start
  step_start=$(date +%s)
  (cd "$work/start" && timeout --kill-after=10 "$seconds" "$wine" "$@" \
    >"$logs/$name.out" 2>"$logs/$name.err" </dev/null)
  status=$?
  tr -d '\r' <"$logs/$name.out"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    say "$name: no end after $seconds s"
  fi
  say "$name: exit status $status after $(($(date +%s) - step_start)) s"
}
# Under load, wine now and then fails to create a process with
# ERROR_INTERNAL_ERROR ("CreateProcessW: Internal error."), in the suite or
# in a fake tool that starts the stand-in: a fault of wine, not of the code
# under test. A step that failed with that text, and only such a step, is
# run once more, and the log says so.
rerun_after_wine_fault() {
  local name=$1
  shift
  if [ "$status" -ne 0 ] && grep -q 'CreateProcessW: Internal error' "$logs/$name.out" "$logs/$name.err"; then
    say "$name: wine could not create a process (CreateProcessW: Internal error); running it once more"
    mv "$logs/$name.out" "$logs/$name.wine-fault.out"
    mv "$logs/$name.err" "$logs/$name.wine-fault.err"
    run_step "$name" "$@"
  fi
}
pass() { say "$1 ... ok"; }
fail() {
  say "$1 ... FAILED: $2"
  echo "---- stderr of $1 ----"
  tr -d '\r' <"$logs/$1.err"
  failures=$((failures + 1))
}

# fail_with_log NAME WHY: a failed step whose whole output is $logs/NAME.out.
fail_with_log() {
  say "$1 ... FAILED: $2"
  echo "---- output of $1 ----"
  tr -d '\r' <"$logs/$1.out"
  failures=$((failures + 1))
}

exe() { echo "$build/$1"; }
suite="$(exe tests/golden_live/golden_live.exe)"

# How many cases the suite holds, from its own list: nothing here counts
# them by hand.
run_step suite-list 120 "$suite" --list
cases=$(tr -d '\r' <"$logs/suite-list.out" | grep -c ': test$')
if [ "$status" -ne 0 ] || [ "$cases" -eq 0 ]; then
  fail suite-list "exit status $status, $cases cases listed"
else
  pass suite-list
fi

# The whole suite against the Windows stand-in, which it finds through the
# compiled-in project root: with the machine's threads, then one at a time.
# A step passed when it exited 0 and its output (without carriage returns)
# holds a line that the grep words after `missing`, what failed otherwise,
# find.
output_verdict() {
  local name=$1 missing=$2
  shift 2
  if [ "$status" -ne 0 ]; then
    fail "$name" "exit status $status"
  elif ! tr -d '\r' <"$logs/$name.out" | grep -q "$@"; then
    fail "$name" "$missing"
  else
    pass "$name"
  fi
}

# A run of the suite passed when it exited 0 after `result: N passed, 0 failed`.
suite_verdict() {
  output_verdict "$1" "no 'result: $2 passed, 0 failed' line" -x "result: $2 passed, 0 failed"
}

for threads in default 1; do
  name="suite-threads-$threads"
  args=()
  [ "$threads" = default ] || args=(--test-threads "$threads")
  run_step "$name" 300 "$suite" "${args[@]}"
  rerun_after_wine_fault "$name" 300 "$suite" "${args[@]}"
  suite_verdict "$name" "$cases"
done

# The ten command cases written as case files, read and run by the Windows
# build from a project root of their own.
twin_root="$work/twin_root"
mkdir -p "$twin_root/tests/golden/live/cases"
cp "$root"/tests/golden/live/*.* "$twin_root/tests/golden/live/"
cp "$root"/tests/golden_live_faults/data_twins/*.toml "$twin_root/tests/golden/live/cases/"
twins=$(ls "$twin_root/tests/golden/live/cases" | grep -c '\.toml$')
run_step case-files 300 "$suite" --project-root "Z:$twin_root" twin_
rerun_after_wine_fault case-files 300 "$suite" --project-root "Z:$twin_root" twin_
suite_verdict case-files "$twins"

# The zip of make windows-package, unpacked outside the build: with
# --project-root and VESK_BINARY it runs every case, its stand-in answering.
say "packaging (cpack)"
(cd "$build" && cpack --config CPackConfig.cmake >"$logs/cpack.out" 2>&1) ||
  die "cpack failed; see $logs/cpack.out"
zip_file=$(ls "$build"/package/golden_live-*-windows-x86_64.zip 2>/dev/null | head -n 1)
[ -n "$zip_file" ] || die "cpack made no zip in $build/package"
unpacked="$work/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip_file") || die "cannot unpack $zip_file"
packaged="$unpacked/$(basename "$zip_file" .zip)"
for part in bin/golden_live.exe bin/vesk.exe README-windows.txt lib/cmake/golden_live/golden_live-config.cmake; do
  [ -f "$packaged/$part" ] || die "the zip holds no $part"
done
VESK_BINARY="Z:$packaged/bin/vesk.exe" run_step package-suite 300 "$packaged/bin/golden_live.exe" --project-root "Z:$root"
VESK_BINARY="Z:$packaged/bin/vesk.exe" rerun_after_wine_fault package-suite 300 "$packaged/bin/golden_live.exe" --project-root "Z:$root"
suite_verdict package-suite "$cases"

# A test of golden_live_add_tests, under wine, whose tool ends the suite with
# status 0 before its summary (wine lets the suite's owner rewrite its
# access list, docs/windows.md): ctest must count it failed, and say why.
# The same test with a correct tool must pass.
add_tests="$work/add_tests"
mkdir -p "$add_tests/source"
cat >"$add_tests/source/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(summary_under_wine NONE)
enable_testing()
include([==[$root/cmake/GoldenLiveTests.cmake]==])
# One target for each call: each writes files named after its target.
foreach(name IN ITEMS seized_suite correct_suite)
  add_executable(\${name} IMPORTED)
  set_target_properties(\${name} PROPERTIES IMPORTED_LOCATION [==[$suite]==]
                        CROSSCOMPILING_EMULATOR [==[$wine]==])
endforeach()
golden_live_add_tests(TARGET seized_suite TEST_PREFIX seized. PROJECT_ROOT [==[Z:$root]==]
  ENVIRONMENT [==[VESK_BINARY=Z:$build/tests/golden_live_faults/windows_fake_vesk.exe]==]
              [==[FAKE_VESK_FAULT=seize_suite@list]==]
              [==[FAKE_VESK_RECORD_DIR=Z:$add_tests]==]
  PROPERTIES TIMEOUT 120)
golden_live_add_tests(TARGET correct_suite TEST_PREFIX correct. PROJECT_ROOT [==[Z:$root]==]
  ENVIRONMENT [==[VESK_BINARY=Z:$build/tests/golden_live_faults/windows_fake_vesk.exe]==]
  PROPERTIES TIMEOUT 120)
CMAKE
cmake -S "$add_tests/source" -B "$add_tests/build" >"$logs/add-tests-configure.out" 2>&1 ||
  die "configuring the golden_live_add_tests project failed; see $logs/add-tests-configure.out"
(cd "$work/start" && ctest --test-dir "$add_tests/build" --output-on-failure -R '^seized\.golden_list_empty$' \
  >"$logs/add-tests-seized.out" 2>&1 </dev/null)
seized_status=$?
(cd "$work/start" && ctest --test-dir "$add_tests/build" --output-on-failure -R '^correct\.golden_list_empty$' \
  >"$logs/add-tests-correct.out" 2>&1 </dev/null)
correct_status=$?
if [ ! -e "$add_tests/seize_suite.reached" ]; then
  fail_with_log add-tests-seized "the tool did not end the suite (no seize_suite.reached)"
elif [ "$seized_status" -eq 0 ]; then
  fail_with_log add-tests-seized "ctest passed a suite that was ended before its summary"
elif ! grep -q 'exited 0 without writing its summary' "$logs/add-tests-seized.out"; then
  fail_with_log add-tests-seized "the failed test does not say the summary was missing"
else
  pass add-tests-seized
fi
if [ "$correct_status" -ne 0 ]; then
  fail_with_log add-tests-correct "ctest failed the test of a correct tool"
else
  pass add-tests-correct
fi

# A GoogleTest program passed when it exited 0 after passing a test or more.
gtest_verdict() {
  output_verdict "$1" "no '[  PASSED  ] N tests' line with N > 0" '^\[  PASSED  \] [1-9]'
}

# The process runner, the environment and sandbox homes
# (tests/golden_live_unit), against the child program beside them.
process_tests="$(exe tests/golden_live_unit/golden_live_unit_process_tests.exe)"
run_step process-tests 300 "$process_tests"
rerun_after_wine_fault process-tests 300 "$process_tests"
gtest_verdict process-tests

# The link scenario's tree, with Unix links that wine shows as links (no
# Windows program under wine can make one).
planted="$work/planted"
mkdir -p "$planted/tree/sub" "$planted/outside/inner" "$planted/outside/empty"
printf 'keep\n' >"$planted/outside/keep.txt"
printf 'keep\n' >"$planted/outside/inner/keep_too.txt"
printf 'goes\n' >"$planted/tree/file.txt"
printf 'goes\n' >"$planted/tree/sub/deep.txt"
ln -s ../outside "$planted/tree/to_outside"
ln -s ../../outside/inner "$planted/tree/sub/to_inner"
ln -s ../outside/empty "$planted/tree/to_empty"
ln -s ../outside/keep.txt "$planted/tree/to_file"
ln -s ../outside/nowhere "$planted/tree/dangling"
export GOLDEN_LIVE_PLANTED_LINKS="Z:$planted"

# The Windows scenarios (tests/golden_live_faults/windows_scenarios_test.cc),
# last: at their end every sandbox of every run above must be gone from
# %TEMP% (GOLDEN_LIVE_TEMP_ENDS_EMPTY).
scenarios="$(exe tests/golden_live_faults/windows_scenarios.exe)"
export GOLDEN_LIVE_TEMP_ENDS_EMPTY=1
run_step scenarios 600 "$scenarios"
rerun_after_wine_fault scenarios 600 "$scenarios"
gtest_verdict scenarios

say "done in $(($(date +%s) - started)) s"
if [ "$failures" -ne 0 ]; then
  say "$failures step(s) failed; output in ${logs#"$root/"}"
  exit 1
fi
say "all steps passed"

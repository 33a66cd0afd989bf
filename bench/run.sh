#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: builds the benchmarks against the suite built in
# BUILD_DIR, measures each figure beside its baseline in this one run, and
# rewrites the measured section of docs/performance.md.
# The tool is VESK_BINARY when set, else the stand-in at target/debug/vesk.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
out=$build/bench
doc=${BENCH_DOC:-$root/docs/performance.md}  # another file for trial runs
suite=$build/tests/golden_live/golden_live
tool=${VESK_BINARY:-$root/target/debug/vesk}
threads=$(nproc)
for needed in "$suite" "$tool"; do
  [ -x "$needed" ] || { echo "bench: $needed is missing; build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

cmake -S "$root/bench" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGOLDEN_LIVE_BUILD_DIR="$build" >/dev/null
cmake --build "$out" -j "$threads" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VESK_BINARY=$tool

# hyperfine without a shell in between; medians in seconds, one a line.
measure() {  # measure NAME RUNS COMMAND...
  local name=$1 runs=$2
  shift 2
  hyperfine -N -i --warmup 2 --runs "$runs" --style none \
    --export-json "$work/$name.json" "$@" >/dev/null
  python3 "$root/bench/hyperfine_median.py" "$work/$name.json" >"$work/$name.medians"
}
median() { sed -n "$2p" "$work/$1.medians"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
verdict() { awk "BEGIN { print ($1) ? \"yes\" : \"**no**\" }"; }
ms() { calc "%.1f ms" "$1 * 1000"; }

load_before=$(cut -d' ' -f1 /proc/loadavg)
echo "bench: load average $load_before (figures are steadier below 0.5)"

# 1. The suite against the same fifteen invocations without checks.
suite_result=$("$suite" 2>&1 | grep '^result:' || true)
plain="bash $root/bench/plain_invocations.sh $tool $threads"
measure overhead 30 "$suite" "$plain"
f1_suite=$(median overhead 1)
f1_plain=$(median overhead 2)

# 2. Parallel speed-up on a tool that takes 50 ms a run.
export BENCH_SLOW_TOOL_TARGET=$tool
VESK_BINARY=$out/slow_tool measure speedup 5 "$suite --test-threads 1" "$suite"
f2_serial=$(median speedup 1)
f2_parallel=$(median speedup 2)

# 3. Capture throughput and memory against a pipe into cat, per size.
capture_rows=""
for mib in 16 64 256; do
  runs=$([ "$mib" -ge 256 ] && echo 5 || echo 10)
  measure "capture$mib" "$runs" "$out/capture_bench $out/stream_writer $mib" \
    "sh -c '{ $out/stream_writer $mib 2>&1 1>&3 | cat >/dev/null; } 3>&1 | cat >/dev/null'" \
    "$out/touch_memory $mib"
  t_capture=$(median "capture$mib" 1)
  t_pipe=$(median "capture$mib" 2)
  t_touch=$(median "capture$mib" 3)
  rss_kib=0
  for _ in 1 2 3; do
    kib=$("$out/capture_bench" "$out/stream_writer" "$mib" | sed 's/.*"max_rss_kib":\([0-9]*\).*/\1/')
    [ "$kib" -gt "$rss_kib" ] && rss_kib=$kib
  done
  rss_mib=$(calc "%.1f" "$rss_kib / 1024")
  rss_limit=$(calc "%.1f" "1.2 * 2 * $mib + 16")
  ratio=$(calc "%.2f" "$t_pipe / $t_capture")
  capture_rows+="| $mib | $(calc "%.0f" "2 * $mib / $t_capture") MiB/s ($(ms "$t_capture")) "
  capture_rows+="| $(calc "%.0f" "2 * $mib / $t_pipe") MiB/s ($(ms "$t_pipe")) | $ratio "
  capture_rows+="| $(verdict "$ratio >= 0.8") | $(ms "$t_touch") "
  capture_rows+="| $rss_mib MiB | $rss_limit MiB | $(verdict "$rss_mib <= $rss_limit") "
  capture_rows+="| $(calc "%.2f" "$rss_mib / (2 * $mib)") |"$'\n'
done

# 4. One case's own cost against a bare spawn of the same tool.
"$out/case_overhead_bench" 300 >"$work/case.txt"
per_case() { awk -v k="$1" '$1 == k { print $2 }' "$work/case.txt"; }
f4_sandbox=$(per_case sandbox)
f4_capture=$(per_case capture)
f4_suite=$(per_case suite)
f4_bare=$(per_case bare)
load_after=$(cut -d' ' -f1 /proc/loadavg)

cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)

{
  echo "Measured $(date -u +%Y-%m-%dT%H:%MZ) by \`make bench\` (\`bash bench/run.sh ${1}\`)."
  echo
  echo "Machine: ${cpu:-unknown CPU}, $threads cores, $memory, Linux $(uname -r)," \
    "$("$cxx" --version | head -n 1), $build_type build. Load average" \
    "$load_before before, $load_after after."
  echo
  echo "Tool: \`$tool\`. Suite against it: ${suite_result:-no result line}."
  echo
  echo "| Figure | Measured | Baseline | Ratio | Target | Met |"
  echo "|---|---|---|---|---|---|"
  echo "| 1. Suite overhead, 15 cases, $threads threads | $(ms "$f1_suite") | $(ms "$f1_plain")" \
    "| $(calc "%.2f" "$f1_suite / $f1_plain") | at most 1.15" \
    "| $(verdict "$f1_suite / $f1_plain <= 1.15") |"
  echo "| 2. Parallel speed-up, 50 ms tool | $(ms "$f2_parallel") ($threads threads)" \
    "| $(ms "$f2_serial") (1 thread) | $(calc "%.2f" "$f2_serial / $f2_parallel")x" \
    "| near $threads (15 cases on $threads threads: at most $(calc "%.2f" "15 / int((15 + $threads - 1) / $threads)"))" \
    "| $(verdict "$f2_serial / $f2_parallel >= 0.9 * 15 / int((15 + $threads - 1) / $threads)") |"
  echo "| 4. Per case: sandbox + spawn + capture | $(calc "%.0f" "$f4_suite") µs" \
    "| $(calc "%.0f" "$f4_bare") µs (bare spawn and wait)" \
    "| $(calc "%.2f" "$f4_suite / $f4_bare") | (none) | |"
  echo
  echo "Capture (figure 3), stdout and stderr written at once, MiB each:"
  echo
  echo "| MiB each | Suite's runner | Writer into \`cat\` | Throughput ratio | ≥ 0.8 |" \
    "Touching 2×MiB fresh memory | Peak RSS | 1.2 × captured + 16 MiB | Met | RSS per captured MiB |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  printf '%s' "$capture_rows"
  echo
  echo "Per case, medians of 300 interleaved rounds with \`live list\`: sandbox home" \
    "made and removed $(calc "%.0f" "$f4_sandbox") µs; run and capture in an existing home" \
    "$(calc "%.0f" "$f4_capture") µs; both together $(calc "%.0f" "$f4_suite") µs; bare" \
    "posix_spawn and waitpid $(calc "%.0f" "$f4_bare") µs."
  echo
  echo "Commands (each figure's two sides ran in the same hyperfine call, medians taken):"
  echo
  echo "1. \`hyperfine -N -i --warmup 2 --runs 30 '$suite' '$plain'\`"
  echo "2. \`BENCH_SLOW_TOOL_TARGET=$tool VESK_BINARY=$out/slow_tool hyperfine -N -i --runs 5" \
    "'$suite --test-threads 1' '$suite'\`"
  echo "3. \`hyperfine -N --runs 10 '$out/capture_bench $out/stream_writer N'" \
    "\"sh -c '{ $out/stream_writer N 2>&1 1>&3 | cat >/dev/null; } 3>&1 | cat >/dev/null'\"" \
    "'$out/touch_memory N'\` for N = 16, 64 (256: 5 runs); peak RSS is the largest" \
    "\`ru_maxrss\` that \`capture_bench\` reports in three more runs."
  echo "4. \`VESK_BINARY=$tool $out/case_overhead_bench 300\`"
} >"$work/section.md"

python3 - "$doc" "$work/section.md" <<'PY'
import pathlib, sys
doc, section = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_text()
begin, end = "<!-- bench/run.sh: begin -->", "<!-- bench/run.sh: end -->"
text = doc.read_text() if doc.exists() else f"# Performance\n\n{begin}\n{end}\n"
head, rest = text.split(begin, 1)
tail = rest.split(end, 1)[1]
doc.write_text(f"{head}{begin}\n{section}{end}{tail}")
PY
echo "bench: wrote $doc"
sed -n '/bench\/run.sh: begin/,/bench\/run.sh: end/p' "$doc"

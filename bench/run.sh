#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: measures each figure beside its baseline in this one
# run, prints them beside their targets, and rewrites the measured section of
# docs/performance.md. BUILD_DIR is a build of this repository configured with
# -DGOLDEN_LIVE_BUILD_BENCH=ON (`make bench` does that); the benchmarks in it
# link that build's golden_live_core, the code the suite binary runs.
# The tool is VESK_BINARY when set, else the stand-in at target/debug/vesk.
# What is written names paths relative to the repository root only.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
out=$build/bench
doc=${BENCH_DOC:-$root/docs/performance.md}  # another file for trial runs
suite=$build/tests/golden_live/golden_live
tool=${VESK_BINARY:-$root/target/debug/vesk}
threads=$(nproc)
for needed in "$suite" "$tool" "$out/strict_baseline" "$out/capture_bench" "$out/peak_memory"; do
  [ -x "$needed" ] || {
    echo "bench: $needed is missing; build with -DGOLDEN_LIVE_BUILD_BENCH=ON first" >&2
    exit 1
  }
done
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

# A path as the report names it: relative to the repository root, or only its
# file name when it lies outside.
shown() {
  local path
  path=$(realpath -m "$1")
  case $path in
    "$root"/*) echo "${path#"$root"/}" ;;
    *) echo "<outside the repository>/$(basename "$path")" ;;
  esac
}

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
# Two decimals, for a figure whose target is a fraction of a millisecond.
ms2() { calc "%.2f ms" "$1 * 1000"; }

load_before=$(cut -d' ' -f1 /proc/loadavg)
echo "bench: load average $load_before (figures are steadier below 0.5)"

# 1. The suite against the least work its run can take: the same runs of
# the tool, sandboxes and fixtures, nothing judged. The number of cases comes
# from the suite's own list.
cases=$("$suite" --list | grep -c ': test$' || true)
suite_result=$("$suite" 2>&1 | grep '^result:' || true)
# Alternating pairs, not hyperfine's runs of one command after the other: a
# drift of the machine's speed would reach one side only, and the two differ
# by a few per cent.
pairs() {  # pairs NAME COMMAND_A... --versus COMMAND_B...
  local name=$1
  shift
  python3 "$root/bench/alternating_pairs.py" 60 3 "$@" >"$work/$name.medians"
}
# Unsealed, as the baseline is: figure 7 gives what sealing adds.
pairs overhead "$suite" --seal off --versus "$out/strict_baseline" "$threads"
f1_suite=$(median overhead 1)
f1_plain=$(median overhead 2)
pairs overhead_serial "$suite" --seal off --test-threads 1 --versus "$out/strict_baseline" 1
f1_serial_suite=$(median overhead_serial 1)
f1_serial_plain=$(median overhead_serial 2)

# 2. Parallel speed-up on a tool that takes 50 ms a run.
export BENCH_SLOW_TOOL_TARGET=$tool
VESK_BINARY=$out/slow_tool measure speedup 5 "$suite --test-threads 1" "$suite"
f2_serial=$(median speedup 1)
f2_parallel=$(median speedup 2)

# 3. Capture throughput and memory against a pipe into cat, per size.
capture_rows=""
capture_figures=""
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
  rss_limit=$(calc "%.1f" "1.05 * 2 * $mib + 16")
  ratio=$(calc "%.2f" "$t_pipe / $t_capture")
  capture_rows+="| $mib | $(calc "%.0f" "2 * $mib / $t_capture") MiB/s ($(ms "$t_capture")) "
  capture_rows+="| $(calc "%.0f" "2 * $mib / $t_pipe") MiB/s ($(ms "$t_pipe")) | $ratio "
  capture_rows+="| $(verdict "$ratio >= 0.9") | $(ms "$t_touch") "
  capture_rows+="| $rss_mib MiB | $rss_limit MiB | $(verdict "$rss_mib <= $rss_limit") "
  capture_rows+="| $(calc "%.2f" "$rss_mib / (2 * $mib)") |"$'\n'
  capture_figures+="3. capture $mib MiB each: throughput $ratio of cat (target at least 0.9), "
  capture_figures+="peak RSS $rss_mib MiB (target at most $rss_limit MiB)"$'\n'
done

# 4. One case's own cost against a bare spawn of the same tool.
"$out/case_overhead_bench" 300 >"$work/case.txt"
per_case() { awk -v k="$1" '$1 == k { print $2 }' "$work/case.txt"; }
f4_sandbox=$(per_case sandbox)
f4_capture=$(per_case capture)
f4_suite=$(per_case suite)
f4_bare=$(per_case bare)

# 5. A runaway tool: every case's tool writes 1 GiB to stdout and 1 GiB to
# stderr at once, under the default capture limit.
limit_mib=64
BENCH_WRITER_MIB=1024 VESK_BINARY=$out/stream_writer \
  "$out/peak_memory" "$suite" --max-output "${limit_mib}MiB" >"$work/runaway.txt"
runaway() { awk -v k="$1" '$1 == k { print $2 }' "$work/runaway.txt"; }
f5_rss_mib=$(calc "%.1f" "$(runaway max_rss_kib) / 1024")
f5_rss_limit=$(calc "%.0f" "$threads * 2 * $limit_mib + 16")
f5_report_kib=$(calc "%.1f" "$(runaway report_bytes) / 1024")
f5_seconds=$(runaway seconds)
f5_exit=$(runaway exit_code)
# 6. Case files: a project root holding 1,000 of them (the ten command
# cases' twins over and over). Reading and checking them is what `--list`
# costs beyond the built-in list; a run of the 1,000 is set per case beside
# a run of the built-in cases.
data_root=$work/data_root
mkdir -p "$data_root/tests/golden/live/cases"
cp "$root"/tests/golden/live/*.* "$data_root/tests/golden/live/"
twins=("$root"/tests/golden_live_faults/data_twins/*.toml)
for i in $(seq -w 1 1000); do
  cp "${twins[$((10#$i % ${#twins[@]}))]}" "$data_root/tests/golden/live/cases/scale_$i.toml"
done
measure data_list 20 "$suite --list" "$suite --list --project-root $data_root"
f6_load=$(calc "%.6f" "$(median data_list 2) - $(median data_list 1)")
measure data_run 3 "$suite --project-root $data_root scale_" "$suite --project-root $data_root --skip scale_"
f6_data_case=$(calc "%.6f" "($(median data_run 1) - $(median data_list 2)) / 1000")
f6_built_in_case=$(calc "%.6f" "($(median data_run 2) - $(median data_list 2)) / $cases")
# 7. Sealing: the whole suite sealed against --seal off, alternating in the
# same call, on all threads and on one; and a run of one case, which is
# mostly the seal's start.
pairs seal "$suite" --versus "$suite" --seal off
f7_sealed=$(median seal 1)
f7_off=$(median seal 2)
pairs seal_serial "$suite" --test-threads 1 --versus "$suite" --test-threads 1 --seal off
f7_serial_sealed=$(median seal_serial 1)
f7_serial_off=$(median seal_serial 2)
pairs seal_one "$suite" --exact golden_list_empty --versus "$suite" --exact golden_list_empty --seal off
f7_one=$(calc "%.6f" "$(median seal_one 1) - $(median seal_one 2)")
f7_per_case=$(calc "%.6f" "($f7_sealed - $f7_off) / $cases")
f7_serial_per_case=$(calc "%.6f" "($f7_serial_sealed - $f7_serial_off) / $cases")
load_after=$(cut -d' ' -f1 /proc/loadavg)

cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
f1_ratio=$(calc "%.2f" "$f1_suite / $f1_plain")
f1_serial_ratio=$(calc "%.2f" "$f1_serial_suite / $f1_serial_plain")
f2_ratio=$(calc "%.2f" "$f2_serial / $f2_parallel")
f2_bound=$(calc "%.2f" "$cases / int(($cases + $threads - 1) / $threads)")

# The same figures on the console, each beside its target.
{
  echo "bench: figures (load average $load_before before, $load_after after)"
  echo "1. suite / strict baseline: $(ms "$f1_suite") / $(ms "$f1_plain") = $f1_ratio (target at most 1.05)"
  echo "1. the same on 1 thread: $(ms "$f1_serial_suite") / $(ms "$f1_serial_plain") = $f1_serial_ratio"
  echo "2. parallel speed-up: ${f2_ratio}x (target near $f2_bound)"
  printf '%s' "$capture_figures"
  echo "4. per case: $(calc "%.0f" "$f4_suite") µs against $(calc "%.0f" "$f4_bare") µs bare (no target)"
  echo "5. runaway tool: peak RSS $f5_rss_mib MiB (target at most $f5_rss_limit MiB)," \
    "report $f5_report_kib KiB (target under 1024 KiB)"
  echo "6. case files: reading and checking 1,000 takes $(ms "$f6_load") (target under 50 ms);" \
    "per case $(ms "$f6_data_case") against $(ms "$f6_built_in_case") for a built-in case"
  echo "7. sealing adds $(ms2 "$f7_per_case") a case ($(ms "$f7_sealed") against $(ms "$f7_off")" \
    "for $cases cases; on 1 thread $(ms2 "$f7_serial_per_case") a case; target at most 0.5 ms);" \
    "a run of one case $(ms "$f7_one") more"
}

S=$(shown "$suite")
O=$(shown "$out")
T=$(shown "$tool")
B=$(shown "$build")
{
  echo "Measured $(date -u +%Y-%m-%dT%H:%MZ) by \`make bench\` (\`bash bench/run.sh $B\`)."
  echo
  echo "Machine: ${cpu:-unknown CPU}, $threads cores, $memory, Linux $(uname -r)," \
    "$("$cxx" --version | head -n 1), $build_type build. Load average" \
    "$load_before before, $load_after after."
  echo
  echo "Tool: \`$T\`. Suite against it: ${suite_result:-no result line}."
  echo
  echo "| Figure | Measured | Baseline | Ratio | Target | Met |"
  echo "|---|---|---|---|---|---|"
  echo "| 1. Suite against the strict baseline, $cases cases, $threads threads | $(ms "$f1_suite")" \
    "| $(ms "$f1_plain") | $f1_ratio | at most 1.05 | $(verdict "$f1_ratio <= 1.05") |"
  echo "| 1. The same, 1 thread | $(ms "$f1_serial_suite") | $(ms "$f1_serial_plain")" \
    "| $f1_serial_ratio | at most 1.05 | $(verdict "$f1_serial_ratio <= 1.05") |"
  echo "| 2. Parallel speed-up, 50 ms tool | $(ms "$f2_parallel") ($threads threads)" \
    "| $(ms "$f2_serial") (1 thread) | ${f2_ratio}x" \
    "| near $threads ($cases cases on $threads threads: at most $f2_bound)" \
    "| $(verdict "$f2_ratio >= 0.9 * $f2_bound") |"
  echo "| 4. Per case: sandbox + spawn + capture | $(calc "%.0f" "$f4_suite") µs" \
    "| $(calc "%.0f" "$f4_bare") µs (bare spawn and wait)" \
    "| $(calc "%.2f" "$f4_suite / $f4_bare") | (none) | |"
  echo "| 5. Runaway tool, 1 GiB on each stream, --max-output ${limit_mib}MiB: peak RSS" \
    "| $f5_rss_mib MiB | | | at most $threads × 2 × $limit_mib + 16 = $f5_rss_limit MiB" \
    "| $(verdict "$f5_rss_mib <= $f5_rss_limit") |"
  echo "| 5. Runaway tool: size of the report | $f5_report_kib KiB | | | under 1024 KiB" \
    "| $(verdict "$f5_report_kib < 1024") |"
  echo "| 6. Case files: reading and checking 1,000 | $(ms "$f6_load") | | | under 50 ms" \
    "| $(verdict "$f6_load < 0.05") |"
  echo "| 6. Per case: a case file's case | $(ms "$f6_data_case")" \
    "| $(ms "$f6_built_in_case") (a built-in case) | $(calc "%.2f" "$f6_data_case / $f6_built_in_case")" \
    "| at most 1 | $(verdict "$f6_data_case <= $f6_built_in_case") |"
  echo "| 7. Sealing, added per case, $threads threads | $(ms2 "$f7_per_case")" \
    "| $(ms "$f7_sealed") sealed, $(ms "$f7_off") --seal off | | at most 0.5 ms" \
    "| $(verdict "$f7_per_case <= 0.0005") |"
  echo "| 7. The same, 1 thread | $(ms2 "$f7_serial_per_case")" \
    "| $(ms "$f7_serial_sealed") sealed, $(ms "$f7_serial_off") --seal off | | at most 0.5 ms" \
    "| $(verdict "$f7_serial_per_case <= 0.0005") |"
  echo "| 7. Sealing's start: a run of one case, added | $(ms "$f7_one") | | | (none) | |"
  echo
  echo "Capture (figure 3), stdout and stderr written at once, MiB each:"
  echo
  echo "| MiB each | Suite's runner | Writer into \`cat\` | Throughput ratio | ≥ 0.9 |" \
    "Touching 2×MiB fresh memory | Peak RSS | 1.05 × captured + 16 MiB | Met | RSS per captured MiB |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  printf '%s' "$capture_rows"
  echo
  echo "Per case, medians of 300 interleaved rounds with \`live list\`: sandbox home" \
    "made and removed $(calc "%.0f" "$f4_sandbox") µs; run and capture in an existing home" \
    "$(calc "%.0f" "$f4_capture") µs; both together $(calc "%.0f" "$f4_suite") µs; bare" \
    "posix_spawn and waitpid $(calc "%.0f" "$f4_bare") µs."
  echo
  echo "Runaway run (figure 5): $f5_seconds s, suite exit status $f5_exit (its cases fail: the" \
    "tool prints more than the limit)."
  echo
  echo "Commands, from the repository root (each figure's two sides ran in the same" \
    "call, medians taken):"
  echo
  echo "1. \`python3 bench/alternating_pairs.py 60 3 $S --seal off --versus $O/strict_baseline $threads\`" \
    "(60 pairs after 3 of warm-up, the order of each pair alternating); on 1 thread" \
    "\`... $S --seal off --test-threads 1 --versus $O/strict_baseline 1\`"
  echo "2. \`BENCH_SLOW_TOOL_TARGET=$T VESK_BINARY=$O/slow_tool hyperfine -N -i --runs 5" \
    "'$S --test-threads 1' '$S'\`"
  echo "3. \`hyperfine -N --runs 10 '$O/capture_bench $O/stream_writer N'" \
    "\"sh -c '{ $O/stream_writer N 2>&1 1>&3 | cat >/dev/null; } 3>&1 | cat >/dev/null'\"" \
    "'$O/touch_memory N'\` for N = 16, 64 (256: 5 runs); peak RSS is the largest" \
    "\`ru_maxrss\` that \`capture_bench\` reports in three more runs."
  echo "4. \`VESK_BINARY=$T $O/case_overhead_bench 300\`"
  echo "5. \`BENCH_WRITER_MIB=1024 VESK_BINARY=$O/stream_writer $O/peak_memory $S" \
    "--max-output ${limit_mib}MiB\`"
  echo "6. \`hyperfine -N --runs 20 '$S --list' '$S --list --project-root ROOT'\` with 1,000" \
    "copies of \`tests/golden_live_faults/data_twins/*.toml\` in ROOT; then" \
    "\`hyperfine -N --runs 3 '$S --project-root ROOT scale_' '$S --project-root ROOT --skip scale_'\`," \
    "each less the listing, per case"
  echo "7. \`python3 bench/alternating_pairs.py 60 3 $S --versus $S --seal off\`; the same with" \
    "\`--test-threads 1\` on both sides, and with \`--exact golden_list_empty\`"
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
echo "bench: wrote $(shown "$doc")"

#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: measures each figure beside its baseline in this one
# run, prints them beside their targets, and rewrites the measured section of
# docs/performance.md. BUILD_DIR is a build of this repository configured with
# -DGOLDEN_LIVE_BUILD_BENCH=ON (`make bench` does that); the benchmarks in it
# link that build's golden_live_core, the code the suite binary runs.
# The tool is VESK_BINARY when set, else the stand-in at target/debug/vesk.
# Every process measured starts as a terminal, make or ctest starts the
# suite: with only descriptors 0-2 open (bench/launch.py).
# What is written names paths relative to the repository root only.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
out=$build/bench
doc=${BENCH_DOC:-$root/docs/performance.md}  # another file for trial runs
suite=$build/tests/golden_live/golden_live
tool=${VESK_BINARY:-$root/target/debug/vesk}
threads=$(nproc)
for needed in "$suite" "$tool" "$out/floor15" "$out/floor15_sealed" "$out/strict_baseline" \
  "$out/capture_bench" "$out/peak_memory"; do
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

# Every process measured, and hyperfine, which starts those it times, is
# started through bench/launch.py: only descriptors 0-2 open, in a table of
# the size a new process gets. A child's table is copied at the size its
# parent's highest open descriptor needs and never shrinks; a launcher that
# holds one high up (a shell keeping 251 open, or this script's bash, which
# reads it through 255) hands its children a table that never has to grow
# while their threads run: before the suite reserved its table itself, that
# made it look 3.4 to 3.7 times as fast on fifteen threads.
# NAME=value words before a command set its environment alone, as env(1).
fresh() { python3 "$root/bench/launch.py" "$@"; }
launched_fds=$(fresh /bin/sh -c 'ls /proc/$$/fd | tr "\n" " "; :')
launched_table=$(fresh /bin/sh -c 'sed -n "s/^FDSize:[[:space:]]*//p" /proc/$$/status; :')
[ "$launched_fds" = "0 1 2 " ] || {
  echo "bench: a launched process holds descriptors $launched_fds, not only 0 1 2" >&2
  exit 1
}

# hyperfine without a shell in between; medians in seconds, one a line.
measure() {  # measure NAME RUNS [NAME=value]... -- COMMAND...
  local name=$1 runs=$2
  shift 2
  local assignments=()
  while [ "$1" != -- ]; do
    assignments+=("$1")
    shift
  done
  shift
  fresh "${assignments[@]}" hyperfine -N -i --warmup 2 --runs "$runs" --style none \
    --export-json "$work/$name.json" "$@" >/dev/null
  python3 "$root/bench/hyperfine_median.py" "$work/$name.json" >"$work/$name.medians"
}
# Alternating pairs, not hyperfine's runs of one command after the other: a
# drift of the machine's speed would reach one side only, and the two differ
# by a few per cent. Lines: the median of A, that of B, and the median of the
# pairs' ratios A / B, which is the figure.
pairs() {  # pairs NAME [NAME=value]... COMMAND_A... --versus [NAME=value]... COMMAND_B...
  local name=$1
  shift
  python3 "$root/bench/alternating_pairs.py" 60 3 "$@" >"$work/$name.medians"
}
median() { sed -n "$2p" "$work/$1.medians"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
ratio_of() { calc "%.2f" "$(median "$1" 3)"; }
verdict() { awk "BEGIN { print ($1) ? \"yes\" : \"**no**\" }"; }
ms() { echo "$(calc "%.1f" "$1 * 1000") ms"; }
# Two decimals, for a figure whose target is a fraction of a millisecond.
ms2() { echo "$(calc "%.2f" "$1 * 1000") ms"; }
on() { if [ "$1" = 1 ]; then echo "1 thread"; else echo "$1 threads"; fi; }
listed() { local text=$1; shift; for word in "$@"; do text+=", $word"; done; echo "$text"; }

# The thread counts of the fifteen-case figures, and of the scale figures.
thread_counts=(1 2)
scale_threads=(2)
if [ "$threads" -gt 2 ]; then
  thread_counts+=("$threads")
  scale_threads+=("$threads")
fi

load_before=$(cut -d' ' -f1 /proc/loadavg)
echo "bench: load average $load_before (figures are steadier below 0.5)"
echo "bench: each process measured starts with descriptors ${launched_fds}open, a table of $launched_table"

cases=$(fresh "$suite" --list | grep -c ': test$' || true)
suite_result=$(fresh "$suite" 2>&1 | grep '^result:' || true)

# 1. The suite, unsealed, against the least work its job can take
# (bench/floors/floor15.c: the same fifteen runs of the tool, each in a fresh
# home with its fixtures, output discarded, nothing checked). Beside it, with
# no target of its own now, the strict baseline of earlier rounds, which also
# reads both streams through pipes.
for t in "${thread_counts[@]}"; do
  pairs "floor_$t" "$suite" --seal off --test-threads "$t" --versus "$out/floor15" "$tool" "$t"
done
pairs strict "$suite" --seal off --test-threads "$threads" --versus "$out/strict_baseline" "$threads"
pairs strict_serial "$suite" --seal off --test-threads 1 --versus "$out/strict_baseline" 1

# 2. Parallel speed-up on a tool that takes 50 ms a run.
measure speedup 5 VESK_BINARY="$out/slow_tool" BENCH_SLOW_TOOL_TARGET="$tool" -- \
  "$suite --test-threads 1" "$suite"
f2_serial=$(median speedup 1)
f2_parallel=$(median speedup 2)

# 3. Capture throughput and memory against a pipe into cat, per size.
capture_rows=""
capture_figures=""
for mib in 16 64 256; do
  runs=$([ "$mib" -ge 256 ] && echo 5 || echo 10)
  measure "capture$mib" "$runs" -- "$out/capture_bench $out/stream_writer $mib" \
    "sh -c '{ $out/stream_writer $mib 2>&1 1>&3 | cat >/dev/null; } 3>&1 | cat >/dev/null'" \
    "$out/touch_memory $mib"
  t_capture=$(median "capture$mib" 1)
  t_pipe=$(median "capture$mib" 2)
  t_touch=$(median "capture$mib" 3)
  rss_kib=0
  for _ in 1 2 3; do
    kib=$(fresh "$out/capture_bench" "$out/stream_writer" "$mib" | sed 's/.*"max_rss_kib":\([0-9]*\).*/\1/')
    [ "$kib" -gt "$rss_kib" ] && rss_kib=$kib
  done
  rss_mib=$(calc "%.1f" "$rss_kib / 1024")
  rss_limit=$(calc "%.1f" "1.05 * 2 * $mib + 16")
  ratio=$(calc "%.2f" "$t_pipe / $t_capture")
  time_ratio=$(calc "%.2f" "$t_capture / $t_pipe")
  if [ "$mib" -ge 256 ]; then
    time_target="at most 0.75"
    time_met=$(verdict "$time_ratio <= 0.75")
  else
    time_target="(none)"
    time_met=""
  fi
  capture_rows+="| $mib | $(calc "%.0f" "2 * $mib / $t_capture") MiB/s ($(ms "$t_capture")) "
  capture_rows+="| $(calc "%.0f" "2 * $mib / $t_pipe") MiB/s ($(ms "$t_pipe")) | $ratio "
  capture_rows+="| $(verdict "$ratio >= 0.9") | $time_ratio | $time_target | $time_met "
  capture_rows+="| $(ms "$t_touch") | $rss_mib MiB | $rss_limit MiB | $(verdict "$rss_mib <= $rss_limit") "
  capture_rows+="| $(calc "%.2f" "$rss_mib / (2 * $mib)") |"$'\n'
  capture_figures+="3. capture $mib MiB each: throughput $ratio of cat (target at least 0.9), "
  capture_figures+="time $time_ratio of cat's (target $time_target), "
  capture_figures+="peak RSS $rss_mib MiB (target at most $rss_limit MiB)"$'\n'
done

# 4. One case's own cost against a bare spawn of the same tool.
fresh "$out/case_overhead_bench" 300 >"$work/case.txt"
per_case() { awk -v k="$1" '$1 == k { print $2 }' "$work/case.txt"; }
f4_sandbox=$(per_case sandbox)
f4_capture=$(per_case capture)
f4_suite=$(per_case suite)
f4_bare=$(per_case bare)

# 5. A runaway tool: every case's tool writes 1 GiB to stdout and 1 GiB to
# stderr at once, under the default capture limit.
limit_mib=64
fresh BENCH_WRITER_MIB=1024 VESK_BINARY="$out/stream_writer" \
  "$out/peak_memory" "$suite" --max-output "${limit_mib}MiB" >"$work/runaway.txt"
runaway() { awk -v k="$1" '$1 == k { print $2 }' "$work/runaway.txt"; }
f5_rss_mib=$(calc "%.1f" "$(runaway max_rss_kib) / 1024")
f5_rss_limit=$(calc "%.0f" "$threads * 2 * $limit_mib + 16")
f5_report_kib=$(calc "%.1f" "$(runaway report_bytes) / 1024")
f5_seconds=$(runaway seconds)
f5_exit=$(runaway exit_code)

# 6. Case files: project roots holding 1,000 and 10,000 of them (the ten
# command cases' twins over and over). Reading and checking them is what
# `--list` costs beyond the built-in list; a run of the 1,000 is set per case
# beside a run of the built-in cases, and beside the floor running as many.
make_root() {  # make_root DIR COUNT
  mkdir -p "$1/tests/golden/live/cases"
  cp "$root"/tests/golden/live/*.* "$1/tests/golden/live/"
  python3 -c '
import shutil, sys
cases, count, twins = sys.argv[1], int(sys.argv[2]), sorted(sys.argv[3:])
for i in range(1, count + 1):
    shutil.copyfile(twins[i % len(twins)], f"{cases}/scale_{i:05d}.toml")
' "$1/tests/golden/live/cases" "$2" "$root"/tests/golden_live_faults/data_twins/*.toml
}
data_root=$work/data_root
make_root "$data_root" 1000
data_root_10k=$work/data_root_10k
make_root "$data_root_10k" 10000
pairs data_list "$suite" --list --project-root "$data_root" --versus "$suite" --list
f6_list=$(median data_list 1)
f6_load=$(calc "%.6f" "$f6_list - $(median data_list 2)")
pairs data_list_10k "$suite" --list --project-root "$data_root_10k" --versus "$suite" --list
f6_list_10k=$(median data_list_10k 1)
f6_list_built_in=$(median data_list_10k 2)
measure data_run 3 -- "$suite --project-root $data_root scale_" "$suite --project-root $data_root --skip scale_"
f6_data_case=$(calc "%.6f" "($(median data_run 1) - $f6_list) / 1000")
f6_built_in_case=$(calc "%.6f" "($(median data_run 2) - $f6_list) / $cases")
for t in "${scale_threads[@]}"; do
  pairs "scale_off_$t" "$suite" --seal off --test-threads "$t" --project-root "$data_root" scale_ \
    --versus FLOOR_JOBS=1000 "$out/floor15" "$tool" "$t"
  pairs "scale_sealed_$t" "$suite" --test-threads "$t" --project-root "$data_root" scale_ \
    --versus FLOOR_JOBS=1000 "$out/floor15_sealed" "$tool" "$t" view
done

# 7. Sealing: the suite sealed against the sealed floor (one user namespace
# for the run, a read-only view per worker thread, the home bound writable
# per run: bench/floors/floor15_sealed.c), and against itself with --seal
# off, alternating in the same call, on each thread count; and a run of one
# case, which is mostly the seal's start.
for t in "${thread_counts[@]}"; do
  pairs "sealed_floor_$t" "$suite" --test-threads "$t" --versus "$out/floor15_sealed" "$tool" "$t" view
  pairs "seal_$t" "$suite" --test-threads "$t" --versus "$suite" --test-threads "$t" --seal off
done
pairs seal_one "$suite" --exact golden_list_empty --versus "$suite" --exact golden_list_empty --seal off
f7_one=$(calc "%.6f" "$(median seal_one 1) - $(median seal_one 2)")

# 8. Unrelated entries in the temporary folder: a run with 10,000 files in
# $TMPDIR against one with it empty, alike in all else.
mkdir "$work/tmp_full" "$work/tmp_empty"
(cd "$work/tmp_full" && seq -f 'unrelated-%05g' 1 10000 | xargs touch)
pairs tmpdir TMPDIR="$work/tmp_full" "$suite" --versus TMPDIR="$work/tmp_empty" "$suite"
load_after=$(cut -d' ' -f1 /proc/loadavg)

cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
f2_ratio=$(calc "%.2f" "$f2_serial / $f2_parallel")
f2_bound=$(calc "%.2f" "$cases / int(($cases + $threads - 1) / $threads)")

# Each figure once, as a row of the table and as a line on the console.
rows=""
console=""
figure() {  # figure FIGURE MEASURED BASELINE RATIO TARGET MET
  rows+="| $1 | $2 | $3 | $4 | $5 | $6 |"$'\n'
  local line="$1: $2"
  [ -n "$3" ] && line+=" against $3"
  [ -n "$4" ] && line+=" = $4"
  line+=" (target $5)"
  [ -n "$6" ] && line+=" met: $6"
  console+="${line//\*\*/}"$'\n'
}
# A figure of alternating pairs whose target is a ratio.
paired() {  # paired NAME FIGURE LIMIT [BASELINE_NOTE]
  local r
  r=$(ratio_of "$1")
  figure "$2" "$(ms "$(median "$1" 1)")" "$(ms "$(median "$1" 2)")${4:+ $4}" "$r" \
    "at most $3" "$(verdict "$r <= $3")"
}
# A scale figure: the same pairs, set per case.
per_case_paired() {  # per_case_paired NAME FIGURE LIMIT
  local r
  r=$(ratio_of "$1")
  figure "$2" "$(ms2 "$(calc "%.6f" "$(median "$1" 1) / 1000")") a case" \
    "$(ms2 "$(calc "%.6f" "$(median "$1" 2) / 1000")") a case" "$r" "at most $3" "$(verdict "$r <= $3")"
}

for t in "${thread_counts[@]}"; do
  paired "floor_$t" "1. Suite \`--seal off\` against \`floor15\`, $cases cases, $(on "$t")" 1.05
done
for name in strict strict_serial; do
  t=$([ "$name" = strict ] && echo "$threads" || echo 1)
  figure "1. Suite \`--seal off\` against \`bench/strict_baseline\`, $(on "$t")" \
    "$(ms "$(median "$name" 1)")" "$(ms "$(median "$name" 2)")" "$(ratio_of "$name")" \
    "(none: \`floor15\` took its place)" ""
done
figure "2. Parallel speed-up, 50 ms tool" "$(ms "$f2_parallel") ($threads threads)" \
  "$(ms "$f2_serial") (1 thread)" "${f2_ratio}x" \
  "near $threads ($cases cases on $threads threads: at most $f2_bound)" \
  "$(verdict "$f2_ratio >= 0.9 * $f2_bound")"
console+=$capture_figures
figure "4. Per case: sandbox + spawn + capture" "$(calc "%.0f" "$f4_suite") µs" \
  "$(calc "%.0f" "$f4_bare") µs (bare spawn and wait)" "$(calc "%.2f" "$f4_suite / $f4_bare")" "(none)" ""
figure "5. Runaway tool, 1 GiB on each stream, --max-output ${limit_mib}MiB: peak RSS" \
  "$f5_rss_mib MiB" "" "" "at most $threads × 2 × $limit_mib + 16 = $f5_rss_limit MiB" \
  "$(verdict "$f5_rss_mib <= $f5_rss_limit")"
figure "5. Runaway tool: size of the report" "$f5_report_kib KiB" "" "" "under 1024 KiB" \
  "$(verdict "$f5_report_kib < 1024")"
figure "6. Case files: reading and checking 1,000" "$(ms "$f6_load")" "" "" "under 50 ms" \
  "$(verdict "$f6_load < 0.05")"
figure "6. Case files: \`--list\` of 10,000" "$(ms "$f6_list_10k")" \
  "$(ms "$f6_list_built_in") (\`--list\` of the built-in cases)" "" "under 50 ms" \
  "$(verdict "$f6_list_10k < 0.05")"
figure "6. Per case: a case file's case" "$(ms "$f6_data_case")" \
  "$(ms "$f6_built_in_case") (a built-in case)" "$(calc "%.2f" "$f6_data_case / $f6_built_in_case")" \
  "at most 1" "$(verdict "$f6_data_case <= $f6_built_in_case")"
for t in "${scale_threads[@]}"; do
  per_case_paired "scale_off_$t" \
    "6. 1,000 case files, \`--seal off\`, against \`floor15\` with \`FLOOR_JOBS=1000\`, $(on "$t")" 1.15
  per_case_paired "scale_sealed_$t" \
    "6. 1,000 case files, sealed, against \`floor15_sealed ... view\` with \`FLOOR_JOBS=1000\`, $(on "$t")" 1.15
done
for t in "${thread_counts[@]}"; do
  paired "sealed_floor_$t" "7. Suite sealed against \`floor15_sealed ... view\`, $(on "$t")" 1.10
done
for t in "${thread_counts[@]}"; do
  paired "seal_$t" "7. Suite sealed against \`--seal off\`, $(on "$t")" 1.15
  added=$(calc "%.6f" "($(median "seal_$t" 1) - $(median "seal_$t" 2)) / $cases")
  figure "7. Sealing, added per case, $(on "$t")" "$(ms2 "$added")" "" "" "at most 0.5 ms" \
    "$(verdict "$added <= 0.0005")"
done
figure "7. Sealing's start: a run of one case, added" "$(ms "$f7_one")" "" "" "(none)" ""
paired tmpdir "8. 10,000 unrelated entries in \`\$TMPDIR\`" 1.05 "(empty \`\$TMPDIR\`)"

# The same figures on the console, each beside its target.
{
  echo "bench: figures (load average $load_before before, $load_after after)"
  printf '%s' "$console"
}

S=$(shown "$suite")
O=$(shown "$out")
T=$(shown "$tool")
B=$(shown "$build")
{
  echo "Measured $(date -u +%Y-%m-%dT%H:%MZ) by \`make bench\` (\`bash bench/run.sh $B\`)."
  echo
  echo "Machine: ${cpu:-unknown CPU}, $threads cores, $memory, Linux $(uname -r)," \
    "$("$cxx" --version | head -n 1), $build_type build; floors built with" \
    "$("$cc" --version | head -n 1). Load average $load_before before, $load_after after."
  echo
  echo "Tool: \`$T\`. Suite against it: ${suite_result:-no result line}."
  echo
  echo "Every process measured was started with descriptors ${launched_fds% } open only, in a" \
    "table of $launched_table (\`bench/launch.py\`), as a terminal, \`make\` or \`ctest\` start it."
  echo "Ratios of alternating pairs are the median of the pairs' ratios; times are medians."
  echo
  echo "| Figure | Measured | Baseline | Ratio | Target | Met |"
  echo "|---|---|---|---|---|---|"
  printf '%s' "$rows"
  echo
  echo "Capture (figure 3), stdout and stderr written at once, MiB each:"
  echo
  echo "| MiB each | Suite's runner | Writer into \`cat\` | Throughput ratio | ≥ 0.9 |" \
    "Time ratio | Target | Met | Touching 2×MiB fresh memory | Peak RSS | 1.05 × captured + 16 MiB" \
    "| Met | RSS per captured MiB |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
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
    "call; \`P\` is \`python3 bench/alternating_pairs.py 60 3\`: 60 pairs after 3 of warm-up," \
    "the order of each pair alternating; \`L\` is \`python3 bench/launch.py\`, which starts" \
    "hyperfine and the other programs):"
  echo
  echo "1. \`P $S --seal off --test-threads T --versus $O/floor15 $T T\` for T = $(listed "${thread_counts[@]}");" \
    "\`P $S --seal off --test-threads T --versus $O/strict_baseline T\` for T = $threads, 1"
  echo "2. \`L BENCH_SLOW_TOOL_TARGET=$T VESK_BINARY=$O/slow_tool hyperfine -N -i --runs 5" \
    "'$S --test-threads 1' '$S'\`"
  echo "3. \`L hyperfine -N --runs 10 '$O/capture_bench $O/stream_writer N'" \
    "\"sh -c '{ $O/stream_writer N 2>&1 1>&3 | cat >/dev/null; } 3>&1 | cat >/dev/null'\"" \
    "'$O/touch_memory N'\` for N = 16, 64 (256: 5 runs); peak RSS is the largest" \
    "\`ru_maxrss\` that \`capture_bench\` reports in three more runs."
  echo "4. \`L VESK_BINARY=$T $O/case_overhead_bench 300\`"
  echo "5. \`L BENCH_WRITER_MIB=1024 VESK_BINARY=$O/stream_writer $O/peak_memory $S" \
    "--max-output ${limit_mib}MiB\`"
  echo "6. ROOT holds 1,000 copies of \`tests/golden_live_faults/data_twins/*.toml\`, ROOT10K" \
    "10,000: \`P $S --list --project-root ROOT --versus $S --list\` (and ROOT10K);" \
    "\`L hyperfine -N --runs 3 '$S --project-root ROOT scale_' '$S --project-root ROOT --skip scale_'\`," \
    "each less the listing, per case; \`P $S [--seal off] --test-threads T --project-root ROOT" \
    "scale_ --versus FLOOR_JOBS=1000 $O/floor15 $T T\` (sealed: \`$O/floor15_sealed $T T view\`)" \
    "for T = $(listed "${scale_threads[@]}"), per case"
  echo "7. \`P $S --test-threads T --versus $O/floor15_sealed $T T view\` and" \
    "\`P $S --test-threads T --versus $S --test-threads T --seal off\` for T = $(listed "${thread_counts[@]}");" \
    "\`P $S --exact golden_list_empty --versus $S --exact golden_list_empty --seal off\`"
  echo "8. \`P TMPDIR=FULL $S --versus TMPDIR=EMPTY $S\`, FULL holding 10,000 empty files"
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

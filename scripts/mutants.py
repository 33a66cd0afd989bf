#!/usr/bin/env python3
"""The mutation check: does `make test` catch the faults a developer could make?

Each mutant in scripts/mutants.json is a small change to the suite's source
(an exact text in a file and its replacement) and the fault it models. For
each in turn this script applies it to a scratch copy of the project, builds
the copy, runs the unit, fault-injection, --bless and CTest discovery tests
with a time budget, stopping at the first failure, and restores the file. It
prints per mutant:

  KILLED          a test failed (the first one is named, with the time taken)
  SURVIVED        every test passed, or none failed within the budget
  NOT-APPLICABLE  the text is not in the file exactly once, or the mutant
                  does not compile

A mutant marked "equivalent" (with the reason) cannot be killed; it is still
run and reported, and its survival is expected.

The working tree itself is never changed: the scratch copy lives in
build/mutants/tree and is synchronised from the tree (tracked and untracked,
not ignored, files) at the start of every run. Not part of CI: it builds
once per mutant and runs for a long while (`make mutants`).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "scripts" / "mutants.json"
# The CTest discovery checks are cheap and hold the only tests of what
# golden_live_add_tests gives CTest.
TESTS = r"^(golden_live_(unit|faults|bless)|ctest_discovery)\."
# What those tests need; the stand-in and its tests are left out.
TARGETS = ["golden_live", "golden_live_fake_vesk", "golden_live_faults", "golden_live_unit_tests",
           "golden_live_unit_process_tests", "golden_live_unit_child", "golden_live_bless_tests",
           "golden_live_scratch"]


class Interrupted(Exception):
    pass


def on_signal(signum, _frame):
    raise Interrupted(signal.Signals(signum).name)


def load_table():
    with open(TABLE, encoding="utf-8") as f:
        return json.load(f)


def project_files():
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT, check=True, capture_output=True).stdout
    return [Path(p.decode()) for p in listed.split(b"\0") if p]


def sync_tree(tree):
    """Copies the project into `tree`, file by file, only what differs, so
    that the scratch build stays incremental between runs."""
    wanted = set()
    for relative in project_files():
        source = ROOT / relative
        if not source.is_file() or source.is_symlink():
            continue
        wanted.add(relative)
        target = tree / relative
        data = source.read_bytes()
        if target.is_file() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        shutil.copymode(source, target)
    for folder, subfolders, files in os.walk(tree):
        if Path(folder) == tree:
            subfolders[:] = [d for d in subfolders if d not in ("build", "target")]
        for name in files:
            path = Path(folder) / name
            if path.relative_to(tree) not in wanted:
                path.unlink()


def run_logged(command, cwd, log, budget=None, env=None):
    """Runs `command` in a session of its own, output to `log`. Returns its
    exit status, or None when the budget ran out (everything it started is
    then killed: its group, and whatever carries the run's marker)."""
    marker = "GOLDEN_LIVE_MUTANTS_RUN=" + uuid.uuid4().hex
    name, value = marker.split("=", 1)
    child_env = dict(env or os.environ, **{name: value})
    with open(log, "ab") as out:
        child = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                 env=child_env, start_new_session=True)
        try:
            return child.wait(timeout=budget)
        except subprocess.TimeoutExpired:
            return None
        finally:
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
            kill_marked(marker)


def kill_marked(marker):
    """Kills what a run left behind outside its group, by its marker."""
    needle = marker.encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if needle in (entry / "environ").read_bytes().split(b"\0"):
                os.kill(int(entry.name), signal.SIGKILL)
        except (OSError, ValueError):
            pass


def first_failure(log):
    """The first test ctest reported as failed, from its log."""
    text = Path(log).read_text(errors="replace")
    for line in text.splitlines():
        if "***Failed" in line or "***Timeout" in line or "***Exception" in line:
            parts = line.split()
            for i, part in enumerate(parts):
                if part.startswith("Test") and i + 2 < len(parts):
                    return parts[i + 2]
    return "(see the log)"


def build(tree, jobs, log):
    configure = run_logged(["cmake", "--preset", "default"], tree, log)
    if configure != 0:
        return False
    return run_logged(["cmake", "--build", "--preset", "default", "-j", str(jobs), "--target",
                       *TARGETS], tree, log) == 0


def seals_here(tree):
    """Whether the unmutated suite seals its runs on this machine. Then the
    tests run with GOLDEN_LIVE_SEALING_EXPECTED set, and a mutant that breaks
    sealing fails the sealing scenarios instead of having them skipped."""
    suite = tree / "build" / "default" / "tests" / "golden_live" / "golden_live"
    probe = subprocess.run([str(suite), "--seal", "require", "--exact", "no_case_has_this_name"],
                           cwd=tree, capture_output=True, check=False)
    return probe.returncode == 0


def run_tests(tree, jobs, budget, log, sealing):
    env = dict(os.environ, GOLDEN_LIVE_SEALING_EXPECTED="1") if sealing else None
    return run_logged(["ctest", "--preset", "default", "-j", str(jobs), "-R", TESTS,
                       "--stop-on-failure", "--output-on-failure"], tree, log, budget, env)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--only", action="append", default=[], metavar="ID",
                        help="run this mutant only (may be repeated)")
    parser.add_argument("--budget", type=int, default=300,
                        help="seconds the tests of one mutant may take (default 300)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--work", type=Path, default=ROOT / "build" / "mutants",
                        help="scratch folder (default build/mutants)")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip the run of the unmutated tests")
    args = parser.parse_args()

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, on_signal)

    table = load_table()
    unknown = set(args.only) - {m["id"] for m in table}
    if unknown:
        sys.exit("mutants.py: no mutant named " + ", ".join(sorted(unknown)))
    chosen = [m for m in table if not args.only or m["id"] in args.only]

    tree = args.work / "tree"
    logs = args.work / "logs"
    tree.mkdir(parents=True, exist_ok=True)
    logs.mkdir(parents=True, exist_ok=True)
    sync_tree(tree)

    base_log = logs / "baseline.log"
    base_log.unlink(missing_ok=True)
    if not build(tree, args.jobs, base_log):
        sys.exit(f"mutants.py: the unmutated project does not build; see {base_log}")
    args.sealing = seals_here(tree)
    if not args.sealing:
        print("mutants.py: sealing is not available here; its scenarios are skipped", flush=True)
    if not args.no_baseline:
        status = run_tests(tree, args.jobs, args.budget, base_log, args.sealing)
        if status != 0:
            sys.exit(f"mutants.py: the unmutated tests fail; see {base_log}")

    results = []
    for mutant in chosen:
        # An interrupt ends the run here, after run_mutant restored the file.
        results.append(run_mutant(mutant, tree, logs, args))
        print_result(*results[-1], flush=True)

    print()
    print(f"{'verdict':<15} {'seconds':>7}  mutant / fault / detail")
    for result in results:
        print_result(*result)
    unexpected = [r for r in results
                  if r[1] == "SURVIVED" and not r[0].get("equivalent")]
    return 1 if unexpected else 0


def run_mutant(mutant, tree, logs, args):
    path = tree / mutant["file"]
    log = logs / (mutant["id"] + ".log")
    log.unlink(missing_ok=True)
    if not path.is_file():
        return mutant, "NOT-APPLICABLE", 0.0, "no file " + mutant["file"]
    original = path.read_bytes()
    text = original.decode("utf-8")
    count = text.count(mutant["find"])
    if count != 1:
        return mutant, "NOT-APPLICABLE", 0.0, f"text found {count} times"
    start = time.monotonic()
    try:
        path.write_bytes(text.replace(mutant["find"], mutant["replace"]).encode("utf-8"))
        if not build(tree, args.jobs, log):
            return mutant, "NOT-APPLICABLE", time.monotonic() - start, "does not compile"
        built = time.monotonic()
        status = run_tests(tree, args.jobs, args.budget, log, args.sealing)
        took = time.monotonic() - built
        if status is None:
            return mutant, "SURVIVED", took, f"no test failed within the {args.budget} s budget"
        if status == 0:
            return mutant, "SURVIVED", took, "every test passed"
        return mutant, "KILLED", took, first_failure(log)
    finally:
        path.write_bytes(original)


def print_result(mutant, verdict, seconds, detail, flush=False):
    note = f" [equivalent: {mutant['equivalent']}]" if mutant.get("equivalent") else ""
    print(f"{verdict:<15} {seconds:7.1f}  {mutant['id']}: {mutant['fault']}{note}\n"
          f"{'':<25}{detail}", flush=flush)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Interrupted as why:
        sys.exit(f"mutants.py: stopped by {why}")

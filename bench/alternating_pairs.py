"""Times two commands in alternating pairs and prints the median wall time
of each, in seconds, one a line, in the order given.

  python3 bench/alternating_pairs.py PAIRS WARMUP COMMAND_A... --versus COMMAND_B...

Each command is started with posix_spawn, its output sent to /dev/null;
a pair runs A then B, the next pair B then A, so that a drift of the
machine's speed during the run (another program starting, the CPU's clock
changing) reaches both alike. The exit status is ignored,
as `hyperfine -i` does.
"""
import os
import statistics
import sys
import time


def run_once(argv, devnull):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                       (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.waitpid(pid, 0)
    return time.perf_counter() - start


def main():
    pairs, warmup = int(sys.argv[1]), int(sys.argv[2])
    words = sys.argv[3:]
    if "--versus" not in words:
        sys.exit("usage: alternating_pairs.py PAIRS WARMUP COMMAND_A... --versus COMMAND_B...")
    split = words.index("--versus")
    commands = [words[:split], words[split + 1:]]
    devnull = os.open(os.devnull, os.O_WRONLY)
    for _ in range(warmup):
        for argv in commands:
            run_once(argv, devnull)
    times = ([], [])
    for pair in range(pairs):
        order = (0, 1) if pair % 2 == 0 else (1, 0)
        for which in order:
            times[which].append(run_once(commands[which], devnull))
    for samples in times:
        print(f"{statistics.median(samples):.6f}")


if __name__ == "__main__":
    main()

"""Times two commands in alternating pairs and prints, one a line, in
seconds, the median wall time of A, that of B, and then the median of the
pairs' ratios A / B.

  python3 bench/alternating_pairs.py PAIRS WARMUP [NAME=value]... COMMAND_A... \
      --versus [NAME=value]... COMMAND_B...

Each command is started with posix_spawn as a terminal, make or ctest starts
it (bench/launch.py): only descriptors 0, 1 and 2 open, in a table of the
size a new process gets; its output is sent to /dev/null. Words of the form
NAME=value before a command are added to its environment only, as env(1)
does, so that the two sides differ only where meant. A pair runs A then B,
the next pair B then A, so that a drift of the machine's speed during the
run (another program starting, the CPU's clock changing) reaches both alike.
The exit status is ignored, as `hyperfine -i` does.
"""
import os
import statistics
import sys
import time

from launch import close_inherited, descriptors_above_2, spawn, split_command


def run_once(command, output, closing):
    environment, argv = command
    start = time.perf_counter()
    pid = spawn(argv, environment,
                [(os.POSIX_SPAWN_DUP2, output, 1), (os.POSIX_SPAWN_DUP2, output, 2)],
                closing)
    os.waitpid(pid, 0)
    return time.perf_counter() - start


def main():
    pairs, warmup = int(sys.argv[1]), int(sys.argv[2])
    words = sys.argv[3:]
    if "--versus" not in words:
        sys.exit("usage: alternating_pairs.py PAIRS WARMUP [NAME=value]... COMMAND_A..."
                 " --versus [NAME=value]... COMMAND_B...")
    split = words.index("--versus")
    commands = [split_command(words[:split]), split_command(words[split + 1:])]
    close_inherited()
    output = os.open(os.devnull, os.O_WRONLY | os.O_CLOEXEC)
    closing = descriptors_above_2()  # listed once; closed in every child
    for _ in range(warmup):
        for command in commands:
            run_once(command, output, closing)
    times = ([], [])
    for pair in range(pairs):
        order = (0, 1) if pair % 2 == 0 else (1, 0)
        for which in order:
            times[which].append(run_once(commands[which], output, closing))
    for samples in times:
        print(f"{statistics.median(samples):.6f}")
    print(f"{statistics.median(a / b for a, b in zip(*times)):.6f}")


if __name__ == "__main__":
    main()

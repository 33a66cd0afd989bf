"""Starts a command the way a terminal, make or ctest starts the suite: with
only descriptors 0, 1 and 2 open, in a descriptor table of the size a new
process gets, and exits with the command's status.

  python3 bench/launch.py [NAME=value]... COMMAND [ARG]...

Words of the form NAME=value before the command are added to its
environment, as env(1) does, for that command only. The command is looked
up in PATH when it names no folder.

Closing inherited descriptors in the child alone is not enough: a fork or
posix_spawn copies the parent's table at the size that its highest open
descriptor needs, and a table never shrinks, so the child of a launcher
holding descriptor 251 has room for 256 even with 251 closed. A program
whose table must grow while its threads run waits out the kernel's grace
period each time; one whose table is already large never does (before the
suite reserved its table itself, that made it look 3.4 to 3.7 times as fast
on fifteen threads). So this launcher first closes what it inherited
itself, then spawns.
"""
import os
import re
import sys

_ASSIGNMENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*=")


def close_inherited():
    """Closes every descriptor above 2 that this process holds."""
    for name in os.listdir("/proc/self/fd"):
        fd = int(name)
        if fd > 2:
            try:
                os.close(fd)
            except OSError:
                pass  # the listing's own descriptor, closed already


def descriptors_above_2():
    """The descriptors above 2 open now, for the child to close."""
    return [int(name) for name in os.listdir("/proc/self/fd") if int(name) > 2]


def split_command(words):
    """(environment, argv) of a command written as [NAME=value]... ARGV..."""
    environment = dict(os.environ)
    at = 0
    while at < len(words) and _ASSIGNMENT.match(words[at]):
        name, value = words[at].split("=", 1)
        environment[name] = value
        at += 1
    if at == len(words):
        raise ValueError("no command after the assignments: " + " ".join(words))
    return environment, words[at:]


def spawn(argv, environment, file_actions, closing, search=False):
    """Starts argv with file_actions applied, then every descriptor of
    closing closed; returns its pid."""
    actions = list(file_actions) + [(os.POSIX_SPAWN_CLOSE, fd) for fd in closing]
    start = os.posix_spawnp if search else os.posix_spawn
    return start(argv[0], argv, environment, file_actions=actions)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: launch.py [NAME=value]... COMMAND [ARG]...")
    environment, argv = split_command(sys.argv[1:])
    close_inherited()
    pid = spawn(argv, environment, [], descriptors_above_2(), search="/" not in argv[0])
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status)
             else 128 + os.WTERMSIG(status))


if __name__ == "__main__":
    main()

"""Prints the median, in seconds, of each command in a hyperfine JSON export,
one a line, in the order the commands were given."""
import json
import sys

with open(sys.argv[1], encoding="utf-8") as export:
    for result in json.load(export)["results"]:
        print(f"{result['median']:.6f}")

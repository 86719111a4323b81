#!/usr/bin/env python3
"""Queries printer-sim's JSON-lines log for the test scripts.

simlog.py LOG [--count | --field NAME] [FILTER ...]
simlog.py LOG --counts < FILTER-SETS
FILTER is key=value (the value equals the field, JSON literals true/false/null
and numbers written as in JSON) or key~=text (the field contains text).
Prints the matching events (or the chosen field of each, or their number).
--counts reads one set of ';'-separated filters per line and prints the number
of matching events for each line (one start of Python for a whole table).
"""
import json
import sys


def text_of(value):
    if isinstance(value, str):
        return value
    return json.dumps(value)


def matches(event, filters):
    for key, op, wanted in filters:
        if key not in event:
            return False
        have = text_of(event[key])
        if op == "=" and have != wanted:
            return False
        if op == "~=" and wanted not in have:
            return False
    return True


def parse_filter(arg):
    if "~=" in arg:
        key, wanted = arg.split("~=", 1)
        return (key, "~=", wanted)
    if "=" in arg:
        key, wanted = arg.split("=", 1)
        return (key, "=", wanted)
    sys.exit("bad filter: " + arg)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    path, args = argv[1], argv[2:]
    mode, field, filters = "events", None, []
    while args:
        arg = args.pop(0)
        if arg in ("--count", "--counts"):
            mode = arg[2:]
        elif arg == "--field":
            mode, field = "field", args.pop(0)
        else:
            filters.append(parse_filter(arg))
    try:
        with open(path, encoding="utf-8") as log:
            events = [json.loads(line) for line in log if line.strip()]
    except FileNotFoundError:
        events = []
    if mode == "counts":
        for line in sys.stdin:
            line_filters = [parse_filter(f) for f in line.rstrip("\n").split(";") if f]
            print(sum(1 for e in events if matches(e, line_filters)))
        return
    found = [e for e in events if matches(e, filters)]
    if mode == "count":
        print(len(found))
    elif mode == "field":
        for e in found:
            print(text_of(e.get(field)))
    else:
        for e in found:
            print(json.dumps(e))


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, from the ground up (a file may include its own layer and the ones below it; README "Layout"):
  core, platform -> bot/services -> bot/database -> bot/exchanges -> bot/settings
  -> bot/trading (with bot/positions: one layer) -> bot/pump -> bot/app -> bot/ui -> bot/main.cpp, tools, bench, tests
Exceptions stand in scripts/layer-exceptions.txt, one per line: "<file> <included header>  # reason". An exception
that is no longer needed fails the check too, so the list never outgrows the tree.
"""
import os
import re
import sys

LAYERS = [
    ("core", "platform"),
    ("services",),
    ("database",),
    ("exchanges",),
    ("settings",),
    ("trading", "positions"),
    ("pump",),
    ("app",),
    ("ui",),
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
TOP = len(LAYERS)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def layer_of(path):
    parts = path.split("/")
    if parts[0] in ("core", "platform"):
        return RANK[parts[0]]
    if parts[0] == "bot" and len(parts) > 2 and parts[1] in RANK:
        return RANK[parts[1]]
    return TOP  # bot/main.cpp, tools, bench, tests


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    allowed = set()
    exceptions = os.path.join(root, "scripts", "layer-exceptions.txt")
    if os.path.exists(exceptions):
        for line in open(exceptions, encoding="utf-8"):
            entry = line.split("#", 1)[0].split()
            if len(entry) == 2:
                allowed.add(tuple(entry))
    climbs = []
    used = set()
    for top in ("core", "platform", "bot"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                own = layer_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match or match.group(1) not in RANK:
                            continue
                        header = line.split('"')[1]
                        if RANK[match.group(1)] <= own:
                            continue
                        if (path, header) in allowed:
                            used.add((path, header))
                            continue
                        climbs.append(f"{path}:{number}: includes {header}, a layer above its own")
    for entry in sorted(allowed - used):
        climbs.append(f"scripts/layer-exceptions.txt: {entry[0]} {entry[1]} is no longer needed: remove it")
    for climb in climbs:
        print(climb)
    if not climbs:
        print(f"layers: no include climbs ({len(used)} listed exceptions)")
    return 1 if climbs else 0


if __name__ == "__main__":
    sys.exit(main())

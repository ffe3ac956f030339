#!/usr/bin/env python3
"""Checks the #include lines of the game's folders against their layers.

layers.txt names the folders from the bottom up, one layer a line (folders on one line are one
layer). A file may include the headers of its own layer and of the layers below it; an include of
a higher layer is an upward edge and must be listed in layers.txt as "file header" (the edges that
are still to be taken apart). The files named on "orchestration:" lines hold the calling sequences
across the subsystems (the battle session's and the main loop's): they may include any folder. Exit status 1 on any upward edge not listed; --list prints every
upward edge in the listing's form."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_layers():
    layer, allowed, orchestration = {}, set(), set()
    for raw in open(os.path.join(HERE, "layers.txt"), encoding="utf-8"):
        words = raw.split("#", 1)[0].split()
        if words and words[0] == "orchestration:":
            orchestration.update(words[1:])
        elif words and words[0] == "calls:":
            pass  # a call into a higher folder through a lower header: the build's link check reads it
        elif len(words) == 2 and "/" in words[0]:
            allowed.add((words[0], words[1]))
        elif words:
            level = len(set(layer.values()))
            for folder in words:
                layer[folder] = level
    return layer, allowed, orchestration


def upward_edges(root, layer, orchestration):
    edges = []
    for folder in sorted(layer):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")) or f"{folder}/{name}" in orchestration:
                continue
            text = open(os.path.join(path, name), encoding="utf-8", errors="replace").read()
            for header in INCLUDE.findall(text):
                target = header.split("/", 1)[0]
                if target in layer and layer[target] > layer[folder]:
                    edges.append((f"{folder}/{name}", header))
    return edges


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(HERE, "..", "..")
    layer, allowed, orchestration = read_layers()
    edges = upward_edges(root, layer, orchestration)
    missing = sorted(f for f in orchestration if not os.path.isfile(os.path.join(root, f)))
    for f in missing:
        print(f"{f}: named on an orchestration line of tests/tree/layers.txt, but there is no such file")
    if "--list" in sys.argv:
        for f, h in edges:
            print(f, h)
        return 0
    new = [e for e in edges if e not in allowed]
    for f, h in new:
        print(f"{f}: includes {h}, a higher layer (see tests/tree/layers.txt)")
    gone = sorted(allowed - set(edges))
    if gone:
        print(f"{len(gone)} listed upward edges are gone and may be struck from layers.txt:")
        for f, h in gone:
            print(f"  {f} {h}")
    print(f"{len(edges)} upward includes, {len(new)} of them not listed")
    return 1 if new or missing else 0


if __name__ == "__main__":
    sys.exit(main())

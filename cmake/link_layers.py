#!/usr/bin/env python3
"""Fails the build on a call from one game folder's library into a folder it does not link.

Arguments: the stamp file to write on success, then one "folder=archive=linked,linked,..." per game
folder (linked: the folders whose libraries it links, those of the layers below it and those it still
calls upward). A symbol that a folder's archive leaves undefined and another folder's archive
defines is a call between the two folders; it must go to a folder the caller links."""
import subprocess
import sys


def symbols(archive):
    """(defined, undefined) external symbols of the archive, the archive's own references left out."""
    out = subprocess.run(["nm", "-g", "-P", archive], capture_output=True, text=True, check=True).stdout
    defined, strong, undefined = set(), set(), set()
    for line in out.splitlines():
        words = line.split()
        if len(words) < 2 or line.endswith(":"):
            continue
        name, kind = words[0], words[1]
        if kind == "U":
            undefined.add(name)
        else:
            defined.add(name)
            if kind in "TDBRG":
                strong.add(name)
    return strong, undefined - defined


def main():
    stamp, specs = sys.argv[1], sys.argv[2:]
    folders = {}
    for spec in specs:
        folder, archive, linked = spec.split("=")
        folders[folder] = (archive, set(filter(None, linked.split(","))))
    owner = {}
    undefined = {}
    for folder, (archive, _) in folders.items():
        strong, undefined[folder] = symbols(archive)
        for name in strong:
            owner.setdefault(name, folder)
    bad = []
    for folder, (_, linked) in sorted(folders.items()):
        for name in sorted(undefined[folder]):
            target = owner.get(name)
            if target and target != folder and target not in linked:
                bad.append((folder, target, name))
    for folder, target, name in bad:
        demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip() or name
        print(f"{folder}/ calls {demangled} of {target}/, a folder it does not link "
              f"(an upward call: use a hook record; see tests/tree/layers.txt)")
    if bad:
        return 1
    open(stamp, "w").close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

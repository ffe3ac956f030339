#!/usr/bin/env python3
"""Lists operations declared outside their owner's header, and operations declared in two headers.

An operation named prefix_Name belongs to the module of that prefix: a header of the game whose
file name starts with the prefix (map_ in map/map*.h, sol_ in sim/sol*.h), or one that owners.txt
gives the prefix (a module whose files are named otherwise). Declarations at file level are read from every header of the game's folders.
Exit status 1 when anything is listed; --count prints the numbers only."""
import fnmatch
import os
import re
import sys

FOLDERS = ["shell", "Tools", "base", "data", "map", "sim", "ai", "render", "battleui", "screens", "net"]
DECL = re.compile(r"(?:^|[\s*&>])([A-Za-z][A-Za-z0-9]*)_(?!t\b)([A-Za-z][A-Za-z0-9_]*)\s*\(")
HERE = os.path.dirname(os.path.abspath(__file__))


def strip(text):
    """The text without comments, string and character literals, line breaks kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)


def declarations(path):
    """(line, name, prefix, arity) of every function declared or defined at file level (inside a
    namespace or extern "C" too, not inside records or bodies)."""
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    out = []
    depth = 0       # open braces of bodies, records and initialisers
    opened = []     # per open brace: whether it counts in depth
    paren = 0
    statement = ""  # text of the current file-level statement
    line = 1
    start = 1
    for ch in text:
        if ch == "{":
            head = statement.strip()
            transparent = depth == 0 and paren == 0 and re.search(r'(^|\s)(namespace(\s+\w+)?|extern\s+""\s*)$', head)
            if depth == 0 and paren == 0 and not transparent:
                scan(statement, start, out)
            statement = ""
            opened.append(not transparent)
            if not transparent:
                depth += 1
        elif ch == "}":
            if opened and opened.pop():
                depth -= 1
            statement = ""
        elif depth == 0:
            if ch == "(":
                paren += 1
            elif ch == ")":
                paren -= 1
            if ch == ";" and paren == 0:
                scan(statement, start, out)
                statement = ""
            else:
                if not statement.strip() and not ch.isspace():
                    start = line
                    statement = ""
                statement += ch
        if ch == "\n":
            line += 1
    return out


def scan(statement, start, out):
    body = "\n".join("" if l.strip().startswith("#") else l for l in statement.split("\n"))
    s = body.strip()
    if not s or re.match(r"(typedef|using|struct|class|enum|union|static_assert|friend)\b", s):
        return
    m = DECL.search(body)
    if not m:
        return
    before = body[: m.start(1)]
    if "=" in before or "(" in before or not before.strip():
        return  # an initialiser, a call, or a macro
    rest = body[m.end():]
    depth, arity, seen = 1, 0, False
    for c in rest:
        if c in "(<[":
            depth += 1
        elif c in ")>]":
            depth -= 1
            if depth == 0:
                break
        elif c == "," and depth == 1:
            arity += 1
        elif not c.isspace():
            seen = True
    arity = arity + 1 if seen and not re.match(r"\s*void\s*\)", rest) else 0
    out.append((start + before.count("\n"), m.group(1) + "_" + m.group(2), m.group(1), arity))


def read_owners():
    """prefix (or name() for one operation) -> headers that owners.txt gives it. One operation
    named before the line [outside] belongs to the module given (the module that specifies it has
    another prefix); one named after it is still to move, and is kept under "name()!"."""
    table = {}
    outside = False
    for raw in open(os.path.join(HERE, "owners.txt"), encoding="utf-8"):
        line = raw.split("#", 1)[0].split()
        if line == ["[outside]"]:
            outside = True
        elif line:
            one = line[0].endswith("()")
            key = line[0] + ("!" if outside else "") if one else line[0].lower()
            table.setdefault(key, set()).update(line[1:])
    return table


def owns(header, prefix, table, name="", outside=False):
    if name and header in table.get(name + ("()!" if outside else "()"), ()):
        return True
    base = os.path.basename(header).lower()
    p = prefix.lower()
    return (base.startswith(p + "_") or base == p + ".h"
            or any(fnmatch.fnmatchcase(header, pattern) for pattern in table.get(p, ())))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(HERE, "..", "..")
    table = read_owners()
    headers = [os.path.join(f, n) for f in FOLDERS for n in sorted(os.listdir(os.path.join(root, f))) if n.endswith(".h")]
    misplaced, seen, total, listed = [], {}, 0, 0
    for h in headers:
        for line, name, prefix, arity in declarations(os.path.join(root, h)):
            total += 1
            seen.setdefault((name, arity), []).append((h, line))
            if not owns(h, prefix, table, name):
                if owns(h, prefix, table, name, outside=True):
                    listed += 1
                else:
                    misplaced.append((h, line, name))
    twice = {key: places for key, places in seen.items() if len({p[0] for p in places}) > 1}
    if "--count" not in sys.argv:
        for h, line, name in misplaced:
            prefix = name.split("_")[0].lower()
            candidates = [x for x in headers if owns(x, prefix, table)]
            where = " or ".join(candidates[:3]) + (" ..." if len(candidates) > 3 else "")
            print(f"{h}:{line}: {name} belongs in {where or 'a header of its own module'}")
        for (name, _), places in sorted(twice.items()):
            print(f"{name} declared in " + ", ".join(f"{h}:{l}" for h, l in places))
    print(f"{len(misplaced) + listed} of {total} prefixed declarations outside their owner's header "
          f"({listed} of them listed in owners.txt); {len(twice)} operations declared in two headers")
    return 1 if misplaced or twice else 0


if __name__ == "__main__":
    sys.exit(main())

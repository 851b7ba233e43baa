#!/usr/bin/env python3
"""Checks that no library of the window calls into one above it.

The window is one static library per layer (desktop/CMakeLists.txt), each linked only to the layers
below it. A static link alone does not refuse a call that runs upward: when the executable links,
the archive above has usually been loaded already for its own callers, and the call resolves. So
this reads, with nm, the functions and data each archive defines and those it needs, and refuses
every need that only an archive above (or beside) it meets.

Usage: check_links.py <manifest>   the manifest holds one library a line, lowest first:
                                   "<name> <archive> <dep>,<dep>,..." (its window libraries)
Exit 0 when every call holds, 1 with one line per call that runs upward.
"""

import subprocess
import sys

# Symbols an archive defines for good: code, initialised, zeroed and read-only data. Weak and
# unique symbols (inline functions, templates, vtables of classes without a key function) are
# emitted by every user, so they say nothing about the order.
STRONG = set("TDBR")


def read_manifest(path):
    libraries = []
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.split()
            if not fields:
                continue
            deps = fields[2].split(",") if len(fields) > 2 else []
            libraries.append((fields[0], fields[1], deps))
    return libraries


def symbols(archive):
    """What the archive defines (symbol -> member) and needs (symbol -> members)."""
    out = subprocess.run(["nm", archive], capture_output=True, text=True, check=True).stdout
    defined, needed, member = {}, {}, None
    for line in out.splitlines():
        if line.endswith(":") and " " not in line:
            member = line[:-1]
            continue
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            needed.setdefault(fields[1], set()).add(member)
        elif len(fields) == 3 and fields[1] in STRONG:
            defined.setdefault(fields[2], member)
    return defined, needed


def below(name, direct):
    """The libraries `name` may call: itself and every library under it."""
    seen, todo = {name}, [name]
    while todo:
        for dep in direct.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def check(libraries):
    direct = {name: deps for name, _, deps in libraries}
    tables = {name: symbols(archive) for name, archive, _ in libraries}
    owner = {}
    for name, _, _ in libraries:
        for symbol, member in tables[name][0].items():
            owner.setdefault(symbol, (name, member))
    problems = []
    for name, _, _ in libraries:
        allowed = below(name, direct)
        for symbol, members in sorted(tables[name][1].items()):
            if symbol in owner and owner[symbol][0] not in allowed:
                problems.append((name, sorted(members)[0], symbol, *owner[symbol]))
    readable = demangle([p[2] for p in problems]) if problems else []
    return [f"{name} ({member}) calls {text}, defined in {there} ({where}), which is not below it"
            for (name, member, _, there, where), text in zip(problems, readable)]


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: check_links.py <manifest>")
    problems = check(read_manifest(argv[1]))
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

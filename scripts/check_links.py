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

# Symbols an archive defines: code, initialised, zeroed and read-only data, and the weak and unique
# ones (inline functions, templates, vtables of classes without a key function). Weak code is
# emitted by every user that sees its definition, so a library needs it from elsewhere only when it
# could not: an `extern template` whose instantiation lives in another library. That is a call like
# any other, and it must run down.
DEFINED = set("TDBRWVu")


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
        elif len(fields) == 3 and fields[1] in DEFINED:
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
    # Every library that defines a symbol, lowest first: weak code may be defined in several.
    owners = {}
    for name, _, _ in libraries:
        for symbol, member in tables[name][0].items():
            owners.setdefault(symbol, []).append((name, member))
    problems = []
    for name, _, _ in libraries:
        allowed = below(name, direct)
        for symbol, members in sorted(tables[name][1].items()):
            there = owners.get(symbol, [])
            if there and not any(owner in allowed for owner, _ in there):
                problems.append((name, sorted(members)[0], symbol, *there[0]))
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

#!/usr/bin/env python3
"""Checks that every include runs down the declared order of the libraries, never up.

The core folders are ordered by the folder list of the top-level CMakeLists.txt (lower first); the
window's folders by desktop/layers (lower first). A source may include its own folder and the
folders before it. A folder of the widget kit (marked "kit" in desktop/layers) also never includes
the window state (desktop/app/app.h): it gets what it draws from its caller. Tests, benchmarks and
generated files are not checked.

While the window is being divided into its features, scripts/layers_pending.txt lists the upward
includes still to be removed, one "source: header" a line; an entry that no longer matches an
upward include is itself a problem, so the list only shrinks.

Usage: check_layers.py [repository root]    exit 0 when every include holds, 1 with one line per
                                            include that runs upward.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
APP_HEADER = "desktop/app/app.h"


def core_order(root):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"set\(TSM_FOLDERS([^)]*)\)", text)
    if not found:
        raise SystemExit("check_layers: no TSM_FOLDERS list in CMakeLists.txt")
    return found.group(1).split()


def desktop_order(root):
    """The window's folders, lowest first, and those of the widget kit."""
    order, kit = [], set()
    for number, line in enumerate((root / "desktop" / "layers").read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        if len(line) > 2 or (len(line) == 2 and line[1] != "kit") or line[0] in order:
            raise SystemExit(f"check_layers: desktop/layers:{number}: expected a new folder, optionally followed by 'kit'")
        order.append(line[0])
        if len(line) == 2:
            kit.add(line[0])
    return order, kit


def sources(root, folder):
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c") or not path.is_file():
            continue
        parts = path.relative_to(root).parts
        if "tests" in parts:
            continue
        yield path


def check(root):
    root = pathlib.Path(root).resolve()
    core = core_order(root)
    window, kit = desktop_order(root)
    problems = []
    present = {p.name for p in (root / "desktop").iterdir() if p.is_dir() and any(sources(root, f"desktop/{p.name}"))}
    for folder in sorted(present - set(window)):
        problems.append(f"desktop/{folder}/ has code but no place in desktop/layers")
    pending = pending_includes(root)
    for folder in core:
        if not (root / folder).is_dir():
            continue
        for path in sources(root, folder):
            rel = path.relative_to(root).as_posix()
            for header in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                problem = judge(rel, header, core, window, kit)
                if problem and (rel, header) in pending:
                    pending.discard((rel, header))
                elif problem:
                    problems.append(problem)
    for rel, header in sorted(pending):
        problems.append(f"scripts/layers_pending.txt: {rel}: {header} no longer runs upward; take the line out")
    return problems


def pending_includes(root):
    path = root / "scripts" / "layers_pending.txt"
    if not path.exists():
        return set()
    pending = set()
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            source, _, header = line.partition(": ")
            pending.add((source.strip(), header.strip()))
    return pending


def judge(rel, header, core, window, kit):
    """The problem with `rel` including `header`, or None."""
    parts = rel.split("/")
    target = header.split("/")
    if len(target) < 2 or target[0] not in core:
        return None
    if core.index(target[0]) > core.index(parts[0]):
        return f"{rel}: includes {header}, from {target[0]}/ above {parts[0]}/"
    if parts[0] != "desktop" or target[0] != "desktop" or len(parts) < 3 or len(target) < 3:
        return None
    here, there = parts[1], target[1]
    if here not in window or there not in window:
        return None if there in window else f"{rel}: includes {header}, from desktop/{there}/ with no place in desktop/layers"
    if window.index(there) > window.index(here):
        return f"{rel}: includes {header}, from desktop/{there}/ above desktop/{here}/"
    if here in kit and header == APP_HEADER:
        return f"{rel}: includes {header}, but desktop/{here}/ is of the widget kit and gets no App"
    return None


def main(argv):
    problems = check(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

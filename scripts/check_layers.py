#!/usr/bin/env python3
"""Checks that every include stays inside what its folder is declared to use.

The top-level folders form a declared graph (the file `layers` at the root): a source may include
its own folder and every folder its folder uses, directly or through the folders it uses. A folder
may also be declared to use one subfolder of another ("desktop/i18n"): then only that subfolder, and
nothing it uses in turn. The window's folders form a graph of their own (desktop/layers), read the
same way: a source of desktop/ may include its own folder and what its folder uses, so a feature
never includes one above it, nor a sibling it is not declared to use. A folder of the widget kit
(marked "(kit)" in desktop/layers) also never includes the window state (desktop/app/app.h): it
gets what it draws from its caller. Tests, benchmarks and generated files are not checked.

Every spelling of an include is read: quoted ("desktop/chat/chat.h"), angle (<desktop/chat/chat.h>)
and relative ("../chat/chat.h", or a name found beside the source, which the compiler tries before
the include path); each is judged by the file it names from the repository root. An include whose
name a macro makes (`#define H "desktop/tray/tray.h"`, then `#include H`) names a file only the
preprocessor knows, so it is refused, with its source and line.

The graph also has to agree with the build: every folder of the folder list of the top-level
CMakeLists.txt has its line in `layers`, names only folders of that list, and comes after every
folder it uses (so the graph has no cycle).

While the window is being divided into its features, scripts/layers_pending.txt lists the upward
includes still to be removed, one "source: header" a line; an entry that no longer matches an
upward include is itself a problem, so the list only shrinks.

Usage: check_layers.py [repository root]    exit 0 when every include holds, 1 with one line per
                                            include that does not.
"""

import pathlib
import posixpath
import re
import sys

# An include directive, and the header name its operand must be: a name computed by a macro would
# hide from this check the file it names.
DIRECTIVE = re.compile(r"^\s*#\s*include\b(.*)$")
HEADER_NAME = re.compile(r'\s*(?:"([^"]+)"|<([^>]+)>)')
APP_HEADER = "desktop/app/app.h"


def build_order(root):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"set\(TSM_FOLDERS([^)]*)\)", text)
    if not found:
        raise SystemExit("check_layers: no TSM_FOLDERS list in CMakeLists.txt")
    return found.group(1).split()


def read_graph(path, name):
    """The folders of a graph file, in its order, each with the folders it uses directly, and those
    marked "(kit)": one folder a line, then a colon and what it uses."""
    uses, kit = {}, set()
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        head, colon, rest = line.partition(":")
        head = head.split()
        marked = len(head) == 2 and head[1] == "(kit)"
        if not colon or not head or len(head) > 2 or (len(head) == 2 and not marked) or head[0] in uses:
            raise SystemExit(f"check_layers: {name}:{number}: expected a new folder, a colon and the folders it uses")
        uses[head[0]] = rest.split()
        if marked:
            kit.add(head[0])
    return uses, kit


def declared_uses(root, order):
    """Each top-level folder and the folders it uses directly, read from `layers`."""
    uses, _ = read_graph(root / "layers", "layers")
    problems = []
    for folder in order:
        if folder not in uses:
            problems.append(f"layers: {folder}/ is built but has no line")
    for folder, used in uses.items():
        if folder not in order:
            problems.append(f"layers: {folder}/ is not a folder of the build (CMakeLists.txt)")
            continue
        for other in used:
            top = other.split("/", 1)[0]
            if top not in order:
                problems.append(f"layers: {folder}/ uses {other}/, which is not a folder of the build")
            elif order.index(top) >= order.index(folder):
                problems.append(f"layers: {folder}/ uses {other}/, which the build lists at or after it")
    return uses, problems


def reachable(uses):
    """Each folder and every folder it may include (itself and all it uses, followed to the end; a
    subfolder used alone is not followed further)."""
    out = {}
    for folder in uses:
        seen, todo = {folder}, [folder]
        while todo:
            for other in uses.get(todo.pop(), []):
                if other not in seen:
                    seen.add(other)
                    if "/" not in other:
                        todo.append(other)
        out[folder] = seen
    return out


def desktop_graph(root):
    """The window's folders in the order of desktop/layers, what each may include, and those of the
    widget kit; with a problem for each folder used before its own line."""
    uses, kit = read_graph(root / "desktop" / "layers", "desktop/layers")
    order = list(uses)
    problems = []
    for folder, used in uses.items():
        for other in used:
            if other not in uses:
                problems.append(f"desktop/layers: desktop/{folder}/ uses desktop/{other}/, which has no line")
            elif order.index(other) >= order.index(folder):
                problems.append(f"desktop/layers: desktop/{folder}/ uses desktop/{other}/, which is listed at or after it")
    return order, reachable(uses), kit, problems


def sources(root, folder):
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c") or not path.is_file():
            continue
        parts = path.relative_to(root).parts
        if "tests" in parts:
            continue
        yield path


def resolve(root, rel, quoted, angled):
    """The repository path an include names: a quoted name is looked for beside the source first,
    as the compiler does; otherwise, and for an angle include, it is read from the root."""
    if angled is not None:
        return posixpath.normpath(angled)
    beside = posixpath.normpath(posixpath.join(posixpath.dirname(rel), quoted))
    if quoted.startswith(("./", "../")) or (root / beside).is_file():
        return beside
    return posixpath.normpath(quoted)


def check(root):
    root = pathlib.Path(root).resolve()
    order = build_order(root)
    uses, problems = declared_uses(root, order)
    allowed = reachable(uses)
    window, window_allowed, kit, window_problems = desktop_graph(root)
    problems += window_problems
    present = {p.name for p in (root / "desktop").iterdir() if p.is_dir() and any(sources(root, f"desktop/{p.name}"))}
    for folder in sorted(present - set(window)):
        problems.append(f"desktop/{folder}/ has code but no place in desktop/layers")
    pending = pending_includes(root)
    for folder in order:
        if not (root / folder).is_dir():
            continue
        for path in sources(root, folder):
            rel = path.relative_to(root).as_posix()
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                directive = DIRECTIVE.match(line)
                if not directive:
                    continue
                name = HEADER_NAME.match(directive.group(1))
                if not name:
                    problems.append(f"{rel}:{number}: includes {directive.group(1).strip() or 'nothing'}, which is no"
                                    " quoted or angled header name; write the name itself")
                    continue
                quoted, angled = name.groups()
                written = quoted or angled
                header = resolve(root, rel, quoted or None, angled or None)
                shown = written if written == header else f"{written} ({header})"
                problem = judge(rel, header, shown, uses, allowed, (window, window_allowed, kit))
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


def judge(rel, header, shown, uses, allowed, desktop):
    """The problem with `rel` including the repository file `header` (written as `shown`), or None.
    `desktop` is the window's folders in order, what each may include and the widget kit's."""
    parts = rel.split("/")
    target = header.split("/")
    if header.startswith("../"):
        return f"{rel}: includes {shown}, outside the repository"
    if len(target) < 2 or target[0] not in uses:
        return None
    here_allowed = allowed.get(parts[0], {parts[0]})
    if target[0] not in here_allowed and "/".join(target[:2]) not in here_allowed:
        return f"{rel}: includes {shown}, from {target[0]}/, which {parts[0]}/ does not use (layers)"
    if parts[0] != "desktop" or target[0] != "desktop" or len(parts) < 3 or len(target) < 3:
        return None
    window, window_allowed, kit = desktop
    here, there = parts[1], target[1]
    if here not in window or there not in window:
        return None if there in window else f"{rel}: includes {shown}, from desktop/{there}/ with no place in desktop/layers"
    if there not in window_allowed[here]:
        if window.index(there) > window.index(here):
            return f"{rel}: includes {shown}, from desktop/{there}/ above desktop/{here}/"
        return f"{rel}: includes {shown}, from desktop/{there}/, which desktop/{here}/ does not use (desktop/layers)"
    if here in kit and header == APP_HEADER:
        return f"{rel}: includes {shown}, but desktop/{here}/ is of the widget kit and gets no App"
    return None


def main(argv):
    problems = check(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Finds C++ identifiers and file names that hold CJK characters.

Identifiers are English in this code base; texts (string and character literals) and comments may be
in any language. The lexer below tells the three apart, so a Chinese message never counts as a name.

  cjk_names.py check [ROOT]          exit 1 and list each offending name with its place
  cjk_names.py list [ROOT]           every offending identifier with its number of uses
  cjk_names.py apply MAP.tsv [ROOT]  rename identifiers per a tab-separated "old<TAB>new" map
"""
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
CJK = re.compile(
    "[\u2e80-\u2fff\u3000-\u303f\u3040-\u30ff\u3100-\u31ff\u3400-\u4dbf\u4e00-\u9fff"
    "\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef\U00020000-\U0003ffff]")
RAW_PREFIX = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')


def is_ident_char(ch):
    return ch == "_" or ch.isascii() and ch.isalnum() or not ch.isascii()


def tokens(text):
    """Yields (kind, start, end) with kind "ident" for identifiers; skips literals and comments."""
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        m = RAW_PREFIX.match(text, i)
        if m and (i == 0 or not is_ident_char(text[i - 1])):
            close = ")" + m.group(1) + '"'
            j = text.find(close, m.end())
            i = n if j < 0 else j + len(close)
            continue
        if ch == '"' or ch == "'":
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if ch.isascii() and ch.isdigit():
            j = i + 1
            while j < n and (is_ident_char(text[j]) or text[j] in ".'"
                             or text[j] in "+-" and text[j - 1] in "eEpP"):
                j += 1
            i = j
            continue
        if is_ident_char(ch):
            j = i + 1
            while j < n and is_ident_char(text[j]):
                j += 1
            # String prefixes (u8"", L'') belong to the literal that follows.
            if j < n and text[j] in "\"'" and text[i:j] in ("u8", "u", "U", "L"):
                i = j
                continue
            yield "ident", i, j
            i = j
            continue
        i += 1


def tracked_files(root):
    """The files git knows or would take in; every file below `root` outside a checkout."""
    git = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "-z"],
                         capture_output=True)
    if git.returncode == 0:
        names = git.stdout.decode("utf-8").split("\0")
    else:
        names = [os.path.relpath(os.path.join(d, f), root)
                 for d, _, files in os.walk(root) for f in files]
    return [f for f in names if f and os.path.isfile(os.path.join(root, f))]


def source_files(root):
    return [f for f in tracked_files(root) if f.endswith(SOURCE_SUFFIXES)]


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def find_names(root):
    found = []
    for rel in tracked_files(root):
        for part in rel.split("/"):
            if CJK.search(part):
                found.append((rel, 0, part, "file name"))
                break
    for rel in source_files(root):
        text = open(os.path.join(root, rel), encoding="utf-8").read()
        for _, a, b in tokens(text):
            word = text[a:b]
            if CJK.search(word):
                found.append((rel, line_of(text, a), word, "identifier"))
    return found


def cmd_check(root):
    found = find_names(root)
    for rel, line, word, what in found:
        print(f"{rel}:{line}: {what} '{word}' holds a CJK character; names are English "
              f"(docs/glossary.md)")
    return 1 if found else 0


def cmd_list(root):
    counts = {}
    for _, _, word, what in find_names(root):
        if what == "identifier":
            counts[word] = counts.get(word, 0) + 1
    for word, count in sorted(counts.items(), key=lambda kv: -kv[1]):
        print(f"{word}\t{count}")
    return 0


def cmd_apply(mapping_file, root):
    mapping = {}
    for line in open(mapping_file, encoding="utf-8"):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            old, new = line.split("\t")
            mapping[old] = new
    for rel in source_files(root):
        path = os.path.join(root, rel)
        text = open(path, encoding="utf-8").read()
        pieces, last = [], 0
        for _, a, b in tokens(text):
            new = mapping.get(text[a:b])
            if new is not None:
                pieces += [text[last:a], new]
                last = b
        if pieces:
            pieces.append(text[last:])
            with open(path, "w", encoding="utf-8") as f:
                f.write("".join(pieces))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] in ("check", "list"):
        root = argv[2] if len(argv) > 2 else "."
        return cmd_check(root) if argv[1] == "check" else cmd_list(root)
    if len(argv) >= 3 and argv[1] == "apply":
        return cmd_apply(argv[2], argv[3] if len(argv) > 3 else ".")
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

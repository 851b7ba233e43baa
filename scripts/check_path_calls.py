#!/usr/bin/env python3
"""Checks that no new file call by path enters the folders that work in places others write.

A project, the cloud folder and the relay are written by others: every folder below the one a caller
starts from is opened one at a time without following a link (common/folder.h), so that a folder
swapped for a link can never carry a read or a write elsewhere. A call that takes a whole path
(open, stat, mkdir, remove, rename, std::filesystem::..., a file stream, a libgit2 call that opens a
repository, an object store or an index by path) resolves every folder of it by name at that
moment, links and all. This check finds those calls in the sources of companion/, project/,
workspace/, export/ and desktop/ (tests left out) and refuses any beyond what the allow-list holds.

The allow-list (scripts/path_calls_allowed.txt) holds one file a line: its path, how many such calls
it makes, and why they are safe (a folder only this user writes, a file the author picked outside
any project, the folder a caller starts from, a check that reads nothing). A file making more calls
than its line allows is refused, and so is a line that allows more than the file makes: the list
only shrinks. The held-folder helper itself lives in common/, outside the folders checked.

A call relative to an open folder (openat, mkdirat, renameat, unlinkat, fstatat on a descriptor)
is no path call; one on AT_FDCWD is, and so is AT_FDCWD anywhere else (kept in a variable or a
field, or handed to a function of our own), since a call on that descriptor later takes its name as
a whole path. Comments and string literals are not read.

Usage: check_path_calls.py [repository root] [allow-list]
Exit 0 when every file holds, 1 with one line per file that does not.
"""

import pathlib
import sys

FOLDERS = ("companion", "project", "workspace", "export", "desktop")

from cjk_names import tokens

POSIX = {"open", "stat", "lstat", "mkdir", "unlink", "rmdir", "rename", "access", "opendir", "realpath", "chmod",
         "chown", "truncate", "creat", "symlink", "link", "readlink", "remove", "utime", "utimes", "chdir", "mkfifo",
         "statfs"}
# The C library's calls that have no namesake among our own functions, however they are written.
PLAIN = {"fopen", "opendir", "realpath"}
AT_CALLS = {"openat", "mkdirat", "unlinkat", "renameat", "renameat2", "fstatat", "faccessat", "readlinkat",
            "linkat", "symlinkat", "fchmodat"}
FILESYSTEM = {"create_directories", "create_directory", "create_symlink", "create_directory_symlink",
              "create_hard_link", "remove", "remove_all", "rename", "copy", "copy_file", "copy_symlink", "exists",
              "is_directory", "is_regular_file", "is_symlink", "is_empty", "is_fifo", "is_other", "status",
              "symlink_status", "file_size", "hard_link_count", "last_write_time", "directory_iterator",
              "recursive_directory_iterator", "permissions", "resize_file", "canonical", "weakly_canonical",
              "read_symlink", "space", "equivalent", "current_path"}
STREAMS = {"ifstream", "ofstream", "fstream"}
LIBGIT2 = {"git_repository_open", "git_repository_open_ext", "git_repository_open_bare", "git_repository_init",
           "git_repository_init_ext", "git_odb_open", "git_index_open", "git_odb_backend_loose",
           "git_odb_backend_pack", "git_config_open_ondisk", "git_repository_discover"}


def calls_in(text):
    """(line, call) of each path call in the source text; comments and literals are not read (the
    one tokenizer of scripts/cjk_names.py finds the names)."""
    names = [(start, end) for kind, start, end in tokens(text) if kind == "ident"]
    found = []

    def between(k):
        """The text between name k-1 and name k, without spaces."""
        return "".join(text[names[k - 1][1]:names[k][0]].split()) if k > 0 else None

    def called(end):
        return text[end:end + 64].lstrip().startswith("(")

    for k, (start, end) in enumerate(names):
        name = text[start:end]
        qualified = text[max(0, start - 2):start] == "::"
        # What stands right before the "::" (or the name): a class, an object or a namespace of our
        # own; a space or an operator before it leaves the system's call.
        at = start - 2 if qualified else start
        owner = text[at - 1] if at > 0 else " "
        ours = owner.isalnum() or owner in ("_", ">", ":", ".")
        call = None
        if name in POSIX and qualified and not ours and called(end):
            call = "::" + name
        elif name in PLAIN and not ours and called(end):
            call = name
        elif name in AT_CALLS and (not ours) and called(end) and k + 1 < len(names) and \
                text[names[k + 1][0]:names[k + 1][1]] == "AT_FDCWD" and between(k + 1) == "(":
            call = name + "(AT_FDCWD"
        elif name in FILESYSTEM and k > 0 and between(k) == "::" and text[names[k - 1][0]:names[k - 1][1]] == "fs":
            call = "fs::" + name
        elif name in FILESYSTEM and k > 1 and between(k) == "::" and between(k - 1) == "::" and \
                text[names[k - 2][0]:names[k - 1][1]].replace(" ", "") == "std::filesystem":
            call = "std::filesystem::" + name
        elif name in STREAMS and k > 0 and between(k) == "::" and text[names[k - 1][0]:names[k - 1][1]] == "std":
            call = "std::" + name
        elif name in LIBGIT2 and called(end):
            call = name
        elif name == "AT_FDCWD" and not (k > 0 and text[names[k - 1][0]:names[k - 1][1]] in AT_CALLS and
                                          between(k) == "("):
            # Not an AT call's first argument (counted there): the working folder handed on, for a
            # call that later takes its name as a whole path.
            call = "AT_FDCWD kept"
        if call:
            found.append((text.count("\n", 0, start) + 1, call))
    return found


def sources(root):
    for top in FOLDERS:
        for path in sorted((root / top).rglob("*")):
            rel = path.relative_to(root)
            if path.suffix in (".cpp", ".h") and "tests" not in rel.parts and path.is_file():
                yield rel.as_posix(), path


def read_allowed(path):
    allowed = {}
    problems = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 2)
        if len(fields) < 3 or not fields[1].isdigit():
            problems.append(f"{path.name}:{number}: expected '<file> <count> <why>'")
            continue
        allowed[fields[0]] = int(fields[1])
    return allowed, problems


def check(root, allowed_path):
    allowed, problems = read_allowed(allowed_path)
    seen = set()
    for rel, path in sources(root):
        calls = calls_in(path.read_text(encoding="utf-8"))
        if not calls and rel not in allowed:
            continue
        seen.add(rel)
        most = allowed.get(rel, 0)
        if len(calls) > most:
            where = ", ".join(f"{line}: {call}" for line, call in calls)
            problems.append(f"{rel}: {len(calls)} file calls by path where {most} are allowed ({where}); "
                            "go through a held folder (common/folder.h), or say in scripts/path_calls_allowed.txt "
                            "why the place is not one others write")
        elif len(calls) < most:
            problems.append(f"{rel}: allowed {most} file calls by path but makes {len(calls)}: lower its line "
                            "in scripts/path_calls_allowed.txt")
    for rel in sorted(set(allowed) - seen):
        problems.append(f"{rel}: in scripts/path_calls_allowed.txt but no such source")
    return problems


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    allowed = pathlib.Path(argv[2]) if len(argv) > 2 else root / "scripts" / "path_calls_allowed.txt"
    problems = check(root, allowed)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

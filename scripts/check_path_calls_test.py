#!/usr/bin/env python3
"""The path-call check refuses file calls by path planted in the folders it reads, passes those made
through an open folder and those its allow-list holds, and refuses an allow-list that says more than
the sources make."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE / "check_path_calls.py"


class Planted(unittest.TestCase):
    def run_check(self, files, allowed=""):
        """The check's verdict on a tree of `files` (path -> text) with the allow-list `allowed`."""
        root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        for folder in ("companion", "project", "workspace", "export", "desktop"):
            (root / folder).mkdir()
        for rel, text in files.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text, encoding="utf-8")
        allow = root / "allowed.txt"
        allow.write_text(allowed, encoding="utf-8")
        return subprocess.run([sys.executable, str(CHECK), str(root), str(allow)], capture_output=True, text=True)

    def test_each_kind_of_path_call_is_refused_with_its_file_and_line(self):
        cases = [
            ("project/a.cpp", 'void f() {\n  int fd = ::open(p.c_str(), O_RDONLY);\n}\n', "2: ::open"),
            ("workspace/b.cpp", "void f() { ::stat(p, &st); }\n", "1: ::stat"),
            ("companion/c.cpp", "void f() { fs::create_directories(dir, ec); }\n", "fs::create_directories"),
            ("desktop/x/d.cpp", "void f() { std::filesystem::remove_all(dir, ec); }\n", "std::filesystem::remove_all"),
            ("export/e.h", "inline void f() { std::ifstream in(path); }\n", "std::ifstream"),
            ("companion/g.cpp", "void f() { git_repository_open_ext(&r, p, 0, nullptr); }\n", "git_repository_open_ext"),
            ("project/h.cpp", "void f() { ::openat(AT_FDCWD, p, O_RDONLY); }\n", "openat(AT_FDCWD"),
            # The working folder kept for a later call, which then takes its name as a whole path.
            ("project/k.h", "struct F { int dir; const char* name; };\n"
                            "inline F at(const char* p) { return {AT_FDCWD, p}; }\n"
                            "inline int g(F f) { return ::openat(f.dir, f.name, O_RDONLY); }\n", "2: AT_FDCWD kept"),
            ("project/l.cpp", "void f() { int dir = AT_FDCWD; use(dir, p); }\n", "1: AT_FDCWD kept"),
            ("project/m.cpp", "void f() { read_at(AT_FDCWD, p); }\n", "1: AT_FDCWD kept"),
            ("project/i.cpp", "void f() { DIR* d = opendir(p); }\n", "opendir"),
            # A digit separator is no character literal that could hide the rest of the line.
            ("project/j.cpp", "void f() { long n = 1'000; ::unlink(p); }\n", "::unlink"),
        ]
        for rel, text, shown in cases:
            with self.subTest(rel):
                got = self.run_check({rel: text})
                self.assertEqual(got.returncode, 1, got.stdout)
                self.assertIn(rel, got.stdout)
                self.assertIn(shown, got.stdout)

    def test_calls_through_an_open_folder_and_words_in_comments_or_texts_pass(self):
        files = {
            "project/a.cpp": "void f(const Folder& d) {\n"
                             "  auto top = Folder::open(root);\n"
                             "  file.open(name);\n"
                             "  Fd fd(::openat(d.fd(), name, O_RDONLY | O_NOFOLLOW));\n"
                             "  ::mkdirat(d.fd(), name, 0777);\n"
                             "  // ::open(path) would follow a link here\n"
                             "  /* fs::remove_all(dir) */\n"
                             "  const char* why = \"::stat(p) by path\";\n"
                             "  auto raw = R\"(fs::rename(a, b))\";\n"
                             "}\n",
            # Tests and the held-folder helper's own folder are not read.
            "project/tests/a_test.cpp": "void f() { ::open(p, 0); }\n",
            "common/folder.cpp": "void f() { ::open(p, 0); }\n",
        }
        got = self.run_check(files)
        self.assertEqual((got.returncode, got.stdout), (0, ""))

    def test_the_allow_list_holds_its_count_and_only_shrinks(self):
        two = "void f() { ::stat(a, &s); fs::remove(b); }\n"
        cases = [
            ("as many as allowed", two, "project/a.cpp 2 data: a folder only this user writes\n", 0, ""),
            ("one more than allowed", two, "project/a.cpp 1 data: a folder only this user writes\n", 1,
             "2 file calls by path where 1 are allowed"),
            ("fewer than allowed", two, "project/a.cpp 3 data: a folder only this user writes\n", 1,
             "allowed 3 file calls by path but makes 2"),
            ("an entry without its reason", two, "project/a.cpp 2\n", 1, "expected '<file> <count> <why>'"),
            ("an entry for no source", two, "project/a.cpp 2 data\nproject/gone.cpp 1 data\n", 1,
             "project/gone.cpp: in scripts/path_calls_allowed.txt but no such source"),
        ]
        for what, text, allowed, code, said in cases:
            with self.subTest(what):
                got = self.run_check({"project/a.cpp": text}, allowed)
                self.assertEqual(got.returncode, code, got.stdout)
                self.assertIn(said, got.stdout)

    def test_the_tree_itself_holds(self):
        got = subprocess.run([sys.executable, str(CHECK), str(HERE.parent)], capture_output=True, text=True)
        self.assertEqual((got.returncode, got.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The name check finds a planted CJK identifier and lets Chinese texts and comments be."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cjk_names  # noqa: E402


def idents(code):
    return [code[a:b] for _, a, b in cjk_names.tokens(code)]


class Lexer(unittest.TestCase):
    def test_texts_and_comments_are_not_names(self):
        code = ('auto s = "组合"; char c = \'键\'; // 卡片 card\n'
                '/* 回收站 */ auto r = R"x(正文 "quoted" )x"; auto u = u8"定稿";\n'
                'int n = 1\'000; auto e = 1e-5;')
        self.assertEqual([w for w in idents(code) if cjk_names.CJK.search(w)], [])
        self.assertIn("n", idents(code))

    def test_mixed_names_are_found(self):
        self.assertEqual(idents("Status 落tree_yaml(int 键);"), ["Status", "落tree_yaml", "int", "键"])


class Check(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            return subprocess.run([sys.executable, os.path.join(HERE, "cjk_names.py"), "check", root],
                                  capture_output=True, text=True)

    def test_planted_identifier_fails(self):
        got = self.run_check({"a/x.cpp": 'int ok = 0;\nvoid 组合落盘() { auto s = "组合"; }\n'})
        self.assertEqual(got.returncode, 1)
        self.assertIn("a/x.cpp:2: identifier '组合落盘'", got.stdout)

    def test_planted_file_name_fails(self):
        self.assertEqual(self.run_check({"卡片/x.h": "int ok;\n"}).returncode, 1)

    def test_clean_tree_passes(self):
        got = self.run_check({"x.cpp": '// 卡片\nconst char* t = "回收站";\n'})
        self.assertEqual((got.returncode, got.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()

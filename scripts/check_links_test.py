#!/usr/bin/env python3
"""The link check passes calls that run down the window's libraries and refuses one that runs up,
whether or not the linker would have met it already."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE / "check_links.py"

# Three layers, lowest first: the ground floor, a feature using it, the views using both.
SOURCES = {
    "ground": {"app.cpp": "int notify() { return 1; }\n"},
    "feature": {"feature.cpp": "int notify();\nint save() { return notify() + 1; }\n"
                               "inline int shared() { return 3; }\nint use_shared() { return shared(); }\n"},
    "views": {"view.cpp": "int save();\nint draw() { return save(); }\n"},
}
DEPS = {"ground": [], "feature": ["ground"], "views": ["feature", "ground"]}


class Planted(unittest.TestCase):
    def build(self, extra=None, sources=SOURCES, deps=DEPS):
        """The check's verdict on the layers' archives; `extra` adds sources to a layer."""
        root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        lines = []
        for layer, files in sources.items():
            files = dict(files, **(extra or {}).get(layer, {}))
            objects = []
            for name, text in files.items():
                source = root / layer / name
                source.parent.mkdir(parents=True, exist_ok=True)
                source.write_text(text, encoding="utf-8")
                objects.append(str(source.with_suffix(".o")))
                subprocess.run(["c++", "-c", str(source), "-o", objects[-1]], check=True)
            archive = root / f"lib{layer}.a"
            subprocess.run(["ar", "rcs", str(archive), *objects], check=True)
            lines.append(f"{layer} {archive} {','.join(deps[layer])}")
        manifest = root / "manifest.txt"
        manifest.write_text("\n".join(lines) + "\n", encoding="utf-8")
        return subprocess.run([sys.executable, str(CHECK), str(manifest)], capture_output=True, text=True)

    def test_downward_calls_and_shared_inline_code_pass(self):
        got = self.build({"views": {"inline.cpp": "inline int shared() { return 3; }\nint more() { return shared(); }\n"}})
        self.assertEqual((got.returncode, got.stdout), (0, ""))

    def test_an_upward_call_is_refused_with_its_caller_and_callee(self):
        got = self.build({"ground": {"planted.cpp": "int draw();\nint plant() { return draw(); }\n"}})
        self.assertEqual(got.returncode, 1)
        self.assertIn("ground (planted.o) calls draw(), defined in views (view.o), which is not below it", got.stdout)

    def test_a_call_to_a_layer_beside_it_is_refused(self):
        sources = dict(SOURCES, side={"side.cpp": "int side() { return 2; }\n"})
        deps = dict(DEPS, side=["ground"])
        got = self.build({"feature": {"planted.cpp": "int side();\nint plant() { return side(); }\n"}}, sources, deps)
        self.assertEqual(got.returncode, 1)
        self.assertIn("feature (planted.o) calls side(), defined in side (side.o)", got.stdout)

    def test_template_code_only_a_layer_above_instantiates_is_refused(self):
        extra = {
            "views": {"box.cpp": "template <class T> T box(T v) { return v; }\ntemplate int box<int>(int);\n"},
            "ground": {"planted.cpp": "template <class T> T box(T v);\nextern template int box<int>(int);\n"
                                      "int plant() { return box(4); }\n"},
        }
        got = self.build(extra)
        self.assertEqual(got.returncode, 1)
        self.assertIn("ground (planted.o) calls int box<int>(int), defined in views (box.o)", got.stdout)

    def test_template_code_instantiated_below_and_above_passes(self):
        box = "template <class T> T box(T v) { return v; }\n"
        extra = {
            "views": {"box.cpp": box + "int wide() { return box(2); }\n"},
            "ground": {"box_low.cpp": box + "int narrow() { return box(1); }\n"},
            "feature": {"planted.cpp": "template <class T> T box(T v);\nextern template int box<int>(int);\n"
                                       "int plant() { return box(4); }\n"},
        }
        got = self.build(extra)
        self.assertEqual((got.returncode, got.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The layer check passes the repository as it stands and fails on a planted include that leaves what its
folder uses, in every spelling of an include."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
CHECK = HERE / "check_layers.py"

LAYERS = ("i18n:\napp: i18n\nlook (kit): app\nshell: app\ncards: shell\nsession: shell\nchat: shell\n"
          "views: cards session chat\n")
CMAKE = "set(TSM_FOLDERS common project export room desktop companion)\n"
GRAPH = "common:\nproject: common\nexport: common\nroom: common\ndesktop: project export room\ncompanion: project desktop/i18n\n"


def run(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class Planted(unittest.TestCase):
    def tree(self, files, pending=None):
        root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        base = {"CMakeLists.txt": CMAKE, "layers": GRAPH, "desktop/layers": LAYERS, "common/fs.h": "",
                "project/model.h": '#include "common/fs.h"\n', "export/book.h": "",
                "room/room.h": '#include <common/fs.h>\n#include "../common/fs.h"\n',
                "desktop/chat/chat.h": "", "desktop/cards/cards.h": '#include "cards_state.h"\n',
                "desktop/cards/cards_state.h": "",
                # common/ is reached through the folders desktop/ uses.
                "desktop/app/app.h": '#include "desktop/i18n/i18n.h"\n#include "common/fs.h"\n',
                "desktop/session/session.h": '#include "desktop/shell/shell.h"\n#include "desktop/app/app.h"\n',
                "desktop/i18n/i18n.h": "", "companion/cli.h": '#include "desktop/i18n/i18n.h"\n',
                "desktop/shell/shell.h": '#include "project/model.h"\n'}
        base.update(files)
        if pending is not None:
            base["scripts/layers_pending.txt"] = pending
        for name, text in base.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        return root

    def test_downward_includes_pass(self):
        self.assertEqual(run(self.tree({})).returncode, 0)

    def test_each_kind_of_upward_include_fails(self):
        cases = [
            ("desktop/shell/shell.cpp", '#include "desktop/session/session.h"\n', "from desktop/session/ above desktop/shell/"),
            # Two features over one: neither is declared to use the other, whichever is listed first.
            ("desktop/session/x.cpp", '#include "desktop/cards/cards.h"\n', "from desktop/cards/, which desktop/session/ does not use"),
            ("desktop/chat/x.cpp", '#include "desktop/cards/cards.h"\n', "from desktop/cards/, which desktop/chat/ does not use"),
            # A subfolder used alone opens no other part of its folder.
            ("companion/x.cpp", '#include "desktop/app/app.h"\n', "from desktop/, which companion/ does not use"),
            ("common/fs.cpp", '#include "project/model.h"\n', "from project/, which common/ does not use"),
            ("project/x.cpp", '#include "desktop/app/app.h"\n', "from desktop/, which project/ does not use"),
            # Two folders on one floor: neither is declared to use the other.
            ("room/room.cpp", '#include "export/book.h"\n', "export/book.h, from export/, which room/ does not use"),
            # Angle and relative spellings are the same include.
            ("desktop/cards/x.cpp", "#include <desktop/chat/chat.h>\n", "from desktop/chat/ above desktop/cards/"),
            ("desktop/cards/x.cpp", '#include "../chat/chat.h"\n', "../chat/chat.h (desktop/chat/chat.h), from desktop/chat/ above"),
            ("room/x.cpp", '#include "../export/book.h"\n', "from export/, which room/ does not use"),
            ("room/x.cpp", "#include <export/book.h>\n", "from export/, which room/ does not use"),
            ("room/x.cpp", '#include "../../elsewhere/a.h"\n', "outside the repository"),
            # A name a macro makes hides the file it names, wherever that is: refused with its line.
            ("desktop/cards/x.cpp", '#define H "desktop/chat/chat.h"\n#include H\n',
             "desktop/cards/x.cpp:2: includes H, which is no quoted or angled header name"),
            ("desktop/chat/x.cpp", '#define NAME(f) <desktop/f/f.h>\n  #  include NAME(shell)\n',
             "desktop/chat/x.cpp:2: includes NAME(shell), which is no"),
            ("desktop/look/theme.cpp", '#include "desktop/app/app.h"\n', "of the widget kit and gets no App"),
            ("desktop/orphan/x.cpp", "", "desktop/orphan/ has code but no place in desktop/layers"),
        ]
        for path, text, said in cases:
            got = run(self.tree({path: text}))
            self.assertEqual(got.returncode, 1, path)
            self.assertIn(said, got.stdout, path)

    def test_the_graph_must_agree_with_the_build(self):
        cases = [
            (GRAPH.replace("room: common\n", ""), "layers: room/ is built but has no line"),
            (GRAPH + "bench: common\n", "layers: bench/ is not a folder of the build"),
            (GRAPH.replace("export: common", "export: common fonts"), "export/ uses fonts/, which is not a folder of the build"),
            (GRAPH.replace("project: common", "project: common room"), "project/ uses room/, which the build lists at or after it"),
            (GRAPH.replace("common:", "common: common"), "common/ uses common/, which the build lists at or after it"),
        ]
        for graph, said in cases:
            got = run(self.tree({"layers": graph}))
            self.assertEqual(got.returncode, 1, said)
            self.assertIn(said, got.stdout, said)
        window = [
            (LAYERS.replace("app: i18n", "app: i18n shell"), "desktop/app/ uses desktop/shell/, which is listed at or after it"),
            (LAYERS.replace("chat: shell", "chat: shell pages"), "desktop/chat/ uses desktop/pages/, which has no line"),
        ]
        for graph, said in window:
            got = run(self.tree({"desktop/layers": graph}))
            self.assertEqual(got.returncode, 1, said)
            self.assertIn(said, got.stdout, said)

    def test_a_pending_include_passes_until_it_is_gone(self):
        upward = {"desktop/shell/shell.cpp": '#include "desktop/session/session.h"\n'}
        line = "desktop/shell/shell.cpp: desktop/session/session.h\n"
        self.assertEqual(run(self.tree(upward, pending=line)).returncode, 0)
        stale = run(self.tree({}, pending=line))
        self.assertEqual(stale.returncode, 1)
        self.assertIn("no longer runs upward", stale.stdout)

    def test_tests_are_not_checked(self):
        self.assertEqual(run(self.tree({"desktop/shell/tests/t.cpp": '#include "desktop/views/v.h"\n'})).returncode, 0)

    def test_the_repository_holds(self):
        got = run(ROOT)
        self.assertEqual((got.returncode, got.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()

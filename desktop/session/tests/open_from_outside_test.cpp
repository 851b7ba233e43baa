// Projects opened from outside the library: handed-over paths and links, a second launch, and the
// folder picker, through the stand-in companion (canned answers only for shapes it never gives).

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/pool/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/session/load.h"
#include "desktop/session/marker.h"
#include "desktop/session/resolve.h"
#include "desktop/session/session.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/single_instance.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using open_urls::HandedItem;
using tsm_session_test::SessionTest;
using Kind = HandedItem::Kind;

// Plays canned companion answers: each entry is (arguments the call starts with, its output).
struct StandinScript {
  // Held as a member so the setting shares the script's lifetime: the object has to stay alive
  // across the calls that are to get its answers.
  tsm_test::EnvScope env;
  explicit StandinScript(const fs::path& file,
                         const std::vector<std::pair<std::vector<std::string>, nlohmann::json>>& answers)
      : env({{"TESSOMAR_STANDIN_SCRIPT", file.string()}}) {
    nlohmann::json script = nlohmann::json::array();
    for (const auto& [match, out] : answers) {
      // The output is JSON text kept as a string inside JSON, so an answer of {"path": "/书"}
      // becomes {"match": ["--json", "open"], "stdout": ["{\"path\":\"/书\"}"]}.
      script.push_back({{"match", match}, {"stdout", {out.dump()}}});
    }
    tsm_test::write_file(file, script.dump());
  }
};

struct OpenFromOutside : SessionTest {
  OpenFromOutside() {
    // The queue of handed-over items belongs to the process, not to the app under test, so it is
    // emptied here and again in the destructor; otherwise one test's paths would be drained by the
    // next.
    open_urls::forget_pending();
    tsm_desktop_test::state_of(app.account()).signed_in = true;
  }
  ~OpenFromOutside() override { open_urls::forget_pending(); }
  // Waits for the background work, then delivers its results. The second pass takes up events
  // posted while the first was running. Work that those results start in the pool is not waited
  // for, which is why tests of a whole open poll with qWaitFor instead.
  void settle() {
    tessomar_desktop::work_pool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
};

// The first three URLs decode to a NUL, a line feed and a DEL and are left out without stopping
// the rest. The other two show that a space and UTF-8 bytes are decoded, and that the folder's
// trailing slash goes.
TEST(HandedOver, FileUrlsWithControlCharactersAreDropped) {
  const std::vector<HandedItem> got =
      open_urls::classify({"file:///a/b%00c", "file:///a/b%0Ac", "file:///a/%7Fx", "file:///a/My%20Book/", "file:///a/%E4%B8%AD"});
  EXPECT_EQ(got, (std::vector<HandedItem>{{Kind::path, "/a/My Book"}, {Kind::path, "/a/中"}}));
}

TEST(HandedOver, ADrainTakesTheNewestAndKeepsOnlyTheNewestOfTheOtherKind) {
  open_urls::forget_pending();
  open_urls::enqueue_handed({{Kind::path, "/A"}, {Kind::path, "/B"}, {Kind::link, "tessomar://join/C"}, {Kind::path, "/D"}});
  // /D is the newest of the four, so it is taken. The older paths /A and /B go with it, while the
  // link stays because it is of the other kind.
  EXPECT_EQ(open_urls::take_newest(), (HandedItem{Kind::path, "/D"}));
  EXPECT_EQ(open_urls::pending(), (std::vector<HandedItem>{{Kind::link, "tessomar://join/C"}}));
  // With the link still waiting, eight more paths make nine items, one more than the eight counted
  // below.
  for (int i = 0; i < 8; ++i) open_urls::enqueue_handed({{Kind::path, "/p" + std::to_string(i)}});
  open_urls::put_link_back("tessomar://join/E");
  const std::vector<HandedItem> kept = open_urls::pending();
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.front(), (HandedItem{Kind::link, "tessomar://join/E"}));
  // The link put back takes the front and the count stays at eight, so the last place holds /p6
  // and not /p7.
  EXPECT_EQ(kept.back(), (HandedItem{Kind::path, "/p6"}));
  open_urls::forget_pending();
  EXPECT_FALSE(open_urls::take_newest().has_value());
}

TEST(ResolveProject, TheAnswerMustNameAnAbsoluteRoot) {
  tsm_test::TempDir tmp;
  const struct {
    // Written with double braces, {{key, value}}, because the JSON library reads that as an
    // object; a single pair of braces round two strings would give an array.
    nlohmann::json answer;
    // Empty when the answer must be refused; error then holds the whole expected message.
    std::optional<std::string> root;
    std::string error;
  } cases[] = {{{{"path", "/书"}}, "/书", ""},
               {{{"root", "/书"}}, std::nullopt, "结果里没有项目路径"},
               {{{"path", 7}}, std::nullopt, "结果里没有项目路径"},
               {{{"path", "书"}}, std::nullopt, "返回的项目路径无效：书"},
               {{{"path", ""}}, std::nullopt, "返回的项目路径无效："}};
  for (const auto& c : cases) {
    // The match covers just the leading arguments, so the same script answers whatever path
    // follows "open". Each case writes the file anew.
    StandinScript script(tmp / "script.json", {{{"--json", "open"}, c.answer}});
    // The path asked about lies below the root the good answer names, so a result of "/书" can come
    // from the answer alone and not from the argument.
    Fallible<std::string> got = session::resolve_project("/书/卷一");
    if (c.root) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(got.value(), *c.root);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, FailureKind::unreadable);
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

TEST(Precheck, TheDryRunsRecordIsReadWholeOrRefusedWithItsReason) {
  tsm_test::TempDir tmp;
  // A record with every value of its right type. It also carries a key the reader does not know
  // and an over_limit of true, and neither makes the reading fail.
  const nlohmann::json good = {{"files", 3},         {"bytes", 10},          {"folders", 1},
                               {"formats", {{"md", 2}, {"txt", 1}}},      {"cloud_placeholders", 0},
                               {"already_project", false}, {"over_limit", true}, {"extra", 1}};
  {
    StandinScript script(tmp / "script.json", {{{"--json", "init"}, good}});
    auto read = session::precheck_folder("/书");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read.value().files, 3u);
    EXPECT_EQ(read.value().formats.at("txt"), 1u);
    EXPECT_TRUE(read.value().over_limit);
  }
  // One key each for a number, an object and a boolean. A string in its place spoils the whole
  // record, even though the other values are still good.
  for (const char* key : {"files", "formats", "already_project"}) {
    // Copied afresh for each key, so a refusal can be put down to that one value.
    nlohmann::json wrong = good;
    wrong[key] = "x";
    StandinScript script(tmp / "script.json", {{{"--json", "init"}, wrong}});
    auto got = session::precheck_folder("/书");
    ASSERT_FALSE(got) << key;
    EXPECT_EQ(got.error().kind, FailureKind::unreadable) << key;
    // Just the start is compared; the reason that follows the bracket depends on which key was
    // wrong.
    EXPECT_TRUE(got.error().message.starts_with("读不懂预检结果（")) << got.error().message;
  }
}

TEST_F(OpenFromOutside, AHandedOverPathOpensItsProjectOnceTheAuthorIsFree) {
  const fs::path root = make_book("书");
  // A folder inside the project is handed over, not its root, so the path has to be resolved
  // before anything can open.
  open_urls::enqueue_handed({{Kind::path, (root / "卷一").string()}});

  // Busy with an import: the path waits in the queue.
  tsm_desktop_test::state_of(app.library()).lifecycle.import_busy = true;
  app.session().drain_pending();
  EXPECT_EQ(open_urls::pending().size(), 1u);
  tsm_desktop_test::state_of(app.library()).lifecycle.import_busy = false;

  app.session().drain_pending();
  // Set as soon as the drain takes the path, while the project is still being found, and cleared
  // again by the time the project is in the window.
  EXPECT_TRUE(app.session().state().open_picking);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 10000)) << app.toast().text.value_or("");
  EXPECT_FALSE(app.session().state().open_picking);
  EXPECT_EQ(app.session().project()->root(), root);
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
}

TEST_F(OpenFromOutside, AHandedOverPlainFolderIsOfferedAsTheProjectItMayBecome) {
  // A path that is nothing: refused with the path named.
  const fs::path missing = env.tmp / "\u6563\u7a3f";
  app.session().open_path_from_system(missing.string());
  settle();
  EXPECT_EQ(app.session().project(), nullptr);
  ASSERT_TRUE(app.toast().text.has_value());
  EXPECT_TRUE(app.toast().is_error);
  // The message has to name the folder, so that the author can tell which of several paths was
  // refused.
  EXPECT_NE(app.toast().text->find("\u6563\u7a3f"), std::string::npos) << *app.toast().text;

  // A folder of writing in no project: offered for adoption, as the picker offers it.
  fs::create_directories(missing);
  // The same path that was refused above now exists and holds a text, and that alone turns the
  // refusal into an offer.
  tsm_test::write_file(missing / "\u4e00.md", "\u4e00\n");
  app.session().open_path_from_system(missing.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.library().state().lifecycle.init_confirm.has_value(); }, 10000))
      << app.toast().text.value_or("");
  EXPECT_EQ(app.library().state().lifecycle.init_confirm->path, missing.string());
  // The offer waits in init_confirm for the author's answer; until then no project is opened.
  EXPECT_EQ(app.session().project(), nullptr);
}

TEST_F(OpenFromOutside, AHandedOverCardFileOpensThatCard) {
  const fs::path root = make_book("\u4e66");
  // The title of the card in the editor, or an empty string while no card is being edited or its
  // id is not in the list, so it can be polled before the project has opened.
  const auto editing = [&] {
    const Card* c = app.save().state().editing_id ? app.session().card(*app.save().state().editing_id) : nullptr;
    return c != nullptr ? c->title : std::string();
  };
  app.session().open_path_from_system((root / "\u5377\u4e00" / "\u4e59.md").string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return editing() == "\u4e59"; }, 10000)) << app.toast().text.value_or("");
  EXPECT_EQ(app.session().project()->root(), root);

  // A card of the project already open opens in place.
  const Generation opens = app.session().state().open_generation;
  app.session().open_path_from_system((root / "\u5377\u4e8c" / "\u4e01.md").string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return editing() == "\u4e01"; }, 10000)) << app.toast().text.value_or("");
  EXPECT_EQ(app.session().state().open_generation, opens);
}

// A launch handed a card opens that card's project alone: neither the last project nor, on a first
// run, the guide is opened beside it, and no start-up mark is left for the next start.
TEST_F(OpenFromOutside, ALaunchHandedACardOpensItsProjectAlone) {
  const fs::path root = make_book("\u4e66");
  const fs::path last = make_book("\u4e0a\u6b21");
  struct Case {
    const char* name;
    std::optional<fs::path> last_project;
  };
  // The order matters: the first run has to come before the case that stores last_project, since
  // the preference is not taken back.
  for (const Case& c : {Case{"a first run", std::nullopt}, Case{"the last project remembered", last}}) {
    SCOPED_TRACE(c.name);
    if (c.last_project) {
      ASSERT_TRUE(tessomar_workspace::pref_set("last_project", c.last_project->string()));
    }
    // Queued before the start-up open, which has to see the waiting path to leave the opening to
    // the drain that follows.
    open_urls::enqueue_handed({{Kind::path, (root / "\u5377\u4e00" / "\u4e59.md").string()}});
    app.session().startup_open();
    EXPECT_FALSE(app.session().state().opening_path.has_value()) << "nothing opened ahead of the card";
    EXPECT_FALSE(fs::exists(session::marker_path()));
    app.session().drain_pending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr && app.save().state().editing_id; }, 10000))
        << app.toast().text.value_or("");
    EXPECT_EQ(app.session().project()->root(), root);
    EXPECT_EQ(app.session().card(*app.save().state().editing_id)->title, "\u4e59");
    EXPECT_FALSE(fs::exists(session::demo_root())) << "no guide made";
    // Without this the next wait would be met at once by the project and card of the case before.
    app.session().unload();
  }
  // The card last written in, handed over, is put in the editor once.
  const std::uint64_t texts_before = app.editor()->whole_texts();
  open_urls::enqueue_handed({{Kind::path, (root / "\u5377\u4e00" / "\u4e59.md").string()}});
  app.session().drain_pending();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr && app.save().state().editing_id; }, 10000));
  EXPECT_EQ(app.session().card(*app.save().state().editing_id)->title, "\u4e59");
  // A rise of two would mean that the open put the remembered card in the editor and the hand-over
  // then set the same text again.
  EXPECT_EQ(app.editor()->whole_texts(), texts_before + 1);
}

TEST_F(OpenFromOutside, ASecondLaunchHandsItsUrlOverAndTheRunningWindowOpensIt) {
  const fs::path root = make_book("第二次 打开");
  const std::string socket = *instance_socket_path();
  // Stands in for the running window: what the second launch sends goes through the handler into
  // the same queue the session drains.
  InstanceServer server([](const std::vector<std::string>& items, const std::string&) { open_urls::install_handler(items); });
  ASSERT_TRUE(server.listen(socket));

  const QString url = QUrl::fromLocalFile(QString::fromStdString(root.string())).toString(QUrl::FullyEncoded);
  // The project's name has a space so that the URL is really encoded; the queue is later compared
  // with the plain path, which proves the decoding.
  ASSERT_TRUE(url.contains("%20"));
  QProcess second;
  second.start(QStringLiteral(TSM_DESKTOP_PROGRAM), {url});
  // Polled through the event loop, so this process goes on handling events while the second one
  // runs; a blocking wait would stop them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
  // Checked before the exit code, which means nothing after a crash.
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);

  // The second process may end before its item has reached the queue, so the arrival is waited for
  // separately.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !open_urls::pending().empty(); }, 20000));
  EXPECT_EQ(open_urls::pending(), (std::vector<HandedItem>{{Kind::path, root.string()}}));
  app.session().drain_pending();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 10000)) << app.toast().text.value_or("");
  EXPECT_EQ(app.session().project()->root(), root);
}

TEST_F(OpenFromOutside, ThePickerOpensAProjectOffersAFolderOrEndsQuietly) {
  const fs::path root = make_book("书");
  const fs::path plain = env.tmp / "散稿";
  fs::create_directories(plain);
  std::vector<std::string> asked;
  std::optional<std::string> answer;
  // Replaces the real dialog. It reads answer by reference, so each step below sets the next
  // choice by assigning to it; an empty answer is a cancel.
  app.session().pick_folder = [&](QWidget*, const std::string& label) {
    asked.push_back(label);
    return answer;
  };

  // Cancelled: nothing changes and the picker can be used again at once.
  app.session().open_project_picker();
  EXPECT_TRUE(app.session().state().open_picking);
  app.session().open_project_picker();
  // The first call has not finished, so the second is turned away with a message. The single
  // prompt recorded below confirms that it never reached the dialog.
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("cmdk.open_project_busy")));
  settle();
  EXPECT_EQ(asked, std::vector<std::string>{std::string(i18n::tr("open_project.prompt"))});
  EXPECT_FALSE(app.session().state().open_picking);

  // A card file inside the project is chosen, and the project's root is what opens.
  answer = (root / "卷一" / "乙.md").string();
  app.session().open_project_picker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 10000)) << app.toast().text.value_or("");
  EXPECT_EQ(app.session().project()->root(), root);

  tsm_test::write_file(plain / "一.md", "一\n");
  tsm_test::write_file(plain / "二.md", "二\n");
  answer = plain.string();
  app.session().open_project_picker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.library().state().lifecycle.init_confirm.has_value(); }, 10000))
      << app.toast().text.value_or("");
  EXPECT_EQ(app.library().state().lifecycle.init_confirm->path, plain.string());
  // The two files written above, as counted by the dry run that comes before the offer.
  EXPECT_EQ(app.library().state().lifecycle.init_confirm->precheck.files, 2u);
  EXPECT_FALSE(app.library().state().lifecycle.init_confirm->precheck.already_project);
  // A folder being made a project keeps the picker shut.
  app.session().open_project_picker();
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("cmdk.init_busy")));
}

TEST_F(OpenFromOutside, WhenTheEditorCannotBeSavedNoDialogOpens) {
  bool asked = false;
  app.session().pick_folder = [&](QWidget*, const std::string&) {
    asked = true;
    return std::optional<std::string>();
  };
  // Unsaved text together with a project folder on the move makes saving impossible, and the
  // picker has to find that out before it asks for a folder.
  tsm_desktop_test::state_of(app.save()).dirty = true;
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  app.session().open_project_picker();
  settle();
  EXPECT_FALSE(asked);
  // The refusal must not leave the picker marked busy, or later calls would be turned away.
  EXPECT_FALSE(app.session().state().open_picking);
}

}  // namespace
}  // namespace tessomar_desktop

// Cloud backup from the window, against the stand-in companion and its folder standing for the
// cloud: the status and the library's cloud flags, turning on, backing up now, rebuilding, the
// enrolment queue and turning off.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/fs.h"
#include "desktop/account/account.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/update/failures.h"
#include "desktop/update/tests/fake_works.h"
#include "desktop/update/update.h"
#include "workspace/project_trash.h"
#include "workspace/store.h"

namespace tsm_studio_test {
namespace {

using tessomar_desktop::library::CloudFlag;

const std::string kPassphrase = "雨夜听风 remember";

struct CloudTest : StudioTest {
  CloudTest() {
    standin.log();
    standin.set("TESSOMAR_CLOUD", (env.tmp / "cloud").string());
    app.set_toast_timer([](int, std::function<void()>) {});
  }
  ~CloudTest() override { tsm_desktop_test::finish_background_work(); }

  cloud::Cloud& cloud() { return app.cloud(); }
  const CloudState& st() { return app.cloud().state(); }
  // The window's background work done and drawn, a pull of every book included: it is a stream,
  // which the fixture's own settling does not wait for.
  void settle() {
    StudioTest::settle();
    if (st().pull_busy) {
      EXPECT_TRUE(wait_settled([this] { return !st().pull_busy; }));
    }
  }
  static nlohmann::json failing(std::vector<std::string> match, const std::string& code) {
    return {{"match", std::move(match)},
            {"stdout", {nlohmann::json({{"error", {{"code", code}, {"message", "m"}}}}).dump()}},
            {"exit", 1}};
  }
  // The `sync` calls the companion got, each as its words after "sync".
  std::vector<std::string> sync_calls() {
    std::vector<std::string> out;
    for (const std::vector<std::string>& args : calls()) {
      auto at = std::find(args.begin(), args.end(), "sync");
      if (at == args.end()) continue;
      std::string words;
      for (auto it = at + 1; it != args.end(); ++it) words += (words.empty() ? "" : " ") + *it;
      out.push_back(words);
    }
    return out;
  }
  // The text of the notice whose ✕ is `id`, when it is shown.
  std::optional<std::string> notice(const char* id) {
    QWidget* icon = find(id);
    if (icon == nullptr || !icon->isVisible()) return std::nullopt;
    for (const QLabel* label : icon->parentWidget()->findChildren<QLabel*>()) {
      if (label != icon) return label->text().toStdString();
    }
    return std::nullopt;
  }
  // The recovery passphrase typed twice, as the guide and the settings ask for it.
  void type_new_passphrase(const std::string& passphrase = kPassphrase) {
    for (TextInput* input : {app.cloud().backup_passphrase_input(), app.cloud().backup_passphrase_again_input()}) {
      input->clear();
      if (input->isVisible()) {
        tsm_desktop_test::type_text(input->editor_widget(), ui::qs(passphrase));
      } else {
        input->set_text(passphrase);
      }
    }
  }
  // Turns backup on from the guide with a new passphrase.
  void turn_on() {
    cloud().open_sync_guide();
    settle();
    type_new_passphrase();
    cloud().confirm_enable();
    settle();
  }
  void click(const char* id) {
    QWidget* w = find(id);
    ASSERT_NE(w, nullptr) << id;
    ASSERT_TRUE(w->isVisible()) << id;
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }
  // Every project of the library has the cloud flag `want`.
  void expect_flags(CloudFlag want) {
    const std::optional<library::ProjectFlags> flags = app.library().cloud_flags();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->size(), app.library().state().rows.size());
    for (const auto& [root, flag] : *flags) EXPECT_EQ(flag.flag, want) << root;
  }
  // Two books more in the library, the settings page on its storage category.
  void add_two_books() {
    open_and_wait(make_book("\u96e8").string());
    open_and_wait(make_book("Sun").string());
    app.library().refresh();
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(SettingsCategory::store);
    settle();
  }
  // Two books in the library, the settings page on its storage category with the status read.
  void library_of_two() {
    add_two_books();
    ASSERT_EQ(app.library().state().rows.size(), 2u);
    ASSERT_TRUE(st().sync_pane && st().sync_pane->held());
  }
};

// On the smallest window the guide's body scrolls between its heading and its buttons: the second
// passphrase field never runs under Turn it on, and it can be scrolled to and typed into.
TEST_F(CloudTest, OnTheSmallestWindowTheGuidesFieldsScrollClearOfItsButtons) {
  library_of_two();
  window.resize(tessomar_desktop::kWindowMinWidth, tessomar_desktop::kWindowMinHeight);
  click("sync-enable");
  settle();
  TextInput* again = app.cloud().backup_passphrase_again_input();
  ASSERT_TRUE(again->isVisible());
  // What shows of the field: its place within the body's scrolled view.
  QWidget* view = again;
  while (view != nullptr && qobject_cast<QScrollArea*>(view) == nullptr) view = view->parentWidget();
  ASSERT_NE(view, nullptr);
  QWidget* port = static_cast<QScrollArea*>(view)->viewport();
  const QRect shown = QRect(again->mapTo(&window, QPoint(0, 0)), again->size()) &
                      QRect(port->mapTo(&window, QPoint(0, 0)), port->size());
  for (const char* id : {"sync-guide-go", "sync-guide-cancel"}) {
    QWidget* button = find(id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(tsm_desktop_test::drawn_whole(button), "") << id;
    EXPECT_FALSE(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()).intersects(shown)) << id;
  }
  type_new_passphrase();
  EXPECT_EQ(again->text(), kPassphrase);
}

TEST_F(CloudTest, TurningOnEnrolsEveryBookAndTheLibraryShowsThemBackedUp) {
  library_of_two();
  EXPECT_FALSE(st().sync_pane->status.enabled);
  expect_flags(CloudFlag::off);
  click("sync-enable");
  EXPECT_EQ(find<QLabel>("sync-guide-step")->text().toStdString(), i18n::trf("guide.step_of", {{"k", "1"}, {"n", "2"}}));
  EXPECT_TRUE(find("sync-guide-go")->isVisible());
  // A new backup takes its recovery passphrase twice, the same each time and 8 characters at least.
  ASSERT_TRUE(find("sync-guide-passphrase")->isVisible());
  type_new_passphrase("短");
  click("sync-guide-go");
  EXPECT_EQ(st().sync_guide, SyncGuide::intro);
  ASSERT_TRUE(st().guide_error);
  EXPECT_EQ(st().guide_error->text, i18n::Phrase::of("sync.err_passphrase_short"));
  type_new_passphrase();
  tsm_desktop_test::type_text(app.cloud().backup_passphrase_again_input()->editor_widget(), "!");
  click("sync-guide-go");
  EXPECT_EQ(st().guide_error->text, i18n::Phrase::of("guide.passphrase_mismatch"));
  const std::vector<std::string> refused = sync_calls();
  EXPECT_EQ(std::count(refused.begin(), refused.end(), "enable --passphrase-stdin"), 0);
  type_new_passphrase();
  click("sync-guide-go");
  // The passphrase went on standard input only, and the inputs let go of it.
  EXPECT_TRUE(app.cloud().backup_passphrase_input()->text().empty());
  EXPECT_TRUE(app.cloud().backup_passphrase_again_input()->text().empty());
  EXPECT_EQ(tsm_test::read_file(env.tmp / "calls.jsonl").find(kPassphrase), std::string::npos);
  EXPECT_EQ(st().sync_guide, SyncGuide::result);
  ASSERT_EQ(st().upload_all.kind, UploadAll::Kind::finished);
  EXPECT_EQ(st().upload_all.receipt, (sync_wire::OnAllReceipt{2, 0, 0, 0}));
  EXPECT_EQ(find<QLabel>("sync-guide-status")->text().contains("2"), true);
  EXPECT_FALSE(find("sync-guide-retry")->isVisible());
  // The status read after turning on runs beside the enrolment.
  std::vector<std::string> ran = sync_calls();
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"enable --passphrase-stdin", "on --all", "status --with-syncing",
                                           "status --with-syncing", "status --with-syncing"}));
  expect_flags(CloudFlag::on);
  EXPECT_FALSE(st().sync_status_mismatch);
  click("sync-guide-done");
  EXPECT_FALSE(find("sync-guide-done")->isVisible());
  EXPECT_TRUE(find("sync-push-now")->isVisible());
  EXPECT_TRUE(find("sync-stop-open")->isVisible());
}

TEST_F(CloudTest, AStatusThatCannotBeReadKeepsTheLastFlagsAndALateAnswerChangesNothing) {
  library_of_two();
  const auto flags_before = app.library().cloud_flags();
  const std::string rain = app.library().state().rows[0].root;
  script({{{"match", {"--json", "sync", "status"}},
           {"stdout", {nlohmann::json({{"enabled", true}, {"generation", 1}, {"local_books", 2}, {"books_off", nlohmann::json::array()},
                                       {"skipped", {{{"path", rain}}}},
                                       {"books", {{{"title", "t"}, {"path", rain}, {"state", "on"}}}}})
                           .dump()}}}});
  cloud().refresh_sync();
  settle();
  ASSERT_EQ(st().sync_pane->kind, SyncPane::Kind::error);
  EXPECT_NE(st().sync_pane->error.text().find(rain), std::string::npos);
  EXPECT_TRUE(st().sync_status_mismatch);
  EXPECT_EQ(app.library().cloud_flags(), flags_before);
  EXPECT_TRUE(find("sync-retry")->isVisible());

  // A refresh whose answer comes after a newer one started leaves the pane loading.
  standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  cloud().refresh_sync();
  tsm_desktop_test::state_of(cloud()).sync_generation += 1;
  settle();
  EXPECT_EQ(st().sync_pane->kind, SyncPane::Kind::loading);
}

TEST_F(CloudTest, APushIsRecordedEvenWhenAStatusRefreshStartsMeanwhile) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  click("sync-push-now");
  EXPECT_TRUE(st().push_busy || tessomar_workspace::pref_get("last_push_at").has_value());
  // The push and a refresh (a visit to the projects page) at once.
  cloud().backup_now();
  app.shell().navigate(Screen::projects);
  settle();
  EXPECT_FALSE(st().push_busy);
  EXPECT_TRUE(tessomar_workspace::pref_get("last_push_at").has_value());
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("sync.push_done")));

  // A push that ends without `committed` true is partial; one that needs a rebuild offers it and
  // starts nothing by itself.
  ASSERT_TRUE(tessomar_workspace::pref_set("last_push_at", "7"));
  script({{{"match", {"--json", "sync", "push"}}, {"stdout", {R"({"committed":"yes"})"}}}});
  cloud().backup_now();
  settle();
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("sync.push_partial")));
  EXPECT_EQ(tessomar_workspace::pref_get("last_push_at"), "7");
  script(nlohmann::json::array({failing({"--json", "sync", "push"}, "sync.needs_rebuild")}));
  app.shell().navigate(Screen::settings);
  settle();
  cloud().backup_now();
  settle();
  ASSERT_TRUE(st().backup_error);
  EXPECT_TRUE(st().backup_error->needs_rebuild);
  const std::vector<std::string> before = sync_calls();
  EXPECT_EQ(std::count(before.begin(), before.end(), "rebuild --yes"), 0);
  // The rebuild button speaks the language the window speaks now, not the one it was made in.
  app.shell().set_lang(true);
  settle();
  const auto shown_rebuild_label = [this] {
    for (QPushButton* b : window.findChildren<QPushButton*>("sync-rebuild-modal")) {
      if (b->isVisible()) return b->text();
    }
    return QString();
  };
  EXPECT_EQ(shown_rebuild_label(), ui::trq("sync.rebuild_btn"));
  app.shell().set_lang(false);
  settle();
  EXPECT_EQ(shown_rebuild_label(), ui::trq("sync.rebuild_btn"));
  standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  click("sync-rebuild-modal");
  const std::vector<std::string> after = sync_calls();
  const auto rebuilt = std::find(after.begin(), after.end(), "rebuild --yes");
  ASSERT_NE(rebuilt, after.end());
  EXPECT_NE(std::find(rebuilt, after.end(), "on --all"), after.end());
  EXPECT_FALSE(st().backup_error);
}

TEST_F(CloudTest, APushWhoseTimeCannotBeStoredSaysSo) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  ASSERT_TRUE(tessomar_workspace::pref_set("last_push_at", "7"));
  script({{{"match", {"--json", "sync", "push"}}, {"stdout", {R"({"committed":true})"}}}});
  // A folder where the store's file was: no preference can be written any more.
  const tessomar_common::Result<fs::path> store = tessomar_workspace::active_store_file_at(tessomar_common::root());
  ASSERT_TRUE(store.ok());
  fs::remove(*store);
  fs::create_directory(*store);
  cloud().backup_now();
  settle();
  EXPECT_FALSE(st().push_busy);
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("sync.push_done_time_unstored")));
}

TEST_F(CloudTest, BooksMadeWhileTheStatusIsUnknownAreEnrolledOnceOrGivenUpWithOneNotice) {
  const fs::path a = env.tmp / "a";
  const fs::path b = env.tmp / "b";
  for (const fs::path& p : {a, b}) tsm_desktop_test::write_small_book(p, p.filename().string());
  script(nlohmann::json::array({failing({"--json", "sync", "status"}, "sync.not_enabled")}));
  cloud().auto_enroll_new_book(a.string());
  cloud().auto_enroll_new_book(a.string() + "/");
  cloud().auto_enroll_new_book(b.string());
  EXPECT_EQ(st().pending_enrolls.size(), 2u);
  settle();
  EXPECT_TRUE(st().pending_enrolls.empty());
  const std::string notice = i18n::trf("sync.enroll_unknown", {{"n", "2"}});
  EXPECT_EQ(app.toast().text, notice);
  ASSERT_TRUE(st().backup_error);
  EXPECT_EQ(st().backup_error->text.text(), notice);
  ASSERT_EQ(st().sync_pane->kind, SyncPane::Kind::error);
  EXPECT_EQ(st().sync_pane->error, i18n::Phrase::of("sync.err_not_enabled"));

  // With backup running, each queued book is enrolled once.
  standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  ASSERT_TRUE(jobs::call({"--json", "sync", "enable", "--passphrase-stdin"},
                         {.limit = std::chrono::seconds(60), .input = kPassphrase, .feed = jobs::Feed::exact}));
  cloud().auto_enroll_new_book(a.string());
  cloud().auto_enroll_new_book(b.string());
  settle();
  std::vector<std::string> enrolled;
  for (const std::vector<std::string>& args : calls()) {
    if (args.size() == 5 && args[1] == "--project" && args[3] == "sync" && args[4] == "on") enrolled.push_back(args[2]);
  }
  std::sort(enrolled.begin(), enrolled.end());
  EXPECT_EQ(enrolled, (std::vector<std::string>{a.string(), b.string()}));
}

TEST_F(CloudTest, TurningOffIsConfirmedRefusedWhileBackupRunsAndVoidedByAnAccountChange) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  tsm_desktop_test::state_of(cloud()).push_busy = true;
  click("sync-stop-open");
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("sync.stop_busy")));
  EXPECT_FALSE(st().stop_dialog_open);
  tsm_desktop_test::state_of(cloud()).push_busy = false;
  app.notify();
  settle();
  click("sync-stop-open");
  ASSERT_TRUE(find("sync-stop-box")->isVisible());
  QTest::mouseClick(find("sync-stop-box"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(st().stop_dialog_open);  // a click inside the box keeps it
  click("sync.turn_off_confirm");
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("sync.stopped")));
  EXPECT_TRUE(st().sync_pane->status.enabled);
  EXPECT_EQ(st().sync_pane->status.syncing, false);
  EXPECT_TRUE(find("sync-enable")->isVisible());

  // An account change voids every answer still to come and frees the operations at once.
  cloud().backup_now();
  cloud().clear_sync_state();
  EXPECT_FALSE(st().push_busy);
  EXPECT_FALSE(st().sync_pane);
  tsm_desktop_test::toast_of(app).text.reset();
  settle();
  EXPECT_FALSE(app.toast().text);
  EXPECT_FALSE(app.library().cloud_flags());
}


TEST_F(CloudTest, OneBookGoesInAndOutOfBackupFromItsDialog) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  const std::string rain = app.library().state().rows[0].root;
  const std::string title = app.library().state().rows[0].title;
  // Backed up: the menu offers stopping its backup, and the dialog takes it out.
  expect_flags(CloudFlag::on);
  cloud().open_shelf(rain, title, true);
  settle();
  EXPECT_EQ(find<QLabel>("shelf-title")->text().toStdString(),
            std::string(i18n::tr("shelf.title_off")) + "\uff1a\u300a" + title + "\u300b");
  click("shelf-go");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !st().shelf->running;
  }, 60000));
  EXPECT_EQ(st().shelf->note, i18n::Phrase::of("shelf.done_off"));
  EXPECT_FALSE(st().shelf->error);
  click("shelf-close");
  EXPECT_FALSE(st().shelf);
  settle();
  ASSERT_TRUE(app.library().cloud_flags());
  EXPECT_EQ(app.library().cloud_flags()->at(rain).flag, CloudFlag::off);

  // Put back in through the status check of `open_shelf_on`.
  cloud().open_shelf_on(rain, title);
  settle();
  ASSERT_TRUE(st().shelf);
  EXPECT_FALSE(st().shelf->off);
  click("shelf-go");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !st().shelf->running;
  }, 60000));
  EXPECT_EQ(st().shelf->note, i18n::Phrase::of("shelf.done_on")) << st().shelf->error.value_or(i18n::Phrase());

  // A run that fails asking for a rebuild offers it and starts nothing by itself; a cancelled run
  // ends in its note, not an error.
  script(nlohmann::json::array({failing({"--json", "--project", rain, "sync", "on"}, "sync.needs_rebuild")}));
  click("shelf-go");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !st().shelf->running;
  }, 60000));
  EXPECT_TRUE(st().shelf->needs_rebuild);
  EXPECT_EQ(st().shelf->error, i18n::Phrase::of("sync.err_needs_rebuild"));
  const std::vector<std::string> ran = sync_calls();
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "rebuild --yes"), 0);
  script(nlohmann::json::array({{{"match", {"--json", "--project", rain, "sync", "on"}}, {"hang", true}}}));
  click("shelf-go");
  EXPECT_TRUE(find("shelf-cancel")->isVisible());
  EXPECT_FALSE(find("shelf-close")->isVisible());
  click("shelf-cancel");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !st().shelf->running;
  }, 60000));
  EXPECT_EQ(st().shelf->note, i18n::Phrase::of("shelf.cancelled_note"));
  EXPECT_FALSE(st().shelf->error);
}

// A failure the projects page keeps is worded when drawn: stored in English, it reads in Chinese
// once the window switches, until the next answer replaces it.
TEST_F(CloudTest, KeptFailuresOfTheProjectsPageFollowALanguageSwitch) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  app.shell().set_lang(true);
  app.account().refresh();
  settle();
  app.shell().navigate(Screen::projects);
  cloud().refresh_catalog(true);
  settle();
  const auto read_catalog = [&](const char* code) {
    script(nlohmann::json::array({failing({"--json", "sync", "catalog"}, code)}));
    cloud().refresh_catalog(true);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      settle();
      return !app.library().state().browser.refreshing;
    }, 60000));
  };
  const struct {
    const char* what;
    std::function<void()> fail;
    const char* notice;
    std::function<std::string()> drawn;
  } cases[] = {
      {"catalog read refused", [&] { read_catalog("sync.cas_busy"); }, "catalog-error-dismiss",
       [] { return std::string(i18n::tr("sync.err_cas_busy")); }},
      {"catalog this key cannot open", [&] { read_catalog("sync.needs_rebuild"); }, "catalog-error-dismiss",
       [] { return std::string(i18n::tr("catalog.needs_rebuild")); }},
      {"download of one book",
       [&] {
         app.library().begin_download("l-x");
         app.library().end_download("l-x", Failure::of(FailureKind::failed, i18n::Phrase::of("catalog.download_incomplete")));
         settle();
       },
       "catalog-download-error-dismiss",
       [] { return i18n::trf("catalog.download_error", {{"error", std::string(i18n::tr("catalog.download_incomplete"))}}); }},
      {"download of every book",
       [&] {
         script(nlohmann::json::array({failing({"--json", "sync", "pull", "--all"}, "sync.cas_busy")}));
         cloud().pull_books();
         ASSERT_TRUE(QTest::qWaitFor([&] {
           settle();
           return !st().pull_busy;
         }, 60000));
       },
       "catalog-all-download-error-dismiss",
       [] { return i18n::trf("catalog.all_download_error", {{"error", std::string(i18n::tr("sync.err_cas_busy"))}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.shell().set_lang(true);
    settle();
    c.fail();
    const std::string english = c.drawn();
    EXPECT_EQ(notice(c.notice), english);
    app.shell().set_lang(false);
    settle();
    EXPECT_NE(c.drawn(), english);
    EXPECT_EQ(notice(c.notice), c.drawn());
  }
}

// The failures and notes other screens keep are worded when drawn too: each is made in English
// through the window's own operation, and after the switch the screen shows it in Chinese.
TEST_F(CloudTest, KeptFailuresOfTheOtherScreensFollowALanguageSwitch) {
  tsm_update_test::FakeUpdate fake;
  fake.install_on(app.update());
  ASSERT_TRUE(tessomar_workspace::pref_set(tessomar_desktop::update::kServerPref, "https://updates.example"));
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  const std::string rain = app.library().state().rows[0].root;
  // The words of the visible label `id`, as the author reads them; `within`: the label beside which
  // it is looked for (a dialog's label where the page behind has one of the same name).
  const auto drawn = [&](const char* id, const char* within) -> std::string {
    QWidget* place = within != nullptr ? find(within)->parentWidget() : &window;
    for (QLabel* label : place->findChildren<QLabel*>(id)) {
      if (label->isVisible()) return QTextDocumentFragment::fromHtml(label->text()).toPlainText().toStdString();
    }
    return "<not shown>";
  };
  const auto on_settings = [&](SettingsCategory category) {
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(category);
    settle();
  };
  const auto until = [&](const std::function<bool()>& done) {
    ASSERT_TRUE(QTest::qWaitFor([&] {
      settle();
      return done();
    }, 60000));
  };
  const std::string other = "collab.refused";
  const struct {
    const char* what;
    std::function<void()> fail;
    const char* label;
    const char* within;
    std::function<std::string()> words;
  } cases[] = {
      {"backup status refused",
       [&] {
         on_settings(SettingsCategory::store);
         script(nlohmann::json::array({failing({"--json", "sync", "status", "--with-syncing"}, "sync.cas_busy")}));
         cloud().refresh_sync();
         until([&] { return st().sync_pane && st().sync_pane->kind == SyncPane::Kind::error; });
       },
       "sync-status-error", nullptr, [] { return std::string(i18n::tr("sync.err_cas_busy")); }},
      {"backup step refused",
       [&] {
         on_settings(SettingsCategory::store);
         script(nlohmann::json::array({failing({"--json", "sync", "push"}, "sync.cas_busy")}));
         cloud().backup_now();
         until([&] { return !st().push_busy && st().backup_error.has_value(); });
       },
       "modal-error", nullptr, [] { return std::string(i18n::tr("sync.err_cas_busy")); }},
      {"one book's backup refused",
       [&] {
         script(nlohmann::json::array({failing({"--json", "--project", rain, "sync", "off", "--yes"}, "sync.needs_rebuild")}));
         cloud().open_shelf(rain, "r", true);
         settle();
         click("shelf-go");
         until([&] { return !st().shelf->running; });
       },
       "modal-error", "shelf-title", [] { return std::string(i18n::tr("sync.err_needs_rebuild")); }},
      {"update check failed",
       [&] {
         fake.check_answer = tessomar_desktop::updater::fail(FailureKind::unreadable, "update.err_manifest");
         on_settings(SettingsCategory::about);
         app.update().check_update();
         until([&] { return !app.update().state().busy; });
       },
       "update-note", nullptr, [] { return std::string(i18n::tr("update.err_manifest")); }},
      {"preference listing failed",
       [&] {
         script(nlohmann::json::array({{{"match", {"--json", "prefs", "list"}}, {"exit", 1}}}));
         on_settings(SettingsCategory::prefs);
         app.settings().refresh_prefs();
         until([&] { return app.settings().state().prefs.notice.has_value(); });
       },
       "prefs-notice", nullptr, [] { return std::string(i18n::tr("prefs.load_failed")); }},
      {"engine status unreadable",
       [&] {
         script(nlohmann::json::array({{{"match", {"--json", "engine", "status"}}, {"stdout", {"{}"}}}}));
         on_settings(SettingsCategory::ai);
         app.settings().refresh_engine();
         until([&] { return app.settings().state().engines.engine_panel.status_error.has_value(); });
       },
       "engine-status-error", nullptr, [] { return std::string(i18n::tr("engine.status_unreadable")); }},
      {"new style without rules",
       [&] {
         on_settings(SettingsCategory::look);
         app.settings().open_paper_new();
         settle();
         app.settings().submit_paper_new();
         settle();
       },
       "modal-error", nullptr, [] { return std::string(i18n::tr("paper.err_need_key_body")); }},
      {"join without a link",
       [&] {
         app.shell().navigate(Screen::projects);
         app.rooms().join_from_home();
         settle();
         app.rooms().confirm_join();
         settle();
       },
       "jc-problem", nullptr, [] { return std::string(i18n::tr("join.err_empty")); }},
      {"sharing status refused",
       [&] {
         script(nlohmann::json::array({failing({"--json", "--project", rain, "collab", "status"}, other)}));
         app.shell().navigate(Screen::projects);
         app.rooms().open_share(rain);
         until([&] {
           const tessomar_desktop::CollabEntry* entry = app.rooms().entry(rain);
           return entry != nullptr && std::holds_alternative<tessomar_desktop::CollabEntry::Failed>(entry->status);
         });
       },
       "collab-status-failed", nullptr,
       [] { return i18n::trf("collab.status_failed", {{"e", i18n::trf("collab.err_other", {{"e", "m"}})}}); }},
      {"shared book last synced days ago",
       [&] {
         // Three and a half days back reads "3 days" however long the read takes.
         const auto synced = static_cast<std::int64_t>(tessomar_common::now_ms()) - 302'400'000;
         script(nlohmann::json::array(
             {{{"match", {"--json", "--project", rain, "collab", "status"}},
               {"stdout", {nlohmann::json({{"enabled", true}, {"synced_at", synced}}).dump()}}},
              failing({"--json", "--project", rain, "collab", "sync"}, other)}));
         app.shell().navigate(Screen::projects);
         app.rooms().open_share(rain);
         until([&] {
           const tessomar_desktop::CollabEntry* entry = app.rooms().entry(rain);
           return entry != nullptr && entry->ready() != nullptr && !app.rooms().busy(rain);
         });
       },
       "collab-record", nullptr,
       [] { return std::string(i18n::tr("collab.synced_prefix")) + i18n::trf("collab.synced_days", {{"n", "3"}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.shell().set_lang(true);
    settle();
    c.fail();
    const std::string english = c.words();
    EXPECT_EQ(drawn(c.label, c.within), english);
    app.shell().set_lang(false);
    settle();
    EXPECT_NE(c.words(), english);
    EXPECT_EQ(drawn(c.label, c.within), c.words());
    app.shell().close_popups();
    app.rooms().close_share();
    app.rooms().close_join();
    app.settings().close_paper_new();
    if (st().shelf) click("shelf-close");
    standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
    settle();
  }
}

// A download of every book from the projects page's cloud menu in which both books failed (the
// companion's closing line counts them, each book's line says why) is told on the page: the
// receipt stays while anything failed, the error says why each book failed in the window's
// language, and any ✕ puts away every notice but a receipt that names failures.
TEST_F(CloudTest, AFailedDownloadOfEveryBookIsToldOnTheProjectsPage) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  const auto book_line = [](const char* title) {
    return nlohmann::json({{"step", "pull_book"}, {"lineage", std::string("l-") + title}, {"title", title},
                           {"error", {{"code", "sync.blob_missing"}, {"message", "\u4e91\u4e0a\u8fd9\u672c\u4e66\u7684\u6e05\u5355\u7f3a\u4e86\u3002"}}},
                           {"status", "failed"}})
        .dump();
  };
  const auto pull_answers = [&](std::uint64_t failed) {
    nlohmann::json out = nlohmann::json::array();
    if (failed > 0) out = {book_line("\u96e8"), book_line("Sun")};
    out.push_back(nlohmann::json({{"step", "pull_done"}, {"landed", 0}, {"updated", 0}, {"failed", failed}}).dump());
    script(nlohmann::json::array({{{"match", {"--json", "sync", "pull", "--all"}}, {"stdout", out}}}));
  };
  const auto download_from_menu = [&](const char* label_key) {
    click("catalog-cloud");
    click(("mi-" + ui::trq(label_key)).toUtf8().constData());
    ASSERT_TRUE(QTest::qWaitFor([&] {
      settle();
      return !st().pull_busy;
    }, 60000));
  };
  const auto receipt = [](std::uint64_t failed) {
    return i18n::trf("catalog.last_download_receipt", {{"landed", "0"}, {"updated", "0"}, {"failed", std::to_string(failed)}});
  };
  const auto why = [] {
    const std::string blob(i18n::tr("sync.err_blob_missing"));
    return i18n::trf("catalog.all_download_error",
                     {{"error", i18n::trf("catalog.pull_book_failed", {{"title", "\u96e8"}, {"error", blob}}) + " " +
                                    i18n::trf("catalog.pull_book_failed", {{"title", "Sun"}, {"error", blob}})}});
  };

  i18n::EN = true;
  app.account().refresh();
  settle();
  app.shell().navigate(Screen::projects);
  cloud().refresh_catalog(true);
  settle();
  pull_answers(2);
  download_from_menu("catalog.unlock");
  EXPECT_EQ(notice("catalog-receipt-dismiss"), receipt(2));
  EXPECT_EQ(notice("catalog-all-download-error-dismiss"), why());
  // Worded when drawn: the Chinese window says it in Chinese.
  i18n::EN = false;
  settle();
  EXPECT_EQ(notice("catalog-all-download-error-dismiss"), why());
  EXPECT_EQ(notice("catalog-receipt-dismiss"), receipt(2));
  i18n::EN = true;
  settle();

  // The error's ✕ puts it away; the receipt of failures stays, its own ✕ too, and the menu still
  // offers the retry.
  click("catalog-all-download-error-dismiss");
  EXPECT_FALSE(notice("catalog-all-download-error-dismiss"));
  EXPECT_EQ(notice("catalog-receipt-dismiss"), receipt(2));
  click("catalog-receipt-dismiss");
  EXPECT_EQ(notice("catalog-receipt-dismiss"), receipt(2));
  // Leaving the page and coming back brings nothing back; a new failure of the same kind does.
  app.shell().navigate(Screen::home);
  settle();
  app.shell().navigate(Screen::projects);
  settle();
  EXPECT_FALSE(notice("catalog-all-download-error-dismiss"));
  download_from_menu("catalog.retry_all");
  EXPECT_EQ(notice("catalog-all-download-error-dismiss"), why());

  // A run where nothing failed: its receipt goes with any ✕, and no error is shown.
  pull_answers(0);
  download_from_menu("catalog.retry_all");
  EXPECT_EQ(notice("catalog-receipt-dismiss"), receipt(0));
  EXPECT_FALSE(notice("catalog-all-download-error-dismiss"));
  click("catalog-receipt-dismiss");
  EXPECT_FALSE(notice("catalog-receipt-dismiss"));
  EXPECT_FALSE(st().pull_receipt);
  i18n::EN = false;
}

// A new computer of the same account: the restore dialog brings the backup identity here and pulls
// every book, byte for byte; a book of the catalog is then downloaded and opened from its tile.
TEST_F(CloudTest, ANewComputerRestoresEveryBook) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  const std::string rain = app.library().state().rows[0].root;
  const std::string body = tsm_test::read_file(fs::path(rain) / "\u7532.md");
  // The second computer: another data root and home, the same cloud folder.
  tsm_test::EnvScope second{{"TESSOMAR_ROOT", (env.tmp / "root2").string()}, {"HOME", (env.tmp / "home2").string()}};
  fs::create_directories(env.tmp / "home2");
  app.library().forget();
  cloud().clear_sync_state();
  cloud().refresh_sync();
  settle();
  ASSERT_TRUE(st().sync_pane && st().sync_pane->held()) << (st().sync_pane ? st().sync_pane->error : i18n::Phrase());
  EXPECT_EQ(st().sync_pane->status.local_books, 0u);
  click("sync-restore-open");
  EXPECT_EQ(find<QLabel>("sync-restore-go")->text(), ui::trq("restore.go"));
  tsm_desktop_test::type_text(app.cloud().restore_passphrase_input()->editor_widget(), ui::qs(kPassphrase));
  click("sync-restore-go");
  ASSERT_TRUE(st().restore_dialog);
  EXPECT_TRUE(st().restore_dialog->done) << st().restore_dialog->error.value_or(i18n::Phrase());
  ASSERT_TRUE(st().pull_receipt);
  EXPECT_EQ(st().pull_receipt->landed, 2u);
  EXPECT_EQ(st().pull_receipt->failed, 0u);
  click("sync-restore-projects");
  EXPECT_FALSE(st().restore_dialog);
  EXPECT_EQ(app.shell().state().screen, Screen::projects);
  settle();
  ASSERT_EQ(app.library().state().rows.size(), 2u);
  bool same = false;
  for (const auto& p : app.library().state().rows) {
    if (p.title == app.library().title_of(p.root) && fs::exists(fs::path(p.root) / "\u7532.md")) {
      same |= tsm_test::read_file(fs::path(p.root) / "\u7532.md") == body;
    }
  }
  EXPECT_TRUE(same);
}

// While the books come in, the restore dialog says how many of them and of their bytes are here, in
// the window's language, line by line as the companion sends them; the count goes once the pull
// has ended.
TEST_F(CloudTest, ARestoreShowsHowFarItsBooksHaveCome) {
  library_of_two();
  const fs::path release = env.tmp / "release-pull";
  script({{{"match", {"--json", "sync", "pull", "--all"}},
           {"stdout",
            {R"({"step":"pull_begin","books":5,"bytes":3145728})",
             R"({"step":"pull_book","lineage":"l1","title":"雨","status":"landed","bytes":1048576})",
             R"({"step":"pull_book","lineage":"l2","title":"Sun","status":"landed","bytes":1048576})",
             R"({"step":"pull_done","landed":2,"updated":0,"failed":0})"}},
           {"hold_stdout_until", release.string()}}});
  cloud().open_restore();
  cloud().pull_books();
  const QString zh = ui::qs(i18n::trf("restore.progress", {{"done", "2"}, {"books", "5"}, {"bytes_done", "2.0 MB"}, {"bytes", "3.0 MB"}}));
  ASSERT_TRUE(wait([&] { return label("sync-restore-progress") == zh; })) << label("sync-restore-progress").toStdString();
  EXPECT_TRUE(st().restore_dialog && st().restore_dialog->pulling);
  app.shell().set_lang(true);
  const QString en = ui::qs(i18n::trf("restore.progress", {{"done", "2"}, {"books", "5"}, {"bytes_done", "2.0 MB"}, {"bytes", "3.0 MB"}}));
  EXPECT_NE(en, zh);
  EXPECT_TRUE(wait([&] { return label("sync-restore-progress") == en; })) << label("sync-restore-progress").toStdString();
  app.shell().set_lang(false);
  tsm_test::write_file(release, "");
  ASSERT_TRUE(wait_settled([&] { return !st().pull_busy; }));
  EXPECT_FALSE(st().pull_progress);
  EXPECT_FALSE(visible("sync-restore-progress"));
  ASSERT_TRUE(st().restore_dialog);
  EXPECT_TRUE(st().restore_dialog->done) << st().restore_dialog->error.value_or(i18n::Phrase());
}

// The second computer: another data root and home sharing the cloud folder. While it lives, the
// companion runs there.
struct SecondComputer {
  explicit SecondComputer(const fs::path& tmp)
      : scope{{"TESSOMAR_ROOT", (tmp / "root2").string()}, {"HOME", (tmp / "home2").string()}} {
    fs::create_directories(tmp / "home2");
  }
  tsm_test::EnvScope scope;
};

// The cloud's catalog put back to one from before a third book was backed up (as a sync drive that
// restores an old version does): the window tells it and offers to back up this computer's books as
// they are, and, when the backup asks for a rebuild, the rebuild. Each offered action, clicked, keeps
// every book in the cloud: a computer new to the account then restores all three. In both languages.
TEST_F(CloudTest, TheActionsOfferedAgainstAnOlderCatalogKeepEveryBookInTheCloud) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  fs::path catalog;
  for (const auto& e : fs::recursive_directory_iterator(env.tmp / "cloud"))
    if (e.path().filename() == "catalog.json") catalog = e.path();
  ASSERT_FALSE(catalog.empty());
  const std::string older = tsm_test::read_file(catalog);
  open_and_wait(make_book("第三本").string());
  app.library().refresh();
  cloud().upload_all_books();
  settle();
  ASSERT_EQ(app.library().state().rows.size(), 3u);
  const auto fresh_computer_restores = [&](const std::string& name) {
    tsm_test::EnvScope fresh{{"TESSOMAR_ROOT", (env.tmp / (name + "-root")).string()},
                             {"HOME", (env.tmp / (name + "-home")).string()}};
    fs::create_directories(env.tmp / (name + "-home"));
    EXPECT_TRUE(jobs::call({"--json", "sync", "restore", "--passphrase-stdin"},
                           {.limit = std::chrono::seconds(120), .input = kPassphrase, .feed = jobs::Feed::exact}));
    Fallible<jobs::Value> pulled =
        jobs::call({"--json", "sync", "pull", "--all"}, {.limit = std::chrono::seconds(120), .read = jobs::Read::lines});
    EXPECT_TRUE(pulled) << name;
    const std::optional<sync_wire::PullReceipt> receipt = pulled ? sync_wire::pull_receipt(pulled.value().items) : std::nullopt;
    return receipt ? receipt->landed : 0u;
  };
  ASSERT_EQ(fresh_computer_restores("before"), 3u);
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::store);
  settle();
  for (const bool en : {false, true}) {
    const std::string lang = en ? "en" : "zh";
    app.shell().set_lang(en);
    settle();
    // Backing up now against the older catalog is refused and told; what is offered is this
    // computer's books as they are.
    tsm_test::write_file(catalog, older);
    cloud().backup_now();
    settle();
    ASSERT_TRUE(st().backup_error) << lang;
    EXPECT_TRUE(st().backup_error->keeps_local) << lang;
    QLabel* keep = find<QLabel>("sync-keep-local");
    ASSERT_TRUE(keep && keep->isVisible()) << lang;
    EXPECT_EQ(keep->text(), ui::trq("sync.keep_local_btn")) << lang;
    click("sync-keep-local");
    EXPECT_FALSE(st().backup_error) << lang << st().backup_error->text.text();
    EXPECT_EQ(fresh_computer_restores(lang + "-kept"), 3u) << lang;

    // The older catalog again, and a push that asks for a rebuild: the rebuild offered runs against
    // the older catalog the cloud holds.
    tsm_test::write_file(catalog, older);
    script(nlohmann::json::array({failing({"--json", "sync", "push"}, "sync.needs_rebuild")}));
    cloud().backup_now();
    settle();
    ASSERT_TRUE(st().backup_error && st().backup_error->needs_rebuild) << lang;
    standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
    QPushButton* rebuild = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>("sync-rebuild-modal"))
      if (b->isVisible()) rebuild = b;
    ASSERT_NE(rebuild, nullptr) << lang;
    EXPECT_EQ(rebuild->text(), ui::trq("sync.rebuild_btn")) << lang;
    QTest::mouseClick(rebuild, Qt::LeftButton);
    settle();
    EXPECT_FALSE(st().backup_error) << lang << st().backup_error->text.text();
    EXPECT_EQ(fresh_computer_restores(lang + "-rebuilt"), 3u) << lang;
  }
  app.shell().set_lang(false);
}

// A new computer whose data root holds only the demo books restores from the window: the restore
// is offered in the settings and in the projects page's cloud menu, a wrong passphrase is said
// plainly, and with the right one every file comes back byte for byte.
TEST_F(CloudTest, ANewComputerWithTheDemoBooksRestoresFromTheWindow) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  std::map<std::string, std::map<std::string, std::string>> backed_up;
  for (const auto& row : app.library().state().rows) {
    for (const auto& e : fs::recursive_directory_iterator(row.root)) {
      const std::string rel = fs::relative(e.path(), row.root).generic_string();
      if (e.is_regular_file() && rel.rfind(".tessomar", 0) != 0) backed_up[row.title][rel] = tsm_test::read_file(e.path());
    }
  }
  ASSERT_EQ(backed_up.size(), 2u);

  SecondComputer second(env.tmp.path());
  app.library().forget();
  cloud().clear_sync_state();
  app.session().startup_open();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return app.session().project() && !app.session().state().opening_path;
  }, 60000));
  app.library().refresh();
  settle();
  const std::size_t demos = app.library().state().rows.size();
  ASSERT_GE(demos, 1u);

  // From the library: the catalog cannot be read without the key, and the cloud menu offers the
  // restore.
  app.account().refresh();
  settle();
  app.shell().navigate(Screen::projects);
  cloud().refresh_catalog(true);
  settle();
  click("catalog-cloud");
  click(("mi-" + ui::trq("catalog.unlock")).toUtf8().constData());
  ASSERT_TRUE(st().restore_dialog);
  click("sync-restore-close");
  EXPECT_FALSE(st().restore_dialog);

  // From the settings: the account's backup is offered for restoring, not turned on again.
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::store);
  settle();
  ASSERT_TRUE(st().sync_pane && st().sync_pane->held()) << (st().sync_pane ? st().sync_pane->error : i18n::Phrase());
  EXPECT_EQ(st().sync_pane->status.restorable, true);
  EXPECT_EQ(st().sync_pane->status.local_books, demos);
  EXPECT_FALSE(find("sync-enable") && find("sync-enable")->isVisible());
  click("sync-restore-open");
  ASSERT_TRUE(find("sync-restore-passphrase")->isVisible());
  tsm_desktop_test::type_text(app.cloud().restore_passphrase_input()->editor_widget(), "not the passphrase");
  click("sync-restore-go");
  ASSERT_TRUE(st().restore_dialog);
  ASSERT_TRUE(st().restore_dialog->error);
  EXPECT_EQ(st().restore_dialog->error->text(), std::string(i18n::tr("sync.err_wrong_passphrase")));
  EXPECT_EQ(find<QLabel>("sync-restore-go")->text(), ui::trq("restore.retry"));
  app.cloud().restore_passphrase_input()->clear();
  tsm_desktop_test::type_text(app.cloud().restore_passphrase_input()->editor_widget(), ui::qs(kPassphrase));
  QTest::keyClick(app.cloud().restore_passphrase_input()->editor_widget(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(st().restore_dialog);
  EXPECT_TRUE(st().restore_dialog->done) << st().restore_dialog->error.value_or(i18n::Phrase());
  EXPECT_TRUE(find<QLabel>("sync-restore-blurb")->text().contains(ui::trq("restore.success")));
  EXPECT_TRUE(app.cloud().restore_passphrase_input()->text().empty());
  click("sync-restore-projects");
  settle();
  EXPECT_EQ(app.library().state().rows.size(), demos + 2);
  for (const auto& row : app.library().state().rows) {
    const auto want = backed_up.find(row.title);
    if (want == backed_up.end()) continue;
    for (const auto& [rel, bytes] : want->second) EXPECT_EQ(tsm_test::read_file(fs::path(row.root) / rel), bytes) << rel;
    backed_up.erase(want);
  }
  EXPECT_TRUE(backed_up.empty());
}

// Both computers started with the demo books, and the first backed up its own with the author's two
// books: after the restore the second holds each book once, the demo books from the backup (the
// ones it made for itself, untouched, go to the trash, the open one saved and closed first).
TEST_F(CloudTest, ARestoreOntoTheDemoBooksLeavesEachBookOnce) {
  const auto start = [&] {
    app.session().startup_open();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      settle();
      return app.session().project() && !app.session().state().opening_path;
    }, 60000));
  };
  start();
  add_two_books();
  turn_on();
  cloud().close_sync_guide();
  settle();
  std::multiset<std::string> titles;
  for (const auto& row : app.library().state().rows) titles.insert(row.title);
  ASSERT_GE(titles.size(), 3u);

  SecondComputer second(env.tmp.path());
  app.library().forget();
  cloud().clear_sync_state();
  start();
  const std::string guide = app.session().state().canonical_root;
  app.library().refresh();
  app.account().refresh();
  settle();
  const std::size_t demos = app.library().state().rows.size();
  ASSERT_GE(demos, 1u);
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::store);
  cloud().refresh_sync();
  settle();
  click("sync-restore-open");
  tsm_desktop_test::type_text(app.cloud().restore_passphrase_input()->editor_widget(), ui::qs(kPassphrase));
  click("sync-restore-go");
  ASSERT_TRUE(st().restore_dialog && st().restore_dialog->done);
  ASSERT_TRUE(wait_settled([&] { return app.library().state().rows.size() == titles.size(); }))
      << app.library().state().rows.size() << " rows";
  std::multiset<std::string> here;
  for (const auto& row : app.library().state().rows) here.insert(row.title);
  EXPECT_EQ(here, titles);
  // The demo books made here are in the trash, not gone; the guide that was open is closed.
  const tessomar_common::Result<std::vector<tessomar_workspace::TrashedProject>> trashed = tessomar_workspace::project_trash_list();
  ASSERT_TRUE(trashed);
  EXPECT_EQ(trashed->size(), demos);
  EXPECT_FALSE(app.session().project() && app.session().state().canonical_root == guide);
}

// A restore that could not fetch a damaged card brings back the rest and says it is incomplete,
// naming the file; it never says it is all set.
TEST_F(CloudTest, ARestoreMissingADamagedCardSaysSo) {
  library_of_two();
  const std::string rain = app.library().state().rows[0].root;
  const std::string rain_title = app.library().state().rows[0].title;
  // Bytes that do not compress, so that the card's blob is the largest of all.
  std::mt19937 random(11);
  std::string noise(40 * 1024, 'a');
  for (char& ch : noise) ch = static_cast<char>('a' + random() % 26);
  tsm_test::write_file(fs::path(rain) / "large.md", noise + "\n");
  turn_on();
  cloud().close_sync_guide();
  settle();
  fs::path largest;
  for (const auto& e : fs::recursive_directory_iterator(env.tmp / "cloud"))
    if (e.is_regular_file() && e.path().parent_path().parent_path().filename() == "blobs" &&
        (largest.empty() || fs::file_size(e.path()) > fs::file_size(largest)))
      largest = e.path();
  ASSERT_FALSE(largest.empty());
  fs::remove(largest);

  SecondComputer second(env.tmp.path());
  app.library().forget();
  cloud().clear_sync_state();
  cloud().open_restore();
  settle();
  tsm_desktop_test::type_text(app.cloud().restore_passphrase_input()->editor_widget(), ui::qs(kPassphrase));
  click("sync-restore-go");
  ASSERT_TRUE(st().restore_dialog && st().restore_dialog->done) << (st().restore_dialog ? st().restore_dialog->error.value_or(i18n::Phrase()) : i18n::Phrase());
  EXPECT_FALSE(find("sync-restore-blurb")->isVisible());
  ASSERT_TRUE(find("sync-restore-missing")->isVisible());
  const std::string missing = find<QLabel>("sync-restore-missing")->text().toStdString();
  EXPECT_EQ(missing, i18n::trf("restore.incomplete",
                               {{"n", "1"}, {"files", i18n::trf("restore.missing_file", {{"book", rain_title}, {"file", "large.md"}})}}));
  EXPECT_TRUE(find("sync-restore-repull")->isVisible());
  EXPECT_TRUE(find("sync-restore-projects")->isVisible());
}

// Both computers changed one card: "Back up now" keeps both texts, and the settings say which card
// and where the other text is until the author has read it; when the other computer is the one
// that kept both, this one's pull tells it too.
TEST_F(CloudTest, ACardChangedOnBothComputersIsKeptTwiceAndTold) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  const std::string rain = app.library().state().rows[0].root;
  const std::string rain_title = app.library().state().rows[0].title;
  // A companion call of the second computer's.
  const auto run = [](jobs::Args args, std::optional<std::string> input = std::nullopt) {
    auto ran = jobs::call(args, {.limit = std::chrono::seconds(120),
                                 .input = input,
                                 .feed = input ? jobs::Feed::exact : jobs::Feed::line,
                                 .read = jobs::Read::lines});
    EXPECT_TRUE(ran) << (ran ? "" : ran.error().message);
  };
  const fs::path there = fs::path(env.tmp / "home2" / "tessomar" / tessomar_common::pkg_dir_name(rain_title));
  {
    SecondComputer second(env.tmp.path());
    run({"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
    run({"--json", "sync", "pull", "--all"});
    ASSERT_TRUE(fs::exists(there / "\u7532.md")) << there;
    tsm_test::write_file(there / "\u7532.md", "另一台电脑写的。\n");
    run({"--json", "sync", "push"});
  }
  tsm_test::write_file(fs::path(rain) / "\u7532.md", "这台电脑写的。\n");
  click("sync-push-now");
  EXPECT_EQ(app.toast().text, i18n::trf("sync.merged_toast", {{"n", "1"}}));
  ASSERT_EQ(st().both_kept.size(), 1u);
  EXPECT_EQ(st().both_kept[0].card, "\u7532.md");
  EXPECT_EQ(tsm_test::read_file(fs::path(rain) / "\u7532.md"), "这台电脑写的。\n");
  EXPECT_EQ(tsm_test::read_file(fs::path(rain) / st().both_kept[0].beside), "另一台电脑写的。\n");
  const QString told = ui::qs(i18n::trf("sync.merged_both", {{"book", rain_title}, {"card", "\u7532.md"}, {"beside", st().both_kept[0].beside}}));
  const auto shown = [&](const QString& text) {
    bool seen = false;
    for (QLabel* label : window.findChildren<QLabel*>()) seen |= label->isVisible() && label->text() == text;
    return seen;
  };
  EXPECT_TRUE(shown(told));
  click("sync-both-kept-dismiss");
  EXPECT_TRUE(st().both_kept.empty());

  // The other way round: the second computer merges, and this one's pull says where its own text
  // went.
  tsm_test::write_file(fs::path(rain) / "\u7532.md", "这台电脑又写的。\n");
  click("sync-push-now");
  {
    SecondComputer second(env.tmp.path());
    tsm_test::write_file(there / "\u7532.md", "另一台电脑又写的。\n");
    run({"--json", "sync", "push"});
  }
  // This computer's pull tells the one card kept twice, in the toast and in the settings in the
  // words of `key`; the card holds `in_place`, the card beside it `beside`.
  const auto pull_tells_one = [&](std::string_view key, const std::string& in_place, const std::string& beside) {
    cloud().pull_books();
    settle();
    EXPECT_EQ(app.toast().text, i18n::trf("sync.merged_toast", {{"n", "1"}}));
    ASSERT_EQ(st().both_kept.size(), 1u);
    const sync_wire::BothKept& k = st().both_kept[0];
    EXPECT_EQ(k.card, "\u7532.md");
    EXPECT_EQ(k.mine_beside, key == "sync.merged_both_mine");
    EXPECT_EQ(k.kept_elsewhere, key == "sync.merged_both_elsewhere");
    EXPECT_EQ(tsm_test::read_file(fs::path(rain) / "\u7532.md"), in_place);
    EXPECT_EQ(tsm_test::read_file(fs::path(rain) / k.beside), beside);
    EXPECT_TRUE(shown(ui::qs(i18n::trf(key, {{"book", rain_title}, {"card", "\u7532.md"}, {"beside", k.beside}}))));
    click("sync-both-kept-dismiss");
  };
  pull_tells_one("sync.merged_both_mine", "另一台电脑又写的。\n", "这台电脑又写的。\n");

  // Two other computers change one card, and the second one's push keeps both: this computer,
  // which wrote neither, is told too, in its author's language, once.
  app.shell().set_lang(true);
  const fs::path third_book = fs::path(env.tmp / "home3" / "tessomar" / tessomar_common::pkg_dir_name(rain_title));
  const auto third = [&](const std::function<void()>& work) {
    tsm_test::EnvScope scope{{"TESSOMAR_ROOT", (env.tmp / "root3").string()}, {"HOME", (env.tmp / "home3").string()}};
    fs::create_directories(env.tmp / "home3");
    work();
  };
  third([&] {
    run({"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
    run({"--json", "sync", "pull", "--all"});
  });
  {
    SecondComputer second(env.tmp.path());
    run({"--json", "sync", "pull", "--all"});
    tsm_test::write_file(there / "\u7532.md", "第二台电脑写的。\n");
    run({"--json", "sync", "push"});
  }
  third([&] {
    tsm_test::write_file(third_book / "\u7532.md", "第三台电脑写的。\n");
    run({"--json", "sync", "push"});
  });
  pull_tells_one("sync.merged_both_elsewhere", "第三台电脑写的。\n", "第二台电脑写的。\n");
  cloud().pull_books();
  settle();
  EXPECT_TRUE(st().both_kept.empty());
}

// A backup made before passphrases keeps working; the settings say its key is not protected yet, and
// the passphrase typed there wraps it with the next backup.
TEST_F(CloudTest, AnOldBackupGetsItsPassphraseFromTheSettings) {
  library_of_two();
  turn_on();
  cloud().close_sync_guide();
  settle();
  fs::path account;
  for (const auto& e : fs::directory_iterator(env.tmp / "cloud" / "accounts")) account = e.path();
  fs::copy_file(fs::path(tessomar_common::root()) / "backup" / "identity.json", account / "identity.json",
                fs::copy_options::overwrite_existing);
  cloud().refresh_sync();
  settle();
  ASSERT_TRUE(find("sync-key-unprotected") && find("sync-key-unprotected")->isVisible());
  ASSERT_TRUE(app.cloud().backup_passphrase_input()->isVisible());
  type_new_passphrase("only seven");
  tsm_desktop_test::type_text(app.cloud().backup_passphrase_again_input()->editor_widget(), "?");
  click("sync-passphrase-set");
  ASSERT_TRUE(st().backup_error);
  EXPECT_EQ(st().backup_error->text, i18n::Phrase::of("guide.passphrase_mismatch"));
  type_new_passphrase();
  click("sync-passphrase-set");
  EXPECT_FALSE(st().backup_error);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("sync.push_done")));
  ASSERT_TRUE(st().sync_pane && st().sync_pane->held());
  EXPECT_EQ(st().sync_pane->status.key_protected, true);
  EXPECT_FALSE(find("sync-key-unprotected") && find("sync-key-unprotected")->isVisible());
  EXPECT_EQ(tsm_test::read_file(account / "identity.json").find(
                nlohmann::json::parse(tsm_test::read_file(tessomar_common::root() / "backup" / "identity.json"))["key"].get<std::string>()),
            std::string::npos);
  EXPECT_EQ(tsm_test::read_file(env.tmp / "calls.jsonl").find(kPassphrase), std::string::npos);
}

// Turning backup on where the cloud folder cannot be written (a file stands where its folder
// should be: root ignores permission bits) tells why in the window's language, and the guide never
// says it is on: what it says comes from the status read back after the step.
TEST_F(CloudTest, TurningOnIntoACloudFolderThatCannotBeWrittenIsToldAndNeverShownOn) {
  library_of_two();
  for (const bool english : {false, true}) {
    app.shell().set_lang(english);
    tsm_test::write_file(env.tmp / "cloud", "not a folder");
    turn_on();
    const std::string label = english ? "en" : "zh";
    ASSERT_TRUE(st().guide_error) << label;
    const std::string told = st().guide_error->text.text();
    EXPECT_TRUE(st().guide_error->text == i18n::Phrase::of("sync.err_io") ||
                st().guide_error->text == i18n::Phrase::of("sync.err_unsafe_file"))
        << label << told;
    // In the window's own words: no Chinese in the English window.
    EXPECT_EQ(std::any_of(told.begin(), told.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }), !english)
        << told;
    ASSERT_TRUE(st().sync_pane && st().sync_pane->held()) << label;
    EXPECT_FALSE(st().sync_pane->held()->enabled) << label;
    const std::string shown = find<QLabel>("sync-guide-status")->text().toStdString();
    EXPECT_NE(shown.find(i18n::tr("guide.not_on")), std::string::npos) << label << shown;
    for (const char* on : {"已经开好了", "It's on"}) EXPECT_EQ(shown.find(on), std::string::npos) << label;
    EXPECT_TRUE(find("sync-error-card")->isVisible()) << label;
    click("sync-guide-done");
    const QWidget* push_now = find("sync-push-now");
    EXPECT_TRUE(push_now == nullptr || !push_now->isVisible()) << label;
    EXPECT_TRUE(find("sync-enable") && find("sync-enable")->isVisible()) << label;
    fs::remove(env.tmp / "cloud");
  }
}

}  // namespace
}  // namespace tsm_studio_test

// The settings page's AI category on an offscreen window, against the stand-in companion and a
// small scripted server on the loopback address playing the local engine and the embedding model's
// source: the engine cards and switching (a probe asked for during a switch included), the
// installer download that is not available here, and the embedding model's download with its
// progress, cancel, resume, removal and a bad checksum, a second download refused, and a sign-out
// stopping a download.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "common/ident.h"
#include "companion/tests/chat_server.h"
#include "desktop/account/account.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

using nlohmann::json;
using tsm_test::ChatServer;
using tsm_test::Reply;
using Kind = tessomar_desktop::embed::ModelState::Kind;
namespace e = tessomar_desktop::engines;

Reply models_and_chat() {
  // One body that serves as the model list and as a chat answer, whatever the stand-in asks first.
  return Reply{Reply::Kind::answer, 200,
               json{{"object", "list"},
                    {"data", {{{"id", "m1"}, {"object", "model"}}}},
                    {"model", "m1"},
                    {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", "ok"}}}}}},
                    {"usage", {{"total_tokens", 30}, {"completion_tokens", 10}}}}
                   .dump()};
}

struct AiPageTest : StudioTest {
  // The companion's canned answers, when a test gives some; unset otherwise.
  tsm_test::EnvScope script{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt}};
  fs::path data = env.tmp / "root";

  ~AiPageTest() override {
    tsm_desktop_test::finish_background_work();
    i18n::EN = false;
  }

  const EnginesState& engines() { return app.settings().state().engines; }
  // The note under the embedding model, which the session keeps with its index job.
  const std::optional<i18n::Phrase>& index_note() { return app.session().state().index_status; }
  const tessomar_desktop::engines::EnginePanel& panel() { return engines().engine_panel; }

  void set_engine(const json& settings) {
    fs::create_directories(data);
    tsm_test::write_file(data / "engine.json", settings.dump());
  }
  static std::string address(const ChatServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

  void enter_ai() {
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(SettingsCategory::ai);
    settle();
  }
  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }
  // Waits, generously, for what a thread of its own (a download's stream) brings in.
  void wait_for(const std::function<bool()>& done, const char* what) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          tsm_desktop_test::finish_background_work();
          return done();
        },
        60000))
        << what;
    pass();
  }
  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  void click(const char* id) {
    QWidget* w = find(id);
    ASSERT_NE(w, nullptr) << id;
    ASSERT_TRUE(w->isVisible()) << id;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pass();
  }
  std::string text_of(const char* id) {
    auto* label = find<QLabel>(id);
    return label != nullptr ? label->text().toStdString() : std::string("<none>");
  }
};

TEST_F(AiPageTest, TheLocalEngineIsInUseChecksAndMeasuresAndTheCloudSwitchIsRefused) {
  ChatServer server({models_and_chat()});
  set_engine({{"address", address(server)}, {"model", "m1"}});
  i18n::EN = true;
  enter_ai();
  EXPECT_EQ(panel().current_engine, "local");
  EXPECT_EQ(text_of("engine-current"), "Current engine: Local");
  EXPECT_TRUE(find("engine-local-card")->property("selected").toBool());
  EXPECT_FALSE(find("engine-cloud-card")->property("selected").toBool());
  ASSERT_TRUE(panel().local_situation);
  EXPECT_EQ(text_of("engine-local-status"), "Not checked");
  EXPECT_EQ(text_of("engine-local-heading"), "Local engine · Corvane running");

  // Check reads the abilities and probes: the card says how fast it answered.
  click("engine-detect");
  settle();
  ASSERT_EQ(panel().probe_results.count("local"), 1u);
  EXPECT_EQ(text_of("engine-local-status"),
            "Connected · answered in " + std::to_string(*panel().probe_results.at("local").latency_ms) + " ms");
  ASSERT_FALSE(panel().local_abilities.empty());
  const std::string job = panel().local_abilities.front().job;
  const std::string speed_id = "speed-" + job;
  ASSERT_TRUE(shown(speed_id.c_str()));
  app.settings().test_job_speed(job);
  EXPECT_EQ(panel().speed_job, job);
  EXPECT_TRUE(panel().testing);
  settle();
  EXPECT_FALSE(panel().testing);
  EXPECT_TRUE(panel().local_abilities.front().tokens_per_second);
  EXPECT_NE(text_of(("speed-text-" + job).c_str()).find(" t/s (≈"), std::string::npos);

  // The cloud: asked, withdrawn by clicking the engine in use, asked again, then refused by the
  // companion with a toast; the engine in use stays.
  click("engine-cloud");
  EXPECT_EQ(text_of("engine-switch-ask"), "About to switch to Cloud engine. All AI features will use it.");
  click("engine-local");
  EXPECT_FALSE(shown("engine-switch-box"));
  click("engine-cloud");
  app.settings().confirm_engine_switch();
  EXPECT_TRUE(panel().switching);
  EXPECT_EQ(e::lit_engine(panel()), "cloud");
  settle();
  EXPECT_FALSE(panel().switching);
  EXPECT_EQ(panel().current_engine, "local");
  EXPECT_TRUE(app.toast().is_error && app.toast().text);
}

TEST_F(AiPageTest, AProbeAskedForDuringASwitchNeverLeavesTheCardsChecking) {
  // The switch is held until the test lets it end.
  const fs::path gate = env.tmp / "gate";
  const fs::path file = env.tmp / "script.json";
  tsm_test::write_file(file, json::array({{{"match", {"--json", "engine", "use"}},
                                           {"delay_until", gate.string()},
                                           {"stdout", {R"({"default":"local"})"}}}})
                                 .dump());
  script.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  enter_ai();
  app.settings().set_engine("local");
  pass();
  click("engine-detect-cloud");
  EXPECT_FALSE(panel().testing);
  EXPECT_NE(text_of("engine-cloud-status"), std::string(i18n::tr("settings.engine_detecting")));
  tsm_test::write_file(gate, "");
  settle();
  EXPECT_FALSE(panel().switching);
  EXPECT_FALSE(panel().testing);
  EXPECT_EQ(panel().current_engine, "local");
  EXPECT_NE(text_of("engine-local-status"), std::string(i18n::tr("settings.engine_detecting")));
}

TEST_F(AiPageTest, TheInstallerDownloadShowsItsProgressAndSaysHowToPointTheCompanionAtALocalServer) {
  // The download is held until the test lets it end; the check measures half a megabyte.
  const fs::path gate = env.tmp / "gate";
  const fs::path file = env.tmp / "script.json";
  tsm_test::write_file(file, json::array({{{"match", {"--json", "engine", "install", "--check"}},
                                           {"stdout", {R"({"part_bytes":512000,"bytes":300000000})"}}},
                                          {{"match", {"--json", "engine", "install", "--ndjson"}},
                                           {"delay_until", gate.string()},
                                           {"stdout", {R"({"event":"progress"})", R"({"event":"completed"})"}}}})
                                 .dump());
  enter_ai();
  // No engine settings: the local engine is in use but its application is not there.
  EXPECT_EQ(text_of("engine-local-status"), "未安装澄泉模型");
  script.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  // The poll is stepped by hand.
  std::vector<std::function<void()>> polls;
  app.settings().install_poll_timer = [&polls](int, std::function<void()> fire) { polls.push_back(std::move(fire)); };
  click("engine-install");
  EXPECT_EQ(text_of("engine-install-progress"), "正在下载澄泉模型…");
  // A second start while it runs does nothing.
  const Generation first = panel().install_generation;
  app.settings().download_installer();
  EXPECT_EQ(panel().install_generation, first);
  ASSERT_EQ(polls.size(), 1u);
  polls.back()();
  // The held download keeps a worker busy, so only the window's events are waited on here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel().download_progress && panel().download_progress->first != 0; }, 60000));
  pass();
  EXPECT_EQ(text_of("engine-install-progress"), "正在下载澄泉模型 500 KB / 286.1 MB");
  ASSERT_EQ(polls.size(), 2u);
  tsm_test::write_file(gate, "");
  settle();
  EXPECT_FALSE(panel().download_progress);
  EXPECT_FALSE(panel().install_error);
  // The poll that looks after the end measures nothing and stops.
  polls.back()();
  settle();
  EXPECT_EQ(polls.size(), 2u);

  // The stand-in itself has no installer to give: its reason says where the local server's address
  // goes, with a retry beside it.
  script.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  app.settings().download_installer();
  settle();
  ASSERT_TRUE(panel().install_error);
  EXPECT_NE(panel().install_error->text().find("engine.json"), std::string::npos) << *panel().install_error;
  EXPECT_TRUE(shown("engine-install-retry"));
  app.settings().download_installer();
  EXPECT_FALSE(panel().install_error);
  settle();
  EXPECT_TRUE(panel().install_error);
}

struct ModelTest : AiPageTest {
  std::string model = tsm_test::model_file();
  std::size_t half = model.size() / 2;

  void set_source(const ChatServer& server, const std::string& sha256) {
    set_engine({{"address", "http://127.0.0.1:1"},
                {"embedding", {{"source", address(server) + "/embed.bin"}, {"sha256", sha256}, {"bytes", model.size()}}}});
  }
  Reply stalled_half() const { return tsm_test::stalled_half(model); }
  Reply rest() const { return tsm_test::second_half(model); }
  bool at_half() { return engines().embed_download && engines().embed_download->first == half; }
};

TEST_F(ModelTest, DownloadCancelResumeRebuildAndRemove) {
  ChatServer server({stalled_half(), rest()});
  set_source(server, tessomar_common::sha256_hex(model));
  i18n::EN = true;
  enter_ai();
  EXPECT_EQ(engines().embed_state.kind, Kind::missing);
  // The size is the model's own, from the engine settings; the download says of how much at once.
  EXPECT_EQ(text_of("embed-state"), "Not downloaded yet (about 195 KB)");
  click("embed-download");
  // At once, or with the first half already in when the click's turn took it in: of the whole.
  const std::string started = text_of("embed-state");
  EXPECT_TRUE(started == "Downloading 0 KB / 195 KB" || started == "Downloading 97 KB / 195 KB") << started;
  wait_for([&] { return at_half(); }, "the download reached half");
  EXPECT_TRUE(shown("embed-cancel"));
  EXPECT_FALSE(shown("embed-remove"));
  // A second download does not start beside the first, nor do the removal and the state request.
  const Generation running = engines().embed_download_generation;
  app.settings().download_embed_model();
  app.settings().remove_embed_model();
  app.settings().refresh_embed_model();
  settle();
  EXPECT_EQ(engines().embed_download_generation, running);
  EXPECT_TRUE(at_half());

  // Cancel clears the progress at once; the stream's end then says what was kept.
  click("embed-cancel");
  EXPECT_FALSE(engines().embed_download);
  wait_for([&] { return engines().embed_state.kind == Kind::partial && index_note(); }, "the cancel ended");
  EXPECT_EQ(index_note()->text(), std::string(i18n::tr("embed.download_failed")));
  EXPECT_EQ(engines().embed_state.got, half);
  EXPECT_TRUE(shown("embed-resume") && shown("embed-remove"));

  click("embed-resume");
  EXPECT_FALSE(index_note());
  wait_for([&] { return !engines().embed_download && engines().embed_state.kind == Kind::ready; }, "the resume ended");
  EXPECT_FALSE(index_note());
  EXPECT_EQ(text_of("embed-state"), "Ready — AI search is available");

  ASSERT_TRUE(shown("embed-rebuild"));
  app.settings().rebuild_ai_index();
  EXPECT_TRUE(app.session().indexing());
  EXPECT_EQ(index_note().value_or(i18n::Phrase()).text(), "Rebuilding the index for all books…");
  settle();
  EXPECT_FALSE(app.session().indexing());
  EXPECT_NE(text_of("embed-note"), "Rebuilding the index for all books…");

  click("embed-remove");
  settle();
  EXPECT_EQ(engines().embed_state.kind, Kind::missing);
  EXPECT_FALSE(fs::exists(data / "models" / "embedding.bin"));
}

TEST_F(ModelTest, TheLateEndOfACancelledDownloadLeavesTheNextOneRunning) {
  ChatServer server({stalled_half(), stalled_half()});
  set_source(server, tessomar_common::sha256_hex(model));
  enter_ai();
  click("embed-download");
  wait_for([&] { return at_half(); }, "the first download reached half");
  // Cancel and start again at once: the first one's end comes while the second runs.
  app.settings().cancel_embed_download();
  app.settings().download_embed_model();
  const Generation second = engines().embed_download_generation;
  wait_for([&] { return at_half() && engines().embed_download_job; }, "the second download reached half");
  ASSERT_TRUE(engines().embed_reaping && engines().embed_reaping->is_set());
  EXPECT_EQ(engines().embed_download_generation, second);
  EXPECT_FALSE(index_note());
  EXPECT_TRUE(shown("embed-cancel"));
  // A sign-out stops it: the progress goes at once, the companion is ended, and its late end
  // changes nothing.
  app.tell(&Feature::account_left);
  pass();
  EXPECT_FALSE(engines().embed_download);
  EXPECT_FALSE(engines().embed_download_job);
  wait_for([&] { return engines().embed_reaping->is_set(); }, "the download's companion ended");
  settle();
  EXPECT_FALSE(index_note());
}

TEST_F(ModelTest, ABadChecksumLeavesABrokenModelToDownloadAgain) {
  ChatServer server({tsm_test::file_reply(model)});
  set_source(server, tessomar_common::sha256_hex("something else"));
  enter_ai();
  click("embed-download");
  wait_for([&] { return !engines().embed_download && engines().embed_state.kind == Kind::broken; }, "the download ended");
  // The file came whole: the note says only that it did not match, and offers no resume.
  EXPECT_EQ(index_note()->text(), std::string(i18n::tr("embed.download_bad_file")));
  EXPECT_EQ(text_of("embed-note"), std::string(i18n::tr("embed.download_bad_file")));
  EXPECT_NE(text_of("embed-state").find("\u6821\u9a8c\u548c"), std::string::npos) << text_of("embed-state");  // 校验和
  EXPECT_TRUE(shown("embed-redownload") && shown("embed-remove"));
  EXPECT_FALSE(shown("embed-resume"));
  EXPECT_FALSE(shown("embed-rebuild"));
}

}  // namespace
}  // namespace tsm_studio_test

#pragma once
// The main window as the AI panel's window tests use it: the small book open in the studio with 甲
// in the editor holding the text a test gives, the saved typesetting requests listing an empty
// shelf, toasts that stay until replaced, and the stand-in's script and log unset until a test sets
// them; with the panel's state and the window's elements at hand.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/components/text_input.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {

// `text` read as a companion's JSON answer; text that is not JSON fails the test.
inline jobs::Value json_value(std::string_view text) {
  auto parsed = tessomar_common::strict_json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : jobs::Value{};
}

struct AiWindowTest : StudioTest {
  tsm_test::EnvScope standin{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt}, {"TESSOMAR_STANDIN_LOG", std::nullopt}};
  fs::path root;
  // The saved-request calls the stand-in answers, for the tests that want them back.
  decltype(app.ai().call_prompts) real_prompts = app.ai().call_prompts;

  explicit AiWindowTest(const std::string& body) {
    app.ai().call_prompts = [](const jobs::Args&, const std::optional<std::string>&) {
      return jobs::JobResult<jobs::Value>(json_value(R"({"kinds":[{"kind":"prompt","items":[]}]})"));
    };
    app.toast_timer = [](int, std::function<void()>) {};
    root = make_book("\u4e66");
    open_and_wait(root.string());
    writing("\u7532", body);
  }
  ~AiWindowTest() override { tsm_desktop_test::finish_background_work(); }
  void TestBody() override {}

  const AiState& ai() { return app.ai().state(); }
  AiPanelState& shown() { return *tsm_desktop_test::state_of(app.ai()).current; }
  // `title` in the editor holding `text`.
  void writing(std::string_view title, const std::string& text) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.studio().set_mode(StudioMode::body);
    app.inputs.editor->replace_all_as_one_edit(text);
    pass();
  }
  void click(const QString& element) {
    QWidget* w = find(element);
    ASSERT_TRUE(w != nullptr && w->isVisible()) << element.toStdString();
    QTest::mouseClick(w, Qt::LeftButton);
    pass();
  }
  // Waits until `done`, drawing the window meanwhile; false after a minute.
  bool wait(const std::function<bool()>& done) {
    const bool ok = QTest::qWaitFor(
        [&] {
          pass();
          return done();
        },
        60000);
    pass();
    return ok;
  }
  bool visible(const QString& element) {
    QWidget* w = find(element);
    return w != nullptr && w->isVisible();
  }
  // The text of a label on screen; empty when it is not.
  QString label(const QString& element) {
    auto* l = find<QLabel>(element);
    return l != nullptr && l->isVisible() ? l->text() : QString();
  }
  std::string toast() const { return app.toast.text.value_or("(none)"); }
  // The stand-in plays `entries` for the calls they match.
  void script(const nlohmann::json& entries) {
    const fs::path file = env.tmp / "script.json";
    tsm_test::write_file(file, entries.dump());
    standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  }
};

}  // namespace tsm_studio_test

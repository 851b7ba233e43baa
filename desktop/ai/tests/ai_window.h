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
#include "desktop/frame/frame.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {

struct AiWindowTest : StudioTest {
  fs::path root;
  // The saved-request calls the stand-in answers, for the tests that want them back.
  decltype(app.ai().call_prompts) real_prompts = app.ai().call_prompts;

  explicit AiWindowTest(const std::string& body) {
    app.ai().call_prompts = [](const jobs::Args&, const std::optional<std::string>&) {
      return Fallible<jobs::Value>(tsm_test::parse_json(R"({"kinds":[{"kind":"prompt","items":[]}]})"));
    };
    app.set_toast_timer([](int, std::function<void()>) {});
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
    app.frame().set_mode(StudioMode::body);
    app.editor()->replace_all_as_one_edit(text);
    pass();
  }
  void click(const QString& element) {
    QWidget* w = find(element);
    ASSERT_TRUE(w != nullptr && w->isVisible()) << element.toStdString();
    QTest::mouseClick(w, Qt::LeftButton);
    pass();
  }
  std::string toast() const { return app.toast().text.value_or("(none)"); }
};

}  // namespace tsm_studio_test

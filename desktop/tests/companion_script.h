#pragma once
// What every window test does with the stand-in companion and the window's elements: the stand-in's
// script and call log (both unset until a test sets them), a wait that lets the window's work finish
// between looks, and whether an element is shown.

#include <QLabel>
#include <QString>
#include <QTest>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/support.h"
#include "desktop/components/text_input.h"

namespace tsm_desktop_test {

// The stand-in's environment for one test: it plays the entries of a script for the calls whose
// arguments begin with an entry's `match`, and logs every call it gets, once asked to.
class CompanionScript {
 public:
  explicit CompanionScript(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The stand-in plays `entries` (an array) from now on. Each script is a file of its own, so a
  // companion still reading the last one never meets this one half written.
  void play(const nlohmann::json& entries) {
    const std::filesystem::path file = dir_ / ("script-" + std::to_string(++scripts_) + ".json");
    tsm_test::write_file(file, entries.dump());
    env_.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  }
  // The stand-in logs each call from now on.
  void log() { env_.set("TESSOMAR_STANDIN_LOG", log_file().string()); }
  std::filesystem::path log_file() const { return dir_ / "calls.jsonl"; }
  // Every call logged, as the stand-in wrote it: its `args` and `stdin`.
  std::vector<nlohmann::json> logged() const {
    std::vector<nlohmann::json> out;
    std::error_code ec;
    if (!std::filesystem::exists(log_file(), ec)) return out;
    std::istringstream lines(tsm_test::read_file(log_file()));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }
  // The arguments of every call logged.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    for (const nlohmann::json& call : logged()) out.push_back(call["args"].get<std::vector<std::string>>());
    return out;
  }
  // Another variable of the stand-in's environment, for the rest of the test.
  void set(const std::string& name, const std::optional<std::string>& value) { env_.set(name, value); }

 private:
  std::filesystem::path dir_;
  int scripts_ = 0;
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt}, {"TESSOMAR_STANDIN_LOG", std::nullopt}};
};

// Waits until `done`, running `settle` (a pass of the window, or its background work and then a
// pass) before each look; false after `limit_ms`.
inline bool wait_until(const std::function<void()>& settle, const std::function<bool()>& done, int limit_ms = 60000) {
  const bool ok = QTest::qWaitFor([&] {
    settle();
    return done();
  }, limit_ms);
  settle();
  return ok;
}

// Whether the element `id` of `window` is shown.
inline bool visible(const QWidget& window, const QString& id) {
  const QWidget* w = window.findChild<QWidget*>(id);
  return w != nullptr && w->isVisible();
}

// Whether `w` is drawn whole: shown, at least as tall as it asks to be at its width, and cut by
// none of the widgets around it (a scroll area's view or a dialog's box). Empty when it is; else
// what is wrong, for the test's message.
inline std::string drawn_whole(const QWidget* w) {
  if (w == nullptr || !w->isVisible()) return "not shown";
  const int asked = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
  const int wanted = std::min(asked, w->maximumHeight());
  if (w->height() < wanted) return "height " + std::to_string(w->height()) + " of " + std::to_string(wanted);
  for (const QWidget* around = w->parentWidget(); around != nullptr && !around->isWindow(); around = around->parentWidget()) {
    const QRect in_around(w->mapTo(around, QPoint(0, 0)), w->size());
    if (!around->rect().contains(in_around)) return "cut by " + around->objectName().toStdString() + " " + around->metaObject()->className();
  }
  return {};
}

// Whether the single-line input `input` is drawn at its full height: drawn whole, at least `least`
// pixels tall, and its line edit, which draws the box and the text, filling it and at least as tall
// as that line asks to be for its text, padding and border. Empty when it is; else what is wrong.
inline std::string drawn_full_height(const tessomar_desktop::TextInput* input, int least) {
  if (std::string whole = drawn_whole(input); !whole.empty()) return whole;
  const QWidget* line = input->editor_widget();
  const auto size = [](const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
  if (line->geometry() != input->rect()) return "line " + size(line->size()) + " in an input of " + size(input->size());
  if (line->height() < least) return "height " + std::to_string(line->height()) + " under " + std::to_string(least);
  if (line->height() < line->sizeHint().height()) return "height " + std::to_string(line->height()) + " under its text's " + std::to_string(line->sizeHint().height());
  return {};
}

// The text of the label `id` of `window` while it is shown; empty when it is not.
inline QString label(const QWidget& window, const QString& id) {
  const auto* l = window.findChild<QLabel*>(id);
  return l != nullptr && l->isVisible() ? l->text() : QString();
}

}  // namespace tsm_desktop_test

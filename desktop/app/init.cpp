// Construction of the window state.

#include <QString>

#include "desktop/app/app.h"
#include "desktop/app/toolkit_language.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

QString text_of(const char* key) {
  std::string_view t = i18n::tr(key);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

}  // namespace

App::App(QWidget* window, PrefGet prefs) : QObject(nullptr) {
  follow_toolkit_language();
  // `make_input` hands `window_` to each input it makes, so it is set before the editor is made.
  window_ = window;
  pref_reader_ = std::move(prefs);
  editor_ = make_input({"editor", "editor.placeholder", TextInput::Mode::code_editor, 1, 1, true});
}

// Taken from the back, so a feature goes before those held ahead of it, which it may use.
App::~App() {
  while (!held_.empty()) held_.pop_back();
}

void App::add_to_window() {
  for (const std::unique_ptr<Feature>& feature : held_) feature->add_to_window(surfaces_);
}

// Runs one hook without arguments on each feature in held order, as in
// `tell(&Feature::signed_out)`; the call through the member pointer is virtual, so overrides are
// reached.
void App::tell(void (Feature::*hook)()) {
  for (const std::unique_ptr<Feature>& feature : held_) ((*feature).*hook)();
}

TextInput* App::make_input(const InputSpec& spec) {
  auto* input = new TextInput(spec.mode, window_, spec.min_rows, spec.max_rows);
  input->setObjectName(spec.name);
  if (spec.placeholder != nullptr) input->set_placeholder(text_of(spec.placeholder));
  input->hide();
  if (spec.secret) input->hide_typed_text();
  made_inputs_.emplace_back(input, spec);
  return input;
}

void App::relabel_for_language() {
  follow_toolkit_language();
  if (window_) window_->setWindowTitle(text_of("brand.title"));
  for (const auto& [input, spec] : made_inputs_) {
    // `follows_language` needs a non-null `placeholder`: unlike `make_input`, this does not check
    // the key.
    if (spec.follows_language) input->set_placeholder(text_of(spec.placeholder));
  }
}

std::vector<TextInput*> App::inputs() const {
  std::vector<TextInput*> out;
  for (const auto& made : made_inputs_) out.push_back(made.first);
  return out;
}

}  // namespace tessomar_desktop

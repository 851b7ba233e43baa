// Construction of the window state.

#include <QString>

#include "desktop/app/app.h"
#include "desktop/app/toolkit_language.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

struct InputSpec {
  TextInput* Inputs::*field;
  const char* name;
  const char* placeholder;  // text key, or null for none
  TextInput::Mode mode;
  int min_rows;
  int max_rows;
  bool follows_language;  // the placeholder is set again after a language switch
  bool secret = false;    // what is typed shows as dots (TextInput::hide_typed_text)
};

using M = TextInput::Mode;

// The inputs in the order they are created; the object name of each is its field's name.
const InputSpec kInputs[] = {
    {&Inputs::editor, "editor", "editor.placeholder", M::code_editor, 1, 1, true},
    {&Inputs::tree_search_input, "tree_search_input", "tree.search_placeholder", M::single_line, 1, 1, true},
    {&Inputs::chat_search_input, "chat_search_input", "chat.search_placeholder", M::single_line, 1, 1, false},
    {&Inputs::palette_input, "palette_input", "pal.placeholder", M::single_line, 1, 1, true},
    {&Inputs::find_input, "find_input", "find.placeholder", M::single_line, 1, 1, false},
    {&Inputs::cmdk_input, "cmdk_input", "cmdk.placeholder", M::single_line, 1, 1, true},
    {&Inputs::new_project_title_input, "new_project_title_input", "np.title_placeholder", M::single_line, 1, 1, true},
    {&Inputs::chat_input, "chat_input", "chat.placeholder", M::auto_grow, 1, 8, true},
    {&Inputs::join_link_input, "join_link_input", "join.link_placeholder", M::single_line, 1, 1, true},
    {&Inputs::invite_link_field, "invite_link_field", nullptr, M::single_line, 1, 1, false},
    {&Inputs::ref_switch_input, "ref_switch_input", "ref.switch_placeholder", M::single_line, 1, 1, false},
    {&Inputs::style_name_input, "style_name_input", nullptr, M::single_line, 1, 1, false},
    {&Inputs::style_key_input, "style_key_input", nullptr, M::single_line, 1, 1, false},
    {&Inputs::style_rules_input, "style_rules_input", nullptr, M::multi_line, 1, 1, false},
    {&Inputs::pref_name_input, "pref_name_input", nullptr, M::single_line, 1, 1, false},
    {&Inputs::pref_content_input, "pref_content_input", nullptr, M::multi_line, 1, 1, false},
    {&Inputs::ai_style_input, "ai_style_input", nullptr, M::single_line, 1, 1, false},
    {&Inputs::typeset_hint_input, "typeset_hint_input", "ai.typeset_hint_placeholder", M::auto_grow, 3, 6, false},
    {&Inputs::join_title_input, "join_title_input", "join.title_placeholder", M::single_line, 1, 1, true},
    {&Inputs::projects_search_input, "projects_search_input", "projects.search_placeholder", M::single_line, 1, 1, true},
    {&Inputs::rename_input, "rename_input", "tree.rename_placeholder", M::single_line, 1, 1, true},
    {&Inputs::psettings_title_input, "psettings_title_input", "psettings.title_placeholder", M::single_line, 1, 1, true},
    {&Inputs::psettings_author_input, "psettings_author_input", "psettings.author_placeholder", M::single_line, 1, 1, true},
    {&Inputs::moment_note_input, "moment_note_input", "timeline.note_placeholder", M::single_line, 1, 1, true},
    {&Inputs::backup_passphrase_input, "backup_passphrase_input", "guide.passphrase_placeholder", M::single_line, 1, 1, true,
     true},
    {&Inputs::backup_passphrase_again_input, "backup_passphrase_again_input", "guide.passphrase_again_placeholder",
     M::single_line, 1, 1, true, true},
    {&Inputs::restore_passphrase_input, "restore_passphrase_input", "restore.passphrase_placeholder", M::single_line, 1, 1,
     true, true},
};

QString text_of(const char* key) {
  std::string_view t = i18n::tr(key);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

}  // namespace

App::App(QWidget* window, PrefGet prefs) : QObject(nullptr) {
  follow_toolkit_language();
  make_inputs(window);

  window_ = window;
  pref_reader_ = std::move(prefs);
}

App::~App() {
  while (!held_.empty()) held_.pop_back();
}

void App::tell(void (Feature::*hook)()) {
  for (const std::unique_ptr<Feature>& feature : held_) ((*feature).*hook)();
}

void App::make_inputs(QWidget* window) {
  for (const InputSpec& spec : kInputs) {
    auto* input = new TextInput(spec.mode, window, spec.min_rows, spec.max_rows);
    input->setObjectName(spec.name);
    if (spec.placeholder != nullptr) input->set_placeholder(text_of(spec.placeholder));
    input->hide();
    if (spec.secret) input->hide_typed_text();
    inputs.*spec.field = input;
  }
}

void App::relabel_for_language() {
  follow_toolkit_language();
  if (window_) window_->setWindowTitle(text_of("brand.title"));
  for (const InputSpec& spec : kInputs) {
    if (spec.follows_language) (inputs.*spec.field)->set_placeholder(text_of(spec.placeholder));
  }
}

std::vector<TextInput*> Inputs::all() const {
  std::vector<TextInput*> out;
  for (const InputSpec& spec : kInputs) out.push_back(this->*spec.field);
  return out;
}

}  // namespace tessomar_desktop

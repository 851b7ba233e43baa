// How the interface looks and is laid out for the author, kept as preferences of the active
// profile. Each choice changes the window first and is stored after; widths and the prose layout,
// which change many times in a row, are stored once, 400 ms after the last change.

#include <QApplication>
#include <QTimer>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/look/theme.h"
#include "desktop/shell/shell.h"
#include "workspace/store.h"

namespace tessomar_desktop::shell {

namespace {

constexpr int kPrefDelayMs = 400;
constexpr float kDefaultSideWidth = 248;

// One side bar: its width, the generation of its delayed write and its preference key.
struct SideBar {
  // Pointers to LookState members let the same width code serve both bars, while each bar keeps
  // its own width and generation.
  float LookState::*width;
  Generation LookState::*generation;
  const char* key;
};
constexpr SideBar kSidebar{&LookState::sidebar_width, &LookState::sidebar_width_generation, "sidebar_width"};
constexpr SideBar kChatSide{&LookState::chat_side_width, &LookState::chat_side_width_generation, "chat_side_width"};

ThemeKind next_theme(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::paper: return ThemeKind::night;
    case ThemeKind::night: return ThemeKind::sepia;
    case ThemeKind::sepia: return ThemeKind::slate;
    case ThemeKind::slate: return ThemeKind::paper;
  }
  return ThemeKind::paper;
}

}  // namespace

// Fills the look from the stored preferences, then connects the theme shortcut and the quit
// signal. Quitting must write a prose layout that is still inside its delay, because the timer
// would no longer get to fire.
Shell::Shell(App& app) : Feature(app) {
  const PrefGet& prefs = app.prefs();
  LookState& look = state_.look;
  look.sidebar_collapsed = collapsed_from_pref(prefs("sidebar_collapsed"));
  look.sidebar_width = side_width_from_pref(prefs("sidebar_width"));
  look.chat_side_collapsed = collapsed_from_pref(prefs("chat_side_collapsed"));
  look.chat_side_width = side_width_from_pref(prefs("chat_side_width"));
  look.theme = theme_from_pref(prefs("theme"));
  look.prose = ProseLayout::from_prefs(finite_float_from_pref(prefs("prose_font_size")),
                                       finite_float_from_pref(prefs("prose_line_height")),
                                       finite_float_from_pref(prefs("prose_max_width")));
  look.show_rule_lines = rule_lines_from_pref(prefs("show_rule_lines"));
  app.keys().on(tessomar::Action::CycleTheme, [this] { cycle_theme(); });
  if (QCoreApplication* qapp = QCoreApplication::instance()) {
    // With &app as context Qt drops the connection when app is destroyed. The lambda itself holds
    // this, so the shell has to live until then.
    QObject::connect(qapp, &QCoreApplication::aboutToQuit, &app, [this] { write_pending_prose(); });
  }
}

namespace {

// Runs fire once after the delay, through shell.pref_timer when one is set and through Qt
// otherwise. Qt drops the call if app is destroyed first; pref_timer gets no such context, so the
// callbacks passed in check a QPointer themselves.
void after_delay(Shell& shell, App& app, std::function<void()> fire) {
  if (shell.pref_timer) {
    shell.pref_timer(kPrefDelayMs, std::move(fire));
  } else {
    QTimer::singleShot(kPrefDelayMs, &app, std::move(fire));
  }
}

}  // namespace

void Shell::set_lang(bool english) {
  if (english == i18n::EN) return;
  i18n::EN = english;
  // Looked up after i18n::EN is switched, so a lookup that depends on it already uses the new
  // language.
  const std::string name(i18n::tr(english ? "settings.lang_en" : "settings.lang_zh"));
  // A failed store does not undo the switch: the window is relabelled either way, and only the
  // success toast depends on stored.
  const bool stored = store_choice(app(), "lang", english ? "en" : "zh", i18n::trf("toast.lang_set_no_persist", {{"k", name}}));
  app().relabel_for_language();
  changed();
  if (stored) app().flash(i18n::trf("toast.lang_set", {{"k", name}}));
}

void Shell::set_theme(ThemeKind kind) {
  state_.look.theme = kind;
  // The cast gives null when there is no application object or it is not a QApplication; the theme
  // is then recorded and stored without being injected.
  if (auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::inject(kind, *qapp);
  const std::string name(i18n::tr(theme::text_key(kind)));
  const bool stored = store_choice(app(), "theme", theme::stored_name(kind), i18n::trf("toast.theme_set_no_persist", {{"k", name}}));
  changed();
  if (stored) app().flash(i18n::trf("toast.theme_set", {{"k", name}}));
}

void Shell::cycle_theme() { set_theme(next_theme(state_.look.theme)); }

namespace {

// Whether all three were stored.
bool store_prose(const ProseLayout& layout) {
  // Each result is held before they are combined: chaining the calls with && would skip the
  // remaining preferences after the first failure.
  const bool size = static_cast<bool>(tessomar_workspace::pref_set("prose_font_size", float_pref_text(layout.font_size)));
  const bool height = static_cast<bool>(tessomar_workspace::pref_set("prose_line_height", float_pref_text(layout.line_height)));
  const bool width = static_cast<bool>(tessomar_workspace::pref_set("prose_max_width", float_pref_text(layout.max_width)));
  return size && height && width;
}

}  // namespace

void Shell::set_prose(const ProseLayout& layout) {
  const ProseLayout& now = state_.look.prose;
  // Choosing the current layout again returns before the generation moves, so it does not restart
  // the wait for a write still pending.
  if (layout.font_size == now.font_size && layout.line_height == now.line_height && layout.max_width == now.max_width) {
    return;
  }
  state_.look.prose = layout;
  state_.look.prose_unwritten = true;
  // From generation 0, changes at 0, 100 and 200 ms take generations 1, 2 and 3 and start three
  // timers. Those due at 400 and 500 ms find 3 and return; the one due at 600 ms writes the last
  // layout.
  const Generation gen = ++state_.look.prose_generation;
  QPointer<App> alive(&app());
  after_delay(*this, app(), [this, alive, gen, layout] {
    // The QPointer is tested before state_ is read, since the shell held as this cannot be relied
    // on once the app is gone.
    if (!alive || state_.look.prose_generation != gen) return;
    state_.look.prose_unwritten = false;
    // The task gets its own copy of the layout, so it does not read state_ while the window may be
    // changing it.
    app().run_in_background([layout] { return store_prose(layout); },
                            [](App& a, bool stored) {
                              if (!stored) tell_choice_unstored(a);
                            });
  });
  changed();
}

// Stores on the calling thread rather than in the background, so the write is finished before
// quitting goes on. Does nothing when no layout is waiting.
void Shell::write_pending_prose() {
  if (!state_.look.prose_unwritten) return;
  state_.look.prose_unwritten = false;
  // The delayed write still to come finds a newer generation and does nothing.
  ++state_.look.prose_generation;
  if (!store_prose(state_.look.prose)) tell_choice_unstored(app());
}

// The preference is stored first because register_prose_font takes the family from the preferences
// and not from an argument.
void Shell::set_prose_font(const std::optional<std::string>& family) {
  store_choice(app(), "prose_font", family.value_or(""));
  register_prose_font();
  changed();
}

namespace {

void set_side_width(Shell& shell, LookState& look, App& app, const SideBar& bar, float width) {
  // A width of 120 becomes 200 and 500 becomes 480. Dragging further past a limit gives the same
  // clamped width, so the next line returns without another redraw or timer.
  const float clamped = std::clamp(width, 200.0f, 480.0f);
  if (clamped == look.*bar.width) return;
  look.*bar.width = clamped;
  const Generation gen = ++(look.*bar.generation);
  QPointer<App> alive(&app);
  // look is held by reference and belongs to the shell, so alive has to be tested before it is
  // read. The generation works as in set_prose, counted separately for each bar.
  after_delay(shell, app, [alive, &look, gen, bar] {
    if (!alive || look.*bar.generation != gen) return;
    store_choice(*alive, bar.key, float_pref_text(look.*bar.width));
  });
  app.shell().changed();
}

void drag_side_width(Shell& shell, LookState& look, App& app, const SideBar& bar, float pointer_x) {
  // With a width of 248 and the pointer at 240 the offset is 8, so moving to 300 gives 308;
  // without it the edge would jump to the pointer. The offset stays fixed past a limit: at 500 the
  // width stops at 480 and shrinks again only once the pointer is below 472.
  if (!look.width_drag_offset) look.width_drag_offset = look.*bar.width - pointer_x;
  set_side_width(shell, look, app, bar, pointer_x + *look.width_drag_offset);
}

}  // namespace

void Shell::set_sidebar_width(float width) { set_side_width(*this, state_.look, app(), kSidebar, width); }

void Shell::reset_sidebar_width() { set_side_width(*this, state_.look, app(), kSidebar, kDefaultSideWidth); }

void Shell::set_chat_side_width(float width) { set_side_width(*this, state_.look, app(), kChatSide, width); }

void Shell::drag_sidebar_width(float pointer_x) { drag_side_width(*this, state_.look, app(), kSidebar, pointer_x); }

void Shell::drag_chat_side_width(float pointer_x) {
  drag_side_width(*this, state_.look, app(), kChatSide, pointer_x);
}

// Has to run before each new drag. Both bars share this one offset, so a value left from an
// earlier drag would make the edge jump.
void Shell::press_width_handle() { state_.look.width_drag_offset.reset(); }

namespace {

// Stores a flag at once; a failed store keeps the change for this run and says so.
void store_flag(App& app, const char* key, bool value) {
  store_choice(app, key, value ? "1" : "0");
  app.shell().changed();
}

}  // namespace

void Shell::toggle_sidebar_collapsed() {
  state_.look.sidebar_collapsed = !state_.look.sidebar_collapsed;
  store_flag(app(), "sidebar_collapsed", state_.look.sidebar_collapsed);
}

void Shell::toggle_chat_side_collapsed() {
  state_.look.chat_side_collapsed = !state_.look.chat_side_collapsed;
  store_flag(app(), "chat_side_collapsed", state_.look.chat_side_collapsed);
}

// Changes the state only: unlike the toggle, it neither stores the preference nor calls changed().
void Shell::reveal_sidebar() { state_.look.sidebar_collapsed = false; }

void Shell::set_show_rule_lines(bool show) {
  state_.look.show_rule_lines = show;
  store_flag(app(), "show_rule_lines", show);
}

tessomar_project::copy_scope::CopyScope Shell::copy_scope() const {
  using tessomar_project::copy_scope::CopyScope;
  // Read from the preference on each call. An absent value equals neither text below, so it gives
  // paragraph, as does an unknown one.
  const std::optional<std::string> stored = app().pref("copy_scope");
  if (stored == "sentence") return CopyScope::sentence;
  if (stored == "card") return CopyScope::card;
  return CopyScope::paragraph;
}

}  // namespace tessomar_desktop::shell

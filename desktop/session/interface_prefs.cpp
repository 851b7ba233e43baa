// How the interface looks and is laid out for the author, kept as preferences of the active
// profile. Each choice changes the window first and is stored after; widths and the prose layout,
// which change many times in a row, are stored once, 400 ms after the last change.

#include <QApplication>
#include <QTimer>

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/theme.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

constexpr int kPrefDelayMs = 400;
constexpr float kDefaultSideWidth = 248;

// Runs `fire` after the delay, through `pref_timer` when one is set, else by a Qt single shot that
// is dropped if the app is destroyed first. Earlier calls are not cancelled, so each callback has
// to check that its generation is still the newest.
void after_delay(App& app, std::function<void()> fire) {
  if (app.pref_timer) {
    app.pref_timer(kPrefDelayMs, std::move(fire));
  } else {
    QTimer::singleShot(kPrefDelayMs, &app, std::move(fire));
  }
}

// One side bar: its width, the generation of its delayed write and its preference key.
struct SideBar {
  // Pointers to members let the same functions serve both bars. Each bar has its own generation,
  // so dragging one does not drop the other's pending write.
  float LookState::*width;
  Generation LookState::*generation;
  const char* key;
};
constexpr SideBar kSidebar{&LookState::sidebar_width, &LookState::sidebar_width_generation, "sidebar_width"};
constexpr SideBar kChatSide{&LookState::chat_side_width, &LookState::chat_side_width_generation, "chat_side_width"};

void set_side_width(App& app, const SideBar& bar, float width) {
  // Clamped before the comparison: with the bar at 480, a drag to 520 changes nothing and starts
  // no timer.
  const float clamped = std::clamp(width, 200.0f, 480.0f);
  if (clamped == app.look.*bar.width) return;
  app.look.*bar.width = clamped;
  // Three changes within 400 ms start three timers, and only the last finds its own number here
  // and writes.
  const Generation gen = ++(app.look.*bar.generation);
  QPointer<App> self(&app);
  after_delay(app, [self, gen, bar] {
    if (!self || self->look.*bar.generation != gen) return;
    (void)tessomar_workspace::pref_set(bar.key, float_pref_text(self->look.*bar.width));
  });
  app.notify();
}

void drag_side_width(App& app, const SideBar& bar, float pointer_x) {
  // The offset is taken at the first move after a press and then kept: a width of 248 grabbed at
  // 250 gives -2, so a pointer at 300 sets 298. Without it the bar's edge would jump to the
  // pointer.
  if (!app.look.width_drag_offset) app.look.width_drag_offset = app.look.*bar.width - pointer_x;
  set_side_width(app, bar, pointer_x + *app.look.width_drag_offset);
}

// Stores a flag at once; a failed store keeps the change for this run and says so.
void store_flag(App& app, const char* key, bool value) {
  if (!tessomar_workspace::pref_set(key, value ? "1" : "0")) app.flash_err(i18n::tr("toast.pref_write_failed"));
  app.notify();
}

}  // namespace

void App::set_lang(bool english) {
  if (english == i18n::EN) return;
  // Switched before the relabelling and the toast, which are to use the new language.
  i18n::EN = english;
  const bool stored = static_cast<bool>(tessomar_workspace::pref_set("lang", english ? "en" : "zh"));
  relabel_for_language();
  notify();
  const std::string name(i18n::tr(english ? "settings.lang_en" : "settings.lang_zh"));
  flash_outcome(i18n::trf(stored ? "toast.lang_set" : "toast.lang_set_no_persist", {{"k", name}}), !stored);
}

void App::set_theme(ThemeKind kind) {
  look.theme = kind;
  // The cast gives null without a QApplication; the choice is then still kept and stored.
  if (auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::inject(kind, *qapp);
  const bool stored = static_cast<bool>(tessomar_workspace::pref_set("theme", theme::stored_name(kind)));
  notify();
  const std::string name(i18n::tr(theme::text_key(kind)));
  flash_outcome(i18n::trf(stored ? "toast.theme_set" : "toast.theme_set_no_persist", {{"k", name}}), !stored);
}

void App::set_prose(const ProseLayout& layout) {
  const ProseLayout& now = look.prose;
  // Returning before the generation is raised leaves a pending write of this same layout on its
  // way.
  if (layout.font_size == now.font_size && layout.line_height == now.line_height && layout.max_width == now.max_width) {
    return;
  }
  look.prose = layout;
  const Generation gen = ++look.prose_generation;
  QPointer<App> self(this);
  // The layout is captured by value, so the pool task writes its own copy and does not read
  // `look`, which the window may be changing.
  after_delay(*this, [self, gen, layout] {
    if (!self || self->look.prose_generation != gen) return;
    self->run_in_background(
        [layout] {
          (void)tessomar_workspace::pref_set("prose_font_size", float_pref_text(layout.font_size));
          (void)tessomar_workspace::pref_set("prose_line_height", float_pref_text(layout.line_height));
          (void)tessomar_workspace::pref_set("prose_max_width", float_pref_text(layout.max_width));
          return true;
        },
        [](App&, bool) {});
  });
  notify();
}

// No family is stored as an empty string. The preference is written before register_prose_font,
// which is not handed the family.
void App::set_prose_font(const std::optional<std::string>& family) {
  (void)tessomar_workspace::pref_set("prose_font", family.value_or(""));
  register_prose_font();
  notify();
}

void App::set_sidebar_width(float width) { set_side_width(*this, kSidebar, width); }

void App::reset_sidebar_width() { set_side_width(*this, kSidebar, kDefaultSideWidth); }

void App::set_chat_side_width(float width) { set_side_width(*this, kChatSide, width); }

void App::drag_sidebar_width(float pointer_x) { drag_side_width(*this, kSidebar, pointer_x); }

void App::drag_chat_side_width(float pointer_x) { drag_side_width(*this, kChatSide, pointer_x); }

// Has to run at the start of each drag: the offset is shared by both bars, and one left from an
// earlier drag would make the bar jump.
void App::press_width_handle() { look.width_drag_offset.reset(); }

void App::toggle_sidebar_collapsed() {
  look.sidebar_collapsed = !look.sidebar_collapsed;
  store_flag(*this, "sidebar_collapsed", look.sidebar_collapsed);
}

void App::toggle_chat_side_collapsed() {
  look.chat_side_collapsed = !look.chat_side_collapsed;
  store_flag(*this, "chat_side_collapsed", look.chat_side_collapsed);
}

void App::set_show_rule_lines(bool show) {
  look.show_rule_lines = show;
  store_flag(*this, "show_rule_lines", show);
}

// Read from the preferences on every call; a missing or unknown value gives paragraph.
tessomar_project::copy_scope::CopyScope App::copy_scope() const {
  using tessomar_project::copy_scope::CopyScope;
  const std::optional<std::string> stored = pref_reader("copy_scope");
  if (stored == "sentence") return CopyScope::sentence;
  if (stored == "card") return CopyScope::card;
  return CopyScope::paragraph;
}

}  // namespace tessomar_desktop

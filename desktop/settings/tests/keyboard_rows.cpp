// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

// Builds the settings feature's share of the keyboard tests' tables. Each surface pairs a screen
// with an opener that drives the app to it and a check that reads from the app's state whether it
// is open. settings_surface_in makes such a surface for a name and gives nothing for a name it
// does not know; settings_keyboard_rows hands that lookup over with one dialog row. Openers that
// need a stored asset add it through the companion first, then wait until the app can open it.
void add_pref_asset(const std::string& kind, const std::string& slug, const std::string& content) {
  using namespace std::chrono_literals;
  // With --force an asset already stored under this key is replaced, so an opener can run again on
  // the same data. The content travels as input, not as an argument.
  auto out = jobs::call({"--json", "prefs", "add", "--name=N", "--force", "--", kind, slug}, {.limit = 20s, .input = content, .feed = jobs::Feed::exact});
  // A failed ASSERT returns from this helper only; the opener that called it still runs its next
  // steps.
  ASSERT_TRUE(out) << out.error().message;
}

std::optional<WindowSurface> settings_surface_in(std::string_view name) {
  if (name == "new style")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.settings().open_paper_new(); },
            [](const App& a) { return a.settings().state().paper.new_style.has_value(); }};
  if (name == "edit style")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              add_pref_asset("style", "warm", "#set text(size: 11pt)\n");
              t.app.settings().pick_category(SettingsCategory::look);
              // Asked for after the add, since a list read earlier would lack "warm".
              t.app.settings().refresh_paper_styles();
              // The styles are listed by the companion, on a thread.
              EXPECT_TRUE(t.wait_settled([&t] {
                const auto& list = t.app.settings().state().paper.style_list;
                // An absent list, a failed one and one without "warm" all keep the wait going.
                return list && *list && std::ranges::any_of(list->value(), [](const StyleRow& r) { return r.slug == "warm"; });
              }, 20000));
              // The dialog starts from the rules that come with the listing, so the row must be
              // there first.
              t.app.settings().open_paper_edit("warm");
            },
            [](const App& a) { return a.settings().state().paper.edit_style.has_value(); }};
  // One opener serves all three, because the deletion is asked from the detail and the edit
  // follows once the detail has opened. The lambdas keep `name` as a view, so its text must
  // outlive the returned surface.
  if (name == "preference edit" || name == "preference deletion" || name == "preference detail")
    return WindowSurface{Screen::settings,
            [name](KeyboardOwnerTest& t) {
              // The length of the name keeps the keys apart: "preference edit" gives tone15,
              // "preference detail" tone17 and "preference deletion" tone19.
              const std::string slug = "tone" + std::to_string(name.size());
              add_pref_asset("prompt", slug, "plain");
              t.app.settings().pick_category(SettingsCategory::prefs);
              t.app.settings().open_prefs_kind("prompt");
              // The assets are listed by the companion, on a thread.
              EXPECT_TRUE(t.wait_settled([&t, &slug] {
                // Tried again on each poll, as a try before the listing lands may open nothing;
                // the check avoids opening it twice.
                if (!t.app.settings().state().prefs.detail) t.app.settings().open_pref_detail("prompt", slug, 0);
                return t.app.settings().state().prefs.detail.has_value();
              }, 20000));
              if (name == "preference edit") {
                // The detail has shown that the asset is listed; it is closed so that the editor
                // is what stays open.
                t.app.settings().close_pref_detail();
                EXPECT_TRUE(t.wait_settled([&t, &slug] {
                  if (!t.app.settings().state().prefs.edit_target) t.app.settings().open_pref_edit("prompt", slug);
                  return t.app.settings().state().prefs.edit_target.has_value();
                }, 20000)) << t.app.settings().state().prefs.notice.value_or(i18n::Phrase());
              }
              // Works on the open detail, so it has to come after the wait above.
              if (name == "preference deletion") t.app.settings().delete_from_detail();
            },
            [name](const App& a) {
              const PrefsState& prefs = a.settings().state().prefs;
              if (name == "preference edit") return prefs.edit_target.has_value();
              if (name == "preference deletion") return prefs.delete_confirm.has_value();
              return prefs.detail.has_value();
            }};
  if (name == "AI style")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.settings().open_paper_ai_style(); },
            [](const App& a) { return a.settings().state().paper.ai_style.has_value(); }, "asks the companion's assistant for a style"};
  if (name == "template menu")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              add_pref_asset("style", "warm", "#set text(size: 11pt)\n");
              t.app.settings().pick_category(SettingsCategory::look);
              t.settle();
              t.app.shell().open_paper_tmpl_menu(100, 100);
            },
            [](const App& a) { return a.shell().menus().is_open<TemplateMenu>(); }};
  if (name == "text font menu")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              t.app.settings().pick_category(SettingsCategory::look);
              t.settle();
              t.app.shell().open_prose_font_menu(100, 100);
            },
            [](const App& a) { return a.shell().menus().is_open<ProseFontMenu>(); }};
  return std::nullopt;
}

}  // namespace

KeyboardRows settings_keyboard_rows() {
  KeyboardRows rows;
  rows.dialogs = {
      {"new style", Screen::settings, [](KeyboardOwnerTest& t) { t.app.settings().open_paper_new(); },
       [](const App& a) { return a.settings().state().paper.new_style.has_value(); }, true},
  };
  // Stored, not called: a surface is built when its name is asked for.
  rows.surface_in = settings_surface_in;
  return rows;
}

}  // namespace tsm_keyboard

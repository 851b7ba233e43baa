/*
 * Connects the settings side to the rest of the window. It listens to events from the frame, the
 * library and the account, answers the export side when it asks which styles to offer, and
 * registers the settings dialogs as surfaces. A dialog appears because the application state says
 * so, so opening or closing one means changing that state, and Escape goes through the matching
 * Settings method. Dialogs registered through the shared helper also need the settings screen,
 * while the AI style dialog needs a signed-in account instead.
 */
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/export/exports.h"
#include "desktop/export/overlays.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/settings/paper_menus.h"
#include "desktop/settings/pref_dialogs.h"
#include "desktop/settings/settings.h"
#include "desktop/settings/style_dialogs.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::settings {

namespace {

bool on_settings(const App& a) { return a.shell().state().screen == Screen::settings; }

// A dialog of the settings screen, drawn and shown there only.
template <class W>
Surface on_settings_screen(std::string_view name, bool (*open)(const App&), void (*cancel)(App&)) {
  // Both callbacks are plain function pointers, so only lambdas without captures fit; they reach
  // their state through the App passed in.
  return made_on_show<W>({.name = name,
                          .band = SurfaceBand::page,
                          .shown = [open](const App& a) { return on_settings(a) && open(a); },
                          .escape = cancel},
                         [](W& d, const App& a, const Palette& pal) {
                           // Only the screen is tested here; whether there is dialog state to draw
                           // is left to the view's own render.
                           if (!on_settings(a)) return;
                           if constexpr (requires { d.render(a, pal); }) {
                             d.render(a, pal);
                           } else {
                             d.render(a);
                           }
                         });
}

}  // namespace

void Settings::add_to_window(Surfaces& window) {
  App& a = app();
  a.frame().overlay_opened.listen([this](OverlayId which) {
    // The list is read in the background, so until the answer arrives the export side is still
    // offered the previous reading.
    if (which == exports::kExportDialog) refresh_paper_styles();
  });
  a.library().projects_folder_moved.listen([this] { show_projects_dir(); });
  // A list that failed or is not read yet offers the built-in layouts alone, without a word.
  a.exports().offered_styles.answer([this] {
    std::vector<exports::OfferedStyle> offered;
    const std::optional<Fallible<std::vector<StyleRow>>>& list = state_.paper.style_list;
    // The outer test asks whether a reading has come back, the inner one whether it succeeded;
    // value() is reached only after both.
    if (list && *list) {
      for (const StyleRow& style : list->value()) offered.push_back({style.slug, style.name});
    }
    return offered;
  });
  a.account().status_applied.listen([this] { state_.engines.embed_download_error.reset(); });
  add_paper_menus(window, app());
  window.add(on_settings_screen<NewStyleDialogView>(
      "new style", [](const App& a) { return a.settings().state().paper.new_style.has_value(); },
      [](App& a) { a.settings().close_paper_new(); }));
  window.add(on_settings_screen<EditStyleDialogView>(
      "edit style", [](const App& a) { return a.settings().state().paper.edit_style.has_value(); },
      [](App& a) { a.settings().close_paper_edit(); }));
  window.add(on_settings_screen<PrefEditDialog>(
      "preference edit", [](const App& a) { return a.settings().state().prefs.edit_target.has_value(); },
      [](App& a) { a.settings().cancel_pref_edit(); }));
  window.add(on_settings_screen<PrefDeleteDialog>(
      "preference deletion", [](const App& a) { return a.settings().state().prefs.delete_confirm.has_value(); },
      [](App& a) { a.settings().cancel_delete_pref(); }));
  // The detail is open, and Escape closes it, while its text is still read.
  Surface detail = on_settings_screen<PrefDetailDialog>(
      "preference detail", [](const App& a) { return PrefDetailDialog::drawable(a); }, [](App& a) { a.settings().close_pref_detail(); });
  // This sets the open test alone; the shown test keeps asking drawable.
  detail.open = [](const App& a) { return on_settings(a) && a.settings().state().prefs.detail.has_value(); };
  window.add(std::move(detail));
  // A style written by the AI needs the account the AI runs under.
  window.add(made_on_show<AiStyleDialogView>(
      {.name = "AI style",
       .band = SurfaceBand::page,
       .shown = [](const App& a) { return a.account().state().signed_in && a.settings().state().paper.ai_style.has_value(); },
       .escape = [](App& a) { a.settings().close_paper_ai_style(); }},
      [](AiStyleDialogView& d, const App& a, const Palette& pal) {
        // AiStyleDialogView::render checks for its dialog state but not for the account, so the
        // account is checked here.
        if (a.account().state().signed_in) d.render(a, pal);
      }));
}

}  // namespace tessomar_desktop::settings

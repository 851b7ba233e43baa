// The status item, its menu and the pump (the quick-write window is in quick_note_ops.cpp).

#include <iostream>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/window_forward.h"
#include "desktop/tray/tray.h"
#include "desktop/update/update.h"
#include "workspace/journal.h"

namespace tessomar_desktop::tray {

namespace {

std::string text(std::string_view key) { return std::string(i18n::tr(key)); }

}  // namespace

Tray::Tray(App& app) : Feature(app) {
  pump_.setInterval(kPumpMs);
  QObject::connect(&pump_, &QTimer::timeout, &app, [this] { tick(); });
}

Tray::~Tray() {
  if (state_.tray) globals().tray_present = false;
}

namespace {

void say_refusal(const HotkeyBackend::Refusal& refusal) {
  const char* key = refusal.failure == HotkeyBackend::Failure::taken ? "tray.hotkey_taken" : "tray.hotkey_failed";
  std::cerr << i18n::trf(key, {{"e", refusal.reason}}) << std::endl;
}

}  // namespace

void Tray::setup(std::unique_ptr<TrayBackend> tray, std::unique_ptr<HotkeyBackend> hotkey) {
  state_.menu = menu_now();
  if (tray && tray->build(state_.menu, text("tray.tooltip"))) {
    tray_ = std::move(tray);
    state_.tray = true;
    refresh();
  }
  globals().tray_present = state_.tray;
  if (hotkey) {
    if (std::optional<HotkeyBackend::Refusal> refusal = hotkey->register_hotkey()) {
      say_refusal(*refusal);
    } else {
      hotkey_ = std::move(hotkey);
      state_.hotkey = true;
      hotkey_->on_press([this] { on_quicknote(hotkey_->take_activation_token(), hotkey_->take_press_time()); });
    }
  }
  if (tray_ || hotkey_) pump_.start();
  read_unfiled();
}

void Tray::tick() {
  try {
    if (tray_) {
      for (const std::string& id : tray_->take_clicks()) on_menu(id);
    }
    if (hotkey_) {
      bool pressed = false;
      for (bool press : hotkey_->take_events()) pressed = pressed || press;
      if (pressed) on_quicknote(hotkey_->take_activation_token());
      // The desktop's portal can refuse after the registration answered: said once, then no hotkey.
      if (std::optional<HotkeyBackend::Refusal> refusal = hotkey_->take_refusal()) {
        say_refusal(*refusal);
        hotkey_.reset();
        state_.hotkey = false;
        if (!tray_) pump_.stop();
      }
    }
    state_.ticks += 1;
    if (state_.ticks % kRefreshEveryTicks == 0) refresh();
  } catch (const std::exception&) {
    std::cerr << i18n::tr("tray.pump_failed") << std::endl;
  }
}

TrayMenu Tray::menu_now() {
  const bool signed_in = app().account().state().signed_in;
  const UpdateState& up = app().update().state();
  TrayMenu menu;
  const std::string stats = signed_in ? i18n::trf("tray.stats", {{"n", std::to_string(stats::today_words())}})
                                      : text("tray.stats_guest");
  menu.top = {
      {"", stats, false},
      separator_item(),
      {std::string(kQuickNote), text("tray.quicknote"), signed_in},
      {std::string(kOpen), text("tray.open"), true},
      {"", text("tray.recent"), signed_in},
      separator_item(),
      {std::string(kUpdate), text(update_label_key(up.installed.has_value(), up.busy, up.ready.has_value(), up.release.has_value())), true},
      {std::string(kQuit), text("tray.quit"), true},
  };
  return menu;
}

void Tray::refresh() {
  if (!tray_) return;
  const bool signed_in = app().account().state().signed_in;
  std::vector<RecentRow> rows;
  for (const auto& row : app().library().state().rows) {
    if (rows.size() == kRecentRows) break;
    rows.push_back({row.root, recent_label(row.title, i18n::tr("title.untitled"))});
  }
  TrayMenu menu = menu_now();
  // The submenu's own texts are taken when it is made; its items are made anew only when the rows
  // change, so a menu held open keeps them.
  const bool rebuild = !state_.recent_built || rows != state_.recent_rows;
  if (rebuild) {
    std::vector<MenuItem> recent;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      recent.push_back({std::string(kRecentPrefix) + std::to_string(i), rows[i].label, true});
    }
    if (rows.empty()) recent.push_back({"", text("tray.recent_empty"), false});
    recent.push_back(separator_item());
    recent.push_back({std::string(kRecentMore), text("tray.recent_more"), true});
    state_.recent_rows = std::move(rows);
    state_.recent_built = true;
    menu.recent = std::move(recent);
  } else {
    menu.recent = state_.menu.recent;
  }
  for (MenuItem& item : menu.recent) {
    if (item.separator || item.id.empty()) continue;
    item.enabled = signed_in && (item.id == kRecentMore || !state_.recent_rows.empty());
  }
  state_.menu = std::move(menu);
  tray_->update(state_.menu, rebuild);
  tray_->set_tooltip(text("tray.tooltip"));
  globals().tray_present = tray_->shown();
}

void Tray::on_menu(const std::string& id) {
  if (id == kQuit) {
    if (quit) quit();
    return;
  }
  if (id == kUpdate) {
    app().shell().navigate(Screen::settings);
    app().shell().bring_window_forward();
    app().update().advance_update();
    app().notify();
    return;
  }
  if (id == kOpen) {
    app().shell().bring_window_forward();
    return;
  }
  if (!app().account().state().signed_in) {
    app().shell().bring_window_forward();
    return;
  }
  if (id == kRecentMore) {
    app().shell().navigate(Screen::projects);
    app().shell().bring_window_forward();
    app().notify();
    return;
  }
  if (id == kQuickNote) {
    open_quick_note();
    return;
  }
  if (std::optional<std::size_t> index = recent_index(id); index && *index < state_.recent_rows.size()) {
    app().session().open_project_async(state_.recent_rows[*index].path, AfterOpen::studio());
    app().shell().bring_window_forward();
    app().notify();
  }
}

void Tray::on_quicknote(const std::string& activation_token, std::optional<std::uint32_t> time) {
  // From the press on, what the author types is the note's: kept until its window has shown and
  // taken it, never typed into the card open in the main window. A press that comes while the keys
  // typed after an earlier one still wait for their window is carried out after them, so each
  // note's keys go to its own window.
  app().keys().press_opens(time, [this, activation_token] { return press_quicknote(activation_token); });
}

bool Tray::press_quicknote(const std::string& activation_token) {
  if (!app().account().state().signed_in) {
    shell::bring_window_forward_with(app(), activation_token);
    return false;
  }
  open_quick_note(activation_token);
  return state_.quick.open;
}

}  // namespace tessomar_desktop::tray

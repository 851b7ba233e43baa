#pragma once
// The settings page and what it hosts: the preference assets, the AI engine and embedding model,
// and the typesetting styles and fonts.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"
#include "desktop/failure/failure.h"
#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"
#include "desktop/settings/embed_records.h"
#include "desktop/settings/engine_records.h"
#include "desktop/settings/paper_calls.h"
#include "workspace/preference_list.h"

namespace tessomar_desktop {

// The settings page's category tabs.
enum class SettingsCategory : std::uint8_t { look = 0, prefs = 1, store = 2, ai = 3, about = 4 };
// The stored key of a category: "look", "prefs", "store", "ai" or "about".
std::string_view settings_category_key(SettingsCategory cat);
// The category of a stored key: the five keys, the older "type" as look and "sync" as store,
// anything else look.
SettingsCategory settings_category_from_key(std::string_view key);

// Records of the settings page; what they hold comes with the settings page.

using PreferenceGroup = tessomar_workspace::preference_list::PreferenceGroup;
using PreferenceItem = tessomar_workspace::preference_list::PreferenceItem;

// A card of the preferences grid whose detail shows: the asset (`kind`, `key` its slug) and, for a
// rule set, the rule's place in it.
struct PrefDetail {
  std::string kind;
  std::string key;
  std::uint64_t n = 0;
  bool operator==(const PrefDetail&) const = default;
};

// A deletion of an asset waiting for the author's word: what the confirmation names, how many
// rules go with a rule set that holds two or more, and the one rule withdrawn when only it goes.
struct PendingDelete {
  std::optional<std::size_t> rule_count;
  std::string kind;
  std::string slug;
  std::string label;
  std::optional<tessomar_workspace::preference_list::RuleItem> rule;
};

// The preference assets (styles, prompts, proofreading rules, references) and the grid that shows
// them.
struct PrefsState {
  // The last listing read; kept when a later one fails.
  std::vector<PreferenceGroup> kinds;
  // A listing has answered at least once.
  bool loaded = false;
  // Each listing started takes the next number; only the answer of the newest one is used, so an
  // older answer arriving late never brings back an asset deleted since.
  Generation list_generation = 0;
  // The category's message line (a failed listing, save or deletion, a vanished asset, empty
  // content); `notice_sticky` keeps it through the next successful listing.
  std::optional<i18n::Phrase> notice;
  bool notice_sticky = false;
  // A save or deletion is running.
  bool busy = false;
  // The grid: the kind whose page shows (none: the overview), its tab and its stored page.
  std::optional<std::string> kind_open;
  bool show_builtin = false;
  std::uint64_t page = 0;
  // The dialogs: the detail of one card, the editor of one asset (kind, slug), the deletion asked.
  std::optional<PrefDetail> detail;
  std::optional<std::pair<std::string, std::string>> edit_target;
  std::optional<PendingDelete> delete_confirm;
};

// The AI engine and the embedding model behind AI search.
struct EnginesState {
  engines::EnginePanel engine_panel;
  embed::ModelState embed_state;
  // The model's download in progress: bytes received and the whole; present exactly while one runs.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> embed_download;
  std::optional<jobs::JobHandle> embed_download_job;
  // Each download takes the next number, and its stream's events act only while it is the newest:
  // the late end of a cancelled download never ends the one started after it.
  Generation embed_download_generation = 0;
  // Set once the cancelled download's process has been reaped; a new download waits for it, so two
  // downloads of the model never run side by side.
  std::shared_ptr<tessomar_common::process::ReapLatch> embed_reaping;
  // The code of the last error line of the download's stream.
  std::optional<std::string> embed_download_error;
  // Stops the installer download's companion when the account is left.
  SharedFlag install_cancel;
};

// The typesetting styles and the font pack.
// The one text the pack download marker ever holds; a download of the whole pack runs while the
// marker equals it. A value of the window's state, never shown.
inline constexpr std::string_view kWholePackMarker = "＊全部 字体包＊";

// What a dialog that stores a style holds while it is open: its error line and whether a save runs.
struct StyleForm {
  std::optional<i18n::Phrase> error;
  bool saving = false;
};

// The new-style dialog while it is open.
struct NewStyleDialog : StyleForm {};

// The edit dialog of one of the author's styles while it is open, with the style it replaces: its
// key, which stays, and the book it belongs to.
struct EditStyleDialog : StyleForm {
  std::string slug;
  std::optional<std::string> scope;
};

// The one-sentence style dialog while it is open: the failure of its error line (a failed generation
// is told with where the text went and what it cost), the layout to start from and whether a
// generation runs.
struct AiStyleDialog {
  std::optional<Failure> error;
  std::optional<std::string> base;
  bool running = false;
};

struct PaperState {
  // The author's styles: absent until the first answer and after an account change.
  std::optional<Fallible<std::vector<StyleRow>>> style_list;
  Generation style_generation = 0;
  // The style whose deletion waits for the author's word, and whether a deletion runs.
  std::optional<std::string> pending_delete;
  bool deleting = false;
  std::optional<NewStyleDialog> new_style;
  Generation new_style_generation = 0;
  std::optional<EditStyleDialog> edit_style;
  Generation edit_style_generation = 0;
  std::optional<AiStyleDialog> ai_style;

  // The fonts of the pack: absent until the first answer and after an account change.
  std::optional<Fallible<std::vector<FontRow>>> font_list;
  Generation font_list_generation = 0;
  // The download marker (kWholePackMarker while the whole pack downloads).
  std::optional<std::string> font_downloading;
  // Each download takes the next number; its ticker and its answer act only while it is current.
  Generation font_download_generation = 0;
  // The companion of a download is still alive, also after an account change cleared the marker
  // and stopped it: a new download waits until it has gone, so two never run side by side.
  bool font_child_alive = false;
  SharedFlag font_cancel;

  // Bumped only by the reset for another account: answers of jobs started before it are dropped.
  std::uint64_t account_epoch = 0;
};

struct SettingsState {
  std::optional<SettingsCategory> category;
  std::string projects_dir_shown;
  bool projects_dir_custom = false;
  // Whether the storage category shows the controls of the projects folder and of the export
  // folder; view state, never stored.
  bool projects_controls_open = false;
  bool export_controls_open = false;
  PrefsState prefs;
  EnginesState engines;
  PaperState paper;
};

}  // namespace tessomar_desktop

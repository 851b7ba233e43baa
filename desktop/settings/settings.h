#pragma once
// The settings page and what it hosts: its category tabs, the projects folder it shows, the
// preference assets, the AI engine and embedding model with the search index's status, and the
// typesetting styles and fonts.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/i18n/phrase.h"
#include "desktop/settings/settings_state.h"
#include "project/copy_scope.h"

namespace tessomar_desktop::settings {

// The application's version as the about category shows and copies it: "v" and the version.
std::string version_text();

class Settings : public Feature {
 public:
  explicit Settings(App& app);

  const SettingsState& state() const { return state_; }

  // The settings page is entered: the stored category, the projects folder as it stands now, and
  // the style, font and preference lists read again (an older read still coming is dropped).
  void enter();
  // A category tab becomes current and is stored; a store that cannot be written is told once, as
  // for the window's other bookkeeping (desktop/app/choices.h).
  void pick_category(SettingsCategory cat);
  // Reads where the projects folder is, and whether the author chose it, for the page to show.
  void show_projects_dir();

  // The look category's stored choices (desktop/settings/page_ops.cpp): written at once; a store that
  // cannot be written keeps the stored value, which the page goes on showing.
  void set_show_file_ext(bool show);
  void set_copy_scope(tessomar_project::copy_scope::CopyScope scope);

  // The storage category. Opens or closes the controls of the
  // projects folder and of the export folder; `close_projects_controls` is their Cancel.
  void toggle_projects_controls();
  void close_projects_controls();
  void toggle_export_controls();
  // The export folder goes back to the default one; a store that cannot be written keeps the old
  // folder and says so in an error toast.
  void reset_export_dir();
  // Copies the application's version text to the clipboard and says whether it arrived, with the
  // text in the toast either way.
  void copy_version();

  // The preference assets (desktop/settings/prefs_ops.cpp). Reads the listing again; only the
  // answer of the newest listing is used. A failed one keeps what was shown, with a notice.
  void refresh_prefs();
  // The grid: a kind's page opens on the author's own cards, page 1; the tabs go to page 1 of
  // theirs; the pager steps from the page shown; back returns to the overview.
  void open_prefs_kind(const std::string& kind);
  void show_prefs_tab(bool builtin);
  void step_prefs_page(int step);
  void close_prefs_kind();
  // The New card: styles open the new-style dialog; other kinds are not made here, so their empty
  // note says where they come from.
  void new_pref(const std::string& kind);
  // The detail of one of the author's cards (on the builtin tab nothing opens).
  void open_pref_detail(const std::string& kind, const std::string& key, std::uint64_t n);
  void close_pref_detail();
  // The detail's Edit and Delete: the detail closes, then the editor opens or the deletion is asked.
  void edit_from_detail();
  void delete_from_detail();
  // The editor: fills the name and content inputs from the asset (refused while another dialog
  // shows; a vanished asset gives a notice and a new listing); saves what was typed; closes unless
  // a save runs.
  void open_pref_edit(const std::string& kind, const std::string& slug);
  void submit_pref_edit();
  void cancel_pref_edit();
  // The deletion of a whole asset: asked (refused while a save or deletion runs), dropped, done.
  void ask_delete_pref(const std::string& kind, const std::string& slug);
  // The withdrawal of one rule of the author's own rule set, asked the same way.
  void ask_delete_rule_entry(tessomar_workspace::preference_list::RuleItem rule);
  void cancel_delete_pref();
  void confirm_delete_pref();

  // Whether a dialog of the page shows (a typesetting style dialog, a preference asset's editor,
  // detail or delete confirmation).
  bool shows_dialog() const;

  // The typesetting styles (desktop/settings/style_ops.cpp). Every call to the companion about the
  // styles or the fonts that changes something belongs to the account it started under: its
  // answer is dropped once the account changed in between (`signed_in_changed`).
  // Reads the author's styles again; only the answer of the newest reading is used, and the list
  // shown stays until it lands.
  void refresh_paper_styles();
  // What it shows over the window and what Escape closes of it, and what it follows of the
  // features below: the export dialog offers the author's styles after the built-in layouts, read
  // again as it opens; the projects folder shown after a move; a model download's error forgotten
  // once an answer of the account was applied (it belongs to the account that saw it: a failed
  // download may be tried again under the account the answer says is signed in).
  void add_to_window(Surfaces& window) override;
  // The new-style dialog. Opening is refused with a toast while another dialog is open; its three
  // inputs keep what was typed before. Saving checks the key and the rules first; a save that
  // fails keeps the dialog open with the companion's reason. Closing is refused while saving.
  void open_paper_new();
  void submit_paper_new();
  void close_paper_new();
  // The edit dialog of one of the author's listed styles: opens with its name and rules (refused as
  // the new-style dialog's; a style no longer listed gives a notice and a new listing). Saving
  // replaces the style under the same key, then lists the styles again and has a book preview
  // typeset in it typeset anew; blank rules or a refusal keep the dialog open with the reason.
  // Closing is refused while saving.
  void open_paper_edit(const std::string& key);
  void submit_paper_edit();
  void close_paper_edit();
  // The dialog's way over to the one-sentence dialog: closes it (unless saving), then opens that.
  void switch_to_ai_style();
  // The default layout's deletion: asked, kept, confirmed (one at a time).
  void ask_paper_delete(const std::string& key);
  void keep_paper_style();
  void confirm_paper_delete(const std::string& key);
  // The one-sentence style dialog. Opening is refused as the new-style dialog's; the sentence typed
  // before is kept, the base and error start empty. `open_paper_ai_style_with` also puts the
  // assistant panel's request, trimmed, in the sentence when it is not blank.
  void open_paper_ai_style();
  void open_paper_ai_style_with(const std::string& request);
  // A base chip: chooses that layout, or clears it when it was chosen; nothing while generating.
  void pick_paper_ai_base(const std::string& key);
  void submit_paper_ai_style();
  // Closes the one-sentence dialog unless a generation runs; false when nothing was closed.
  bool close_paper_ai_style();
  // A typesetting style dialog (a new style's, a style's edit or the one-sentence one) is open.
  bool typesetting_dialog_open() const;
  // The text a failed generation shows: the failure's message and, when the companion said so, where
  // the sentence was sent and what the run cost. The AI answers it; unanswered, the message alone.
  Request<std::string(const Failure& failure)> ai_failure_text;

  // The font pack (desktop/settings/font_ops.cpp). Reads the pack's fonts again (newest answer wins).
  void refresh_paper_fonts();
  // Downloads the whole pack (`force`: every font again); while it runs the list is read every
  // 900 ms so the count grows. A second request while one runs is ignored. When it ends the list
  // is read again and the prose font registered again.
  void download_all_paper_fonts(bool force);
  // How long the download's list readings wait between them; tests may shorten it.
  std::chrono::milliseconds font_tick{900};

  // Another account signed in, or the author signed out: the styles, the fonts, both dialogs and a
  // deletion go at once, a running font download is stopped, and every answer still on its way
  // is dropped. The default layout and the dialogs' inputs stay. Asks for no render pass.
  void signed_in_changed() override;

  // The AI engine (desktop/settings/engine_ops.cpp); each companion answer is applied only while
  // its request is the newest of its kind. Reads the engine in use, the local model application's
  // situation, and the local engine's abilities (only while "local" is in use; else they go).
  void refresh_engine();
  void refresh_local_situation();
  void refresh_local_abilities();
  // An engine card is clicked: the engine in use withdraws the switch question, another one asks it.
  void click_engine(const std::string& engine);
  // The switch question: Switch switches to the engine asked about; Cancel withdraws it.
  void confirm_engine_switch();
  void cancel_engine_switch();
  // Switches the companion to `engine`; a switch asked for while one runs waits behind it, the last
  // one asked winning.
  void set_engine(const std::string& engine);
  // An engine's Check button: the local situation and abilities read again, then a probe.
  void detect_engine(const std::string& engine);
  void probe_engine(const std::string& engine);
  // Measures the speed of one job of the local engine.
  void test_job_speed(const std::string& job);
  // Downloads the local model application's installer, measuring its progress while it runs; a
  // second start while one runs does nothing.
  void download_installer();
  // How the installer's progress poll waits; tests step it themselves.
  std::function<void(int ms, std::function<void()> fire)> install_poll_timer;

  // The embedding model (desktop/settings/model_ops.cpp). Reads its state (not while it downloads).
  void refresh_embed_model();
  // Downloads it (also Resume and Re-download) with progress; nothing while a download runs. A
  // download started right after a cancel waits until the cancelled one has ended.
  void download_embed_model();
  // Stops the download; what was downloaded stays with the companion.
  void cancel_embed_download();
  // Deletes the model's files (not while it downloads), then reads its state again.
  void remove_embed_model();
  // Rebuilds the AI indexes of every book; nothing while an indexing runs.
  void rebuild_ai_index();
  // Applies one event of download `generation`'s stream; true when that stream is over for the
  // window. The events of a download that is no longer the newest change nothing.
  bool take_download_event(std::optional<jobs::StreamEvent> event, Generation generation);
  // The account was left: the running downloads of the AI side stop (the embedding model's, the
  // installer's with its poll), and their late answers change nothing.
  void account_left() override;

  // The settings page is entered afresh on coming back to it.
  void screen_changed(Screen from, Screen to) override;
  bool shows_window_dialog() const override { return shows_dialog(); }

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* style_name_input() const { return style_name_input_; }
  TextInput* style_key_input() const { return style_key_input_; }
  TextInput* style_rules_input() const { return style_rules_input_; }
  TextInput* edit_style_name_input() const { return edit_style_name_input_; }
  TextInput* edit_style_rules_input() const { return edit_style_rules_input_; }
  TextInput* pref_name_input() const { return pref_name_input_; }
  TextInput* pref_content_input() const { return pref_content_input_; }
  TextInput* ai_style_input() const { return ai_style_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* style_name_input_ = nullptr;
  TextInput* style_key_input_ = nullptr;
  TextInput* style_rules_input_ = nullptr;
  TextInput* edit_style_name_input_ = nullptr;
  TextInput* edit_style_rules_input_ = nullptr;
  TextInput* pref_name_input_ = nullptr;
  TextInput* pref_content_input_ = nullptr;
  TextInput* ai_style_input_ = nullptr;

  // Sends switch `gen` to `engine`; its end starts the switch queued meanwhile.
  void send_switch(const std::string& engine, Generation gen);
  // Measures the installer download `gen` after the poll's wait, then again, while it is the newest
  // and still runs; one measurement at a time.
  void poll_installer(Generation gen);
  // Starts download `gen`'s stream, unless a newer download or none is wanted by now.
  void start_embed_stream(Generation gen);

  void schedule_font_tick(Generation download);
  // Stores a style in the background by `args` with `rules` on standard input, for the dialog
  // `form` whose save count is `generation`: the answer of a save still the newest of that dialog
  // closes it (`close`) on success or shows the companion's reason in it (as `open` finds it).
  // Success lists the styles again either way.
  void save_style(StyleForm& form, Generation PaperState::*generation, jobs::Args args, std::string rules, std::string key,
                  std::function<StyleForm*(PaperState&)> open, std::function<void(PaperState&)> close);
  // A style was stored anew under `key`: the list is read again and a book preview typeset in it
  // goes stale.
  void style_replaced(const std::string& key);
  // True, after the busy toast, while a dialog or studio overlay keeps a style dialog from opening.
  bool refuse_typesetting_dialog();

  SettingsState state_;
};

}  // namespace tessomar_desktop::settings

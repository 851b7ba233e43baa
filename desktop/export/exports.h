#pragma once
// The typeset previews and the export: the card's preview in place of the editor and the book's in
// the stitch mode, each a run of the companion in a folder of its own, and the links on their
// pages; the typesetting template; the export dialog, the export folder and its write probe, the
// launch and the file it wrote; and which part of the project is the work. The studio shows them
// and tells them of its mode changes; what they need of the studio (its mode, focus mode, the
// export dialog as its one overlay) they ask through the cards' view of the studio.
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/export/export_job.h"
#include "desktop/export/export_state.h"

namespace tessomar_desktop::exports {

struct ProbeSlot;

// One of the author's own typesetting styles, as the export dialog offers it after the built-in
// layouts: the key the export hands the companion and the name the row shows.
struct OfferedStyle {
  std::string slug;
  std::string name;
};

class Exports : public Feature {
 public:
  // Reads the typesetting template from the preferences.
  explicit Exports(App& app);
  ~Exports() override;

  const PreviewState& preview() const { return state_.preview; }
  const ExportState& dialog() const { return state_.dialog; }

  // The card's preview in place of the editor: shown or back to editing; refused in focus mode
  // with a note. A Typst card is saved first and typeset by the companion; its pane stays closed
  // when the save fails or is put off. Any other card shows its own rendering without a run. The
  // preview key does the same while a file card is in the editor and says why not otherwise.
  void toggle_body_preview();
  // Starts a typesetting run of the card in the editor: a new generation in a new folder; the
  // answer is shown only while the pane, the mode, the card and the project are still those of the
  // run.
  void refresh_card_preview();
  // The start of a render pass, once the page width is known: an open Typst card preview or the
  // book preview in stitch mode is typeset again when it went stale and no run of it is going.
  void start_wanted_previews();
  // A click on a link area of a typeset page: web and mail addresses, and files inside the open
  // project or the export folder, go to the system off the UI thread; anything else is refused
  // with a note.
  void open_page_link(const std::string& url);
  bool may_toggle_preview();
  // Folds or unfolds the front matter of the card's preview.
  void toggle_front_matter();
  // The editor took a card's text (another card's, or its own read again): the card preview
  // closes and its front matter folds. No pass is asked for.
  void after_editor_load();
  // The stitched book and its preview cover `node` and what is below it (none: the whole project).
  void scope_book_to(const std::optional<std::string>& node);
  // A card's text was written: the book preview no longer shows the book as it stands.
  void book_changed();
  // Starts a run of the book's typeset preview over the stitched scope: a new generation with a
  // fresh cancel flag (the previous run's is set), in a new folder; the answer is shown only while
  // the mode is stitch and the work scope and the project are still those of the run.
  void refresh_book_preview();
  // The stitch view's way back from a node to the whole work: the scope is dropped and the book
  // typeset again.
  void stitch_whole_work();
  // A new typesetting template becomes current and is stored; a failed store is ignored.
  void pick_pdf_template(const std::string& name);
  // Hands over the page images no preview shows any more, for the image cache to drop.
  std::vector<std::string> take_stale_page_images();
  // The width previews render a page at, in device pixels, as a render pass measured it.
  void set_page_width(std::uint32_t page_width);

  // The export folder: chosen for good (stored; a failed store is told), or for the coming export
  // only. Either drops the mark of a folder whose write probe hung.
  void choose_export_dir(const std::string& folder);
  void choose_export_dir_once(const std::string& folder);
  // Opens the file an export wrote; only an existing regular file inside `folder`, where the export
  // went, is handed on, off the UI thread. A failed open says nothing.
  void open_exported_file(const std::string& path, const std::filesystem::path& folder);

  // The export dialog. Opening is refused while a window-level dialog is open; each opening starts
  // from PDF, folded options, the stored layout and the stored folder, with the scope `target`, or
  // without one the card in the editor (body mode) or the tree's selection (wall and stitch).
  void open_export(const std::optional<std::string>& target);
  void set_export_format(std::uint8_t format);
  // None is the whole work.
  void set_export_scope(const std::optional<std::string>& id);
  void set_export_layout(const std::string& slug);
  void toggle_export_more();
  // The scrim, Cancel and Escape: the dialog closes and an export still checking its folder is
  // dropped.
  void dismiss_export();
  // The Export button: refused while an export runs, and at once for a folder that did not answer
  // in the last 300 s; otherwise the folder is probed off the UI thread (at most 8 s), then the
  // export is checked once more and handed to the companion, the file it wrote opened afterwards.
  void do_export();
  // What the dialog asks of the features that keep the styles and the folder picker: the author's
  // own styles in the order listed, none while their list is unread or failed (the settings
  // answer); and a folder picked for the coming export only, handed back to
  // `choose_export_dir_once` (the library answers).
  Request<std::vector<OfferedStyle>()> offered_styles;
  Request<void()> pick_folder_once;
  // The card the dialog offers as the scope when none was given; none when there is no such card.
  std::optional<std::string> export_candidate() const;
  // The folder the export goes to: the one chosen for this export, else the stored one.
  std::filesystem::path export_destination() const;
  // A card's title trimmed, or the untitled text.
  std::string card_label(const std::string& id) const;
  // How the export waits between looks at the folder probe: after `ms`, on the UI thread. Tests
  // put a manual clock here; by default a timer.
  std::function<void(int ms, std::function<void()> fire)> probe_timer;
  // The write probe of a folder, run on a thread of its own. Tests put a stand-in here.
  std::function<Fallible<void>(const std::filesystem::path&)> folder_probe = probe_export_folder;
  // The work: a folder marked as the part of the project that is exported and stitched. Marking
  // the folder that is the work unmarks it; clearing makes the whole book the work. Each change is
  // stored by the project first and makes the book preview out of date.
  void set_as_work(const std::string& id);
  void clear_work();

  // The card preview goes back to the editor; no pass is asked for.
  void close_body_preview();
  // The book preview still running is cancelled: the studio left the stitch mode.
  void stop_book_preview();

  // The export's scope, the previews and the stitched scope belong to the project they were made
  // for.
  void reset_for_project() override;
  void on_cards_replaced() override;
  // Stitch starts a book preview every time; leaving it cancels the running one; wall and stitch
  // close the card preview.
  void mode_changed(StudioMode from, StudioMode to) override;
  // The card menu's work and export items: the node (the project: the whole book) becomes the work
  // or its export dialog opens.
  void node_action_chosen(NodeAction action, const std::string& id) override;
  // A written text: the book preview no longer shows the book as it stands.
  void card_text_written() override { book_changed(); }
  // Follows the editor's loads and scopes the book to what the cards ask.
  void add_to_window(Surfaces& window) override;

 private:
  friend struct test_access::StateAccess;

  // The typeset previews' folders: one private parent folder per process, made on first use (the
  // folders earlier processes left behind are removed then) and removed with this feature; each run
  // gets "<kind>-<generation>" inside it, which the companion fills.
  std::optional<std::filesystem::path> preview_folder(std::string_view kind, Generation generation);
  // The family the typesetter knows the author's prose font by, which a PDF and its preview set
  // the Chinese in that their layout's fonts do not cover: the chosen family once the window has
  // its files, else the installed face the interface's fallback name stands for.
  std::string prose_font() const;
  // Forgets a run's folder and removes it off the UI thread, ignoring errors.
  void discard_preview_dir(std::optional<std::string>& dir);
  void drop_preview_result(const std::string& dir, std::optional<std::string>& current);
  void finish_card_preview(Generation generation, const std::string& card_id, const std::string& root,
                           const std::string& dir, std::variant<i18n::Phrase, exporter::preview::Answer> result);
  // What a book preview run brings back: its pages (none when it failed), and whether the companion
  // found no node of the scope it was given in the project.
  struct BookRun {
    std::optional<exporter::preview::Answer> answer;
    bool scope_gone = false;
  };
  void finish_book_preview(Generation generation, const std::optional<std::string>& work_scope, const std::string& root,
                           const std::string& dir, BookRun run);
  // The export's steps after the button: a look at the probe's slot, the probe's answer (none when
  // it did not come in time), the launch and the companion's outcome.
  void look_for_probe(std::shared_ptr<ProbeSlot> slot, ExportJob job, Generation generation, int looks_left);
  void probe_answered(ExportJob job, Generation generation, std::optional<Fallible<void>> answer);
  void launch_export(ExportJob job);
  void finish_export(std::uint8_t format, const std::filesystem::path& folder,
                     Fallible<std::optional<jobs::ExportLanding>> result);

  ExportsState state_;
  std::optional<std::filesystem::path> preview_root_;
};

}  // namespace tessomar_desktop::exports

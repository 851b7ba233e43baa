// The typeset previews of the whole book and of the card in the editor, and the export dialog's
// folder and the files it wrote.

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <system_error>

#include "common/card_format.h"
#include "common/fs.h"
#include "common/link_gate.h"
#include "common/run_folders.h"
#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/cards/cards.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"
#include "desktop/jobs/jobs.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "export/preview_answer.h"
#include "workspace/store.h"

namespace tessomar_desktop::exports {

namespace {

namespace fs = std::filesystem;
namespace preview = exporter::preview;
using namespace std::chrono_literals;

// How long one run of the companion may take: 45 s for a single card, 120 s for the whole book.
constexpr auto kCardLimit = 45s;
constexpr auto kBookLimit = 120s;
// Used both to make this process's parent folder and to find those of dead processes; if the two
// differed, the sweep would miss the leftovers.
constexpr std::string_view kPreviewPrefix = "tsm-preview";

// Moves the page paths to the end of the stale list: pages [a, b] and stale [c] become pages []
// and stale [c, a, b]. Pages have to pass through here before they are replaced, or their images
// would stay in the image cache under paths nobody remembers.
void retire(std::vector<std::string>& pages, std::vector<std::string>& stale) {
  stale.insert(stale.end(), std::make_move_iterator(pages.begin()), std::make_move_iterator(pages.end()));
  pages.clear();
}

// Keeps the companion's page order, which the links and the page numbers rely on: page n stays at
// index n - 1.
std::vector<std::string> page_texts(const std::vector<fs::path>& pages) {
  std::vector<std::string> out;
  out.reserve(pages.size());
  for (const fs::path& page : pages) out.push_back(page.string());
  return out;
}

// The error_code overload reports a failed removal instead of throwing, which matters because this
// runs in a destructor and in background tasks. A folder that does not exist is no error.
void remove_tree(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Null when nothing is being edited, when the edited id is not in the card list, or when the card
// is not in the Typst format. Callers take null as "no typesetting run needed".
const Card* typst_card_in_editor(const App& a) {
  if (!a.save().state().editing_id) return nullptr;
  const Card* card = a.session().card(*a.save().state().editing_id);
  if (card == nullptr || tessomar_common::card_format(card->format) != tessomar_common::CardFormat::typ) return nullptr;
  return card;
}

}  // namespace

// Removes the parent folder at once rather than in the background, taking with it the run folders
// still inside.
Exports::~Exports() {
  if (preview_root_) remove_tree(*preview_root_);
}

std::optional<fs::path> Exports::preview_folder(std::string_view kind, Generation generation) {
  // The sweep and the making happen on the first call that succeeds; later calls reuse the stored
  // parent. After a failure preview_root_ stays empty, so the next run tries again.
  if (!preview_root_) {
    const fs::path base = tessomar_common::run_folders::base();
    tessomar_common::run_folders::sweep_dead(base, kPreviewPrefix);
    tessomar_common::Result<fs::path> made = tessomar_common::run_folders::make(kPreviewPrefix);
    if (!made) return std::nullopt;
    preview_root_ = std::move(*made);
  }
  // Only names the folder, without creating it: kind "card" and generation 3 give "card-3". The
  // kind is needed because card and book count their generations separately and could reach the
  // same number.
  return *preview_root_ / (std::string(kind) + "-" + std::to_string(generation));
}

void Exports::discard_preview_dir(std::optional<std::string>& dir) {
  if (!dir) return;
  // The exchange empties `dir` before the task starts and gives the task its own copy of the path,
  // so a new run can store its folder in `dir` at once without the removal touching it.
  app().run_in_background([folder = fs::path(*std::exchange(dir, std::nullopt))] {
    remove_tree(folder);
    return true;
  }, [](App&, bool) {});
}

void Exports::drop_preview_result(const std::string& dir, std::optional<std::string>& current) {
  // A late answer may clear the current folder only if it is still its own. If run 3 answers after
  // run 4 began, "card-4" stays recorded and only "card-3" is removed; removing it again also
  // takes what the companion wrote after the first removal.
  if (current && tessomar_common::same_components(*current, dir)) current.reset();
  std::optional<std::string> folder = dir;
  discard_preview_dir(folder);
}

// ---- The card preview -------------------------------------------------------------------------

void Exports::close_body_preview() {
  // The generation is not raised here: an answer that comes while the pane is closed fails the
  // body_preview_open test in finish_card_preview. Calling this on a closed preview does no harm,
  // as the lists are empty and there is no folder to discard.
  PreviewState& p = state_.preview;
  p.body_preview_open = false;
  retire(p.card_pages, p.stale_page_images);
  p.card_links.clear();
  p.card_preview_error.reset();
  p.card_preview_of.reset();
  p.card_preview_running = false;
  p.card_preview_stale = false;
  discard_preview_dir(p.card_preview_dir);
}

void Exports::toggle_body_preview() {
  App& a = app();
  // Checked before anything else, so in focus mode an open preview is not closed either.
  if (a.frame().state().focus_mode) {
    a.flash(i18n::tr("cmdk.no_preview_in_focus"));
    return;
  }
  if (state_.preview.body_preview_open) {
    close_body_preview();
  } else if (typst_card_in_editor(a) == nullptr) {
    // No run is started for a card of another format, nor when no card is found.
    state_.preview.body_preview_open = true;
  } else {
    // The companion gets only the project path and the card id, not the text, so the text has to
    // be on disk before the run.
    if (!a.save().ensure_saved()) return;
    // A save can report success and still leave the text unsaved because it was put off;
    // typesetting now would show the older text.
    if (a.save().state().dirty) {
      a.flash(i18n::tr("cardpreview.deferred_save"));
      return;
    }
    // Has to be set before the refresh: when no folder can be made, finish_card_preview is called
    // from within it and would discard the error as belonging to a closed pane.
    state_.preview.body_preview_open = true;
    refresh_card_preview();
  }
  // Either way the keyboard stays with the writing: the studio's keys while the preview shows,
  // the text at its caret once it is gone.
  a.frame().return_focus_to_writing();
}

bool Exports::may_toggle_preview() {
  if (app().frame().state().mode == StudioMode::body && app().cards().editing_is_file()) {
    toggle_body_preview();
    // True means the key was handled, even if toggle_body_preview refused with a note of its own.
    return true;
  }
  app().flash(i18n::tr("toast.preview_need_card"));
  return false;
}

void Exports::refresh_card_preview() {
  App& a = app();
  if (!a.session().project() || !a.save().state().editing_id) return;
  // The project, card and generation are copied now and travel with the run, so that its answer
  // can be compared with what is open when it arrives.
  const std::string root = a.session().state().project_path;
  const std::string card_id = *a.save().state().editing_id;
  PreviewState& p = state_.preview;
  p.card_preview_generation += 1;
  const Generation generation = p.card_preview_generation;
  if (const Card* card = a.session().card(card_id)) {
    // The text is kept beside the id so that on_cards_replaced marks the preview stale only when
    // the card's text really differs.
    p.card_preview_of = std::pair{card->id, a.session().text_of(*card)};
  } else {
    p.card_preview_of.reset();
  }
  p.card_preview_stale = false;
  // The old page paths are retired before their folder is discarded below, so the preview no
  // longer lists images whose files are being removed.
  retire(p.card_pages, p.stale_page_images);
  p.card_links.clear();
  p.card_preview_error.reset();
  p.card_truncated = false;
  p.card_preview_running = true;
  discard_preview_dir(p.card_preview_dir);
  const std::optional<fs::path> folder = preview_folder("card", generation);
  a.notify();
  if (!folder) {
    // The empty folder name tells finish_card_preview that there is nothing to remove.
    finish_card_preview(generation, card_id, root, {}, i18n::Phrase::of("cardpreview.bad_output"));
    return;
  }
  p.card_preview_dir = folder->string();
  jobs::Args args{"--json", "--project", root, "preview-typst", "--card", card_id, "--out-dir", folder->string()};
  for (std::string& arg : preview::page_width_args(p.page_width)) args.push_back(std::move(arg));
  a.run_in_background(
      [args = std::move(args), folder = *folder]() -> std::variant<i18n::Phrase, preview::Answer> {
        // This part runs off the UI thread and works only on its captured copies; the feature's
        // state is touched in the second callback. A failed call brings its own message, while an
        // answer that cannot be read gives the general bad-output one.
        Fallible<jobs::Value> answer = jobs::call(args, {.limit = kCardLimit});
        if (!answer) return answer.error().shown();
        tessomar_common::Result<preview::Answer> read = preview::read_answer(answer.value(), folder, preview::Rules::card);
        if (!read) return i18n::Phrase::of("cardpreview.bad_output");
        return std::move(read).value();
      },
      [this, generation, card_id, root, dir = folder->string()](App&, std::variant<i18n::Phrase, preview::Answer> result) {
        finish_card_preview(generation, card_id, root, dir, std::move(result));
      });
}

void Exports::finish_card_preview(Generation generation, const std::string& card_id, const std::string& root,
                                 const std::string& dir, std::variant<i18n::Phrase, preview::Answer> result) {
  App& a = app();
  PreviewState& p = state_.preview;
  // The answer counts only if no later run began, the pane is still open in body mode, and the
  // same card of the same project is being edited. One failed test is enough to drop it.
  const bool current = p.card_preview_generation == generation && p.body_preview_open &&
                       a.frame().state().mode == StudioMode::body && a.save().state().editing_id == card_id && a.session().project() &&
                       a.session().state().project_path == root;
  if (!current) {
    // card_preview_running is left alone here, since it may already belong to a newer run.
    if (!dir.empty()) drop_preview_result(dir, p.card_preview_dir);
    return;
  }
  p.card_preview_running = false;
  if (i18n::Phrase* error = std::get_if<i18n::Phrase>(&result)) {
    p.card_preview_error = std::move(*error);
    p.card_truncated = false;
  } else {
    preview::Answer& answer = std::get<preview::Answer>(result);
    retire(p.card_pages, p.stale_page_images);
    p.card_pages = page_texts(answer.pages);
    p.card_links = preview::group_by_page(answer.links);
    p.card_page_size = answer.page_size;
    p.card_truncated = answer.truncated;
  }
  a.notify();
}

void Exports::toggle_front_matter() {
  state_.preview.front_matter_open = !state_.preview.front_matter_open;
  app().notify();
}

void Exports::after_editor_load() {
  state_.preview.front_matter_open = false;
  close_body_preview();
}

// ---- The book preview -------------------------------------------------------------------------

void Exports::scope_book_to(const std::optional<std::string>& node) {
  // Neither starts a run nor marks the preview stale; that is up to the caller: stitch_whole_work
  // refreshes afterwards and reset_for_project calls book_changed.
  state_.preview.book_scope_id = node;
  state_.preview.book_scope_gone = false;
}

void Exports::book_changed() {
  // The answer of a run still going no longer counts; the next pass in stitch mode starts another,
  // which cancels it.
  PreviewState& p = state_.preview;
  retire(p.book_pages, p.stale_page_images);
  p.book_links.clear();
  p.book_words = 0;
  p.book_preview_stale = true;
  // Must be cleared here: the outdated answer is dropped before it would clear the flag, and
  // start_wanted_previews would then wait for that run for good.
  p.book_preview_running = false;
  // With a run of generation 5 going, this makes 6 and the next refresh 7, so the answer of 5 no
  // longer matches.
  p.book_preview_generation += 1;
}

void Exports::refresh_book_preview() {
  App& a = app();
  PreviewState& p = state_.preview;
  p.book_preview_wanted = true;
  if (!a.session().project()) return;
  const std::string root = a.session().state().project_path;
  // A scope that names no card of the list any more is dropped here, so the run typesets the whole
  // work and the stitch view says why, rather than failing over a node the companion cannot find.
  if (p.book_scope_id && a.session().card(*p.book_scope_id) == nullptr) {
    p.book_scope_id.reset();
    p.book_scope_gone = true;
  }
  const std::optional<std::string> scope = p.book_scope_id;
  // Not passed to the companion; it is remembered so that the answer is dropped if another folder
  // became the work in the meantime.
  const std::optional<std::string> work_scope = a.cards().state().work_root_id;
  p.book_preview_generation += 1;
  const Generation generation = p.book_preview_generation;
  // The old run holds its own flag, so setting it stops that run alone. Resetting one shared flag
  // for the new run could revive the old one before it noticed.
  if (p.book_preview_cancel) p.book_preview_cancel->store(true);
  p.book_preview_cancel = std::make_shared<std::atomic<bool>>(false);
  p.book_preview_stale = false;
  retire(p.book_pages, p.stale_page_images);
  p.book_links.clear();
  p.book_words = 0;
  p.book_skipped.clear();
  p.book_truncated = false;
  p.book_preview_running = true;
  discard_preview_dir(p.book_preview_dir);
  const std::optional<fs::path> folder = preview_folder("book", generation);
  a.notify();
  if (!folder) {
    // An empty BookRun counts as a failed run: the running mark is cleared and the preview stays
    // without pages.
    finish_book_preview(generation, work_scope, root, {}, {});
    return;
  }
  p.book_preview_dir = folder->string();
  jobs::Args args{"--json", "--project", root, "preview-book", "--out-dir", folder->string(), "--template", p.book_template};
  // Set as the PDF will be; the family is the author's, joined to its flag.
  if (const std::string prose = prose_font(); !prose.empty()) args.push_back("--prose-font=" + prose);
  // Without a scope the flag is left out altogether, and the run covers the whole work.
  if (scope) {
    args.push_back("--scope");
    args.push_back(*scope);
  }
  for (std::string& arg : preview::page_width_args(p.page_width)) args.push_back(std::move(arg));
  a.run_in_background(
      [args = std::move(args), folder = *folder, cancel = p.book_preview_cancel]() -> BookRun {
        // The captured pointer keeps this run's flag alive after a newer run has put another in
        // its place.
        Fallible<jobs::Value> answer = jobs::call(args, {.limit = kBookLimit, .read = jobs::Read::whole, .cancel = cancel});
        // Only the code for a missing scope sets scope_gone; any other failure, a cancelled run
        // included unless it carries that code, just brings no answer.
        if (!answer) return {std::nullopt, jobs::code_of(answer.error()) == jobs::Code::preview_scope_gone};
        tessomar_common::Result<preview::Answer> read = preview::read_answer(*answer, folder, preview::Rules::book);
        if (!read) return {};
        return {std::move(read).value(), false};
      },
      [this, generation, work_scope, root, dir = folder->string()](App&, BookRun result) {
        finish_book_preview(generation, work_scope, root, dir, std::move(result));
      });
}

void Exports::finish_book_preview(Generation generation, const std::optional<std::string>& work_scope,
                                 const std::string& root, const std::string& dir, BookRun run) {
  App& a = app();
  PreviewState& p = state_.preview;
  const bool current = p.book_preview_generation == generation && a.frame().state().mode == StudioMode::stitch &&
                       a.cards().state().work_root_id == work_scope && a.session().project() && a.session().state().project_path == root;
  if (!current) {
    if (!dir.empty()) drop_preview_result(dir, p.book_preview_dir);
    return;
  }
  p.book_preview_running = false;
  // The test of book_scope_id keeps this from looping: the scope is dropped before the restart, so
  // the second run has none and cannot come back here.
  if (run.scope_gone && p.book_scope_id) {
    // The project on disk no longer holds the node (the list has not caught up yet): the whole
    // work is typeset instead, and the stitch view says so.
    p.book_scope_id.reset();
    p.book_scope_gone = true;
    // This run's folder needs no removal here, because it is still recorded in book_preview_dir
    // and the refresh discards it.
    refresh_book_preview();
    return;
  }
  std::optional<preview::Answer>& result = run.answer;
  // The pages, links and word count were already emptied when the run started, so a failure leaves
  // an empty preview.
  if (!result) {
    p.book_skipped.clear();
    p.book_truncated = false;
  } else {
    retire(p.book_pages, p.stale_page_images);
    p.book_pages = page_texts(result->pages);
    p.book_links = preview::group_by_page(result->links);
    p.book_page_size = result->page_size;
    p.book_words = result->words;
    p.book_skipped = std::move(result->skipped);
    p.book_truncated = result->truncated;
  }
  a.notify();
}

void Exports::stitch_whole_work() {
  // The scope has to go first, since the refresh reads it as it builds the run's arguments.
  scope_book_to(std::nullopt);
  refresh_book_preview();
}

void Exports::start_wanted_previews() {
  PreviewState& p = state_.preview;
  // A card that goes stale during a run waits: the answer asks for a render pass, and that pass
  // starts the next run. The book need not wait, as book_changed clears its running mark.
  if (p.body_preview_open && p.card_preview_stale && !p.card_preview_running && typst_card_in_editor(app()) != nullptr) {
    refresh_card_preview();
  }
  if (app().frame().state().mode == StudioMode::stitch && p.book_preview_stale && !p.book_preview_running) {
    refresh_book_preview();
  }
}

// ---- Links on typeset pages -------------------------------------------------------------------

void Exports::open_page_link(const std::string& url) {
  App& a = app();
  std::vector<fs::path> folders;
  // The folders whose files a link may open; the same list goes to the link check and to the
  // opener.
  if (a.session().project() && !a.session().state().project_path.empty()) folders.emplace_back(a.session().state().project_path);
  if (state_.dialog.dir) folders.emplace_back(*state_.dialog.dir);
  if (!tessomar_common::link_gate::may_open(url, folders)) {
    a.flash(i18n::trf("preview.link_blocked", {{"url", url}}));
    return;
  }
  // A local file goes to the opener as the file that was checked, links resolved.
  std::string address = url;
  if (tessomar_common::link_gate::scheme_of(url) == "file") {
    std::error_code ec;
    // Resolving fails when the file does not exist, for example after it was moved; the reader
    // then sees the same note as for a refused link.
    const fs::path file = fs::canonical(*tessomar_common::link_gate::file_path(url), ec);
    if (ec) {
      a.flash(i18n::trf("preview.link_blocked", {{"url", url}}));
      return;
    }
    address = file_uri(file).toStdString();
  }
  a.shell().open_url(address, folders, [](App& app, bool opened) {
    if (!opened) app.flash_err(i18n::tr("preview.link_open_failed"));
  });
}

void Exports::pick_pdf_template(const std::string& name) {
  // Picking the current template again stores nothing and keeps the typeset pages; it only closes
  // the menu.
  if (name != state_.preview.book_template) {
    state_.preview.book_template = name;
    store_choice(app(), "pdf_template", name);
    // The stitched pages were typeset in the layout before.
    book_changed();
  }
  if (app().shell().close_popup<TemplateMenu>()) app().notify();
}

// The list is emptied as it is handed over, so each path is given out once per retirement.
std::vector<std::string> Exports::take_stale_page_images() { return std::exchange(state_.preview.stale_page_images, {}); }

// Only remembered for the arguments of later runs; pages already typeset are not marked stale.
void Exports::set_page_width(std::uint32_t page_width) { state_.preview.page_width = page_width; }

void Exports::choose_export_dir(const std::string& folder) {
  App& a = app();
  // The mark is dropped before the store is tried, so it goes even when storing fails.
  state_.dialog.dir_hung.reset();
  tessomar_common::Status stored = tessomar_workspace::set_export_dir(std::filesystem::path(folder));
  if (stored) {
    // Set only after the store succeeded; on failure the dialog keeps the folder it had.
    state_.dialog.dir = folder;
    a.flash(i18n::trf("toast.export_dir_set", {{"p", folder}}));
  } else {
    a.flash_err(i18n::trf("toast.export_dir_failed", {{"e", i18n::error_text(stored.error())}}));
  }
  a.notify();
}

void Exports::choose_export_dir_once(const std::string& folder) {
  state_.dialog.dir_hung.reset();
  // Kept in memory only; the stored folder in `dir` stays as it is.
  state_.dialog.dir_once = folder;
  app().notify();
}

void Exports::open_exported_file(const std::string& path, const std::filesystem::path& folder) {
  app().shell().open_file_inside(path, {folder});
}

}  // namespace tessomar_desktop::exports

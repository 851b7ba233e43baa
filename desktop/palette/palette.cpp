/*
 * Drives the command palette and wires the inputs of the insert palette and the jump list. Typed
 * text is copied into state_, groups() builds rows from the query, the found cards and the current
 * facts, and key() or a click leads through run_row() to run(), which hands the command to another
 * feature. The command palette and the jump list share one input, query, highlight and scroll
 * request, so code touching those checks which overlay is open. Highlights are flat row numbers,
 * valid only for the rows they were computed from.
 */
#include "desktop/palette/palette.h"

#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/overlays.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/chat/chat.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/palette/overlays.h"
#include "desktop/search/search.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop::palette {

namespace {


Neighbour neighbour_of(const logic::AdjacentCard& next) {
  switch (next.kind) {
    case logic::AdjacentCard::Kind::found: return Neighbour::found;
    case logic::AdjacentCard::Kind::no_neighbour: return Neighbour::none;
    case logic::AdjacentCard::Kind::not_in_list: return Neighbour::hidden;
  }
  return Neighbour::none;
}

std::string label_of(std::string_view key) { return std::string(i18n::tr(key)); }

}  // namespace

Palette::Palette(App& app) : Feature(app) {
  palette_input_ = app.make_input({"palette_input", "pal.placeholder", TextInput::Mode::single_line, 1, 1, true});
  cmdk_input_ = app.make_input({"cmdk_input", "cmdk.placeholder", TextInput::Mode::single_line, 1, 1, true});
  subscriptions_.push_back(QObject::connect(palette_input_, &TextInput::changed, &app, [this] {
    App& a = this->app();
    state_.palette_query = palette_input_->text();
    state_.palette_cursor = 0;
    // The request number goes up with each change, so this counts as a new scroll even when the
    // row was already 0.
    state_.palette_scroll = {state_.palette_scroll.request + 1, 0};
    // The other projects are searched after a pause; the open one's cards are listed at once.
    a.search().find(state_.palette_query, SearchSlot::palette, corpus_search::Scope::library);
    a.notify();
  }));
  subscriptions_.push_back(QObject::connect(cmdk_input_, &TextInput::changed, &app, [this] {
    state_.cmdk_query = cmdk_input_->text();
    // The query must be stored first, because first_runnable() builds its rows from it. While the
    // jump list is open it answers nothing, and the highlight falls back to row 0.
    state_.cmdk_cursor = first_runnable().value_or(0);
    state_.cmdk_scroll.request += 1;
    state_.cmdk_scroll.row = 0;
    this->app().notify();
  }));
  using A = tessomar::Action;
  app.keys().on(A::OpenCmd, [this] { toggle(); });
  app.keys().on(A::OpenPalette, [this] { open_palette(); });
  app.keys().on(A::OpenJump, [this] { toggle_jump(); });
}

// The connections use the app as their context object, so Qt would keep them after this palette is
// gone, and the handlers capture `this`. Disconnecting here prevents a call into a destroyed
// object.
Palette::~Palette() {
  for (const QMetaObject::Connection& subscription : subscriptions_) QObject::disconnect(subscription);
}

// The command palette's query is not cleared here; open_cmdk() empties it at each opening.
void Palette::reset_for_project() {
  palette_input_->clear();
  state_.palette_query.clear();
  state_.palette_cursor = 0;
  state_.cmdk_cursor = 0;
}

// New cards can shift the flat row numbers, so the highlight returns to the first row that can
// run. The jump list uses the same cursor and is left as it is.
void Palette::on_cards_replaced() {
  if (app().frame().state().overlay == kCommandPalette) state_.cmdk_cursor = first_runnable().value_or(0);
}

std::optional<std::uint64_t> Palette::first_runnable() const {
  if (app().frame().state().overlay != kCommandPalette) return std::nullopt;
  const std::vector<std::uint64_t> runnable = runnable_indexes(groups(), facts());
  if (runnable.empty()) return std::nullopt;
  return runnable.front();
}

// In body mode commands act on the card being written, in the other modes on the selected one.
std::optional<std::string> Palette::target() const {
  const App& a = app();
  return a.frame().state().mode == StudioMode::body ? a.save().state().editing_id : a.cards().state().selected_id;
}

// On the wall its open folder comes first, and target() is the fallback when there is none. Either
// way the id must still name a listed card that is a folder, otherwise there is nothing to merge.
std::optional<std::string> Palette::merge_folder() const {
  const App& a = app();
  std::optional<std::string> folder = a.frame().state().mode == StudioMode::wall ? a.wall().state().folder_id : std::nullopt;
  if (!folder) folder = target();
  const Card* c = folder ? a.session().card(*folder) : nullptr;
  if (c == nullptr || c->kind != tessomar_project::NodeKind::folder) return std::nullopt;
  return folder;
}

CmdFacts Palette::facts() const {
  const App& a = app();
  const auto& lifecycle = a.library().state().lifecycle;
  CmdFacts f;
  f.writing = a.studio().writing_file_card();
  f.editing_file = a.cards().editing_is_file();
  f.focus_mode = a.frame().state().focus_mode;
  f.analysis_shown = a.analysis().state().open;
  f.ai_shown = a.ai().state().panel_open;
  f.importing = lifecycle.import_busy;
  f.opening_project = a.session().state().opening_path.has_value();
  f.moving_storage = a.library().projects_folder_moving();
  f.making_project = lifecycle.init_job || lifecycle.init_progress || lifecycle.init_confirm;
  f.target_is_folder = merge_folder().has_value();
  const std::vector<std::string> rows = a.cards().adjacent_card_rows();
  f.previous = neighbour_of(logic::adjacent_card(rows, a.save().state().editing_id, false));
  f.next = neighbour_of(logic::adjacent_card(rows, a.save().state().editing_id, true));
  return f;
}

// Caches the title search, since groups() runs several times per key press. The key holds
// everything find_titles() is given, so a new argument there must join the comparison too. The
// returned reference lasts until the next refill or until toggle() drops the cache.
const std::vector<std::string>& Palette::found_cards() const {
  const App& a = app();
  const std::string& project = a.session().state().project_path;
  const std::string& query = state_.cmdk_query;
  const Generation revision = a.session().state().list_revision;
  const std::optional<std::string>& editing = a.save().state().editing_id;
  if (!found_ || found_->project != project || found_->query != query || found_->list_revision != revision ||
      found_->editing != editing || found_->recent != a.cards().state().nav.recent_ids) {
    found_ = FoundCards{project, query, revision, editing, a.cards().state().nav.recent_ids,
                        studio::find_titles(a.session().state().list, query, a.cards().state().nav.recent_ids, editing, std::nullopt)};
  }
  return found_->cards;
}

std::vector<CmdkGroup> Palette::groups() const {
  return palette_groups(state_.cmdk_query, found_cards(), label_of, facts());
}

void Palette::toggle() {
  found_.reset();
  if (app().frame().state().overlay == kCommandPalette) {
    app().frame().close_overlay_return_keyboard();
    return;
  }
  open_cmdk(kCommandPalette, "cmdk.placeholder");
  // This has to follow open_cmdk(): first_runnable() answers only while the command palette is the
  // open overlay, and it should see the emptied query.
  set_cmdk_highlight(first_runnable().value_or(0), 0);
}

bool Palette::key(int key, Qt::KeyboardModifiers modifiers) {
  App& a = app();
  if (a.frame().state().overlay != kCommandPalette) return false;
  // Masking leaves out the keypad modifier, so Enter on the number pad still counts as unmodified.
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held != Qt::NoModifier) return false;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const std::vector<CmdkGroup> rows = groups();
      const std::uint64_t sel = state_.cmdk_cursor;
      const std::optional<std::uint64_t> to =
          step_runnable(runnable_indexes(rows, facts()), sel, key == Qt::Key_Down);
      // The highlight counts rows, but the scroll position counts headings as well. With three
      // rows in the first group, the first row of the second group is row 3 but list item 5. If
      // the step leads nowhere new, nothing is redrawn, yet the key is still consumed.
      if (to && *to != sel) set_cmdk_highlight(*to, list_item_of(rows, *to));
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      run_row(state_.cmdk_cursor);
      return true;
    default:
      return false;
  }
}

void Palette::run_row(std::uint64_t flat) {
  // This local copy keeps row->text alive while the calls below close the overlay and change
  // state.
  const std::vector<CmdkGroup> rows = groups();
  const CmdkRow* row = row_at(rows, flat);
  if (row == nullptr) return;
  switch (row->kind) {
    case CmdkRow::Kind::cmd:
      run(kStudioCmds[row->cmd_row].cmd);
      return;
    case CmdkRow::Kind::card:
      app().studio().select(row->text);
      app().notify();
      return;
    case CmdkRow::Kind::body_search:
      search_words(row->text);
      return;
  }
}

void Palette::run(StudioCmd cmd) {
  App& a = app();
  // Rows that cannot run still take clicks and Enter, so the check is made here. The reason is
  // flashed and the palette stays open.
  if (const std::optional<std::string_view> reason = disabled_reason(cmd, facts())) {
    a.flash(i18n::tr(*reason));
    return;
  }
  const std::optional<std::string> on = target();
  frame::Frame& frame = a.frame();
  // The palette closes before the command runs, because some commands open an overlay of their
  // own, which a later close would shut again.
  frame.close_overlay_return_keyboard();
  a.notify();
  switch (cmd) {
    case StudioCmd::insert: open_palette(); break;
    case StudioCmd::import_material: a.library().open_import_picker(); break;
    case StudioCmd::open_project: a.session().open_project_picker(); break;
    case StudioCmd::split: frame.open_overlay(cards::kSplitPicker); break;
    case StudioCmd::merge:
      if (const std::optional<std::string> folder = merge_folder()) a.cards().do_merge(*folder);
      break;
    case StudioCmd::book: frame.set_mode(StudioMode::stitch); break;
    case StudioCmd::prev_card: a.cards().go_adjacent_card(false); break;
    case StudioCmd::next_card: a.cards().go_adjacent_card(true); break;
    case StudioCmd::snapshot: a.timeline().toggle_history(); break;
    case StudioCmd::find: a.shell().navigate(Screen::chat); break;
    case StudioCmd::analyze:
      // An analysis panel that is already open is refreshed, not closed, unlike the AI panel
      // below, which toggles.
      if (a.analysis().state().open) {
        a.analysis().refresh();
        a.notify();
      } else {
        a.analysis().toggle();
      }
      break;
    case StudioCmd::ai:
      if (a.ai().state().panel_open) {
        a.ai().close_panel();
      } else {
        a.ai().open_panel();
      }
      break;
    case StudioCmd::preview: a.exports().toggle_body_preview(); break;
    case StudioCmd::focus: a.studio().enter_focus(); break;
    case StudioCmd::delete_card: a.cards().delete_editing(); break;
    case StudioCmd::home: a.shell().navigate(Screen::home); break;
    case StudioCmd::projects: a.shell().navigate(Screen::projects); break;
    case StudioCmd::trash: a.shell().navigate(Screen::trash); break;
    case StudioCmd::settings: a.shell().navigate(Screen::settings); break;
    case StudioCmd::status:
      // The menu has no clicked spot to open at, so it is placed halfway across and a third of the
      // way down: (600, 300) in a 1200 by 900 window. Without a target card nothing opens.
      if (on) {
        const QWidget* window = cmdk_input_->window();
        a.shell().open_status_menu(*on, static_cast<float>(window->width()) * 0.5F,
                                   static_cast<float>(window->height()) / 3.0F);
      }
      break;
    case StudioCmd::keymap: frame.open_overlay(studio::kShortcuts); break;
  }
  const OverlayId now = frame.state().overlay;
  // The overlays listed keep the keyboard when a command has just opened one; in every other case
  // it goes back to the writing.
  if (now != kInsertPalette && now != kCommandPalette && now != kJumpList && now != studio::kFindPanel) {
    frame.return_focus_to_writing();
  }
}

// Only fills the chat input with the words and shows the chat screen; nothing is sent from here.
void Palette::search_words(const std::string& words) {
  App& a = app();
  a.frame().close_overlay_return_keyboard();
  a.notify();
  a.chat().chat_input()->set_text(words);
  a.shell().navigate(Screen::chat);
}

}  // namespace tessomar_desktop::palette

// The share panel's operations: opening and closing it, reading a book's collaboration status,
// room syncs and their report, and the room sync of a book that was left.

#include <chrono>
#include <utility>
#include <variant>

#include "common/clock.h"
#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/relative_time.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::rooms {

using namespace std::chrono_literals;

// Keeps what is known of each book's collaboration in maps keyed by its root, and runs the status
// reads and syncs that refresh it. Opening the panel or a book starts a status read in the
// background; its answer may start a sync and may then bring the book online. A sync first writes
// the editor's text to disk, then marks the book busy until its answer comes. The background steps
// only call the companion; shared state changes before them and in their completions. The key is
// made from the text alone: "/a/x/../b/" gives "/a/b", and "/" stays.
std::string root_key(const std::string& root) {
  std::string key = std::filesystem::path(root).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// Adds an empty record when the book has none, so code that only looks should use entry(), which
// gives null instead.
CollabEntry& Rooms::entry_of(const std::string& root) { return state_.collab_status[root_key(root)]; }

const CollabEntry* Rooms::entry(const std::string& root) const {
  auto it = state_.collab_status.find(root_key(root));
  return it == state_.collab_status.end() ? nullptr : &it->second;
}

const InviteLinkEntry* Rooms::invite(const std::string& root) const {
  auto it = state_.invite_links.find(root_key(root));
  return it == state_.invite_links.end() ? nullptr : &it->second;
}

const CollabSession* Rooms::session(const std::string& root) const {
  auto it = state_.sessions.find(root_key(root));
  return it == state_.sessions.end() ? nullptr : &it->second;
}

bool Rooms::busy(const std::string& root) const { return state_.collab_busy.contains(root_key(root)); }

bool Rooms::session_runs(const std::string& root) const { return session(root) != nullptr || busy(root); }

// Both roots go through root_key, since share_target keeps the spelling it was opened with.
bool Rooms::panel_open_for(const std::string& root) const {
  return state_.share_target && root_key(*state_.share_target) == root_key(root);
}

void Rooms::open_share(const std::string& root) {
  app().library().close_project_menu();
  // Closing first drops the former book's invite link, which overwriting share_target alone would
  // leave behind.
  if (state_.share_target) close_share();
  state_.share_target = root;
  changed();
  fetch_collab_status(root, true);
}

void Rooms::close_share() {
  if (!state_.share_target) return;
  // Must come before the reset, because the key is taken from share_target.
  state_.invite_links.erase(root_key(*state_.share_target));
  state_.share_target.reset();
  invite_link_field_->clear();
  changed();
}

void Rooms::fetch_collab_status(const std::string& root, bool sync_after) {
  CollabEntry& record = entry_of(root);
  // A new read outdates those still running. Say two reads start as generations 4 and 5: the
  // answer carrying 4 no longer matches the record and is dropped, whichever arrives first.
  record.generation += 1;
  record.status = CollabEntry::Loading{};
  const Generation gen = record.generation;
  changed();
  app().run_in_background(
      [root] {
        Fallible<jobs::Value> out =
            jobs::call({"--json", "--project", root, "collab", "status"}, {.limit = 30s});
        if (!out) return collab::StatusRead{std::nullopt, collab::collab_error_text(out.error())};
        return collab::parse_status(out.value(), static_cast<std::int64_t>(tessomar_common::now_ms()));
      },
      [this, root, gen, sync_after](App&, collab::StatusRead read) {
        // Looked up again by root; the reference taken before the background run is not carried
        // across it.
        CollabEntry& record = entry_of(root);
        if (record.generation != gen) return;
        if (read.status) {
          record.status = std::move(*read.status);
        } else {
          record.status = CollabEntry::Failed{std::move(read.error)};
        }
        // Taken and cleared in one step, so a sync postponed by reset_for_project is asked for by
        // one answer and not by later ones.
        const bool catch_up = std::exchange(record.catch_up, false);
        changed();
        if (record.ready() && record.ready()->enabled && (sync_after || catch_up)) run_sync(root, false);
        go_online_by_itself(root);
      });
}

// Acts only on a status that was read successfully, and leaves a running session alone.
void Rooms::go_online_by_itself(const std::string& root) {
  if (session(root)) return;
  const CollabEntry* record = entry(root);
  const collab::CollabStatus* status = record ? record->ready() : nullptr;
  if (!status) return;
  switch (status->online_action) {
    case collab::OnlineAction::host: attach_session(root, StartKind::host, false); break;
    case collab::OnlineAction::rejoin: attach_session(root, StartKind::rejoin, false); break;
    case collab::OnlineAction::none: break;
  }
}

// True also when there is nothing to write: another book is open, no card is being edited in the
// body, or the card is not a file. False means the write was refused and the author has already
// been told.
bool Rooms::write_editor_of(const std::string& root) {
  App& a = app();
  const tessomar_project::Project* open = a.session().project();
  if (!open || !tessomar_common::same_components(open->root(), root)) return true;
  if (a.frame().state().mode != StudioMode::body || !a.save().state().editing_id) return true;
  const Card* card = a.session().card(*a.save().state().editing_id);
  if (!card || card->kind != tessomar_project::NodeKind::file) return true;
  auto written = a.save().sync_editor_to_disk(card->id);
  if (auto* refused = std::get_if<SyncRefusal>(&written)) {
    a.flash_err(refused->message);
    return false;
  }
  return true;
}

void Rooms::run_sync(const std::string& root, bool allow_empty) {
  if (busy(root)) return;
  // Stands before the busy mark: a refusal returns here, and a mark already set would have no
  // completion to erase it, blocking later syncs of this book.
  if (!write_editor_of(root)) return;
  state_.collab_busy.insert(root_key(root));
  changed();
  app().run_in_background(
      [root, allow_empty] {
        jobs::Args args{"--json", "--project", root, "collab", "sync"};
        if (allow_empty) args.emplace_back("--allow-empty");
        Fallible<jobs::Value> out = jobs::call(args, {.limit = 300s});
        if (!out) return collab::SyncRead{std::nullopt, collab::collab_error_text(out.error())};
        return collab::parse_sync(out.value());
      },
      [this, root](App& a, collab::SyncRead read) {
        // Erased for a report and for an error alike, so a failed sync can be tried again.
        state_.collab_busy.erase(root_key(root));
        if (read.report) {
          apply_sync_result(root, std::move(*read.report));
        } else {
          a.flash_err(read.error.text());
        }
        changed();
      });
}

void Rooms::apply_sync_result(const std::string& root, collab::SyncReport report) {
  // Read before the report is moved into the record.
  const bool notes = report.has_notes();
  CollabEntry& record = entry_of(root);
  record.last_sync = std::move(report);
  // Only a status that has been read carries the sync time; a loading or failed record is left as
  // it is. Passing the same moment twice makes the elapsed time zero.
  if (auto* status = std::get_if<collab::CollabStatus>(&record.status)) {
    const auto now = static_cast<std::int64_t>(tessomar_common::now_ms());
    status->synced_text = i18n::synced_ago_phrase(now, now);
  }
  if (notes && !panel_open_for(root)) app().flash(i18n::tr("collab.toast_sync_notes"));
  changed();
}

Rooms::Line Rooms::line_of(const std::string& root) const {
  const CollabEntry* record = entry(root);
  const CollabSession* live = session(root);
  const std::optional<collab::SessionPhase> phase = live ? std::optional(live->phase) : std::nullopt;
  const auto [summary, alarm] = collab::session_line(phase, live ? live->online.size() : 0);
  if (!record || std::holds_alternative<CollabEntry::Unread>(record->status)) return {std::string(i18n::tr("share.tip")), Dot::none};
  if (const auto* failed = std::get_if<CollabEntry::Failed>(&record->status)) {
    // A failure with a text of its own wins over the session's summary; without one, a live
    // session's summary is shown, still with the alarm dot.
    if (!failed->text.empty()) return {i18n::trf("collab.chip_tip_failed", {{"e", failed->text.text()}}), Dot::alarm};
    return {live ? summary : std::string(i18n::tr("collab.chip_unreadable")), Dot::alarm};
  }
  if (alarm) return {summary, Dot::alarm};
  // With no session the phase is empty and equals neither value, so the dot is quiet, as it is for
  // an offline session.
  const bool online = phase == collab::SessionPhase::online || phase == collab::SessionPhase::catching_up;
  return {summary, online ? Dot::live : Dot::quiet};
}

void Rooms::reset_for_project() {
  const tessomar_project::Project* open = app().session().project();
  // The book open until now; an unload has dropped its project before this is told.
  const std::optional<std::string> left = std::exchange(open_root_, std::nullopt);
  if (open) open_root_ = open->root().string();
  // Compared by key, so loading the same book again does not count as leaving it.
  if (left && (!open_root_ || root_key(*left) != root_key(*open_root_))) {
    CollabEntry& record = entry_of(*left);
    if (const collab::CollabStatus* status = record.ready()) {
      if (status->enabled) run_sync(*left, false);
    } else {
      // Whether the book is shared is not known yet, so the sync is left to the next status
      // answer, which starts it if collaboration is enabled.
      record.catch_up = true;
    }
  }
  if (open_root_) fetch_collab_status(*open_root_, false);
}

}  // namespace tessomar_desktop::rooms

#pragma once
// Shared rooms: the rooms of the library, the join dialog and the live sessions.

#include <chrono>
#include <optional>
#include <string>

#include "desktop/app/feature.h"
#include "desktop/rooms/rooms_state.h"

namespace tessomar_desktop::rooms {

class Rooms : public Feature {
 public:
  explicit Rooms(App& app) : Feature(app) {}

  const RoomsState& state() const { return state_; }

  // The home page's join action for an empty library: an empty join dialog, not while a
  // typesetting dialog is open.
  void join_from_home();
  // Ends every live session (the application quits).
  void stop_all_sessions();
  // The account was left: every live session ends, and the join dialog, the share records with
  // their busy marks and the invite links go; answers still on their way are dropped.
  void forget_account();

  // The join dialog covers the shell.
  bool covers_shell() const override { return !asking_others_ && state_.join.has_value(); }

  // ---- Joining a shared book ----
  //
  // Invitation links handed over by the system (desktop/rooms/link_ops.cpp). A link is never taken
  // apart here: the companion reads it, from standard input (`collab link-info -`).
  //
  // Takes one link from the queue of handed-over links: dropped when the dialog already shows it,
  // put back at the head of the queue while another overlay is in the way, else the window comes
  // forward and the dialog shows the link.
  void take_link_from_system(const std::string& link);
  // The join dialog, opened from a link, shows exactly this link and its field still holds it.
  bool link_already_shown(const std::string& link) const;
  // Opens (or renews) the dialog for `link` and reads its facts in the background; while the author
  // fills in another link the new one is dropped with a toast.
  void show_link(const std::string& link);
  // The dialog's details toggle.
  void toggle_join_details();

  // Joining (desktop/rooms/join_ops.cpp). The confirm checks the link, then makes the join shell and
  // starts the join stream in it; the dialog stays busy from the confirm until the shell's creation
  // answered, so one confirmation makes one shell and one session. Closing the dialog voids every
  // answer still on its way; a shell made for a closed dialog is recycled.
  void confirm_join();
  void close_join();
  // Shows `text` as the dialog's problem; dropped when the dialog is closed.
  void set_join_problem(std::string text);
  // The join stream of `root` still waits for the owner to admit this member.
  bool join_awaiting_key(const std::string& root) const;

  // Cancelling a join (desktop/rooms/join_ops.cpp): ends the join stream of `root`, waits at most
  // `cancel_wait` for its child to be reaped and then recycles the shell; a child that outlives the
  // wait leaves the shell in place. Nothing when `root` has no join stream.
  void cancel_join(const std::string& root);
  std::chrono::nanoseconds cancel_wait = std::chrono::seconds(3);

  // Recycling join shells (desktop/rooms/recycle_ops.cpp). A shell is handed to the workspace's
  // `abandon_join_shell` only once claimed: never while it is open, remembered as the last project,
  // being opened or served by a session, and never twice at once.
  void tidy_join_shell(const std::string& root);
  // Once at start-up: recycles the join shells earlier runs left behind.
  void sweep_join_shells();

 private:
  friend struct test_access::StateAccess;

  // A join shell claimed for recycling: its root as given and its canonical key.
  struct Claim {
    std::string root;
    std::string key;
  };
  // A dialog, menu, panel or confirmation other than the join dialog is open.
  bool overlay_in_the_way() const;
  void read_link_facts_of(const std::string& link);
  void create_and_join(const std::string& title, const std::string& link, bool named_by_author, Generation gen);
  // Starts the join stream of the shell at `root` with `link` on its standard input; false (after
  // an error toast) when it could not start.
  bool attach_join(const std::string& root, const std::string& link);
  // One event of the join stream `number` of `root`; true when the stream is over for the window.
  bool apply_join_event(const std::string& root, Generation number, std::optional<jobs::StreamEvent> event);
  void land(const std::string& root, std::uint64_t entries, std::uint64_t skipped);
  std::optional<Claim> claim_shell(const std::string& root, bool may_touch_itself);
  // `quiet`: a trashed shell is not told (the author was just told why the join did not start).
  void recycle_claimed(Claim claim, bool cancelled, bool quiet = false);
  // The remembered last project is `root`: it is pointed at a path that cannot exist.
  void forget_last_project_if(const std::string& root);

  RoomsState state_;
  // Set while `overlay_in_the_way` asks every feature, so this one does not answer for its dialog.
  mutable bool asking_others_ = false;
};

}  // namespace tessomar_desktop::rooms

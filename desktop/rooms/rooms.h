#pragma once
// Shared rooms: the rooms of the library, the join dialog and the live sessions.

#include <chrono>
#include <optional>
#include <string>

#include "desktop/app/feature.h"
#include "desktop/jobs/jobs.h"
#include "desktop/rooms/rooms_state.h"

namespace tessomar_desktop::rooms {

// The key of a book root in the rooms' maps: the path with repeated and trailing separators and
// "." pieces removed, so that two spellings of one root name the same book. Nothing is resolved on
// disk.
std::string root_key(const std::string& root);

class Rooms : public Feature {
 public:
  explicit Rooms(App& app);
  // A window that goes leaves no session's child behind.
  ~Rooms() override;

  const RoomsState& state() const { return state_; }

  // The home page's join action for an empty library: an empty join dialog, not while a
  // typesetting dialog is open.
  void join_from_home();
  // Ends every live session (the application quits): each child is killed and reaped in the
  // background, nothing waits for it, nothing is recycled and no toast is shown.
  void stop_all_sessions();
  // The account was left: every live session ends, and the join dialog, the share records with
  // their busy marks and the invite links go; answers still on their way are dropped.
  void forget_account();
  void account_left() override { forget_account(); }

  // The join dialog and the share panel are window dialogs, and cover the shell.
  bool covers_shell() const override { return shows_window_dialog(); }
  bool shows_window_dialog() const override {
    return (!asking_others_ && state_.join.has_value()) || state_.share_target.has_value();
  }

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
  // How long the companion may take to read a link, for the dialog's facts and for the confirm.
  std::chrono::nanoseconds link_check_limit = std::chrono::seconds(5);

  // Joining (desktop/rooms/join_ops.cpp). The confirm checks the link, then makes the join shell and
  // starts the join stream in it; the dialog stays busy from the confirm until the shell's creation
  // answered, so one confirmation makes one shell and one session. Closing the dialog voids every
  // answer still on its way; a shell made for a closed dialog is recycled.
  void confirm_join();
  void close_join();
  // Shows `text` as the dialog's problem; dropped when the dialog is closed.
  void set_join_problem(i18n::Phrase text);
  // The session of `root` joined with an invite link and still waits for the owner to admit this
  // member.
  bool join_awaiting_key(const std::string& root) const;

  // Cancelling a join (desktop/rooms/join_ops.cpp; the share panel's cancel-joining control): ends
  // the session of `root`, waits at most `cancel_wait` for its child to be reaped and then recycles
  // the shell; a child that outlives the wait leaves the shell in place. Nothing when `root` has no
  // session.
  void cancel_join(const std::string& root);
  std::chrono::nanoseconds cancel_wait = std::chrono::seconds(3);

  // Recycling join shells (desktop/rooms/recycle_ops.cpp). A shell is handed to the workspace's
  // `abandon_join_shell` only once claimed: never while it is open, remembered as the last project,
  // being opened or served by a session, and never twice at once.
  void tidy_join_shell(const std::string& root);
  // Once at start-up: recycles the join shells earlier runs left behind.
  void sweep_join_shells();

  // --- Sharing a book (desktop/rooms/share_ops.cpp, invite_ops.cpp, session_ops.cpp) ---
  //
  // Every companion call runs off the UI thread; its answer is applied on the UI thread. A book's
  // room sync, invite and member removal exclude each other through the book's busy mark; a second
  // request meanwhile is ignored without a word. Only the newest status read of a book is applied.

  // The share panel is open for the book at `root`.
  bool panel_open_for(const std::string& root) const;
  // Opens the share panel for a book (closing the project menu and a panel open for another book)
  // and reads its status, with a room sync after it when sharing is on.
  void open_share(const std::string& root);
  // Closes the panel: the book's invite link and the link field go; its share record stays.
  void close_share();
  // Reads the book's collaboration status; `sync_after` (or the book's catch-up mark) runs a room
  // sync when the status says sharing is on. Every read then lets the book go online by itself.
  void fetch_collab_status(const std::string& root, bool sync_after);
  // Starts the book's live session when its status asks for one and none runs.
  void go_online_by_itself(const std::string& root);
  // Records the book's local changes into its room; the editor's text of the book is written first.
  // `allow_empty` lets cards found empty on disk be recorded (the author confirmed they are).
  void run_sync(const std::string& root, bool allow_empty);
  // Takes a sync's report into the book's share record; a report with notes is announced unless
  // the panel shows the book.
  void apply_sync_result(const std::string& root, collab::SyncReport report);

  // Makes a fresh invite link for the book (turning sharing on first when it is not known to be
  // on) and brings the book online as the room's host.
  void invite_collab(const std::string& root);
  // Copies the book's invite link; a failed copy offers the link in the link field.
  void copy_invite_link(const std::string& root);
  // The author is done with the link the panel shows.
  void done_with_invite(const std::string& root);
  // Withdraws the invite of the link the panel shows, before anyone used it: nobody gets in with
  // the link afterwards. Shares the book's busy mark with the other share operations.
  void withdraw_invite(const std::string& root);
  // Removes a member from the book's room. An id that is not a member id is refused here.
  void remove_member(const std::string& root, const std::string& member_id);

  // How a live session starts: the owner's book, a member's book going online again, a first join
  // with the invite link.
  enum class StartKind : std::uint8_t { host, rejoin, join_with_link };
  // Starts the book's live session; refused with a toast while one runs for the book or its join
  // shell is being recycled, or when the companion cannot start (false then). A join with the invite
  // link hands `link` to the companion on its standard input.
  bool attach_session(const std::string& root, StartKind kind, bool author_started, const std::string& link = {});
  // The companion's arguments for a session.
  static jobs::Args session_args(const std::string& root, StartKind kind);
  // One event of the session numbered `number` of the book (none: its channel closed); true once
  // the stream is over for the window.
  bool apply_session_event(const std::string& root, std::uint64_t number, std::optional<jobs::StreamEvent> event);

  // The book's share record, invite link and live session, when there are any.
  const CollabEntry* entry(const std::string& root) const;
  const InviteLinkEntry* invite(const std::string& root) const;
  const CollabSession* session(const std::string& root) const;
  bool busy(const std::string& root) const;
  // A live session runs for the book, or a room sync, invite or removal of it does.
  bool session_runs(const std::string& root) const;

  // The studio's collaboration line of the book, on its share button: the tooltip and the dot.
  enum class Dot : std::uint8_t { none, alarm, live, quiet };
  struct Line {
    std::string tip;
    Dot dot = Dot::none;
  };
  Line line_of(const std::string& root) const;

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // Leaving a book records its changes into its room (or marks the record for it); opening one
  // reads its status, which may bring it online.
  void reset_for_project() override;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* join_link_input() const { return join_link_input_; }
  TextInput* invite_link_field() const { return invite_link_field_; }
  TextInput* join_title_input() const { return join_title_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* join_link_input_ = nullptr;
  TextInput* invite_link_field_ = nullptr;
  TextInput* join_title_input_ = nullptr;

  // A join shell claimed for recycling: its root as given and its canonical key.
  struct Claim {
    std::string root;
    std::string key;
  };
  // A dialog, menu, panel or confirmation other than the join dialog is open.
  bool overlay_in_the_way() const;
  void read_link_facts_of(const std::string& link);
  void create_and_join(const std::string& title, const std::string& link, bool named_by_author, Generation gen);
  std::optional<Claim> claim_shell(const std::string& root, bool may_touch_itself);
  // `quiet`: a trashed shell is not told (the author was just told why the join did not start).
  void recycle_claimed(Claim claim, bool cancelled, bool quiet = false);
  // The remembered last project is `root`: it is pointed at a path that cannot exist.
  void forget_last_project_if(const std::string& root);

  CollabEntry& entry_of(const std::string& root);
  // The book is the open project, shown in the editor on a file card: the editor's text is written
  // now. False when that was refused (the author was told).
  bool write_editor_of(const std::string& root);
  // A collaborator's change was written into the book: the open card follows it. `instead`, when
  // given, is an error toast shown in place of the live-update texts once the open card has
  // followed (or at once when it has nothing to follow).
  void peer_wrote(const std::string& root, std::optional<std::string> instead = std::nullopt);
  // A joined book landed with `entries` entries, `skipped` cards left on the owner's side: what is
  // said of it, and the book opens when nothing else goes on.
  void land(const std::string& root, std::uint64_t entries, std::uint64_t skipped);

  RoomsState state_;
  // Set while `overlay_in_the_way` asks every feature, so this one does not answer for its dialog.
  mutable bool asking_others_ = false;
  // The root of the open project, as the last install left it.
  std::optional<std::string> open_root_;
  // What `peer_wrote` is to say in place of the live-update texts, until the open card followed.
  std::optional<std::string> live_notice_;
};

}  // namespace tessomar_desktop::rooms

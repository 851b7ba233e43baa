#pragma once
// A feature of the window: one class that owns its part of the window state and its operations.
// `App` holds the features in their declared order (desktop/layers), and tells each of them, in
// that order, of the events of the window that any feature may have to follow; a feature learns of
// them by overriding the hooks it cares about; a hook here is for an event several features follow.
// A feature asks a feature below it through that feature's public methods, never by writing its
// state. What a lower feature asks of a higher one, or tells the one that follows it, it holds as a
// request or listeners (desktop/app/requests.h; those several features ask, in the frame), which
// the higher feature answers or listens to from its own folder.
//
// A feature starts in two steps, as a plugin host starts its plugins: it is built once the features
// it uses are (its own state, its keys), and once every feature is built it adds what it shows over
// the window and what Escape does there (`add_to_window`), so its dialogs and menus are declared in
// its own folder and the window's centre names none of them.
//
// Features live on the UI thread, are built after `App` and go before it.

#include <cstdint>
#include <string>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

class App;
class Surfaces;
class TextInput;

namespace test_access {
struct StateAccess;
}  // namespace test_access

class Feature {
 public:
  explicit Feature(App& app) : app_(app) {}
  virtual ~Feature() = default;
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;

  // Every feature is built: adds the surfaces the feature shows over the window, with their Escape,
  // and the Escape steps of what it shows in place, and answers or listens to what the features
  // below it ask or tell.
  virtual void add_to_window(Surfaces& /*window*/) {}

  // The open project is about to be replaced or dropped; everything of it is still in place.
  virtual void before_project_change() {}
  // Another project is now the open one, or none is: drop whatever belonged to the one before.
  virtual void reset_for_project() {}
  // An install has reset every feature: `editing` is the card the open read (none: no card) and
  // `text` its text, for the editor to show.
  virtual void after_install(const std::optional<std::string>& /*editing*/, const std::string& /*text*/) {}
  // A rescan merged the changes made outside into the open project (`manual`: the author's full
  // rescan; `list_replaced`: the card list was replaced).
  virtual void after_rescan(bool /*manual*/, bool /*list_replaced*/) {}
  // Code changed the editor's text (a quotation, a format key), as typing would.
  virtual void after_editor_edit() {}
  // A write changed a card's text on disk, or a recovery added a card: what is drawn from the
  // book's text (its previews, its word counts) is due again.
  virtual void card_text_written() {}
  // The screen changed from `from` to `to`: close what belongs to the screen left, refresh what the
  // new one draws from.
  virtual void screen_changed(Screen /*from*/, Screen /*to*/) {}
  // The studio's mode was set from `from` to `to`, also when they are the same: show what the mode
  // shows afresh, stop what belonged to the mode left.
  virtual void mode_changed(StudioMode /*from*/, StudioMode /*to*/) {}
  // Whether the feature shows a window-level dialog that keeps popup menus and other overlays out.
  virtual bool shows_window_dialog() const { return false; }
  // Whether the feature shows something in front of the shell (an overlay, a dialog of its own),
  // which takes the shell's controls out of the keyboard's way.
  virtual bool covers_shell() const { return false; }
  // The open project's card list was replaced by a fresh reading: drop what points to cards gone.
  virtual void on_cards_replaced() {}
  // The reference card, focus mode or a side panel takes the place beside the editor: close a panel
  // shown there.
  virtual void side_panel_claimed() {}
  // The author chose `action` of the card menu on node `id` ("_root": the project), one of the items
  // the features above the cards carry out (the reference card, the project's settings, the work,
  // the export): the feature it belongs to carries it out.
  virtual void node_action_chosen(NodeAction /*action*/, const std::string& /*id*/) {}

  // The account's events, told as the account applies an answer of the companion or signs out.
  // An answer tells `profile_switched`, `signed_in_changed`, `account_left`, those that apply; a
  // sign-out `signed_in_changed`, `account_left`, then `signed_out`.
  // A sign-in since the account's last answer switched the profile: its library and its project
  // come back.
  virtual void profile_switched() {}
  // Someone signed in or out: what was kept for the profile before is stale.
  virtual void signed_in_changed() {}
  // The account was left, by signing out or by an answer that says signed out after signed in:
  // what belongs to it goes (the handed-over links not yet taken, the join dialog, the room
  // sessions and their records, the home page's figures), so the next account inherits none of it.
  virtual void account_left() {}
  // The author signed out: the open project is unloaded when the editor can be saved, and the
  // checkpoints waiting to be sent are dropped.
  virtual void signed_out() {}

  // Moves on each time the feature's state changes. A view that builds its widgets afresh from that
  // state builds them again when this moved on, and keeps them while it stands.
  std::uint64_t revision() const { return revision_; }
  // The feature's state changed: counted, and a render pass asked for. Every change of the state
  // ends here, in place of a bare render request.
  void changed();

 protected:
  App& app() { return app_; }
  const App& app() const { return app_; }

 private:
  friend struct test_access::StateAccess;
  App& app_;
  std::uint64_t revision_ = 0;
};

}  // namespace tessomar_desktop

#pragma once
// The studio's frame: its three modes (the card wall, the card in the editor, the stitched book)
// and focus mode, the one studio overlay open at a time, and the keyboard's way back to the
// writing. It sits low, so every feature that must show a mode or an overlay asks for it here, an
// overlay by the id its own feature defines; each feature adds its overlays with their rules
// (`overlays()`), so the frame names none. What a feature does when the mode changes it learns
// through `Feature::mode_changed`. It holds the requests the features ask of those above them
// (desktop/frame/requests.h).
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else.

#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/frame/frame_state.h"
#include "desktop/frame/requests.h"
#include "desktop/frame/studio_overlays.h"

namespace tessomar_desktop::frame {

class Frame : public Feature {
 public:
  explicit Frame(App& app) : Feature(app) {}

  const FrameState& state() const { return state_; }

  // The mode. Its listeners are first told `before_mode_change` (a pending rename is committed),
  // whatever the target. Entering body never saves; entering wall or stitch saves the editor first
  // and stops there when that fails, then leaves focus mode and closes the split picker, the
  // history panel and the import result. Then every feature is told `mode_changed`, also when the
  // mode stays what it was.
  void set_mode(StudioMode target);
  // The author picked a mode (its tab, its key): it is shown and the keyboard goes to it, the
  // editor in the text mode.
  void choose_mode(StudioMode target);
  // A node was opened: the studio shows it in `mode` (the wall for a folder, the editor for a
  // card) with no overlay open. Asks for no pass.
  void show_opened_in(StudioMode mode);
  // Focus mode, from the mode shown; an overlay that closes in focus mode closes. The caller has
  // checked that a file card is in the editor and saved it.
  void enter_focus();
  // Leaves focus mode for the mode it was entered from.
  void exit_focus();

  // The overlays, one at a time: opening one replaces the open one and closes the project switcher;
  // its listeners are told `overlay_opened`.
  void open_overlay(OverlayId which);
  // Closes the overlay when it is the open one, else opens it.
  void toggle_overlay(OverlayId which);
  // Closes the open overlay and leaves the keyboard where it is.
  void close_overlay();
  // Closes the open overlay, forgets the remembered focus and hands the keyboard to the writing
  // surface.
  void close_overlay_return_keyboard();
  // Asks the studio view to give the keyboard to the editor on its next pass.
  void return_focus_to_writing();

  // The studio's mode is about to be set: what must not wait for the editor's save (a pending
  // rename) is finished. The cards follow it.
  Listeners<> before_mode_change;
  // The studio overlay was opened (in place of the one open before): what it offers from another
  // feature's state is fetched afresh. The settings follow it (the styles the export dialog offers).
  Listeners<OverlayId> overlay_opened;

  // The studio's overlays, each added by its feature with its rules.
  StudioOverlays& overlays() { return overlays_; }
  const StudioOverlays& overlays() const { return overlays_; }

  // The requests held low, for the features above to answer and ask.
  Requests& requests() { return requests_; }
  const Requests& requests() const { return requests_; }

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // Another project, or none: the studio starts in body without focus mode; an open overlay that
  // stays for a new project stays (the end of an import opens its result before the project comes
  // back), any other closes and the keyboard goes to the writing.
  void reset_for_project() override;
  // The open overlay closes with the screen it was opened on, and covers the shell while open.
  void screen_changed(Screen from, Screen to) override;
  bool covers_shell() const override;

 private:
  friend struct test_access::StateAccess;

  // Whether the open overlay was added with `rule` set.
  bool open_overlay_has(bool StudioOverlay::*rule) const;

  FrameState state_;
  Requests requests_;
  StudioOverlays overlays_;
};

}  // namespace tessomar_desktop::frame

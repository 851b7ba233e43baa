#pragma once
// The keyboard's actions as the window carries them out: each feature registers the handlers of
// its own actions when it is built, and the one key dispatcher (desktop/keys/keymap.h) hands every
// bound action and every key press to the registry here. The keys know no feature above them.
//
// An action reaches either the whole window (Tab, Shift+Tab, Escape, opening a project, reloading
// it) or the studio only; a studio action does nothing unless the studio shows an open project.

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/keys/key_focus.h"
#include "desktop/keys/keymap.h"

namespace tessomar_desktop::keys {

class Keys : public Feature {
 public:
  // Registers the keyboard's own actions: moving the focus to the next and the previous widget.
  explicit Keys(App& app);

  using Handler = std::function<void()>;
  // Makes `handler` carry out `action`, in place of any handler registered before.
  void on(tessomar::Action action, Handler handler);
  // Carries out a bound action: nothing when no feature registered it, or when it is a studio
  // action and the studio shows no open project.
  void run(tessomar::Action action);

  // Looks at a key press before any binding; true when it took the key.
  using Listener = KeyDispatcher::Listener;
  // Adds a listener; they are asked in the order they were added, until one takes the key.
  void listen(Listener listener);
  bool offer(const QKeyEvent& event, const std::vector<std::string>& path);

  // Where the keyboard is now: in the card tree, in the card editor, or elsewhere.
  KeyFocus focus() const;

  // The keyboard handed to a window that is about to show (the quick-write window, from its hotkey
  // on), so nothing typed meanwhile lands in another window or is lost. While keys are held, every
  // key press and input method text meant for any window of the application is kept, in order,
  // in place of being delivered.
  void hold_keys();
  bool holding_keys() const { return holding_; }
  // Queues `step` (a second hotkey press) behind the keys held so far: it runs once they were
  // handed over, and the keys after it wait for what it opens.
  void hold_step(std::function<void()> step);
  // Hands the held keys to `input` in order, up to the first held step, which then runs. With none
  // left the hold ends, and until `input`'s window is the active one, keys meant for another
  // window go to `input` as well.
  void hand_held_keys_to(QWidget* input);
  // Ends the hold and drops what it kept (the window they were for closed).
  void drop_held_keys();
  // The dispatcher's question for every key press and input method event: true when the event
  // was kept or handed on. A pointer press ends the handing on after a hold.
  bool take_for_hand_over(QWidget* receiver, const QEvent& event);

  // Whether the studio shows an open project, which the studio's actions ask first. The screen and
  // the session sit above the keys: the composition root connects it.
  std::function<bool()> studio_shown;

 private:
  std::map<tessomar::Action, Handler> handlers_;
  std::vector<Listener> listeners_;
  // Held keys and steps, in the order they came.
  std::deque<std::variant<std::unique_ptr<QEvent>, std::function<void()>>> held_;
  bool holding_ = false;
  // Set while held keys are being handed over, which go straight to their input.
  bool handing_ = false;
  QPointer<QWidget> hand_to_;
};

// Installs the input table's bindings, then the bound table's, into `dispatcher`, which hands
// every action and key press to the `Keys` that `keys` answers (null before the window exists).
void install(KeyDispatcher& dispatcher, std::function<Keys*()> keys);

}  // namespace tessomar_desktop::keys

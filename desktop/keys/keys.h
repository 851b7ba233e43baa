#pragma once
// The keyboard's actions as the window carries them out: each feature registers the handlers of
// its own actions when it is built, and the one key dispatcher (desktop/keys/keymap.h) hands every
// bound action and every key press to the registry here. The keys know no feature above them.
//
// An action reaches either the whole window (Tab, Shift+Tab, Escape, opening a project, reloading
// it) or the studio only; a studio action does nothing unless the studio shows an open project.
//
// A feature adds a key of its own from its folder (`add`): its row joins the bound table's in the
// dispatcher, the shortcut panel and the chords the views show, which ask them here.

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/keys/key_focus.h"
#include "desktop/keys/key_tables.h"
#include "desktop/keys/keymap.h"

namespace tessomar_desktop::keys {

// Why a feature's key row is refused, and the reason the refused start says.
struct KeyRefusal {
  enum class Kind : std::uint8_t { no_action, registered, unparsed, scope, bound, hides };
  Kind kind;
  std::string why;
};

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

  // Adds a key of a feature's own, as the feature is built or adds itself to the window (the
  // shortcut panel gathers its rows as the window is made). `row.action` names an action of the
  // feature's own; its chord works where the row's scope says: the whole window (global), the
  // studio, or the card tree, the last two only while the studio shows an open project, and
  // `handler` carries it out. The row joins the shortcut panel's section of its scope and the
  // chords views show. Its texts are the feature's constants: the keys keep the views of them.
  // A row `refusal` refuses stops the application at once with the reason, a fault of the build
  // that the first start of any window shows.
  void add(KeyRow row, Handler handler);
  // Why `row` cannot be added: it names no action, or one registered or added already; its
  // keystroke does not parse; no key context a feature's key can take has its scope; or its chord
  // is bound in its scope already, or it and a key of another scope, one of them window-wide, share
  // a chord (a text input's own caret keys aside). None when it can be.
  std::optional<KeyRefusal> refusal(const KeyRow& row) const;
  // Carries out an added key's action.
  void run(const FeatureAction& action);
  // The added keys' bindings, which the dispatcher resolves after the tables'.
  std::span<const KeyBinding> added_bindings() const { return added_bindings_; }

  // Every row: the three tables' in their order, then the added ones in the order added.
  std::vector<KeyRow> rows() const;
  // The chord of the first row whose legend is `legend`, as `keys::chord_for_legend`, with the
  // added rows after the tables'.
  std::optional<std::string> chord_for_legend(std::string_view legend) const;
  // The chord the card menu shows beside an item, the added rows after the tables'.
  std::optional<std::string> chord_for_node_action(NodeAction action) const;

  // Looks at a key press before any binding; true when it took the key.
  using Listener = KeyDispatcher::Listener;
  // Adds a listener; they are asked in the order they were added, until one takes the key.
  void listen(Listener listener);
  bool offer(const QKeyEvent& event, const std::vector<std::string>& path);

  // Where the keyboard is now: in the card tree, in the card editor, or elsewhere.
  KeyFocus focus() const;

  // The keyboard handed to a window that is about to show (the quick-write window, from its
  // hotkey on), so nothing typed after the hotkey lands in another window, is lost or is typed
  // twice. "After" goes by the window system's event time where the press carries one (`time`, the
  // X server's time of the hotkey's key event): a key the author typed before the press goes where
  // it was meant even when the window reads it later, and a key typed after it is the new window's
  // whichever window the system addressed it to. A press without a time counts from now.
  //
  // `open` carries the press out. With a time it runs on the next turn of the event loop, once
  // every key typed before the press was read and delivered, and after the presses before it; it
  // answers whether a window now waits for the keys (`hand_held_keys_to`). Until then every key
  // press and input method text from the press on is kept, in order, in place of being delivered;
  // with no window waiting they go on where they were meant.
  void press_opens(std::optional<std::uint32_t> time, std::function<bool()> open);
  bool holding_keys() const { return waiting_ || !held_.empty(); }
  // Hands the held keys to `input` in order, up to the next press, which then runs. From then on,
  // while `input` shows and takes text, the keys typed after its press that the system addresses
  // to another window of the application go to `input` as well, until the author clicks into
  // another window or moves the focus to one after `input`'s window had it.
  void hand_held_keys_to(QWidget* input);
  // The window the keys were for closed: the keys kept for it go, those of a later press stay.
  void drop_held_keys();
  // The dispatcher's question for every key press and input method event: true when the event
  // was kept or handed on. A pointer press ends the handing on after a hold.
  bool take_for_hand_over(QWidget* receiver, const QEvent& event);

  // Whether the studio shows an open project, which the studio's actions ask first. The screen and
  // the session sit above the keys: the studio answers it.
  Request<bool()> studio_shown;

 private:
  std::map<tessomar::Action, Handler> handlers_;
  struct Added {
    KeyRow row;
    Handler handler;
  };
  std::vector<Added> added_;
  std::vector<KeyBinding> added_bindings_;
  std::vector<Listener> listeners_;
  struct Press {
    std::optional<std::uint32_t> time;
    std::function<bool()> open;
  };
  struct HeldKey {
    std::unique_ptr<QEvent> event;
    std::optional<std::uint32_t> time;
    QPointer<QWidget> meant_for;
  };
  // Carries out the first press held, unless a window still waits for the keys before it.
  void next_press();
  // Sends the held keys up to the next press on to the widgets they were meant for.
  void deliver_to_their_windows();
  bool claimed_by_handed_input(QWidget* receiver, const QEvent& event);

  // Held keys and presses, in the order of their time (the order they came where none is known).
  std::deque<std::variant<HeldKey, Press>> held_;
  // A press was carried out and its window has not yet taken the keys.
  bool waiting_ = false;
  std::optional<std::uint32_t> waiting_since_;
  // Set while held keys are being handed over, which go straight to their input.
  bool handing_ = false;
  // Counts the drops, so a hand-over a handed key ended stops.
  std::uint64_t drops_ = 0;
  QPointer<QWidget> hand_to_;
  std::optional<std::uint32_t> hand_since_;
  bool hand_window_was_active_ = false;
};

// Installs the input table's bindings, then the bound table's, into `dispatcher`, which hands
// every action and key press to the `Keys` that `keys` answers (null before the window exists).
void install(KeyDispatcher& dispatcher, std::function<Keys*()> keys);

}  // namespace tessomar_desktop::keys

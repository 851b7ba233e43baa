#pragma once
// Keyboard activation of custom buttons.
//
// `on_click_or_key` gives an element one handler for a left click and for Enter (Return or the keypad's
// Enter) and Space while it or something inside it has the focus, whatever modifiers are held. A
// key it takes stops there; every other key goes on. The handler is held once, shared by both
// paths; wiring an element again replaces it.
//
// `keyboard_button` makes an element a keyboard-reachable button: a Tab stop (or not: then Tab skips it,
// while a click and, once focused by other means, Enter and Space still work), an accessible name,
// its border in the accent colour while focused, and the handler of `on_click_or_key`.

#include <QString>
#include <QWidget>

class QKeyEvent;

#include <functional>

namespace tessomar_desktop::ui {

using Handler = std::function<void()>;

void on_click_or_key(QWidget* element, Handler handler);

// Where a Tab stop takes the focus from: Tab and a click, or Tab alone, for a button whose click
// moves the author elsewhere and so must not leave its focus border behind.
enum class FocusFrom { tab_and_click, tab_only };

void keyboard_button(QWidget* element, const QString& accessible_label, bool tab_stop, Handler handler,
                     FocusFrom from = FocusFrom::tab_and_click);

// The keys that open a surface's context menu from the keyboard: the menu key, and Shift+F10.
bool is_menu_key(const QKeyEvent& event);

// Only the Tab-stop part of `keyboard_button`, for a pass that changes nothing else.
void set_tab_stop(QWidget* element, bool tab_stop, FocusFrom from = FocusFrom::tab_and_click);

// Marks `area` as a modal dialog's: while it shows, Tab and Shift+Tab go round inside it and never
// reach the window behind.
void mark_modal(QWidget* area);
// The shown modal area of `window` that holds `focused`, else the last shown one made; null when no
// modal shows. It owns the window's keyboard: the key dispatcher hands it every key meant for a
// widget outside it.
QWidget* shown_modal(QWidget* window, const QWidget* focused);
// The first widget inside `area`, in the window's focus order, that Tab stops at now; null when none.
QWidget* first_tab_stop(QWidget* area);

}  // namespace tessomar_desktop::ui

#pragma once
// The one tooltip form: a plain text, looked up when the tooltip opens (so a language switch shows
// at once), never read as markup.

#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>

namespace tessomar_desktop::ui {

// The tooltip of `w` shows the translation of `key` (a string literal).
void text_tooltip(QWidget* w, std::string_view key);
// Where the tooltip opens: at the pointer, or on one line just right of the element, for a small
// element the tooltip would otherwise cover.
enum class TooltipAt { pointer, beside };

// The tooltip of `w` shows what `text` answers when it opens; replaces an earlier one.
void text_tooltip(QWidget* w, std::function<QString()> text, TooltipAt at = TooltipAt::pointer);
// What the tooltip of `w` would show now; empty when it has none.
QString tooltip_text_of(const QWidget* w);

}  // namespace tessomar_desktop::ui

// The typesetting section that ends the look category: the default layout with its picker and, for
// one of the author's own styles, its edit and its deletion; a style list that could not be read; and the font
// pack with its download.

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::settings_view {

namespace {

// How a font-pack button looks and whether it acts: disabled is shown greyed by its role and takes
// no click, the other two act and differ only in their role.
enum class PenLook : std::uint8_t { disabled, primary, secondary };

// A button of the font-pack row in one of its three looks; the caller gives its action, which a
// disabled one never runs.
QLabel* pen_button(QWidget* parent, const char* id, const QString& label, PenLook look, Click click) {
  // The id becomes the object name and the label stays plain text, so no markup in it is ever
  // interpreted.
  auto* button = new QLabel(label, parent);
  button->setObjectName(id);
  button->setTextFormat(Qt::PlainText);
  const bool enabled = look != PenLook::disabled;
  button->setEnabled(enabled);
  switch (look) {
    case PenLook::disabled: ui::set_role(button, "pen-button-off"); break;
    case PenLook::primary: ui::set_role(button, "pen-button-primary"); break;
    case PenLook::secondary: ui::set_role(button, "pen-button"); break;
  }
  // Only an enabled button gets the hand cursor and the click. For a disabled one the action is
  // dropped here, which is why font_rows can pass an empty one for the running download.
  if (enabled) {
    button->setCursor(Qt::PointingHandCursor);
    ui::keyboard_button(button, label, true, std::move(click));
  }
  return button;
}

// Whether the default layout is one of the author's styles: the list is read and holds its key.
bool is_user_style(const PaperState& p, const std::string& layout) {
  // Two questions in one: whether an answer has come at all, and whether that answer is a list and
  // not an error. Only after both may value() be read.
  if (!p.style_list || !*p.style_list) return false;
  return std::any_of(p.style_list->value().begin(), p.style_list->value().end(),
                     [&layout](const StyleRow& row) { return row.slug == layout; });
}

// Builds the row from left to right: the label, the links for one of the author's own styles, then
// the picker. A layout that is not in the style list, or a list not read yet, leaves only the
// label and the picker.
QWidget* layout_row(QWidget* parent, const App& app, QPointer<App> owner) {
  const PaperState& p = app.settings().state().paper;
  // A copy, because the click handlers below capture it and run long after this call has returned.
  const std::string layout = app.exports().preview().book_template;
  QWidget* row = label_row(parent, ui::trq("paper.default_template"));
  auto* line = static_cast<QHBoxLayout*>(row->layout());
  if (is_user_style(p, layout)) {
    // An unset pending_delete compares unequal to every key, and one set for another style does
    // too, so the question shows only beside the style it was asked about. While it shows, the
    // edit and delete links give way to the answer links.
    if (p.pending_delete == layout) {
      line->addWidget(link(row, "tmpl-del-yes", ui::trq("paper.delete_confirm"), [owner, layout] {
        if (owner) owner->settings().confirm_paper_delete(layout);
      }));
      line->addWidget(muted_link(row, "tmpl-del-no", ui::trq("paper.delete_cancel"), [owner] {
        if (owner) owner->settings().keep_paper_style();
      }));
    } else {
      line->addWidget(muted_link(row, "tmpl-edit", ui::trq("paper.edit"), [owner, layout] {
        if (owner) owner->settings().open_paper_edit(layout);
      }));
      line->addWidget(muted_link(row, "tmpl-del", ui::trq("paper.delete"), [owner, layout] {
        if (owner) owner->settings().ask_paper_delete(layout);
      }));
    }
  }
  // Points into the state and is used only within this call, so no handler may capture it. Null
  // stands for both a list not read and a failed one.
  const std::vector<StyleRow>* styles = p.style_list && *p.style_list ? &p.style_list->value() : nullptr;
  auto* pick = new QLabel(ui::qs(paper::layout_name(layout, styles) + " \u25be"), row);
  pick->setObjectName("tmpl-pick");
  pick->setTextFormat(Qt::PlainText);
  pick->setCursor(Qt::PointingHandCursor);
  ui::set_role(pick, "settings-layout-pick");
  // The handler holds the picker through a QPointer, which turns null when the label is deleted,
  // for instance when the body is rebuilt.
  QPointer<QLabel> anchor(pick);
  ui::keyboard_button(pick, pick->text(), true, [owner, anchor] {
    if (!owner || !anchor) return;
    // The menu hangs from the picker, where the click was.
    const QPoint at = anchor->mapTo(anchor->window(), QPoint(0, anchor->height() / 2));
    // The position is in window coordinates: the left edge of the picker and half its height down.
    // A picker 20 high at (300, 100) opens the menu at (300, 110).
    owner->shell().open_paper_tmpl_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  line->addWidget(pick);
  return row;
}

// The font-pack row and the line under it, by the state of the list and the download.
void font_rows(QVBoxLayout* column, QWidget* card, const App& app, QPointer<App> owner) {
  // The checks below run in a fixed order and each but the last returns: no answer yet, failed
  // list, running download, empty list, complete pack, and finally a pack with fonts missing.
  const PaperState& p = app.settings().state().paper;
  QWidget* row = label_row(card, ui::trq("paper.pack_label"));
  auto* line = static_cast<QHBoxLayout*>(row->layout());
  column->addWidget(row);
  // The note is created under the card; when it is added to the row's layout instead, Qt moves it
  // under the row.
  const auto note = [&](const QString& text, const char* id) {
    QLabel* l = text_label(card, text, TextSize::body, &Palette::ink_soft, true);
    l->setObjectName(id);
    return l;
  };
  if (!p.font_list) {
    line->addWidget(note(ui::trq("paper.loading"), "font-pack-state"));
    return;
  }
  if (!*p.font_list) {
    line->addWidget(note(ui::qs(i18n::trf("paper.font_list_failed", {{"e", p.font_list->error().shown().text()}})), "font-pack-state"));
    return;
  }
  const std::vector<FontRow>& fonts = p.font_list->value();
  const std::size_t installed =
      static_cast<std::size_t>(std::count_if(fonts.begin(), fonts.end(), [](const FontRow& f) { return f.installed; }));
  // Tested before the complete pack, since a pack downloaded again can have every font installed
  // while the download runs. The button then tells the count: 12 installed of 30 gives k = 12 and
  // n = 30.
  if (p.font_downloading == kWholePackMarker) {
    const std::string label =
        i18n::trf("paper.pack_doing", {{"k", std::to_string(installed)}, {"n", std::to_string(fonts.size())}});
    line->addWidget(pen_button(row, "font-pack-doing", ui::qs(label), PenLook::disabled, {}));
    return;
  }
  // Must come before the comparison below: an empty list has 0 installed of 0 and would pass for a
  // complete pack.
  if (fonts.empty()) {
    line->addWidget(note(ui::trq("paper.font_none"), "font-pack-state"));
    return;
  }
  if (installed == fonts.size()) {
    line->addWidget(note(ui::trq("paper.pack_done"), "font-pack-state"));
    line->addWidget(pen_button(row, "font-pack-redo", ui::trq("paper.pack_redo"), PenLook::secondary, [owner] {
      if (owner) owner->settings().download_all_paper_fonts(true);
    }));
    // The separator goes before every name but the first, so two fonts A and B read "A · B".
    std::string names;
    for (const FontRow& f : fonts) names += (names.empty() ? "" : " \u00b7 ") + f.name;
    column->addWidget(note(ui::qs(names), "font-pack-names"));
    return;
  }
  // At least one font is missing here, so the difference is never zero and cannot wrap. With none
  // of 30 installed the label offers the pack; with 12 installed it offers to fill in the
  // remaining 18.
  const std::string label = installed == 0
                                ? std::string(i18n::tr("paper.pack_get"))
                                : i18n::trf("paper.pack_fill", {{"n", std::to_string(fonts.size() - installed)}});
  line->addWidget(pen_button(row, "font-pack-get", ui::qs(label), PenLook::primary, [owner] {
    if (owner) owner->settings().download_all_paper_fonts(false);
  }));
  column->addWidget(note(ui::trq("paper.pack_why"), "font-pack-why"));
}

}  // namespace

// Builds the whole section anew from the current state and returns it for the caller to place.
// Nothing is kept between calls; the handlers reach the app only through the guarded owner.
QWidget* typeset_section(QWidget* parent, const App& app, QPointer<App> owner) {
  Section s = section(parent, ui::trq("settings.section_typeset"), 12);
  QWidget* card = s.content->parentWidget();
  s.content->addWidget(layout_row(card, app, owner));
  const PaperState& p = app.settings().state().paper;
  // A failed style list is told only when its error has a message. With an empty message the line
  // is left out, and the layout row above looks just as it does before the list has been read.
  if (p.style_list && !*p.style_list && !p.style_list->error().message.empty()) {
    QLabel* failed = text_label(card, ui::qs(i18n::trf("paper.list_failed", {{"e", p.style_list->error().shown().text()}})), TextSize::body, &Palette::danger, true);
    failed->setObjectName("paper-list-failed");
    s.content->addWidget(failed);
  }
  font_rows(s.content, card, app, owner);
  return s.widget;
}

}  // namespace tessomar_desktop::settings_view

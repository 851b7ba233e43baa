#include "desktop/views/studio_toolbar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/look/assets.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

constexpr std::array<const char*, 3> kModeLabels = {"mode.wall", "mode.body", "mode.stitch"};

QHBoxLayout* row_of(QWidget* w, int gap) {
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  return row;
}

// Whether a step through the history would land anywhere: its list, newest first, holds a card
// of the project other than the one in the editor.
bool can_step(const App& app, const std::vector<std::string>& list) {
  if (!app.session().project() || app.cards().state().renaming) return false;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it != app.save().state().editing_id && app.session().card(*it) != nullptr) return true;
  }
  return false;
}

// The save indicator's text and whether it is a danger (else a warning); none for no text.
std::optional<std::pair<const char*, bool>> save_text(const App& app) {
  const SaveState state = app.save().state().save_state;
  // The card is not deleted: its whole folder is out of reach.
  if (app.save().state().folder_gone && (state == SaveState::failed || state == SaveState::deleted_on_disk)) {
    return std::pair{"toolbar.save_folder_gone", true};
  }
  switch (state) {
    case SaveState::clean:
      // Saved, but the project's record of the card was not brought up to date.
      if (app.save().state().save_note) return std::pair{"toolbar.save_pending", false};
      return std::nullopt;
    case SaveState::unsaved:
      return std::nullopt;
    case SaveState::failed:
      return std::pair{"toolbar.save_failed", true};
    case SaveState::changed_on_disk:
      return std::pair{"toolbar.save_conflict", false};
    case SaveState::deleted_on_disk:
      return std::pair{"toolbar.save_missing", true};
  }
  return std::nullopt;
}

}  // namespace

StudioToolbar::StudioToolbar(QWidget* parent, App& app)
    : QWidget(parent), expand_(new ui::ClickLabel(this, "sidebar-expand")), left_(new QWidget(this)),
      middle_(new QWidget(this)), right_(new QWidget(this)), history_(new QWidget(left_)), back_(new ui::ClickLabel(left_, "nav-back")),
      forward_(new ui::ClickLabel(left_, "nav-forward")), modes_(new QWidget(middle_)),
      save_(new ui::ClickLabel(right_, "save-indicator")), help_(new ui::ClickLabel(right_, "keymap-open")), share_(new ui::ClickLabel(right_, "share-btn")),
      more_(new ui::ClickLabel(right_, "toolbar-more")), export_(new ui::ClickLabel(right_)) {
  setObjectName("studio-toolbar");
  setAttribute(Qt::WA_StyledBackground);
  setMinimumHeight(52);
  // The row gives way by listing controls under "⋯" (fit), never by widening the studio's main
  // column past its room: a column widened to the row's wish drew over the sidebar, and the row,
  // measuring itself, then found room for everything.
  setMinimumWidth(1);
  auto* row = row_of(this, 6);
  row->setContentsMargins(16, 7, 16, 7);
  QPointer<App> owner(&app);

  expand_->setFixedSize(28, 28);
  expand_->setAlignment(Qt::AlignCenter);
  expand_->setCursor(Qt::PointingHandCursor);
  ui::text_tooltip(expand_, "sidebar.expand_tip");
  ui::keyboard_button(expand_, QString(), true, [owner] {
    if (owner) owner->shell().toggle_sidebar_collapsed();
  });
  row->addWidget(expand_);

  auto* left_row = row_of(left_, 10);
  auto* history_row = row_of(history_, 2);
  for (auto [button, back] : {std::pair{back_, true}, std::pair{forward_, false}}) {
    button->setParent(history_);
    button->setFixedSize(28, 28);
    button->setAlignment(Qt::AlignCenter);
    history_row->addWidget(button);
    ui::keyboard_button(button, QString(), true, [owner, back] {
      if (owner) owner->cards().nav_go(back);
    });
  }
  left_row->addWidget(history_);
  left_row->addStretch(1);
  row->addWidget(left_);

  modes_->setObjectName("mode-seg");
  modes_->setAttribute(Qt::WA_StyledBackground);
  // The mode switch never shrinks below its labels.
  modes_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* seg_row = row_of(modes_, 3);
  seg_row->setContentsMargins(3, 3, 3, 3);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const auto mode = static_cast<StudioMode>(i);
    segments_[i] = new ui::ClickLabel(modes_, ("seg" + std::to_string(i)).c_str());
    segments_[i]->setCursor(Qt::PointingHandCursor);
    segments_[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ui::keyboard_button(segments_[i], QString(), true, [owner, mode] {
      if (owner) owner->frame().choose_mode(mode);
    });
    seg_row->addWidget(segments_[i]);
  }
  auto* middle_row = row_of(middle_, 0);
  middle_row->addStretch(1);
  middle_row->addWidget(modes_);
  middle_row->addStretch(1);
  row->addWidget(middle_);

  auto* right_row = row_of(right_, 7);
  right_row->addStretch(1);
  save_->setCursor(Qt::PointingHandCursor);
  save_->on_click([owner] {
    if (owner) owner->studio().click_save_indicator();
  });
  help_->setFixedSize(28, 28);
  help_->setAlignment(Qt::AlignCenter);
  help_->setCursor(Qt::PointingHandCursor);
  help_->setText(QStringLiteral("?"));
  ui::text_tooltip(help_, [owner] {
    const std::optional<std::string> chord = owner ? owner->keys().chord_for_legend("keymap.cmdk") : std::nullopt;
    return ui::trq("keymap.title") + "  " + ui::qs(chord.value_or(std::string()));
  });
  ui::keyboard_button(help_, QString(), true, [owner] {
    if (owner) owner->studio().toggle_shortcuts();
  });
  share_->setCursor(Qt::PointingHandCursor);
  ui::text_tooltip(share_, [owner] {
    const tessomar_project::Project* open = owner ? owner->session().project() : nullptr;
    return open ? ui::qs(owner->rooms().line_of(open->root().string()).tip) : ui::trq("share.tip");
  });
  ui::keyboard_button(share_, QString(), true, [owner] {
    if (owner && owner->session().project()) owner->rooms().open_share(owner->session().project()->root().string());
  });
  // What the row has no room for is one click away: the "⋯" button lists it.
  more_->setFixedSize(28, 28);
  more_->setAlignment(Qt::AlignCenter);
  more_->setCursor(Qt::PointingHandCursor);
  more_->setText(QStringLiteral("\u22ef"));
  ui::text_tooltip(more_, "common.more");
  ui::keyboard_button(more_, QString(), true, [this, owner] {
    if (!owner) return;
    const QPoint at = more_->mapTo(window(), QPoint(0, more_->height()));
    owner->shell().open_toolbar_menu({{static_cast<float>(at.x()), static_cast<float>(at.y() - 16)},
                                      history_->isHidden(),
                                      help_->isHidden(),
                                      share_wanted_ && share_->isHidden(),
                                      export_->isHidden()});
  });
  more_->hide();
  export_->setCursor(Qt::PointingHandCursor);
  export_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  ui::keyboard_button(export_, QString(), true, [owner] {
    if (owner) owner->exports().open_export(std::nullopt);
  });
  for (QWidget* w : {static_cast<QWidget*>(save_), static_cast<QWidget*>(help_), static_cast<QWidget*>(share_),
                     static_cast<QWidget*>(more_), static_cast<QWidget*>(export_)}) {
    right_row->addWidget(w);
  }
  row->addWidget(right_);
  // Tab goes through the row as it is drawn, though the segments were made after the right group.
  const std::array<QWidget*, 9> stops = {back_, forward_, segments_[0], segments_[1], segments_[2], help_, share_, more_, export_};
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void StudioToolbar::render(const App& app, const Palette& pal, bool compact) {
  expand_->setVisible(app.shell().look().sidebar_collapsed);
  expand_->setAccessibleName(ui::trq("sidebar.expand_tip"));
  ui::set_pixmap(expand_, icon_pixmap("icons/panel-left-open.svg", ui::qcolor(pal.ink_soft), 16));

  if (compact_ != compact) {
    compact_ = compact;
    auto* row = static_cast<QHBoxLayout*>(layout());
    auto* left_row = static_cast<QHBoxLayout*>(left_->layout());
    auto* middle_row = static_cast<QHBoxLayout*>(middle_->layout());
    if (compact) {
      left_row->insertWidget(1, modes_);
    } else {
      middle_row->insertWidget(1, modes_);
    }
    middle_->setVisible(!compact);
    for (QWidget* group : {left_, middle_, right_}) row->setStretchFactor(group, compact ? 0 : 1);
    // The compact row keeps its two ends apart.
    row->setStretchFactor(right_, 1);
    // The moved modes and the restyled tabs tell their new sizes only once their layouts have run,
    // so the fit below still measures the old row; after a resize in one step no later resize
    // would fit it again, and the row stayed squeezed with no "⋯".
    QTimer::singleShot(0, this, [this] { fit(); });
  }

  const struct {
    ui::ClickLabel* button;
    const std::vector<std::string>& list;
    const char* icon;
    const char* tip;
    const char* none_tip;
  } history[] = {
      {back_, app.cards().state().nav.back, "icons/chevron-left.svg", "toolbar.nav_back_tip", "toast.nav_no_back"},
      {forward_, app.cards().state().nav.forward, "icons/chevron-right.svg", "toolbar.nav_forward_tip", "toast.nav_no_forward"},
  };
  for (const auto& h : history) {
    const bool enabled = can_step(app, h.list);
    h.button->setEnabled(enabled);
    h.button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    ui::set_pixmap(h.button, icon_pixmap(h.icon, ui::qcolor(enabled ? pal.ink_soft : pal.ink_faint), 16));
    h.button->setToolTip(ui::trq(enabled ? h.tip : h.none_tip));
    h.button->setAccessibleName(ui::trq(h.tip));
    ui::set_role(h.button, enabled ? "studio-step" : "studio-step-off");
  }

  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const bool current = static_cast<std::size_t>(app.frame().state().mode) == i;
    segments_[i]->setText(ui::trq(kModeLabels[i]));
    segments_[i]->setAccessibleName(segments_[i]->text());
    ui::set_role(segments_[i], compact ? (current ? "studio-mode-on-compact" : "studio-mode-compact")
                                       : (current ? "studio-mode-on" : "studio-mode"));
  }

  const Card* editing = app.save().state().editing_id ? app.session().card(*app.save().state().editing_id) : nullptr;
  const bool file_card = editing != nullptr && editing->kind == tessomar_project::NodeKind::file;
  const auto text = file_card ? save_text(app) : std::nullopt;
  // An indicator with nothing to say takes no room in the row.
  save_->setVisible(file_card && text.has_value());
  save_->setText(text ? ui::trq(text->first) : QString());
  ui::set_role(save_, text && text->second ? "studio-save-danger" : "studio-save-warn");

  help_->setAccessibleName(ui::trq("keymap.title"));
  more_->setAccessibleName(ui::trq("common.more"));
  const tessomar_project::Project* open = app.session().project();
  share_wanted_ = open != nullptr;
  const rooms::Rooms::Dot dot = open ? app.rooms().line_of(open->root().string()).dot : rooms::Rooms::Dot::none;
  const Rgba dot_colour = dot == rooms::Rooms::Dot::alarm ? pal.danger : dot == rooms::Rooms::Dot::live ? pal.accent : pal.ink_soft;
  // The label is the table's own text; only the dot is marked up.
  share_->setTextFormat(Qt::RichText);
  share_->setText(dot == rooms::Rooms::Dot::none
                      ? ui::trq("share.action").toHtmlEscaped()
                      : QString("<span style='color:%1'>\u25cf</span>&nbsp;%2").arg(ui::css(dot_colour), ui::trq("share.action").toHtmlEscaped()));
  ui::set_role(share_, "studio-outlined");
  const QString export_label = ui::trq("toolbar.export");
  // The id follows the interface language, as the label does.
  export_->setObjectName("act-" + export_label);
  export_->setText(export_label);
  export_->setAccessibleName(export_label);
  ui::set_role(export_, "studio-outlined");
  fit();
}

void StudioToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

int StudioToolbar::wanted_width(const QWidget* w, const std::vector<const QWidget*>& gone) const {
  if (w->minimumWidth() == w->maximumWidth()) return w->minimumWidth();
  const auto* box = qobject_cast<const QBoxLayout*>(w->layout());
  if (box == nullptr) return std::max(w->minimumWidth(), w->sizeHint().width());
  const QMargins margins = box->contentsMargins();
  int width = margins.left() + margins.right();
  int shown = 0;
  for (int i = 0; i < box->count(); ++i) {
    const QWidget* child = box->itemAt(i)->widget();
    if (child == nullptr) continue;
    const bool kept = child == more_ ? !gone.empty()
                                     : std::find(gone.begin(), gone.end(), child) == gone.end() &&
                                           (child == help_ || child == history_ || child == export_ ||
                                            (child == share_ && share_wanted_) || !child->isHidden());
    if (!kept) continue;
    width += wanted_width(child, gone);
    ++shown;
  }
  return width + std::max(0, shown - 1) * box->spacing();
}

void StudioToolbar::fit() {
  const int room = width();
  std::vector<const QWidget*> gone;
  if (compact_.value_or(false)) {
    for (const QWidget* control : {static_cast<const QWidget*>(help_), static_cast<const QWidget*>(history_),
                                   static_cast<const QWidget*>(share_), static_cast<const QWidget*>(export_)}) {
      if (control == share_ && !share_wanted_) continue;
      if (wanted_width(this, gone) <= room) break;
      gone.push_back(control);
    }
  }
  const auto stays = [&gone](const QWidget* control) { return std::find(gone.begin(), gone.end(), control) == gone.end(); };
  help_->setVisible(stays(help_));
  history_->setVisible(stays(history_));
  share_->setVisible(share_wanted_ && stays(share_));
  export_->setVisible(stays(export_));
  more_->setVisible(!gone.empty());
  // The row takes its new shape now, not a frame later with its labels squeezed: also when only a
  // label's text changed (the language was switched) and every control stays.
  for (QWidget* group : {modes_, left_, middle_, right_, static_cast<QWidget*>(this)}) group->layout()->activate();
}

}  // namespace tessomar_desktop

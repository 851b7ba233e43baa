#include "desktop/views/studio_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keymap.h"
#include "desktop/library/library.h"
#include "desktop/look/font_register.h"
#include "desktop/session/opening_view.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/layout.h"
#include "desktop/studio/studio.h"
#include "desktop/components/scrim.h"
#include "desktop/ai/ai_panel.h"
#include "desktop/analysis/analysis_panel.h"
#include "desktop/views/sidebar.h"
#include "desktop/cards/card_tree.h"
#include "desktop/studio/ref_card_panel.h"
#include "desktop/studio/stitch_view.h"
#include "desktop/views/studio_content.h"
#include "desktop/views/card_editor.h"
#include "desktop/cards/card_multi_bar.h"
#include "desktop/frame/frame.h"
#include "desktop/look/theme.h"
#include "desktop/views/studio_overlays.h"
#include "desktop/views/studio_toolbar.h"
#include "desktop/palette/switcher_popup.h"

namespace tessomar_desktop {

namespace {

// The sidebar's right edge: a drag keeps the edge at the distance from the pointer it had when the
// drag began; a double click gives the sidebar its usual width back.
class SidebarHandle : public QWidget {
 public:
  SidebarHandle(QWidget* parent, App& app) : QWidget(parent), app_(&app) {
    setObjectName("sidebar-resize-handle");
    setCursor(Qt::SplitHCursor);
    setFixedWidth(6);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && app_) app_->shell().press_width_handle();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if ((event->buttons() & Qt::LeftButton) && app_) {
      app_->shell().drag_sidebar_width(static_cast<float>(mapToParent(event->position()).x()));
    }
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (app_) app_->shell().reset_sidebar_width();
    event->accept();
  }

 private:
  QPointer<App> app_;
};

// The studio as the window's width and the panels the author asked for lay it out.
studio::Layout laid_out(const App& app, int viewport_width) {
  return studio::studio_layout({.viewport_width = static_cast<double>(viewport_width),
                                .focus_mode = app.frame().state().focus_mode,
                                .sidebar_collapsed = app.shell().look().sidebar_collapsed,
                                .sidebar_width = app.shell().look().sidebar_width,
                                .analysis_open = app.analysis().state().open,
                                .reference_shown = app.studio().state().ref_card_id.has_value(),
                                .ai_panel_open = app.ai().state().panel_open});
}

}  // namespace

StudioView::StudioView(QWidget* parent, App& app)
    : QWidget(parent), message_(new QWidget(this)), message_title_(new QLabel(message_)), message_hint_(new QLabel(message_)),
      import_cancel_(ui::secondary_button(message_, "studio-import-cancel", QString())),
      go_projects_(ui::primary_button(message_, "studio-go-projects", QString())), opening_(new OpeningView(this, app)),
      frame_(new QWidget(this)), sidebar_(new Sidebar(frame_, app)),
      handle_(new SidebarHandle(frame_, app)), main_(new QWidget(frame_)), toolbar_(new StudioToolbar(main_, app)), tree_notice_(new QLabel(main_)),
      multi_bar_(new CardMultiBar(main_, app)),
      content_(new StudioContent(main_, app)), panel_room_(new QWidget(frame_)), panel_(new QWidget(frame_)), focus_hint_(new ui::ClickLabel(main_, "focus-exit-hint")),
      analysis_scrim_(new ui::Scrim(frame_, "ana-scrim", Rgba::hex(0x000000, 0x12),
                                    [owner = QPointer<App>(&app)] {
                                      if (owner) owner->analysis().toggle();
                                    })),
      analysis_panel_(new AnalysisPanel(frame_, app)),
      panel_scrim_(new ui::Scrim(frame_, "panel-scrim", Rgba::hex(0x000000, 0x12),
                                 [owner = QPointer<App>(&app)] {
                                   if (!owner) return;
                                   // The panel shown, by the layout's priority.
                                   if (owner->studio().state().ref_card_id) {
                                     owner->studio().close_ref_card();
                                   } else {
                                     owner->ai().close_panel();
                                   }
                                 })),
      switcher_(new SwitcherPopup(frame_, app)),
      overlays_(new StudioOverlayLayer(this, app)) {
  setObjectName("studio");
  // The overlays, the panels and the frame's columns each carry the theme's sheet, so those hidden
  // are restyled only when they show.
  theme::spread_sheet_over_children(this);
  // The studio's actions reach every widget inside it, its overlays included; the studio itself
  // holds the keyboard when nothing inside it does.
  setProperty(kKeyContextProperty, QString::fromUtf8(kStudioContext.data(), static_cast<qsizetype>(kStudioContext.size())));
  setFocusPolicy(Qt::ClickFocus);
  QPointer<App> owner(&app);

  message_->setObjectName("studio-message");
  auto* message_column = new QVBoxLayout(message_);
  message_column->setSpacing(10);
  message_column->addStretch();
  ui::set_role(message_title_, "studio-message-title");
  ui::set_role(message_hint_, "studio-message-hint");
  for (QLabel* label : {message_title_, message_hint_}) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    message_column->addWidget(label);
  }
  message_column->addWidget(import_cancel_, 0, Qt::AlignHCenter);
  message_column->addWidget(go_projects_, 0, Qt::AlignHCenter);
  message_column->addStretch();
  connect(import_cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().cancel_import();
  });
  connect(go_projects_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->shell().navigate(Screen::projects);
  });

  frame_->setObjectName("studio-frame");
  theme::spread_sheet_over_children(frame_);
  // Shown only with an open project: left to the page, the first show of the studio would show
  // and lay out every widget of the frame only for the pass to hide them again.
  frame_->hide();
  auto* row = new QHBoxLayout(frame_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  row->addWidget(sidebar_);

  main_->setObjectName("studio-main");
  auto* main_column = new QVBoxLayout(main_);
  main_column->setContentsMargins(0, 0, 0, 0);
  main_column->setSpacing(0);
  main_column->addWidget(toolbar_);
  tree_notice_->setObjectName("tree-unusable-notice");
  tree_notice_->setTextFormat(Qt::PlainText);
  tree_notice_->setWordWrap(true);
  main_column->addWidget(tree_notice_);
  main_column->addWidget(multi_bar_);
  main_column->addWidget(content_, 1);
  row->addWidget(main_, 1);

  // The right-hand panels come with their features; the room they take is kept here, so the
  // content is as wide as the width it is laid out against. The panel follows its room.
  panel_room_->setObjectName("studio-panel-room");
  panel_room_->hide();
  panel_room_->installEventFilter(this);
  row->addWidget(panel_room_);
  panel_->setObjectName("studio-right-panel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  // The reference card in the right-hand panel.
  auto* panel_column = new QVBoxLayout(panel_);
  panel_column->setContentsMargins(1, 0, 0, 0);
  ref_panel_ = new RefCardPanel(panel_, app);
  panel_column->addWidget(ref_panel_);
  // The AI assistant's panel in the same place.
  ai_panel_ = new AiPanel(panel_, app);
  panel_column->addWidget(ai_panel_);

  focus_hint_->setCursor(Qt::PointingHandCursor);
  focus_hint_->on_click([owner] {
    if (owner) owner->frame().exit_focus();
  });
}

std::vector<std::function<void()>> StudioView::warm_up_steps(App& app) {
  std::vector<std::function<void()>> steps = sidebar_->tree()->warm_up_steps();
  // The parts drawn once ahead from the present state, hidden in the hidden frame: the first pass
  // that shows a project then finds their sheets set and their icons drawn. Once a project is in,
  // the passes have drawn them for it.
  App* owner = &app;
  const auto ahead = [owner](std::function<void(const Palette&)> draw) {
    return [owner, draw = std::move(draw)] {
      if (!owner->session().project()) draw(theme::pal(owner->shell().look().theme));
    };
  };
  steps.push_back(ahead([this, owner](const Palette& pal) { sidebar_->render(*owner, pal); }));
  steps.push_back(ahead([this, owner](const Palette& pal) {
    toolbar_->render(*owner, pal, studio::toolbar_compact(laid_out(*owner, window()->width())));
  }));
  steps.push_back(ahead([this, owner](const Palette& pal) { content_->render(*owner, pal); }));
  steps.push_back(ahead([this, owner](const Palette& pal) { content_->editor()->dress(*owner, pal); }));
  const std::vector<QWidget*> parts{sidebar_, toolbar_, content_, multi_bar_, panel_, switcher_, frame_};
  // The sidebar, the toolbar and the card are what the first frame an author types into shows: an
  // open waiting on the warm-up comes in once they are polished, and the parts shown later (the
  // selection bar, the side panel, the switcher) and the fonts warm in the turns after its pass.
  const std::size_t typed_into = 3;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i == typed_into) steps.push_back([owner] { owner->session().warm_up_done(); });
    QWidget* part = parts[i];
    steps.push_back([part] { part->ensurePolished(); });
  }
  // Then their fonts: the first pass that showed a project looked up each of its labels' fonts and
  // their Chinese fallback, a few milliseconds apiece. A part a step, so that no step holds the
  // window for long; each font is loaded once.
  auto warmed = std::make_shared<QSet<QString>>();
  for (QWidget* part : parts) steps.push_back([part, warmed] { warm_fonts_below(*part, *warmed); });
  return steps;
}

void StudioView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_layers();
}

void StudioView::place_layers() {
  for (QWidget* w : {message_, static_cast<QWidget*>(opening_), frame_, static_cast<QWidget*>(overlays_)}) {
    w->setGeometry(rect());
  }
  // The message's texts wrap at a readable width, centred, and the column's margins keep them to it.
  // Centred by their layout instead, the texts took their own preferred width, which for wrapping
  // text is narrow: short titles broke onto two lines, and in English the second was cut off.
  constexpr int kMessageWidth = 460;
  const int side = std::max(0, (width() - kMessageWidth) / 2);
  message_->layout()->setContentsMargins(side, 0, side, 0);
  switcher_->setGeometry(frame_->rect());
  frame_->layout()->activate();
  handle_->setGeometry(sidebar_->isVisible() ? sidebar_->geometry().right() - 2 : -10, 0, 6, frame_->height());
  focus_hint_->adjustSize();
  focus_hint_->move(main_->width() - 20 - focus_hint_->width(), 16);
  place_panels();
  ui::raise_in_order({handle_, focus_hint_, analysis_scrim_, analysis_panel_, panel_scrim_, panel_, switcher_});
}

void StudioView::place_panels() {
  // A floating panel stands at the right edge over the main column, below the toolbar, which stays
  // whole and at hand (the mode switch, "⋯", Export); its scrim covers what the panel leaves of the
  // column below the toolbar, so that a press there, where the author sees it, closes it.
  const int top = toolbar_->isVisible() ? main_->y() + toolbar_->geometry().bottom() + 1 : 0;
  const auto place = [this, top](QWidget* panel, ui::Scrim* scrim, bool floats) {
    if (floats) {
      const int left = frame_->width() - panel->width();
      panel->setGeometry(left, top, panel->width(), frame_->height() - top);
      QRect beside = main_->geometry();
      beside.setTop(top);
      beside.setRight(std::min(beside.right(), left - 1));
      scrim->setGeometry(beside);
    } else {
      panel->setGeometry(panel_room_->geometry());
    }
  };
  place(analysis_panel_, analysis_scrim_, analysis_floats_);
  place(panel_, panel_scrim_, panel_floats_);
}

bool StudioView::eventFilter(QObject* watched, QEvent* event) {
  // The frame's row moved or sized the room after a pass (its layout runs later): the docked
  // panels go with it.
  if (watched == panel_room_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place_panels();
  return QWidget::eventFilter(watched, event);
}

void StudioView::place_rename_input(const App& app, bool open) {
  // The one rename input floats over the box that shows it instead of moving between parents: a
  // move would take its focus away, and losing the focus commits the rename.
  TextInput* input = app.cards().rename_input();
  if (!open || !app.cards().state().renaming) {
    input->hide();
    return;
  }
  const bool in_content = app.cards().state().renaming->second;
  QWidget* slot = in_content ? content_->rename_slot() : sidebar_->rename_slot();
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* window = input->parentWidget();
  if (slot != nullptr && slot->isVisible()) {
    const QPoint at = slot->mapTo(window, QPoint(0, 0));
    input->setGeometry(QRect(at, slot->size()));
  } else {
    // Scrolled out of the list: kept (with its focus) out of sight until its row comes back.
    input->move(-10000, -10000);
  }
  ui::set_role(input->editor_widget(), in_content ? "studio-rename-title" : "studio-rename-row");
  input->show();
  input->raise();
}

void StudioView::render_message(const App& app) {
  const bool importing = app.library().state().lifecycle.import_job.has_value();
  message_title_->setText(importing ? ui::qs(i18n::trf("studio.importing", {{"n", std::to_string(app.library().state().lifecycle.import_item_events)}}))
                                    : ui::trq("studio.no_project_title"));
  message_hint_->setText(ui::trq(importing ? "studio.importing_hint" : "studio.no_project_hint"));
  import_cancel_->setVisible(importing);
  import_cancel_->setText(ui::trq("studio.import_cancel"));
  go_projects_->setVisible(!importing);
  go_projects_->setText(ui::trq("studio.go_projects"));
}

void StudioView::render(const App& app, const Palette& pal) {
  // An import wins over an open in flight, which wins over the open project.
  const bool importing = app.library().state().lifecycle.import_job.has_value();
  const bool opening = !importing && app.session().state().opening_path.has_value();
  const bool open = !importing && !opening && app.session().project() != nullptr;
  message_->setVisible(!open && !opening);
  if (!open && !opening) render_message(app);
  if (opening) {
    opening_->render(app);
  } else {
    opening_->hide();
  }
  frame_->setVisible(open);
  if (open) {
    const studio::Layout layout = laid_out(app, window()->width());
    sidebar_->setVisible(layout.sidebar > 0);
    sidebar_->setFixedWidth(static_cast<int>(layout.sidebar));
    handle_->setVisible(layout.sidebar > 0);
    if (layout.sidebar > 0) sidebar_->render(app, pal);
    panel_room_->setVisible(layout.panel_width > 0);
    panel_room_->setFixedWidth(static_cast<int>(layout.panel_width));
    const bool analysis_shown = layout.panel == studio::RightPanel::analysis;
    const bool side_shown = layout.panel == studio::RightPanel::reference || layout.panel == studio::RightPanel::ai;
    analysis_floats_ = analysis_shown && layout.panel_floats;
    panel_floats_ = side_shown && layout.panel_floats;
    analysis_scrim_->setVisible(analysis_floats_);
    analysis_panel_->setVisible(analysis_shown);
    if (analysis_shown) analysis_panel_->render(app, pal);
    // The panel room is also the docked statistics panel's: the empty panel stands under it there.
    panel_->setVisible(side_shown || (analysis_shown && !analysis_floats_));
    panel_->resize(static_cast<int>(layout.panel_own_width), panel_->height());
    panel_scrim_->setVisible(panel_floats_);
    for (const auto& [panel, floats] : {std::pair<QWidget*, bool>{analysis_panel_, analysis_floats_}, {panel_, panel_floats_}}) {
      if (floats == (panel->graphicsEffect() != nullptr)) continue;
      if (floats) {
        ui::large_shadow(panel);
      } else {
        panel->setGraphicsEffect(nullptr);
      }
    }
    ref_panel_->setVisible(layout.panel == studio::RightPanel::reference);
    if (layout.panel == studio::RightPanel::reference) ref_panel_->render(app, pal);
    ai_panel_->setVisible(layout.panel == studio::RightPanel::ai);
    if (layout.panel == studio::RightPanel::ai) ai_panel_->render(app, pal);

    toolbar_->setVisible(!app.frame().state().focus_mode);
    if (!app.frame().state().focus_mode) toolbar_->render(app, pal, studio::toolbar_compact(layout));
    // The order shown was rebuilt from the folders, or files were left out for their names or as
    // links to folders: the author is told why, until the reopen or the rename.
    QStringList notes;
    if (const std::optional<tessomar_common::Error>& unusable = app.session().project()->tree_unusable())
      notes << ui::qs(i18n::trf("studio.overlay_broken", {{"why", i18n::error_text(*unusable)}}));
    // The first few paths of a list, joined for a note.
    const auto some = [](const std::vector<std::string>& paths) {
      QStringList names;
      for (std::size_t i = 0; i < std::min<std::size_t>(paths.size(), 3); ++i) names << ui::qs(paths[i]);
      if (paths.size() > 3) names << QStringLiteral("…");
      return names.join(QStringLiteral(" · ")).toStdString();
    };
    if (const auto& unnamed = app.session().project()->unnamed(); !unnamed.empty())
      notes << ui::qs(i18n::trf("studio.unnamed_left_out", {{"n", std::to_string(unnamed.size())}, {"names", some(unnamed)}}));
    if (const auto& linked = app.session().project()->linked_folders(); !linked.empty())
      notes << ui::qs(i18n::trf("studio.links_left_out", {{"n", std::to_string(linked.size())}, {"names", some(linked)}}));
    tree_notice_->setVisible(!notes.isEmpty() && !app.frame().state().focus_mode);
    if (!notes.isEmpty()) tree_notice_->setText(notes.join('\n'));
    multi_bar_->setVisible(!app.cards().state().multi_selected_ids.empty() && !app.frame().state().focus_mode);
    if (multi_bar_->isVisibleTo(this)) multi_bar_->render(app);
    content_->render(app, pal);
    focus_hint_->setVisible(app.frame().state().focus_mode);
    focus_hint_->setText(ui::trq("studio.exit_focus_hint"));
    switcher_->setVisible(app.shell().menus().switcher_open);
    if (app.shell().menus().switcher_open) switcher_->render(app);
  }
  overlays_->render(app, pal);
  if (overlays_->showing()) overlays_->raise();
  place_layers();

  place_rename_input(app, open);

  // A rename just started: its input takes the keyboard with the whole name selected, so typing
  // replaces it.
  if (rename_focus_applied_ != app.cards().state().rename_focus_request) {
    rename_focus_applied_ = app.cards().state().rename_focus_request;
    TextInput* input = app.cards().rename_input();
    if (open && app.cards().state().renaming && input->isVisibleTo(this)) {
      input->editor_widget()->setFocus(Qt::OtherFocusReason);
      if (auto* line = qobject_cast<QLineEdit*>(input->editor_widget())) line->selectAll();
    }
  }

  if (writing_focus_applied_ != app.frame().state().writing_focus_request) {
    writing_focus_applied_ = app.frame().state().writing_focus_request;
    // A surface opened after the request (a palette's command that opens a chooser) keeps the
    // keyboard it took as it was drawn, and with it the row it shows chosen: every studio overlay
    // takes the keyboard. A rename started since keeps its input's keyboard, as in the tree.
    const bool writing = open && !app.frame().state().overlay && !app.cards().state().renaming;
    if (writing && app.frame().state().mode == StudioMode::body && app.editor()->isVisibleTo(this)) {
      app.editor()->editor_widget()->setFocus(Qt::OtherFocusReason);
    } else if (writing) {
      setFocus(Qt::OtherFocusReason);
    }
  }
  // The stitched book is read: once its pages show, they take the keyboard the studio holds, so the
  // arrows and Page Down turn them.
  QWidget* book = content_->stitch()->pages();
  if (open && app.frame().state().mode == StudioMode::stitch && window()->focusWidget() == this && book->isVisibleTo(this)) {
    book->setFocus(Qt::OtherFocusReason);
  }
  // After the writing surface's turn: an AI batch accept edits the card, which asks for the editor,
  // and then hands the keyboard back to its suggestion list.
  ai_panel_->apply_list_focus(app);
  // The root holding the keyboard for want of anything else hands it to the studio, so the
  // studio's keys work.
  QWidget* focused = window()->focusWidget();
  if (open && isVisible() && (focused == nullptr || !focused->isVisible() || focused->isAncestorOf(this))) {
    setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace tessomar_desktop

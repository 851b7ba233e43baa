/*
 * Builds the join dialog's widgets once and afterwards only rewords, shows and places them. The
 * constructor wires clicks and Enter to calls on Rooms, which holds the join state; render copies
 * that state into texts, roles and visibility. It places the box last, because the height follows
 * from which rows are shown and how their texts wrap. Both text inputs come from Rooms, which
 * reads them again when the join is confirmed.
 */
#include "desktop/rooms/join_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/richline.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"

namespace tessomar_desktop {

namespace {

// The widest the box gets; place_box makes it narrower once the window is under 600 wide.
constexpr int kJoinBoxWidth = 560;

// A column of the box with a rule on its top edge.
QWidget* ruled_column(QWidget* parent, const char* id, int top, int bottom, int gap) {
  auto* row = new QWidget(parent);
  row->setObjectName(id);
  // Lets the style sheet paint background and border on a plain QWidget. The top rule itself comes
  // from join_rules, which finds the row by its object name.
  row->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(22, top, 22, bottom);
  column->setSpacing(gap);
  return row;
}

// One labelled input: the label, the input and its hint under it.
QWidget* field_row(QWidget* parent, const char* id, QLabel*& label, TextInput* input, QLabel*& hint) {
  // The label and hint go back through the references so that render can word them later. Adding
  // the input to the row's layout makes the row its parent.
  QWidget* row = ruled_column(parent, id, 10, 10, 6);
  label = ui::plain_label(row);
  hint = ui::wrapped_label(row, nullptr);
  // A dialog field: its text clear of the border.
  ui::dialog_field(input);
  row->layout()->addWidget(label);
  row->layout()->addWidget(input);
  row->layout()->addWidget(hint);
  // The window made its inputs hidden until a view places them.
  input->show();
  return row;
}

// The handlers hold a QPointer, which turns null when the App is destroyed, so a handler that runs
// after that gets nullptr here and does nothing.
rooms::Rooms* rooms_of(const QPointer<App>& owner) { return owner ? &owner->rooms() : nullptr; }

}  // namespace

JoinDialog::JoinDialog(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("jc-layer");
  QPointer<App> owner(&app);
  const auto close = [owner] {
    if (rooms::Rooms* r = rooms_of(owner)) r->close_join();
  };
  scrim_ = new ui::Scrim(this, "jc-scrim", ui::scrim_colour(), close);
  ui::mark_modal(this);
  // Made after the scrim, since later siblings stack higher in Qt: the box has to lie above the
  // scrim, or clicks meant for it would close the dialog.
  box_ = new QWidget(this);
  box_->setObjectName("join-box");
  box_->setAttribute(Qt::WA_StyledBackground);
  ui::large_shadow(box_);
  auto* box_column = new QVBoxLayout(box_);
  box_column->setContentsMargins(0, 0, 0, 0);
  box_column->setSpacing(0);
  scroll_ = new QScrollArea(box_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  ui::scroll_up_and_down_only(scroll_);
  // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
  content_ = new QWidget();
  content_->setObjectName("jc-content");
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(content_);
  auto* header_column = new QVBoxLayout(header);
  header_column->setContentsMargins(22, 20, 22, 14);
  header_column->setSpacing(6);
  title_ = ui::plain_label(header, "jc-title");
  hint_ = ui::wrapped_label(header, "jc-hint");
  header_column->addWidget(title_);
  header_column->addWidget(hint_);
  column->addWidget(header);

  facts_ = ruled_column(content_, "jc-facts", 12, 12, 5);
  who_ = ui::wrapped_label(facts_, "jc-who");
  // The server line has two places, above the room line and below it. Render gives both labels the
  // same text and shows at most one of them.
  server_outside_ = ui::wrapped_label(facts_, "jc-server");
  room_ = ui::wrapped_label(facts_, "jc-room");
  server_inside_ = ui::wrapped_label(facts_, "jc-server-detail");
  owner_ = ui::wrapped_label(facts_, "jc-owner");
  for (QLabel* l : {who_, server_outside_, room_, server_inside_, owner_}) facts_->layout()->addWidget(l);
  column->addWidget(facts_);

  // field_row uses the input at once, so Rooms must already have its inputs when the dialog is
  // built.
  link_row_ = field_row(content_, "jc-link-row", link_label_, app.rooms().join_link_input(), link_hint_);
  column->addWidget(link_row_);
  title_row_ = field_row(content_, "jc-title-row", title_label_, app.rooms().join_title_input(), title_hint_);
  column->addWidget(title_row_);
  // Enter in the link field joins, as the button does.
  connect(app.rooms().join_link_input(), &TextInput::enter_pressed, this, [owner](bool modified) {
    // The join check has to stand here too: confirm_join may flash its toast about the moving
    // projects folder before it looks whether a join is open.
    if (rooms::Rooms* r = rooms_of(owner); r != nullptr && !modified && r->state().join) r->confirm_join();
  });

  details_row_ = new QWidget(content_);
  auto* details_line = new QHBoxLayout(details_row_);
  details_line->setContentsMargins(22, 0, 22, 4);
  details_ = new ui::ClickLabel(details_row_, "jc-details");
  details_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(details_, QString(), true, [owner] {
    if (rooms::Rooms* r = rooms_of(owner)) r->toggle_join_details();
  });
  details_line->addWidget(details_);
  details_line->addStretch(1);
  column->addWidget(details_row_);

  problem_row_ = ruled_column(content_, "jc-problem-row", 10, 10, 0);
  problem_ = ui::wrapped_label(problem_row_, "jc-problem");
  problem_row_->layout()->addWidget(problem_);
  column->addWidget(problem_row_);
  // Takes up spare height, so the rows stay together at the top.
  column->addStretch(1);
  scroll_->setWidget(content_);
  // Without a fill of its own the viewport lets the surface of the box show through.
  scroll_->viewport()->setAutoFillBackground(false);
  // The scroll area takes the height the footer leaves. The footer stays outside it, so the
  // buttons remain in view when the contents have to scroll.
  box_column->addWidget(scroll_, 1);

  footer_ = new QWidget(box_);
  footer_->setObjectName("jc-footer");
  footer_->setAttribute(Qt::WA_StyledBackground);
  auto* buttons = new QHBoxLayout(footer_);
  buttons->setContentsMargins(22, 14, 22, 14);
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = new ui::ClickLabel(footer_, "jc-cancel");
  cancel_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(cancel_, QString(), true, close);
  go_ = new ui::ClickLabel(footer_, "jc-go");
  // While a confirmation runs the button is drawn inert, and the confirm itself refuses.
  ui::keyboard_button(go_, QString(), true, [owner] {
    if (rooms::Rooms* r = rooms_of(owner)) r->confirm_join();
  });
  buttons->addWidget(cancel_);
  buttons->addWidget(go_);
  box_column->addWidget(footer_);
  // Nothing in this class shows the dialog again; render only fills it.
  hide();
}

// The scrim and the box are in no layout, so a resize has to place them by hand.
void JoinDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_box();
}

void JoinDialog::place_box() {
  scrim_->setGeometry(rect());
  // Keeps 20 pixels free on each side of a narrow window: at width 500 the box is 460 wide and
  // starts at x = 20.
  const int w = std::min(kJoinBoxWidth, width() - 40);
  // Wrapped lines are as tall as the box's width makes them.
  QLayout* column = content_->layout();
  // sizeHint knows nothing of the chosen width, so it serves only when no row's height depends on
  // it.
  const int body = column->hasHeightForWidth() ? column->heightForWidth(w) : content_->sizeHint().height();
  // The 2 equals the 1px border that join_rules draws above and below.
  const int wanted = body + footer_->sizeHint().height() + 2;
  // In a window 700 high the limit is 595. A wanted height of 562 is kept and the box starts at y
  // = 69; a wanted 962 is cut to 595 and the contents scroll.
  const int h = std::min(wanted, height() * 85 / 100);
  box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// With no join open the widgets keep their last texts. The palette goes unused because colours
// arrive through the roles.
void JoinDialog::render(const App& app, const Palette&) {
  const std::optional<JoinCollab>& join = app.rooms().state().join;
  if (!join) return;
  title_->setText(ui::trq("join.title"));
  ui::set_role(title_, "join-title");
  hint_->setText(ui::trq("join.hint"));
  ui::set_role(hint_, "join-hint");

  facts_->setVisible(join->from_link);
  if (join->from_link) {
    // The field's current text goes along with the stored link, because the facts were read for
    // the stored link and stop counting once the author edits the field.
    const std::string field = app.rooms().join_link_input()->text();
    const rooms::ServerLine server = rooms::server_line(join->link, join->facts, join->reading, field);
    who_->setText(ui::trq("join.from_link_who"));
    ui::set_role(who_, "join-who");
    server_outside_->setVisible(server.outside_details);
    // A server line that belongs inside the details shows nowhere while they are closed.
    server_inside_->setVisible(join->details_open && !server.outside_details);
    for (QLabel* l : {server_outside_, server_inside_}) {
      l->setText(ui::qs(server.text));
      ui::set_role(l, server.warns ? "join-server-warns" : "join-server");
    }
    room_->setVisible(join->details_open && server.room.has_value());
    room_->setText(server.room ? ui::qs(*server.room) : QString());
    owner_->setVisible(join->details_open);
    owner_->setText(ui::trq("join.from_link_owner"));
    for (QLabel* l : {room_, owner_}) ui::set_role(l, "join-fact");
  }

  link_label_->setText(ui::trq("join.link_label"));
  link_hint_->setText(ui::trq("join.link_warn"));
  // Hiding the row does not clear its input: confirm_join still uses a title typed before the
  // details were closed.
  title_row_->setVisible(join->details_open);
  title_label_->setText(ui::trq("join.title_label"));
  title_hint_->setText(ui::trq("join.title_hint"));
  for (QLabel* l : {link_label_, title_label_}) ui::set_role(l, "join-label");
  for (QLabel* l : {link_hint_, title_hint_}) ui::set_role(l, "join-field-hint");

  details_->setText(ui::trq(join->details_open ? "join.details_hide" : "join.details_show"));
  ui::set_role(details_, "join-details");

  problem_row_->setVisible(join->problem.has_value());
  if (join->problem) {
    // The problem is kept as a phrase and turned into text at each render.
    ui::set_rich_line(problem_, join->problem->text());
    ui::set_role(problem_, "join-problem");
  }

  cancel_->setText(ui::trq("action.cancel"));
  ui::set_role(cancel_, "join-cancel");
  const bool busy = join->busy;
  // Busy covers both the link check and the making of the shell, so the button keeps this text
  // through both.
  go_->setText(ui::trq(busy ? "join.checking" : "join.confirm"));
  ui::set_role(go_, busy ? "join-go-busy" : "join-go");
  go_->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // The box is sized by its contents in the fonts their roles give them.
  box_->ensurePolished();
  place_box();
}

// The callback captures nothing and is given the App when it runs, so the action does not depend
// on a dialog existing.
HomeAction join_from_home_action() {
  return {"home-act-join-collab", "join.action", [](App& app) { app.rooms().join_from_home(); }};
}

}  // namespace tessomar_desktop

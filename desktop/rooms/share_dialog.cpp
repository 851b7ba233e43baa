/*
 * Draws the modal panel through which one book is shared: its status, live session, people
 * present, last sync report and invite link. The constructor creates the fixed widgets once, and
 * render() then sets their text, visibility and click handlers from the rooms' state. Each pass
 * gathers that state into one Facts value, hands it to the render_ steps in turn, and ends in
 * place_box(), which measures what the steps have just set. Clicks go back to the rooms through
 * run(), so the panel changes no sharing state itself. The size is also worked out again on show
 * and on resize, because the box is placed by hand and not by a parent layout.
 */
#include "desktop/rooms/share_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/richline.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

// The widest the box gets. Less kPadding on both sides, that leaves 440 - 48 = 392 pixels for its
// content.
constexpr int kShareBoxWidth = 440;
constexpr int kPadding = 24;
constexpr int kGap = 14;
// Rows of a report list shown before "… n more".
constexpr std::size_t kRowsShown = 12;

// The box keeps every press for itself, so a click inside never reaches the scrim.
class ShareBox : public QWidget {
 public:
  explicit ShareBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// Hands back two things: the widget, for showing or hiding the group as a whole, and through
// column its layout, for the caller to fill. Margins start at zero; a block that draws its own
// background sets them again.
QWidget* block(QWidget* parent, const char* id, QVBoxLayout*& column, int gap) {
  auto* w = new QWidget(parent);
  w->setObjectName(id);
  column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  return w;
}

// The rows get a holder widget of their own because a layout cannot be hidden. fill_rows() and
// render_sync_report() reach that holder through the layout's parentWidget().
QVBoxLayout* rows_in(QWidget* parent, QVBoxLayout* column) {
  auto* holder = new QWidget(parent);
  auto* rows = new QVBoxLayout(holder);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  column->addWidget(holder);
  return rows;
}

// The title of the book the panel shares: the open project's when it is that book (a rename shows
// there at once, the library's row learns it only at its next read), else the library's.
std::optional<std::string> book_title(const App& app, const std::string& root) {
  const tessomar_project::Project* open = app.session().project();
  // An open project with an empty title does not count, so the search goes on to the library. Its
  // rows are matched by exact string, while the open project's root is compared by path
  // components.
  if (open && tessomar_common::same_components(open->root(), root) && !open->title().empty()) return open->title();
  for (const auto& row : app.library().state().rows) {
    if (row.root == root && !row.title.empty()) return row.title;
  }
  // No title found in either place: render() falls back to the heading without a name.
  return std::nullopt;
}

}  // namespace

// Builds every fixed widget but sets no texts, since those depend on the language and the state of
// each pass. The click handlers hold the App through a QPointer and test it before use, so a click
// after the App is gone does nothing.
ShareDialog::ShareDialog(QWidget* root, App& app) : QWidget(root), owner_(&app) {
  QPointer<App> owner(&app);
  auto* scrim = new ui::Scrim(this, "share-scrim", Rgba::hex(0x0f0d0b, 0x55), [owner] {
    if (owner) owner->rooms().close_share();
  });
  // Keeps the scrim beneath its siblings, so the box is drawn over it and gets the clicks inside
  // its own area.
  scrim->lower();
  ui::mark_modal(this);
  box_ = new ShareBox(this);
  box_->setObjectName("share-box");
  // Without this attribute a plain QWidget subclass does not paint the background its style sheet
  // gives it.
  box_->setAttribute(Qt::WA_StyledBackground);
  ui::large_shadow(box_);
  auto* frame = new QVBoxLayout(box_);
  frame->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  frame->setSpacing(kGap);
  heading_ = ui::plain_label(box_, "share-heading");
  frame->addWidget(heading_);

  // Must come before the first line() call, because it creates body_, the parent of the widgets
  // below. The stretch of 1 lets the scroll area take up the change in height, while heading and
  // footer keep theirs.
  frame->addWidget(build_scroll(), 1);

  section_ = line("collab-section");
  failed_ = line("collab-status-failed");
  retry_ = new ui::ClickLabel(body_, "collab-retry-status");
  session_line_ = line("collab-session-line");
  invite_online_ = new ui::ClickLabel(body_, "collab-invite-online");
  cancel_join_ = new ui::ClickLabel(body_, "collab-cancel-join");
  QVBoxLayout* presence_column = nullptr;
  presence_ = block(body_, "collab-presence", presence_column, 4);
  presence_rows_ = presence_column;
  note_ = line("collab-note");
  waiting_ = line("collab-waiting");
  loading_ = line("collab-loading");
  people_ = line("collab-people");
  anonymous_ = line("collab-anonymous");
  record_ = line("collab-record");
  unreadable_ = line("collab-room-unreadable");
  invite_more_ = new ui::ClickLabel(body_, "collab-invite-more");
  off_hint_ = line("collab-off-hint");
  invite_first_ = new ui::ClickLabel(body_, "collab-invite-first");

  // These three only create their blocks as children of body_. Their place in the panel comes from
  // the list below, so a new block has to be added there too.
  build_emptied_block();
  build_last_sync_block();
  build_link_block(app);

  // The order of the body: the session view, or the view by the status, then the link block.
  for (QWidget* w : std::initializer_list<QWidget*>{section_, failed_, retry_, session_line_, invite_online_, cancel_join_,
                                                    presence_, note_, waiting_, loading_, people_, anonymous_, record_, unreadable_,
                                                    invite_more_, off_hint_, invite_first_, emptied_, last_sync_,
                                                    link_block_}) {
    // Click labels are aligned left and keep their own width, so the empty space beside them is
    // not clickable. The other widgets fill the column, which gives wrapped text its full width.
    column_->addWidget(w, 0, qobject_cast<ui::ClickLabel*>(w) ? Qt::Alignment(Qt::AlignLeft) : Qt::Alignment());
  }
  // Takes the spare height at the end, so that a short body stays at the top and its lines are not
  // spread apart.
  column_->addStretch(1);

  frame->addLayout(build_footer());
  // Starts hidden. render() fills and places the panel but does not show it.
  hide();
}

// The footer hangs on box_ and not on body_, so the closing button stays in view while a long body
// scrolls.
QLayout* ShareDialog::build_footer() {
  QPointer<App> owner = owner_;
  auto* footer = new QHBoxLayout();
  footer->addStretch(1);
  done_ = new ui::ClickLabel(box_, "share-done");
  done_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(done_, QString(), true, [owner] {
    if (owner) owner->rooms().close_share();
  });
  footer->addWidget(done_);
  return footer;
}

QWidget* ShareDialog::build_scroll() {
  scroll_ = new QScrollArea(box_);
  scroll_->setObjectName("share-scroll");
  // The scroll area sets the body's width to its viewport, so long lines wrap instead of running
  // off to the side.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  ui::scroll_up_and_down_only(scroll_);
  body_ = new QWidget();
  body_->setObjectName("share-body");
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  scroll_->setWidget(body_);
  // Lets eventFilter() see when the body's layout asks to be redone.
  body_->installEventFilter(this);
  return scroll_;
}

void ShareDialog::build_emptied_block() {
  QVBoxLayout* emptied = nullptr;
  emptied_ = block(body_, "collab-emptied", emptied, 6);
  emptied_->setAttribute(Qt::WA_StyledBackground);
  // Replaces the zero margins from block(), since this block has a background and its text needs
  // room from the edge.
  emptied->setContentsMargins(10, 10, 10, 10);
  emptied_title_ = ui::wrapped_label(emptied_, "collab-emptied-title");
  emptied->addWidget(emptied_title_);
  emptied_rows_ = rows_in(emptied_, emptied);
  emptied_hint_ = ui::wrapped_label(emptied_, "collab-emptied-hint");
  emptied->addWidget(emptied_hint_);
  confirm_emptied_ = new ui::ClickLabel(emptied_, "collab-confirm-emptied");
  emptied->addWidget(confirm_emptied_, 0, Qt::AlignLeft);

}

// Holds two lists and a warning, each of which render_sync_report() shows or hides by itself; the
// block as a whole is hidden when all three are empty.
void ShareDialog::build_last_sync_block() {
  QVBoxLayout* last = nullptr;
  last_sync_ = block(body_, "collab-last-sync", last, 6);
  last_sync_->setAttribute(Qt::WA_StyledBackground);
  last->setContentsMargins(10, 10, 10, 10);
  last_sync_title_ = ui::wrapped_label(last_sync_, "collab-sync-title");
  last->addWidget(last_sync_title_);
  trashed_title_ = ui::wrapped_label(last_sync_, "collab-sync-trashed");
  last->addWidget(trashed_title_);
  trashed_rows_ = rows_in(last_sync_, last);
  trashed_hint_ = ui::wrapped_label(last_sync_, "collab-sync-trashed-hint");
  last->addWidget(trashed_hint_);
  unknown_title_ = ui::wrapped_label(last_sync_, "collab-sync-unknown");
  last->addWidget(unknown_title_);
  unknown_rows_ = rows_in(last_sync_, last);
  baseline_ = ui::wrapped_label(last_sync_, "collab-sync-baseline");
  last->addWidget(baseline_);

}

void ShareDialog::build_link_block(App& app) {
  QVBoxLayout* link = nullptr;
  link_block_ = block(body_, "collab-link", link, 8);
  copy_link_ = new ui::ClickLabel(link_block_, "collab-copy-link");
  link->addWidget(copy_link_, 0, Qt::AlignLeft);
  link_is_a_key_ = ui::wrapped_label(link_block_, "collab-link-is-a-key");
  link->addWidget(link_is_a_key_);
  link_note_ = ui::wrapped_label(link_block_, "collab-link-note");
  link->addWidget(link_note_);
  select_manually_ = ui::wrapped_label(link_block_, "collab-link-select");
  link->addWidget(select_manually_);
  // The field is obtained from the rooms, not created here. Adding it to this layout makes it a
  // child of link_block_, so it is hidden along with the block.
  link->addWidget(app.rooms().invite_link_field());
  auto* link_steps = new QHBoxLayout();
  link_steps->setSpacing(8);
  invite_done_ = new ui::ClickLabel(link_block_, "collab-invite-done");
  link_steps->addWidget(invite_done_);
  withdraw_invite_ = new ui::ClickLabel(link_block_, "collab-withdraw-invite");
  link_steps->addWidget(withdraw_invite_);
  link_steps->addStretch(1);
  link->addLayout(link_steps);

}

// Needs body_, so it can be called only after build_scroll(). The caller still has to add the
// label to column_.
QLabel* ShareDialog::line(const char* id) { return ui::wrapped_label(body_, id); }

// An empty run means the button is off: it keeps its label but gets the arrow cursor and the off
// role. Callers pass one while the book is busy.
void ShareDialog::small_button(ui::ClickLabel* button, const QString& label, std::function<void()> run) {
  // Read before run is moved from, because a moved-from std::function may be empty or not.
  const bool enabled = static_cast<bool>(run);
  button->setText(label);
  button->on_click(std::move(run));
  button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  ui::set_role(button, enabled ? "share-button" : "share-button-off");
}

// Replaces the rows of an earlier pass. With 15 entries, 12 are drawn and the last line gets n =
// 15 - 12 = 3; with exactly 12 there is no such line, and with none the column is left empty.
void ShareDialog::fill_rows(QVBoxLayout* column, const std::vector<std::string>& rows) {
  while (QLayoutItem* item = column->takeAt(0)) {
    // takeAt() gives up only the layout item. The label is still a child of the holder and would
    // stay on screen if it were not deleted too.
    delete item->widget();
    delete item;
  }
  QWidget* holder = column->parentWidget();
  for (std::size_t i = 0; i < std::min(rows.size(), kRowsShown); ++i) {
    QLabel* row = ui::wrapped_label(holder, "collab-row");
    ui::set_role(row, "share-note");
    ui::set_rich_line(row, "\u00b7 " + rows[i]);
    column->addWidget(row);
    // A child made under a shown parent stays hidden until the event loop runs, and a hidden row
    // counts for nothing in the height the box is measured with.
    row->show();
  }
  if (rows.size() > kRowsShown) {
    QLabel* more = ui::wrapped_label(holder, "collab-more-rows");
    ui::set_role(more, "share-note");
    more->setText(ui::qs(i18n::trf("collab.more_rows", {{"n", std::to_string(rows.size() - kRowsShown)}})));
    column->addWidget(more);
    more->show();
  }
}

// What the panel's parts are drawn from, read once a pass.
struct ShareDialog::Facts {
  // The pointers below are borrowed from the rooms for a single pass and must not be kept.
  // Handlers that outlive the pass therefore copy root, the one value they need.
  std::string root;
  const CollabEntry* record;
  const collab::CollabStatus* status;
  const CollabEntry::Failed* failed;
  const CollabSession* live;
  const InviteLinkEntry* link;
  bool busy;
  bool host;
  // True only when status is set and live is null, so code under this flag may read status without
  // testing it.
  bool sharing_on;
};

// Turns an operation on the rooms into a click handler. The rooms are looked up when the click
// comes, not when the handler is made.
std::function<void()> ShareDialog::run(std::function<void(rooms::Rooms&)> op) const {
  return [owner = owner_, op = std::move(op)] {
    if (owner) op(owner->rooms());
  };
}

void ShareDialog::render(const App& app, const Palette&) {
  const rooms::Rooms& rooms = app.rooms();
  // With no book chosen there is nothing to draw, and the widgets keep what the last pass gave
  // them.
  if (!rooms.state().share_target) return;
  const std::string root = *rooms.state().share_target;
  scroll_->viewport()->setAutoFillBackground(false);
  QFont face(i18n::EN ? "Georgia" : "Kaiti SC");
  face.setPixelSize(18);
  face.setWeight(QFont::Bold);
  heading_->setFont(face);
  ui::set_role(heading_, "share-heading");
  const std::optional<std::string> title = book_title(app, root);
  const QString heading = title ? ui::qs(i18n::trf("share.heading_of", {{"t", *title}})) : ui::trq("share.heading");
  // The text is cut to 440 - 2 * 24 = 392 pixels, measured in the font set above, so the font has
  // to be set first.
  heading_->setText(heading_->fontMetrics().elidedText(heading, Qt::ElideRight, kShareBoxWidth - 2 * kPadding));

  const CollabEntry* record = rooms.entry(root);
  // Both status and failed stay null when there is no record or when its status is neither ready
  // nor failed. Without a live session that is the state shown as loading.
  const collab::CollabStatus* status = record ? record->ready() : nullptr;
  const auto* failed = record ? std::get_if<CollabEntry::Failed>(&record->status) : nullptr;
  const CollabSession* live = rooms.session(root);
  const InviteLinkEntry* link = rooms.invite(root);
  const bool busy = rooms.busy(root);
  const bool host = status && status->online_action == collab::OnlineAction::host;
  // A live session wins over the stored status: while one runs, the view by status is hidden even
  // if sharing is enabled.
  const bool sharing_on = !live && status && status->enabled;

  const Facts facts{root, record, status, failed, live, link, busy, host, sharing_on};
  render_status(facts);
  render_session(facts);
  render_presence(app, facts);
  render_by_status(facts);
  render_sync_report(facts);
  render_link(app, facts);
  done_->setText(ui::trq("share.done"));
  ui::set_role(done_, "share-done");
  // Comes last, since the height depends on the texts and visibility the steps above have set.
  place_box();
}

void ShareDialog::render_status(const Facts& f) {
  ui::set_role(section_, "share-section");
  section_->setText(ui::trq("collab.section"));

  // The failure does not depend on a session: it is shown beside a live one as well.
  failed_->setVisible(f.failed != nullptr);
  retry_->setVisible(f.failed != nullptr);
  if (f.failed) {
    ui::set_role(failed_, "share-failed");
    failed_->setText(ui::qs(i18n::trf("collab.status_failed", {{"e", f.failed->text.text()}})));
    small_button(retry_, ui::trq("collab.retry"),
                 f.busy ? std::function<void()>() : run([root = f.root](rooms::Rooms& r) { r.fetch_collab_status(root, true); }));
  }
}

void ShareDialog::render_session(const Facts& f) {
  // The session view.
  session_line_->setVisible(f.live != nullptr);
  // Only the host is offered the invite, here and in the view by status.
  invite_online_->setVisible(f.live && f.host);
  cancel_join_->setVisible(f.live && f.live->awaiting_key);
  note_->setVisible(f.live && !f.live->note.empty());
  waiting_->setVisible(f.live && !f.live->waiting.empty());
  if (f.live) {
    // The phase and the number of members online decide both the wording and whether the line
    // takes the alarm role.
    const auto [text, alarm] = collab::session_line(f.live->phase, f.live->online.size());
    ui::set_role(session_line_, alarm ? "share-session-alarm" : "share-session");
    session_line_->setText(ui::qs(text));
    if (f.host)
      small_button(invite_online_, ui::trq("collab.invite"),
                   f.busy ? std::function<void()>() : run([root = f.root](rooms::Rooms& r) { r.invite_collab(root); }));
    // Always clickable: the author may give up waiting for the owner at any time.
    if (f.live->awaiting_key)
      small_button(cancel_join_, ui::trq("join.cancel_label"), run([root = f.root](rooms::Rooms& r) { r.cancel_join(root); }));
    ui::set_role(note_, "share-note");
    note_->setText(ui::qs(f.live->note.text()));
    // Each card the room's change could not reach, with why.
    std::string waiting;
    for (const auto& [card, why] : f.live->waiting) {
      // Puts the break between entries only, so the label does not begin or end with an empty
      // line.
      if (!waiting.empty()) waiting += "\n";
      waiting += i18n::trf("collab.card_waits", {{"card", card}, {"why", why.text()}});
    }
    ui::set_role(waiting_, "share-note");
    waiting_->setText(ui::qs(waiting));
  }
}

void ShareDialog::render_presence(const App& app, const Facts& f) {
  presence_->setVisible(f.live && !f.live->online.empty());
  // The rows are the rooms' sessions and records, in the language.
  ui::DrawnFrom from{{i18n::EN.load(), app.rooms().revision()}, {}};
  // The rows are rebuilt only when the language or the rooms' revision has changed; otherwise the
  // widgets of the last pass stay. Anything new that the rows draw from must be part of this key,
  // or they would go on showing the old value.
  if (from != presence_drawn_) {
    presence_drawn_ = std::move(from);
    while (QLayoutItem* item = presence_rows_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    if (f.live) {
      for (const std::string& id : f.live->online) {
        auto* row = new QWidget(presence_);
        auto* across = new QHBoxLayout(row);
        across->setContentsMargins(0, 0, 0, 0);
        // A member may be online before a name is known for them; member_label() then gets no name
        // and has only the id to go by.
        auto name = f.live->member_names.find(id);
        QLabel* label = ui::plain_label(row, "collab-member");
        ui::set_role(label, "share-member");
        label->setText(ui::qs(collab::member_label(
            id, name == f.live->member_names.end() ? std::nullopt : std::optional<std::string>(name->second))));
        across->addWidget(label, 1);
        if (f.host) {
          auto* remove = new ui::ClickLabel(row);
          // The id in the object name keeps the remove buttons of different members apart.
          remove->setObjectName(ui::qs("collab-remove-" + id));
          small_button(remove, ui::trq("collab.remove_member"),
                       f.busy ? std::function<void()>() : run([root = f.root, id](rooms::Rooms& r) { r.remove_member(root, id); }));
          across->addWidget(remove);
        }
        presence_rows_->addWidget(row);
        row->show();
      }
    }
  }
}

// Exactly one case holds at a time: a live session hides all of this, a missing status shows the
// loading line unless the read failed, and a ready status shows either the sharing-on or the
// sharing-off group.
void ShareDialog::render_by_status(const Facts& f) {
  // Without a session, the view by the f.status.
  loading_->setVisible(!f.live && !f.status && !f.failed);
  ui::set_role(loading_, "share-quiet");
  loading_->setText(ui::trq("collab.loading"));
  people_->setVisible(f.sharing_on);
  // The test of sharing_on has to stand first, as status may be null without it.
  anonymous_->setVisible(f.sharing_on && f.status->unnamed > 0);
  record_->setVisible(f.sharing_on);
  unreadable_->setVisible(f.sharing_on && f.status->room_unreadable);
  invite_more_->setVisible(f.sharing_on && f.host);
  const bool sharing_off = !f.live && f.status && !f.status->enabled;
  off_hint_->setVisible(sharing_off);
  invite_first_->setVisible(sharing_off);
  const QString invite_label = ui::trq(f.busy ? "collab.inviting" : "collab.invite");
  // Shared by the two invite buttons, of which at most one is shown. While the book is busy it is
  // empty, which turns the button off under its "inviting" label.
  const std::function<void()> invite = f.busy ? std::function<void()>() : run([root = f.root](rooms::Rooms& r) { r.invite_collab(root); });
  if (f.sharing_on) {
    std::string names;
    // Joins the names with an ideographic comma: A and B become "A、B", with no mark before the
    // first.
    for (const std::string& name : f.status->collaborators) names += (names.empty() ? "" : "\u3001") + name;
    ui::set_role(people_, f.status->collaborators.empty() ? "share-line" : "share-people");
    people_->setText(f.status->collaborators.empty() ? ui::trq("collab.nobody")
                                                   : ui::qs(std::string(i18n::tr("collab.people")) + "\uff1a" + names));
    ui::set_role(anonymous_, "share-note");
    anonymous_->setText(ui::qs(i18n::trf("collab.anonymous", {{"n", std::to_string(f.status->unnamed)}})));
    ui::set_role(record_, "share-note");
    // A sync under way replaces the time of the last one, so the line does not show an outdated
    // result meanwhile.
    record_->setText(f.busy ? ui::trq("collab.syncing") : ui::qs(std::string(i18n::tr("collab.synced_prefix")) + f.status->synced_text.text()));
    ui::set_role(unreadable_, "share-warning");
    if (f.status->room_unreadable) unreadable_->setText(ui::qs(i18n::trf("collab.room_unreadable", {{"e", *f.status->room_unreadable}})));
    if (f.host) small_button(invite_more_, invite_label, invite);
  }
  if (sharing_off) {
    ui::set_role(off_hint_, "share-quiet");
    off_hint_->setText(ui::trq("collab.off_hint"));
    small_button(invite_first_, invite_label, invite);
  }
}

void ShareDialog::render_sync_report(const Facts& f) {
  // The report of the last room sync: under the sharing-on body, and under the session view too,
  // where a shared book mostly is while the author looks at the panel.
  const collab::SyncReport* report = f.record && f.record->last_sync && (f.sharing_on || f.live) ? &*f.record->last_sync : nullptr;
  // report is null unless a last sync is on record and the book is shared or in a session. This
  // block and the one below are decided separately, so both can be shown at once.
  emptied_->setVisible(report && !report->emptied.empty());
  if (report && !report->emptied.empty()) {
    ui::set_role(emptied_title_, "share-emptied-title");
    emptied_title_->setText(ui::qs(i18n::trf("collab.emptied_title", {{"n", std::to_string(report->emptied.size())}})));
    fill_rows(emptied_rows_, report->emptied);
    ui::set_role(emptied_hint_, "share-note");
    ui::set_rich_line(emptied_hint_, i18n::tr("collab.emptied_hint"));
    small_button(confirm_emptied_, ui::trq("collab.emptied_confirm"),
                 f.busy ? std::function<void()>() : run([root = f.root](rooms::Rooms& r) { r.run_sync(root, true); }));
  }
  // A report with nothing trashed, nothing unknown and no baseline warning leaves the block
  // hidden, so its title does not stand alone.
  const bool last_shown = report && (!report->trashed.empty() || !report->unknown.empty() || report->baseline_warning);
  last_sync_->setVisible(last_shown);
  if (last_shown) {
    ui::set_role(last_sync_title_, "share-sync-title");
    last_sync_title_->setText(ui::trq("collab.sync_title"));
    trashed_title_->setVisible(!report->trashed.empty());
    trashed_hint_->setVisible(!report->trashed.empty());
    // Hides the holder as well as the title, so that an empty list takes up no spacing in the
    // block.
    trashed_rows_->parentWidget()->setVisible(!report->trashed.empty());
    ui::set_role(trashed_title_, "share-line");
    trashed_title_->setText(ui::qs(i18n::trf("collab.sync_trashed", {{"n", std::to_string(report->trashed.size())}})));
    fill_rows(trashed_rows_, report->trashed);
    ui::set_role(trashed_hint_, "share-note");
    ui::set_rich_line(trashed_hint_, i18n::tr("collab.sync_trashed_hint"));
    unknown_title_->setVisible(!report->unknown.empty());
    unknown_rows_->parentWidget()->setVisible(!report->unknown.empty());
    ui::set_role(unknown_title_, "share-line");
    unknown_title_->setText(ui::qs(i18n::trf("collab.sync_unknown", {{"n", std::to_string(report->unknown.size())}})));
    fill_rows(unknown_rows_, report->unknown);
    baseline_->setVisible(report->baseline_warning.has_value());
    ui::set_role(baseline_, "share-warning");
    if (report->baseline_warning)
      baseline_->setText(ui::qs(i18n::trf("collab.toast_baseline", {{"e", *report->baseline_warning}})));
  }
}

void ShareDialog::render_link(const App& app, const Facts& f) {
  // The invite f.link, last.
  link_block_->setVisible(f.link != nullptr);
  if (f.link) {
    copy_link_->setText(ui::trq("collab.copy_link"));
    // Copying stays possible while the book is busy; only withdrawing is turned off then.
    copy_link_->on_click(run([root = f.root](rooms::Rooms& r) { r.copy_invite_link(root); }));
    copy_link_->setCursor(Qt::PointingHandCursor);
    ui::set_role(copy_link_, "share-copy-link");
    ui::set_role(link_is_a_key_, "share-warning");
    link_is_a_key_->setText(ui::trq("collab.link_is_a_key"));
    ui::set_role(link_note_, "share-note");
    ui::set_rich_line(link_note_, i18n::tr(f.link->published ? "collab.link_needs_you_online" : "collab.link_relay_down"));
    // Copying by hand is offered only after a failed copy, and only if the field holds this very
    // link. The rooms have one field for all books, so it could still hold the text of another.
    const bool manual = f.link->copy_failed && app.rooms().invite_link_field()->text() == f.link->link;
    select_manually_->setVisible(manual);
    app.rooms().invite_link_field()->setVisible(manual);
    ui::set_role(select_manually_, "share-note");
    select_manually_->setText(ui::trq("collab.link_select_manually"));
    // The step that ends the invite appears only once the link has been copied.
    invite_done_->setVisible(f.link->copied);
    small_button(invite_done_, ui::trq("collab.link_done"), run([root = f.root](rooms::Rooms& r) { r.done_with_invite(root); }));
    // A f.link the companion named an invite for can be withdrawn before anyone uses it.
    withdraw_invite_->setVisible(!f.link->invite.empty());
    small_button(withdraw_invite_, ui::trq("collab.withdraw_invite"),
                 f.busy ? std::function<void()>() : run([root = f.root](rooms::Rooms& r) { r.withdraw_invite(root); }));
  } else {
    app.rooms().invite_link_field()->hide();
  }
}

// Sizes the box to its content and centers it. In a 1000 by 800 window with a heading of 24, a
// body of 300 and a footer of 30, want is 48 + 24 + 14 + 300 + 14 + 30 = 430, which puts the box
// at (280, 185) with a size of 440 by 430.
void ShareDialog::place_box() {
  // Leaves at least 20 pixels on either side: a window 400 wide gives a box of 360. Below 40 the
  // width stops at zero instead of going negative.
  const int w = std::min(kShareBoxWidth, std::max(0, width() - 40));
  const int inner = w - 2 * kPadding;
  // Styles and fonts reach a label when it is polished; a height asked before that is the height of
  // the default font, and the body came out clipped the first time the panel opened.
  box_->ensurePolished();
  // Drops the size hints the layout has cached, so that the height below is worked out from the
  // current texts and fonts.
  column_->invalidate();
  column_->activate();
  // Measured as if the scroll bar took its room: a body that once needed the bar is that narrow when
  // the box is sized, and measured wider it would come out a few lines short and keep the bar.
  const int narrow = inner - scroll_->verticalScrollBar()->sizeHint().width();
  // Wrapped labels grow taller as they get narrower, so the height has to be asked for at a given
  // width; the plain size hint serves only when nothing in the column wraps.
  const int body_h = column_->hasHeightForWidth() ? column_->totalHeightForWidth(narrow) : column_->totalSizeHint().height();
  const int heading_h = heading_->sizeHint().height();
  const int footer_h = done_->sizeHint().height();
  const int want = 2 * kPadding + heading_h + kGap + body_h + kGap + footer_h;
  // Capped at 85 percent of the panel's height: in a window 800 high a box that wants 1030 gets
  // 680, and the body scrolls for the rest.
  const int h = std::min(height() * 85 / 100, want);
  box_->setGeometry((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
  // The scroll area sizes its body only when it is resized itself; a pass that changes the body's
  // text under a box that keeps its size would leave the body at its old height, its rows squeezed
  // over each other. It is asked to size the body again now.
  box_->layout()->activate();
  // Sent and not posted, so the body has its new size before this function returns.
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(scroll_, &request);
}

bool ShareDialog::eventFilter(QObject* watched, QEvent* event) {
  // The body's own layout changed (a row shown, a font taken): the scroll area sizes it again once
  // that layout has settled.
  if (watched == body_ && event->type() == QEvent::LayoutRequest) {
    // Posted, so it arrives only after the current event has been handled; Qt takes ownership of
    // the event and deletes it. The original event is passed on below and still reaches the body.
    QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
  }
  return QWidget::eventFilter(watched, event);
}

void ShareDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The scrim is in no layout, so it has to be stretched over the panel by hand. The search takes
  // direct children only and leaves widgets deeper down alone.
  for (QWidget* child : findChildren<ui::Scrim*>(QString(), Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  place_box();
}

void ShareDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown for the first time, its labels take their final fonts only now: measure again once they
  // have.
  place_box();
  // Runs once control is back in the event loop. Passing this as context drops the call if the
  // panel is destroyed first, and the visibility test skips it if the panel was closed in the
  // meantime.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) place_box();
  });
}

}  // namespace tessomar_desktop

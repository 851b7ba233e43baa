// The storage category's cloud-backup section: the backup pane (reading, unavailable with its retry,
// on with the last backup and the push button, off or paused with the way to turn it on, or to the
// restore for an account whose backup is not here yet), the passphrase of a backup made before
// passphrases, the cards the last push or pull kept twice, and the last failed backup operation with
// its rebuild button.

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <charconv>

#include "common/clock.h"
#include "desktop/cloud/backup_section.h"

#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/modal.h"
#include "desktop/components/richline.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/relative_time.h"
#include "desktop/components/role.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::cloud {

namespace {

using namespace settings_view;

QLabel* rich(QWidget* parent, const char* id, std::string_view text, TextSize size, Rgba Palette::*ink) {
  QLabel* label = ui::wrapped_label(parent, id);
  set_text_look(label, size, ink);
  ui::set_rich_line(label, text);
  return label;
}

// The stored time of the last push, when it is a signed decimal number (one sign at most) and
// nothing else.
std::optional<std::int64_t> stored_time(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string_view digits = *text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// The automatic-backup row: its label and a switch that only shows the state.
QWidget* auto_row(QWidget* parent, bool on) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(text_label(row, ui::trq("sync.auto_label"), TextSize::label, &Palette::ink), 1);
  auto* track = new QLabel(row);
  track->setObjectName("sync-auto-switch");
  track->setFixedSize(34, 20);
  track->setAlignment(on ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
  track->setText(QStringLiteral("●"));
  ui::set_role(track, on ? "sync-switch-on" : "sync-switch");
  layout->addWidget(track);
  return row;
}

void add_restore_link(QWidget* card, QVBoxLayout* content, QPointer<App> owner) {
  content->addWidget(link(card, "sync-restore-open", ui::trq("sync.restore_here"), [owner] {
    if (owner) owner->cloud().open_restore();
  }), 0, Qt::AlignLeft);
}

void add_passphrase_block(QWidget* card, QVBoxLayout* content, const App& app, QPointer<App> owner, bool busy);
void add_both_kept(QWidget* card, QVBoxLayout* content, const App& app, QPointer<App> owner);

void add_status(QWidget* card, QVBoxLayout* content, const App& app, QPointer<App> owner) {
  const CloudState& st = app.cloud().state();
  if (!st.sync_pane || st.sync_pane->kind == SyncPane::Kind::loading) {
    content->addWidget(text_label(card, ui::trq("sync.reading_status"), TextSize::status, &Palette::ink_soft));
    return;
  }
  if (st.sync_pane->kind == SyncPane::Kind::error) {
    content->addWidget(text_label(card, ui::trq("sync.status_unavailable"), TextSize::status, &Palette::ink, true));
    content->addWidget(rich(card, "sync-status-error", st.sync_pane->error.text(), TextSize::small, &Palette::ink_soft));
    content->addWidget(link(card, "sync-retry", ui::trq("sync.retry"), [owner] {
      if (owner) owner->cloud().refresh_sync();
    }), 0, Qt::AlignLeft);
    return;
  }
  const StatusWire& s = st.sync_pane->status;
  const bool on = s.enabled && s.syncing != false;
  content->addWidget(auto_row(card, on));
  if (!on) {
    // A computer new to an account that has a backup reads as off until the backup's key is here:
    // the way there is the restore, whatever books (the demo books too) this computer holds. A
    // companion that does not say so gets the restore offered while no book is here.
    const bool restorable = s.restorable.value_or(!s.enabled && s.local_books == 0);
    if (s.restorable == true) {
      content->addWidget(rich(card, "sync-note", i18n::tr("sync.restorable_note"), TextSize::small, &Palette::ink_soft));
    } else {
      const std::string gb = std::to_string(s.quota_gb.value_or(5));
      content->addWidget(rich(card, "sync-note", s.enabled ? std::string(i18n::tr("sync.is_paused")) : i18n::trf("sync.is_off", {{"gb", gb}}),
                              TextSize::small, &Palette::ink_soft));
      content->addWidget(link(card, "sync-enable", ui::trq("sync.turn_on"), [owner] {
        if (owner) owner->cloud().open_sync_guide();
      }), 0, Qt::AlignLeft);
    }
    if (restorable) add_restore_link(card, content, owner);
    return;
  }
  const std::string gb = std::to_string(s.quota_gb.value_or(5));
  content->addWidget(rich(card, "sync-note", s.syncing ? i18n::trf("sync.auto_on_note", {{"gb", gb}}) : std::string(i18n::tr("sync.state_unconfirmed")),
                          TextSize::small, &Palette::ink_soft));
  auto* last = new QWidget(card);
  auto* row = new QHBoxLayout(last);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  const std::optional<std::int64_t> at = stored_time(app.cloud().last_push_at());
  const QString when = at ? ui::qs(i18n::trf("sync.last_backup", {{"t", i18n::synced_ago_text(at, static_cast<std::int64_t>(tessomar_common::now_ms()))}}))
                          : ui::trq("sync.never_backed_up");
  QLabel* when_label = text_label(last, when, TextSize::small, &Palette::ink_faint, true);
  when_label->setObjectName("sync-last-backup");
  row->addWidget(when_label, 1);
  const bool busy = st.push_busy || st.sync_busy;
  auto* push = new ui::ClickLabel(last, "sync-push-now");
  push->setText(ui::trq(busy ? "sync.pushing" : "sync.push_now"));
  ui::set_role(push, busy ? "sync-push-busy" : "sync-push");
  if (!busy) {
    push->setCursor(Qt::PointingHandCursor);
    push->on_click([owner] {
      if (owner) owner->cloud().backup_now();
    });
  }
  row->addWidget(push);
  content->addWidget(last);
  if (s.device_name && !s.device_name->empty()) {
    content->addWidget(rich(card, "sync-device", i18n::trf("sync.device_name", {{"name", *s.device_name}}), TextSize::small, &Palette::ink_faint));
  }
  if (s.key_protected == false) add_passphrase_block(card, content, app, owner, busy);
  if (s.local_books == 0) add_restore_link(card, content, owner);
  content->addWidget(muted_link(card, "sync-stop-open", ui::trq("sync.turn_off"), [owner] {
    if (owner) owner->cloud().open_sync_stop();
  }), 0, Qt::AlignLeft);
}

// A backup made before passphrases keeps its key in the cloud unwrapped until the author sets one:
// what that means, the passphrase twice, and the push that wraps the key.
void add_passphrase_block(QWidget* card, QVBoxLayout* content, const App& app, QPointer<App> owner, bool busy) {
  const StatusWire* s = app.cloud().state().sync_pane ? app.cloud().state().sync_pane->held() : nullptr;
  const bool damaged = s && s->key_damaged == true;
  content->addWidget(rich(card, "sync-key-unprotected", i18n::tr(damaged ? "sync.key_damaged_note" : "sync.key_unprotected"), TextSize::small,
                          &Palette::warn));
  TextInput* first = app.cloud().backup_passphrase_input();
  TextInput* again = app.cloud().backup_passphrase_again_input();
  first->set_placeholder(ui::trq("guide.passphrase_placeholder"));
  again->set_placeholder(ui::trq("guide.passphrase_again_placeholder"));
  for (TextInput* input : {first, again}) {
    input->setMinimumHeight(32);
    content->addWidget(input);
    input->show();
  }
  auto* set = link(card, "sync-passphrase-set", ui::trq("sync.passphrase_set"), [owner] {
    if (owner) owner->cloud().protect_and_back_up();
  });
  set->setEnabled(!busy);
  content->addWidget(set, 0, Qt::AlignLeft);
}

// The cards the last push or pull kept twice, each with where the other text is, until dismissed.
void add_both_kept(QWidget* card, QVBoxLayout* content, const App& app, QPointer<App> owner) {
  const std::string text = app.cloud().both_kept_text();
  if (text.empty()) return;
  content->addWidget(text_label(card, ui::qs(text), TextSize::body, &Palette::ink, true));
  content->addWidget(link(card, "sync-both-kept-dismiss", ui::trq("sync.merge_note_dismiss"), [owner] {
    if (owner) owner->cloud().dismiss_both_kept();
  }), 0, Qt::AlignLeft);
}

QWidget* build_section(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  Section s = section(parent, ui::trq("sync.section"), 8);
  s.widget->setObjectName("sync-section");
  QWidget* card = s.content->parentWidget();
  add_status(card, s.content, app, owner);
  add_both_kept(card, s.content, app, owner);
  if (const std::optional<SyncFailure>& error = app.cloud().state().backup_error) {
    auto* row = new ui::CloudErrorRow(
        card, [owner](const std::string& text) { if (owner) owner->copy_error_text(text); },
        [owner] { if (owner) owner->cloud().rebuild_sync(); });
    row->render(pal, error->text.text(), error->needs_rebuild);
    s.content->addWidget(row);
    if (error->keeps_local) {
      s.content->addWidget(link(card, "sync-keep-local", ui::trq("sync.keep_local_btn"), [owner] {
        if (owner) owner->cloud().back_up_keeping_local();
      }), 0, Qt::AlignLeft);
    }
  }
  return s.widget;
}

}  // namespace

settings_view::BodyPiece backup_section() {
  return {build_section, [](const App& app, settings_view::DrawnFrom& from) {
            from.numbers.push_back(app.cloud().revision());
            // The last backup's time is the store's, and the time since it moves on by the minute.
            from.texts.push_back(app.cloud().last_push_at().value_or(""));
            from.numbers.push_back(tessomar_common::now_ms() / 60'000);
          }};
}

}  // namespace tessomar_desktop::cloud

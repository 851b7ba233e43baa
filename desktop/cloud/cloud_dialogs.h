#pragma once
// The window-level dialogs of cloud backup, drawn from `app.cloud().state()`: the turn-on guide
// (only over the settings page) with its error card, the confirmation of turning backup off, and the
// per-book backup dialog and the restore dialog.

#include <QPointer>
#include <QWidget>

#include <vector>

#include "desktop/components/lifecycle_dialog.h"
#include "desktop/components/modal.h"
#include "desktop/look/theme.h"

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
class CloudErrorRow;
}  // namespace ui

// The error card of the guide: the failure's text in a card tinted with the warning colour and,
// when a rebuild would mend it, the button "sync-rebuild" that starts the rebuild.
class SyncErrorCard : public QWidget {
  Q_OBJECT
 public:
  SyncErrorCard(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* text_;
  ui::ClickLabel* rebuild_;
};

// The two-step turn-on guide: step 1 says what turning on means and, for a new backup, takes the
// recovery passphrase twice ("sync-guide-cancel", "sync-guide-go"), step 2 shows how the enrolment
// of every book went ("sync-guide-retry", "sync-guide-done"). A click beside the box does nothing.
class SyncGuideDialog : public ui::ModalView {
  Q_OBJECT
 public:
  SyncGuideDialog(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* step_;
  QLabel* title_;
  // The five points of step 1.
  std::vector<QLabel*> points_;
  std::vector<QWidget*> point_rows_;
  // The recovery passphrase of a new backup, typed twice.
  QWidget* passphrase_box_;
  QLabel* passphrase_label_;
  QLabel* status_;
  QLabel* stopped_;
  QLabel* failed_;
  QLabel* note_;
  SyncErrorCard* error_;
  QLabel* later_;
  QLabel* limits_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* go_;
  ui::ClickLabel* retry_;
  ui::ClickLabel* done_;
};

// The confirmation of turning cloud backup off: what it means in three points, "sync.stop_cancel"
// and "sync.turn_off_confirm". A click on the dimmed area around the box closes it.
class SyncStopDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  SyncStopDialog(QWidget* root, App& app);
  void render(const App& app);

 private:
  QLabel* text_;
  std::vector<QLabel*> points_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

// The per-book backup dialog: "{title}：《{book}》", what putting the book in (or taking it out)
// means, the step the companion reports while its job runs with "shelf-cancel", the outcome, and
// "shelf-close" with "shelf-go" once the job is over.
class ShelfDialog : public ui::ModalView {
  Q_OBJECT
 public:
  ShelfDialog(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* title_;
  QLabel* intro_;
  QLabel* warning_;
  QLabel* step_;
  QLabel* note_;
  ui::CloudErrorRow* error_;
  QLabel* cancel_note_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* close_;
  ui::ClickLabel* go_;
};

// The restore dialog, over any screen: what restoring does, the recovery passphrase until the key is
// here, how far the books have come in while they do, the failure of the last step with its
// rebuild, what did not come back, "sync-restore-close"
// and one of "sync-restore-projects", "sync-restore-repull" and "sync-restore-go" (after a restore
// that is not complete, both of the first two); its buttons are dimmed and inert while it reads the
// catalog or pulls.
class RestoreDialogView : public ui::ModalView {
  Q_OBJECT
 public:
  RestoreDialogView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* title_;
  QLabel* blurb_;
  // The recovery passphrase, until the key is here.
  QWidget* passphrase_box_;
  // While the books come in: how many of them, and of their bytes, are here.
  QLabel* progress_;
  // The books and files that did not come back, and the cards kept twice.
  QLabel* missing_;
  QLabel* both_kept_;
  ui::CloudErrorRow* error_;
  ui::ClickLabel* close_;
  ui::ClickLabel* projects_;
  ui::ClickLabel* repull_;
  ui::ClickLabel* go_;
};

}  // namespace tessomar_desktop

#pragma once
// The offer of words a crash kept from their card: the first of the save's `recovery_offers`, with
// the end of the recovered text and of the card as saved, and the three answers
// "recovery-take-journal", "recovery-keep-card" and "recovery-keep-both" (for a card that is gone:
// keep the text as a new card, or discard it). The dialog takes the keyboard when an offer appears, on "Keep both", which
// loses nothing; Tab moves between the answers and Enter or Space gives one.

#include <QPointer>
#include <QWidget>

#include <string>

#include "desktop/components/modal.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}  // namespace ui

class RecoveryOfferDialog : public ui::ModalView {
  Q_OBJECT
 public:
  RecoveryOfferDialog(QWidget* parent, App& app);
  void render(const App& app);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Gives "Keep both" the focus once for each offer, while the dialog is shown.
  void take_keyboard();
  QPointer<App> app_;
  QLabel* title_;
  QLabel* body_;
  QLabel* journal_label_;
  QLabel* journal_text_;
  QLabel* card_label_;
  QLabel* card_text_;
  QLabel* hint_;
  ui::ClickLabel* take_;
  ui::ClickLabel* keep_;
  ui::ClickLabel* both_;
  // The journal whose offer has the keyboard, so a pass gives it the focus once per offer.
  std::string focused_for_;
};

}  // namespace tessomar_desktop

// Toasts with a manual clock, their undo offer, and the copy buttons.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/clipboard.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/undo.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;
using tsm_desktop_test::prefs_from;

// Expiry timers that fire only when the test moves the clock on.
struct ManualClock {
  struct Due {
    // A moment on this clock, not a delay.
    int at;
    std::function<void()> fire;
  };
  int now = 0;
  std::vector<Due> due;

  // Takes the place of the app's timer and turns each delay into a moment: two seconds asked for
  // at 1 is due at 3. An entry cannot be cancelled, so the app itself has to ignore a timer whose
  // toast is gone.
  void attach(App& app) {
    app.set_toast_timer([this](int seconds, std::function<void()> fire) { due.push_back({now + seconds, std::move(fire)}); });
  }
  // Fires what is due in the order it was added and keeps the rest. A callback must not ask for a
  // new timer here, as that would grow the list being walked.
  void advance(int seconds) {
    now += seconds;
    std::vector<Due> keep;
    for (Due& d : due) {
      if (d.at <= now) {
        d.fire();
      } else {
        keep.push_back(std::move(d));
      }
    }
    due = std::move(keep);
  }
};

// Members are built in the order written: the Qt environment before the window, and the clock
// attached before a test shows its first toast.
struct Toasts : ::testing::Test {
  QtEnv env;
  AppOnWindow w;
  App& app = *w.app;
  ManualClock clock;
  Toasts() { clock.attach(app); }
};

TEST_F(Toasts, ANewerToastOutlivesTheOlderTimer) {
  // The first toast is due at 2 and the second at 3, so the timer firing at 2 must leave the text
  // alone.
  app.flash("first");
  clock.advance(1);
  app.flash("second");
  EXPECT_EQ(app.toast().text, "second");
  clock.advance(1);  // the first toast's timer finds a newer toast
  EXPECT_EQ(app.toast().text, "second");
  clock.advance(1);
  EXPECT_FALSE(app.toast().text.has_value());
}

TEST_F(Toasts, ErrorsLastTwelveSecondsAndInformationTwo) {
  app.flash_err("broken");
  EXPECT_TRUE(app.toast().is_error);
  clock.advance(11);
  EXPECT_EQ(app.toast().text, "broken");
  clock.advance(1);
  EXPECT_FALSE(app.toast().text.has_value());
  // Expiry clears the error mark with the text, so it cannot colour a later toast.
  EXPECT_FALSE(app.toast().is_error);

  app.flash_outcome("fine", false);
  clock.advance(2);
  EXPECT_FALSE(app.toast().text.has_value());
  // The outcome form picks the lifetime from its flag: at two seconds, information has gone and an
  // error still stands.
  app.flash_outcome("bad", true);
  clock.advance(2);
  EXPECT_EQ(app.toast().text, "bad");
}

TEST_F(Toasts, AnUndoOfferLivesOnlyWithItsToast) {
  int undone = 0;
  app.flash_undo("moved", [&undone] { ++undone; });
  EXPECT_TRUE(app.toast().undo_offer != nullptr);
  // An undo toast lasts five seconds: still there at 4, gone at 5 in the expiry step below.
  clock.advance(4);
  EXPECT_TRUE(app.toast().undo_offer != nullptr);
  app.flash("something else");
  EXPECT_FALSE(app.toast().undo_offer != nullptr);
  app.do_undo();  // nothing left to undo: no toast change
  EXPECT_EQ(app.toast().text, "something else");

  // Expiry drops the offer too.
  app.flash_undo("sorted", [&undone] { ++undone; });
  clock.advance(5);
  EXPECT_FALSE(app.toast().undo_offer != nullptr);
  app.do_undo();
  // Neither the replaced offer nor the expired one ran, though do_undo was called after each.
  EXPECT_EQ(undone, 0);

  // Taken, the offer runs once.
  app.flash_undo("moved", [&undone] { ++undone; });
  app.do_undo();
  app.do_undo();
  EXPECT_EQ(undone, 1);

  // With no project open a deletion offer is dropped with its trash entry name, silently.
  tsm_desktop_test::state_of(app.cards()).last_trashed = "entry-1";
  // The offer runs the feature's real undo, which needs an open project.
  app.flash_undo("deleted", [this] { app.cards().undo_deletion(); });
  app.do_undo();
  EXPECT_FALSE(app.toast().undo_offer != nullptr);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).last_trashed.has_value());
  EXPECT_EQ(app.toast().text, "deleted");
}

TEST_F(Toasts, BoldMarkersAreRemoved) {
  // Markers go in pairs from the left: "a***b" loses two stars and keeps one, "*x*" has no pair,
  // and "****" leaves an empty text that still counts as a toast.
  const std::pair<std::string, std::string> cases[] = {
      {"saved **draft** now", "saved draft now"}, {"a***b", "a*b"}, {"*x*", "*x*"}, {"****", ""}, {"**半**角", "半角"}};
  for (const auto& [in, out] : cases) {
    app.flash(in);
    EXPECT_EQ(app.toast().text, out) << in;
  }
}

TEST_F(Toasts, DismissStopsTheOldTimerFromCuttingANewToastShort) {
  app.flash_err("e");
  clock.advance(1);
  app.dismiss_toast();
  EXPECT_FALSE(app.toast().text.has_value());
  // Shown at 1 and so due at 13, while the dismissed toast's timer is due at 12. Moving on 11
  // seconds reaches 12, where only the old timer fires.
  app.flash_err("again");
  clock.advance(11);  // the dismissed toast's timer fires at 13, this one's at 13 too
  EXPECT_EQ(app.toast().text, "again");
}

struct FakeClipboard {
  // Empty until something is written, which tells no write apart from writing an empty text.
  std::optional<QString> held;
  bool readable = true;
  FakeClipboard() {
    clipboard_access().write = [this](const QString& t) { held = t; };
    clipboard_access().read = [this]() -> std::optional<QString> { return readable ? held : std::nullopt; };
  }
  // Both functions hold a pointer to this object, so they are taken out of the shared access
  // before it goes.
  ~FakeClipboard() { clipboard_access() = {}; }
};

TEST_F(Toasts, CopyOutcomes) {
  FakeClipboard board;
  // An empty text is turned away before the clipboard is touched, so nothing is held afterwards.
  EXPECT_EQ(copy_text_checked(""), CopyOutcome::Empty);
  EXPECT_FALSE(board.held.has_value());
  EXPECT_EQ(copy_text_checked("路径 a"), CopyOutcome::Copied);
  board.readable = false;
  // The outcome comes from reading the clipboard back after the write; no value means it could not
  // be read.
  EXPECT_EQ(copy_text_checked("x"), CopyOutcome::NoClipboard);
  board.readable = true;
  // The write still lands in `held`, but the text read back is another one.
  clipboard_access().read = []() -> std::optional<QString> { return QString("other"); };
  EXPECT_EQ(copy_text_checked("x"), CopyOutcome::Mismatch);
}

TEST_F(Toasts, CopyingAnErrorToast) {
  FakeClipboard board;
  board.readable = false;
  app.flash_err("disk **full**");
  app.copy_toast();
  // A failed copy keeps the error on screen and only adds the note, so its text can still be read.
  EXPECT_TRUE(app.toast().copy_failed);
  EXPECT_EQ(app.toast().text, "disk full");
  app.flash_err("next");  // a newer toast removes the note
  EXPECT_FALSE(app.toast().copy_failed);

  board.readable = true;
  app.copy_toast();
  EXPECT_EQ(board.held, QString("next"));
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.error_copied")));
  EXPECT_FALSE(app.toast().is_error);

  // The dialog error row copies the text as given and reports through a toast.
  app.copy_error_text("a **b**");
  // Unlike a toast's text, the copied one keeps its stars.
  EXPECT_EQ(board.held, QString("a **b**"));
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.error_copied")));
  app.copy_error_text("");
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.copy_failed")));
  EXPECT_TRUE(app.toast().is_error);
}

TEST(ToastBarView, ShowsTheControlsOfItsToast) {
  QtEnv env;
  MainWindow window(QString("t"), prefs_from({}));
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  window.show();
  // Looks the widget up on each call. It has to exist even while hidden, since the result is used
  // without a null check.
  auto visible = [&](const char* id) { return window.findChild<QWidget*>(id)->isVisible(); };
  // Carries the app's state to the widgets, then lets Qt handle its events, so visibility and
  // geometry are settled before they are read.
  auto pass = [&] {
    window.root().pass(app);
    QApplication::processEvents();
  };

  app.flash("hello");
  pass();
  EXPECT_TRUE(visible("toast-bar"));
  EXPECT_FALSE(visible("toast-copy"));
  EXPECT_FALSE(visible("toast-dismiss"));
  EXPECT_FALSE(visible("toast-undo"));
  QWidget* bar = window.findChild<QWidget*>("toast-bar");
  EXPECT_LE(bar->width(), 560);
  // QRect::bottom() is one less than the real edge, hence the added 1. In a root 600 high the bar
  // ends at 572.
  EXPECT_EQ(bar->geometry().bottom() + 1, window.root().height() - 28);

  app.flash_err("error with undo");
  // Staged directly to show every control at once, since flash_err sets neither an offer nor a
  // failed copy.
  tsm_desktop_test::toast_of(app).undo_offer = [] {};
  tsm_desktop_test::toast_of(app).copy_failed = true;
  pass();
  std::vector<QString> order;
  // Children come in the order they were added and include objects that are not widgets, for which
  // the cast gives null.
  for (QObject* child : bar->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w != nullptr && w->isVisible()) order.push_back(w->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"toast-text", "toast-copy-failed", "toast-copy", "toast-dismiss", "toast-undo"}));

  // The click changes the app's state at once; the bar itself disappears with the next pass.
  QTest::mouseClick(window.findChild<QWidget*>("toast-dismiss"), Qt::LeftButton);
  EXPECT_FALSE(app.toast().text.has_value());
  EXPECT_FALSE(app.toast().undo_offer != nullptr);
  pass();
  EXPECT_FALSE(visible("toast-bar"));
}

}  // namespace
}  // namespace tessomar_desktop

// The one toast of the window and the undo offer it carries.

#include <QPointer>
#include <QTimer>

#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/app/clipboard.h"
#include "desktop/i18n/i18n.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

// Every "**" goes, left to right without overlap: "***" leaves one "*".
std::string without_bold_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      // Moves onto the second star and the loop then passes it: in "a**b" i goes from 1 to 3,
      // giving "ab".
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

// The offer and the error flag are set before flash_inner, because its notify() announces the
// finished toast.
void App::flash(std::string_view text) {
  toast_.undo_offer = nullptr;
  toast_.is_error = false;
  flash_inner(text, 2);
}

bool store_choice(App& app, std::string_view key, std::string_view value) {
  return store_choice(app, key, value, i18n::tr("toast.pref_write_failed"));
}

// False means the failure has already been told in an error toast, so the caller need not tell it
// again.
bool store_choice(App& app, std::string_view key, std::string_view value, std::string_view unstored) {
  if (tessomar_workspace::pref_set(key, value)) return true;
  app.flash_err(unstored);
  return false;
}

void tell_choice_unstored(App& app) { app.flash_err(i18n::tr("toast.pref_write_failed")); }

// Tells only the first of a run of failures: fail, fail, succeed, fail raises a toast for the
// first and the last write.
bool store_bookkeeping(App& app, std::string_view key, std::string_view value) {
  if (tessomar_workspace::pref_set(key, value)) {
    app.toast_.bookkeeping_unstored_told = false;
    return true;
  }
  if (!app.toast_.bookkeeping_unstored_told) {
    app.toast_.bookkeeping_unstored_told = true;
    tell_choice_unstored(app);
  }
  return false;
}

void App::flash_err(std::string_view text) {
  toast_.undo_offer = nullptr;
  toast_.is_error = true;
  flash_inner(text, 12);
}

void App::flash_outcome(std::string_view text, bool is_error) {
  toast_.undo_offer = nullptr;
  toast_.is_error = is_error;
  flash_inner(text, is_error ? 12 : 2);
}

void App::flash_undo(std::string_view text, std::function<void()> undo) {
  toast_.undo_offer = std::move(undo);
  toast_.is_error = false;
  flash_inner(text, 5);
}

void App::flash_inner(std::string_view text, int seconds) {
  toast_.text = without_bold_markers(text);
  toast_.copy_failed = false;
  toast_.generation += 1;
  // Earlier timers are not cancelled, they just find another number. If an error toast is
  // generation 4 and a plain one follows as 5, the 12-second timer of 4 fires, sees 5 and leaves
  // the state alone.
  const Generation gen = toast_.generation;
  QPointer<App> self(this);
  auto expire = [self, gen] {
    if (!self || self->toast_.generation != gen) return;
    self->toast_.text.reset();
    self->toast_.undo_offer = nullptr;
    self->toast_.is_error = false;
    self->notify();
  };
  // Where toast_timer_ is set it gets the same closure in place of Qt's timer.
  if (toast_timer_) {
    toast_timer_(seconds, std::move(expire));
  } else {
    QTimer::singleShot(std::chrono::seconds(seconds), this, std::move(expire));
  }
  notify();
}

void App::dismiss_toast() {
  toast_.text.reset();
  toast_.is_error = false;
  toast_.copy_failed = false;
  toast_.undo_offer = nullptr;
  toast_.generation += 1;
  notify();
}

void App::do_undo() {
  // Taken out before it runs, so a second call finds nothing to undo, and an offer the undo itself
  // makes is not wiped afterwards.
  std::function<void()> undo = std::exchange(toast_.undo_offer, nullptr);
  if (undo) undo();
}

void App::copy_toast() {
  if (!toast_.text) return;
  if (copy_text_checked(*toast_.text) == CopyOutcome::Copied) {
    dismiss_toast();
    flash(i18n::tr("toast.error_copied"));
    return;
  }
  // The text stays up for another try, and since the generation is unchanged the toast still ends
  // at its original time.
  toast_.copy_failed = true;
  notify();
}

// Unlike copy_toast, the text need not be in a toast, so failure too is told in a new one.
void App::copy_error_text(const std::string& text) {
  if (copy_text_checked(text) == CopyOutcome::Copied) {
    flash_outcome(i18n::tr("toast.error_copied"), false);
  } else {
    flash_outcome(i18n::tr("toast.copy_failed"), true);
  }
}

}  // namespace tessomar_desktop

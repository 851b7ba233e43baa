// The device sign-in: the companion's streamed `auth login --device`, its events on the window, the
// cancel and the verification page.

#include "common/channel.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/stream_pump.h"
#include "desktop/i18n/i18n.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::account {

Account::~Account() {
  if (state_.login_child) (void)state_.login_child->job.cancel_and_reap();
}

void Account::start_device_login() {
  if (state_.login_running) return;
  state_.login_attempt += 1;
  // A status answer still in flight belongs to the time before this sign-in.
  state_.auth_generation += 1;
  state_.login_running = true;
  state_.login_pending.reset();
  app().notify();

  release_login_child();
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> job = jobs::stream({"--json", "auth", "login", "--device"}, {}, std::move(sender));
  if (!job) {
    state_.login_running = false;
    // The page names a companion that cannot be started until one answers.
    if (job.error().kind == FailureKind::not_started) state_.companion_problem = job.error().shown();
    app().flash_err(i18n::trf("account.login_spawn_failed", {{"e", job.error().message}}));
    app().notify();
    return;
  }
  state_.login_child = LoginChild{std::move(job).value().job};
  const Generation attempt = state_.login_attempt;
  pump_stream(app(), std::move(receiver), [this, attempt](App&, std::optional<jobs::StreamEvent> event) {
    return apply_login_stream(attempt, std::move(event));
  });
}

bool Account::apply_login_stream(Generation attempt, std::optional<jobs::StreamEvent> event) {
  if (attempt != state_.login_attempt) return true;
  if (!event) {
    // The stream closed without its end: nothing to tell the author.
    state_.login_running = false;
    release_login_child();
    app().notify();
    return true;
  }
  if (event->kind == jobs::StreamEvent::Kind::Line) {
    std::optional<LoginEvent> step = auth::parse_login_line(event->text);
    return step ? apply_login_event(std::move(*step)) : false;
  }
  // The output ended without a done or an error line: the error stream says why, if anything.
  LoginEvent ended;
  ended.kind = LoginEvent::Kind::error;
  ended.message = auth::crash_reason(event->text);
  return apply_login_event(std::move(ended));
}

bool Account::apply_login_event(LoginEvent event) {
  App& a = app();
  switch (event.kind) {
    case LoginEvent::Kind::pending:
      state_.login_pending = std::move(event.pending);
      a.notify();
      return false;
    case LoginEvent::Kind::done:
      // The sign-in stays under way until the status that follows confirms it.
      state_.login_pending.reset();
      release_login_child();
      refresh();
      if (event.merge_warning) {
        a.flash(i18n::trf("account.login_merge_warning", {{"e", *event.merge_warning}}));
      } else {
        a.flash(i18n::tr("account.login_success"));
      }
      a.notify();
      return true;
    case LoginEvent::Kind::error:
      state_.login_running = false;
      state_.login_pending.reset();
      release_login_child();
      if (event.message.empty()) {
        a.flash_err(i18n::tr("account.login_interrupted"));
      } else {
        a.flash_err(i18n::trf("account.login_failed", {{"e", event.message}}));
      }
      a.notify();
      return true;
  }
  return true;
}

void Account::release_login_child() { state_.login_child.reset(); }

void Account::open_device_verification() {
  if (!state_.login_pending) return;
  const std::string& address = state_.login_pending->verification_uri_complete;
  // The address comes from the network: only a web page over https goes to the browser.
  if (!auth::verification_address_ok(address)) return;
  app().shell().open_url(address);
}

void Account::cancel_device_login() {
  state_.login_attempt += 1;
  if (state_.login_child) (void)state_.login_child->job.cancel_and_reap();
  release_login_child();
  state_.login_running = false;
  state_.login_pending.reset();
  app().notify();
}

}  // namespace tessomar_desktop::account

#pragma once
// The author's account as the companion reports it: whether someone is signed in and who, the
// device sign-in the gate waits on, and signing out. The status is asked off the UI thread; only the
// newest request's answer is applied. What an answer or a sign-out changes for the features above
// (the profile's library and project, the words of today, the embedding model's download, what
// belongs to the account) every feature is told through the account's window events (`Feature`).

#include <optional>
#include <string>

#include "desktop/account/account_state.h"
#include "desktop/app/feature.h"
#include "desktop/app/requests.h"

namespace tessomar_desktop::account {

class Account : public Feature {
 public:
  explicit Account(App& app) : Feature(app) {}
  // A sign-in still under way when the window goes is ended: its child does not outlive the window.
  ~Account() override;

  const AccountState& state() const { return state_; }

  // Asks the companion `auth status` off the UI thread.
  void refresh();
  // Applies the answer of request `gen`; answers to older requests are dropped. An unknown answer
  // never signs the author out; it only ends a sign-in that waited on it.
  // `companion_problem` is the runner's sentence when the companion could not be started; it stays on
  // the sign-in page until an answer comes, and a sign-in that waited on it shows it as an error.
  void apply(Generation gen, const auth::AuthOutcome& outcome,
             std::optional<i18n::Phrase> companion_problem = std::nullopt);

  // The device sign-in (desktop/account/login_ops.cpp): the companion's streamed
  // `auth login --device`, one child per attempt, read on a thread of its own. A second start while
  // one runs is ignored. The code it reports waits for the author; a done line asks for the status
  // afresh, and the sign-in stays under way until that answer.
  void start_device_login();
  // What the stream of attempt `attempt` brought (the feed of each attempt calls it): events of an
  // older attempt are dropped; an end without a done or error line is an error whose message is
  // the last line of the child's error stream. True when the attempt is over for the window.
  bool apply_login_stream(Generation attempt, std::optional<jobs::StreamEvent> event);
  // Applies one event of the attempt under way; true when the attempt is over for the window.
  bool apply_login_event(LoginEvent event);
  // Hands the verification page of the code shown to the browser, only when it is an https address
  // with a host; nothing without a code.
  void open_device_verification();
  // Ends the sign-in while connecting or while a code waits: the child is killed, the code dropped,
  // and whatever that attempt still reports is discarded. No toast.
  void cancel_device_login();

  // Signing out (desktop/account/logout_ops.cpp), once the editor is saved; nothing while a sign-in
  // runs or when the editor cannot be saved. The companion's `auth logout` runs off the UI thread;
  // on success the account is dropped, the home screen shown and everything bound to the account
  // reset (`account_left`, then `signed_out`); on failure the account stays and the author is told.
  void logout_account();

  // The screen of the account asks for the status afresh.
  void screen_changed(Screen from, Screen to) override;

  // What the account tells the features above it that follow it, each listening from its own
  // folder; the events several follow are `Feature`'s (`profile_switched`, `signed_in_changed`,
  // `account_left`, `signed_out`).
  // An answer of the companion was applied, signed in or out, after the account's events it told.
  // The settings follow it (a model download's error is forgotten).
  Listeners<> status_applied;
  // The companion answered a sign-out, whether it succeeded or failed. The shared rooms follow it
  // (the share dialog closes).
  Listeners<> logout_answered;

 private:
  friend struct test_access::StateAccess;

  // Lets go of the sign-in child: its reader thread still reads it to its end and reaps it.
  void release_login_child();
  // The account is gone: the record, the flag and what belongs to the account.
  void leave_account();

  AccountState state_;
};

}  // namespace tessomar_desktop::account

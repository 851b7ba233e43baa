#pragma once
// The author's account as the companion reports it: whether someone is signed in and who, and the
// device sign-in the gate waits on. The status is asked off the UI thread; only the newest request's
// answer is applied. What an answer changes for the features above (the profile's library and
// project, the words of today, the embedding model's download) they are told through the hooks
// below, which the composition root connects.

#include <functional>
#include <optional>
#include <string>

#include "desktop/account/account_state.h"
#include "desktop/app/feature.h"

namespace tessomar_desktop::account {

class Account : public Feature {
 public:
  explicit Account(App& app) : Feature(app) {}

  const AccountState& state() const { return state_; }

  // Asks the companion `auth status` off the UI thread.
  void refresh();
  // Applies the answer of request `gen`; answers to older requests are dropped. An unknown answer
  // never signs the author out; it only ends a sign-in that waited on it.
  // `companion_problem` is the runner's sentence when the companion could not be started; it stays on
  // the sign-in page until an answer comes, and a sign-in that waited on it shows it as an error.
  void apply(Generation gen, const auth::AuthOutcome& outcome,
             std::optional<std::string> companion_problem = std::nullopt);

  // The device sign-in runs the companion's streamed `auth login --device`, which comes with the
  // sign-in flow. Until then the start asks the companion for the status afresh: a companion that
  // holds a sign-in lifts the gate, and one that cannot be started is named to the author.
  void start_device_login();
  void open_device_verification();
  // Drops the device code shown and ends the sign-in; a late answer of that attempt is dropped.
  void cancel_device_login();

  // The screen of the account asks for the status afresh.
  void screen_changed(Screen from, Screen to) override;

  // What an applied answer asks of the features above, in this order. Each may be empty.
  // A sign-in since the last answer switched the profile: its library and its project come back.
  std::function<void()> profile_switched;
  // Someone signed in or out: what was kept for the profile before is stale.
  std::function<void()> signed_in_changed;
  // Every applied answer, signed in or out.
  std::function<void()> status_applied;

 private:
  friend struct test_access::StateAccess;

  AccountState state_;
};

}  // namespace tessomar_desktop::account

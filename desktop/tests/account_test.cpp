// Reading and applying the account status.

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/account/account_state.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;

// read_auth looks at the JSON type as well as the key. The text "true" leaves signed_in unset,
// just as a missing key or an array does. An account is made when logged_in is true and email is a
// string. The name is trimmed, and one that is blank or not a string is dropped without losing the
// account.
TEST(AuthAnswer, OnlyABooleanLoggedInIsKnown) {
  struct Case {
    const char* json;
    std::optional<bool> in;
    std::optional<std::string> email;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {R"({"logged_in":true,"email":"a@b.c","name":"  Amy  "})", true, "a@b.c", "Amy"},
      {R"({"logged_in":true,"email":"a@b.c","name":"   "})", true, "a@b.c", std::nullopt},
      {R"({"logged_in":true,"email":"a@b.c","name":7})", true, "a@b.c", std::nullopt},
      {R"({"logged_in":true})", true, std::nullopt, std::nullopt},
      {R"({"logged_in":true,"email":3})", true, std::nullopt, std::nullopt},
      {R"({"logged_in":false,"email":"a@b.c"})", false, std::nullopt, std::nullopt},
      {R"({"logged_in":"true"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({})", std::nullopt, std::nullopt, std::nullopt},
      {R"([1])", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auth::AuthOutcome out = auth::read_auth(tessomar_common::strict_json::parse(c.json).value());
    EXPECT_EQ(out.signed_in, c.in) << c.json;
    // A case with no email expects no account at all, not an account with an empty address.
    EXPECT_EQ(out.account ? std::optional(out.account->email) : std::nullopt, c.email) << c.json;
    EXPECT_EQ(out.account ? out.account->name : std::nullopt, c.name) << c.json;
  }
}

TEST(AuthAnswer, DisplayNameAndAvatarInitial) {
  const std::string unnamed(i18n::tr("account.unnamed"));
  struct Case {
    AccountStatus a;
    std::string shown;
    std::string initial;
  };
  // The name is shown if there is one, else the trimmed part of the email before the at sign, else
  // the unnamed label. Upper-casing can lengthen the initial, as ß gives SS. substr counts bytes,
  // so the label's expected initial is one whole character just when that character takes three
  // bytes in UTF-8, as a Chinese one does.
  const Case cases[] = {
      {{"amy@x.org", "amy"}, "amy", "A"},
      {{"bob@x.org", std::nullopt}, "bob", "B"},
      {{" @x.org", std::nullopt}, unnamed, std::string(i18n::tr("account.unnamed")).substr(0, 3)},
      {{"  plain  ", std::nullopt}, "plain", "P"},
      {{"x@y", "ßen"}, "ßen", "SS"},
      {{"x@y", "砚舟"}, "砚舟", "砚"},
      {{"x@y", "😀smile"}, "😀smile", "😀"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.display_name(), c.shown) << c.a.email;
    EXPECT_EQ(c.a.avatar_initial(), c.initial) << c.a.email;
  }
}

TEST(AuthApply, NewestAnswerWinsAndUnknownNeverSignsOut) {
  QtEnv env;
  AppOnWindow w;
  App& app = *w.app;
  // Setting the current request to 2 by hand makes the answer numbered 1 below a late one.
  tsm_desktop_test::state_of(app.account()).auth_generation = 2;
  app.account().apply(1, {true, AccountStatus{"a@b", std::nullopt}});
  EXPECT_FALSE(app.account().state().signed_in);  // an older request's answer is dropped
  app.account().apply(2, {true, AccountStatus{"a@b", std::nullopt}});
  EXPECT_TRUE(app.account().state().signed_in);
  // An empty outcome has no signed_in value, so the account stays as it was. No sign-in is running
  // here, so there is no toast either.
  app.account().apply(2, {});
  EXPECT_TRUE(app.account().state().signed_in);
  EXPECT_TRUE(app.account().state().status.has_value());
  EXPECT_FALSE(app.toast().text.has_value());

  // An unknown answer ends a sign-in under way with its error toast.
  tsm_desktop_test::state_of(app.account()).login_running = true;
  app.account().apply(2, {});
  EXPECT_FALSE(app.account().state().login_running);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("account.login_unconfirmed")));

  // So does a signed-out answer to a sign-in; signed out also drops the account.
  tsm_desktop_test::state_of(app.account()).login_running = true;
  // The answer is a definite false, so unlike the empty outcome above it clears signed_in and the
  // stored status.
  app.account().apply(2, {false, std::nullopt});
  EXPECT_FALSE(app.account().state().signed_in);
  EXPECT_FALSE(app.account().state().status.has_value());
  EXPECT_TRUE(app.toast().is_error);
}

}  // namespace
}  // namespace tessomar_desktop

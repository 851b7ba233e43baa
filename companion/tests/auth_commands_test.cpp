// The stand-in's account as whole processes, with the arguments the window sends: `--json auth
// status`, `--json auth login --device` (streamed), `auth logout`, and `auth approve <code>` in place
// of the author's confirmation in the browser.

#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "companion/tests/run_standin.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::run_standin;

const std::vector<std::string> kStatus = {"--json", "auth", "status"};
const std::vector<std::string> kLogin = {"--json", "auth", "login", "--device"};
const std::vector<std::string> kLogout = {"auth", "logout"};

class AuthCommands : public ::testing::Test {
 protected:
  json status() {
    auto r = run_standin(kStatus);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return json::parse(r.out);
  }
  void sign_out() {
    auto r = run_standin(kLogout);
    // A failed ASSERT leaves only this helper; the calling test still goes on.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(status()["logged_in"], false);
  }
  // The pending line of a streamed sign-in, checked for what the window relies on.
  static json pending_of(tsm_test::Streamed& login) {
    auto line = login.next_line();
    EXPECT_TRUE(line.has_value());
    // With no line to read, an empty object is parsed instead. The json is not const, so looking
    // up a missing key gives null and the check below fails with a message.
    json p = json::parse(line.value_or("{}"));
    EXPECT_EQ(p["stage"], "pending") << p;
    return p;
  }
  static tsm_test::Ran approve(const std::string& code) { return run_standin({"--json", "auth", "approve", code}); }
  // Takes the last line, since a streamed command may print others before its error. It reads
  // error.code; the error stage of a sign-in has its code at the top level instead and is checked
  // directly.
  static std::string error_code(const tsm_test::Ran& r) {
    auto lines = tsm_test::json_lines(r.out);
    return lines.empty() ? std::string() : lines.back()["error"]["code"].get<std::string>();
  }

  // Must stay declared before env_, whose initializer builds the root's path from it.
  tsm_test::TempDir dir_;
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_STANDIN_DEVICE_CODE_SECONDS", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "root").string()}};
};

TEST_F(AuthCommands, SignOutThenDeviceSignInConfirmedByApprove) {
  // Kept whole, so that the end of the test can show that signing in again restores the same
  // account, email included.
  const json before = status();
  ASSERT_EQ(before["logged_in"], true);
  ASSERT_TRUE(before["email"].is_string());

  auto out = run_standin(kLogout);
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const json after = status();
  EXPECT_EQ(after["logged_in"], false);
  EXPECT_FALSE(after.contains("email"));
  // Position 0 means the plain output begins with these words, not merely that it holds them.
  EXPECT_EQ(run_standin({"auth", "status"}).out.find("\xe6\x9c\xaa\xe7\x99\xbb\xe5\xbd\x95"), 0u);  // 未登录
  // Signing out twice is still signed out.
  EXPECT_EQ(run_standin(kLogout).exit_code, 0);

  tsm_test::Streamed login(kLogin);
  const json p = pending_of(login);
  const std::string code = p["user_code"];
  // Two groups of four capitals joined by a hyphen, with no vowels, no Y and no digits: BCDF-GHJK
  // fits, BCDA-GHJK does not.
  EXPECT_TRUE(std::regex_match(code, std::regex("[BCDFGHJKLMNPQRSTVWXZ]{4}-[BCDFGHJKLMNPQRSTVWXZ]{4}"))) << code;
  const std::regex https_with_host("https://[a-z0-9.-]+\\.[a-z]+/.*");
  EXPECT_TRUE(std::regex_match(p["verification_uri"].get<std::string>(), https_with_host)) << p;
  EXPECT_EQ(p["verification_uri_complete"], p["verification_uri"].get<std::string>() + "?user_code=" + code);
  EXPECT_EQ(p["expires_in"], 900);
  // Still waiting for the author.
  EXPECT_EQ(status()["logged_in"], false);

  auto ok = approve(code);
  // Stops here on a refusal, because the next read would otherwise wait on a sign-in that nobody
  // confirmed.
  ASSERT_EQ(ok.exit_code, 0) << ok.out << ok.err;
  EXPECT_EQ(json::parse(ok.out), json({{"approved", code}}));
  EXPECT_EQ(json::parse(login.next_line().value_or("{}")), json({{"stage", "done"}}));
  // No line after "done" means the stream has ended, so the status below is read after the sign-in
  // has finished its output.
  EXPECT_FALSE(login.next_line().has_value());
  EXPECT_EQ(status(), before);
  // The confirmed code is used up, and nothing of the sign-in is left behind.
  EXPECT_EQ(error_code(approve(code)), "auth.code_unknown");
  EXPECT_TRUE(tsm_test::list_dir(dir_ / "root" / "account" / "device").empty());
}

TEST_F(AuthCommands, ExpiredCodeEndsWithTheErrorStage) {
  sign_out();
  // A lifetime of 0 is accepted and runs out at once, so the login ends by itself and can be run
  // to completion instead of streamed.
  env_.set("TESSOMAR_STANDIN_DEVICE_CODE_SECONDS", "0");
  auto r = run_standin(kLogin);
  EXPECT_EQ(r.exit_code, 1);
  auto lines = tsm_test::json_lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0]["stage"], "pending");
  EXPECT_EQ(lines[0]["expires_in"], 0);
  EXPECT_EQ(lines[1]["stage"], "error");
  EXPECT_EQ(lines[1]["code"], "auth.code_expired");
  const std::string message = lines[1]["message"];
  EXPECT_NE(message.find(lines[0]["user_code"].get<std::string>()), std::string::npos) << message;
  // The same message goes to both outputs: as a field of the JSON line and as text on standard
  // error.
  EXPECT_NE(r.err.find(message), std::string::npos);
  EXPECT_EQ(status()["logged_in"], false);
  EXPECT_EQ(error_code(approve(lines[0]["user_code"])), "auth.code_unknown");

  // A person at a terminal reads the code and how to confirm it, and the error on standard error.
  auto plain = run_standin({"auth", "login", "--device"});
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_NE(plain.out.find("tessomar auth approve "), std::string::npos) << plain.out;
  EXPECT_TRUE(tsm_test::json_lines(plain.out).empty()) << plain.out;
  EXPECT_FALSE(plain.err.empty());
}

TEST_F(AuthCommands, CancelledSignInCannotBeConfirmedAndIsSweptAway) {
  sign_out();
  std::string cancelled;
  {
    tsm_test::Streamed login(kLogin);
    cancelled = pending_of(login)["user_code"];
    // Killed after its code is known, so the approval below uses a code that was really issued but
    // has no sign-in waiting for it.
    login.kill_and_reap();
  }
  auto late = approve(cancelled);
  EXPECT_EQ(late.exit_code, 1);
  EXPECT_EQ(error_code(late), "auth.code_unknown");
  EXPECT_EQ(status()["logged_in"], false);

  // A record a killed sign-in left is removed by the next sign-in.
  {
    // Unlike above, no approval is tried between the kill and the next sign-in, so only that
    // sign-in can have removed the record.
    tsm_test::Streamed login(kLogin);
    cancelled = pending_of(login)["user_code"];
    login.kill_and_reap();
  }
  tsm_test::Streamed next(kLogin);
  const std::string code = pending_of(next)["user_code"];
  // The whole listing is compared: one file, named after the new code, as in BCDF-GHJK.pending.
  // Anything left by either killed sign-in would make it longer.
  EXPECT_EQ(tsm_test::list_dir(dir_ / "root" / "account" / "device"),
            std::vector<std::string>{code + ".pending"});
}

TEST_F(AuthCommands, TwoWaitingSignInsAreConfirmedEachByItsOwnCode) {
  sign_out();
  tsm_test::Streamed first(kLogin);
  // Starts while the first is still waiting; clearing away dead sign-ins must not take the record
  // of a live one.
  tsm_test::Streamed second(kLogin);
  const std::string a = pending_of(first)["user_code"];
  const std::string b = pending_of(second)["user_code"];
  ASSERT_NE(a, b);
  // Typed in lower case, as a person may.
  std::string lower = b;
  // 'B' is 66, and 66 - 65 + 97 is 98, 'b'. The hyphen is the only character of a code that is not
  // a capital letter, so it alone is passed through.
  for (char& c : lower) c = static_cast<char>(c == '-' ? c : c - 'A' + 'a');
  // The later sign-in is confirmed first, which shows that the code decides and not the order of
  // starting.
  ASSERT_EQ(approve(lower).exit_code, 0);
  EXPECT_EQ(json::parse(second.next_line().value_or("{}"))["stage"], "done");
  EXPECT_EQ(status()["logged_in"], true);
  // The other one still waits for its own code.
  ASSERT_EQ(approve(a).exit_code, 0);
  EXPECT_EQ(json::parse(first.next_line().value_or("{}"))["stage"], "done");
}

TEST_F(AuthCommands, BadCommandLinesAndCodesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string code;
  };
  // Exit code 2 is for input refused by its form, 1 for a well-formed code that no sign-in waits
  // for. BCDFGHJK lacks the hyphen, BCD1-GHJK has a digit. Records are files named after codes, so
  // a path given as a code has to fail on its form. After "--" a leading hyphen belongs to the
  // code; without it, --yes is read as an option.
  const Case cases[] = {
      {{"--json", "auth", "approve", ""}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDF"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDFGHJK"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDF-GHJ"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDF-GHJKL"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDF_GHJK"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDA-GHJK"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCD1-GHJK"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "../../signed-out"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "BCDF-GHJ\xc3\xa9"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "--", "-BCDF-GHJK"}, 2, "auth.bad_code"},
      {{"--json", "auth", "approve", "--yes"}, 2, "usage.unknown_option"},
      {{"--json", "auth", "approve"}, 2, "usage.bad_arguments"},
      {{"--json", "auth", "approve", "BCDF-GHJK", "BCDF-GHJL"}, 2, "usage.bad_arguments"},
      {{"--json", "auth", "approve", "BCDF-GHJK"}, 1, "auth.code_unknown"},
      {{"--json", "auth", "login"}, 2, "usage.bad_arguments"},
      {{"--json", "auth", "login", "--device", "now"}, 2, "usage.bad_arguments"},
      {{"--json", "auth", "login", "--web"}, 2, "usage.unknown_option"},
      {{"--json", "auth", "status", "me"}, 2, "usage.bad_arguments"},
      {{"--json", "auth", "logout", "--all"}, 2, "usage.unknown_option"},
      {{"--json", "auth", "whoami"}, 2, "usage.unknown_command"},
  };
  for (const auto& c : cases) {
    auto r = run_standin(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back();
    EXPECT_EQ(error_code(r), c.code) << c.args.back();
    EXPECT_FALSE(r.err.empty()) << c.args.back();
  }
  // None of them signed the account out or in.
  EXPECT_EQ(status()["logged_in"], true);

  // An empty value is refused, unlike an unset one, and so are words, a trailing space and -1,
  // just below the accepted 0. These end with 70, apart from the 2 of a bad command line.
  for (const char* lifetime : {"", "soon", "-1", "86401", "9 "}) {
    env_.set("TESSOMAR_STANDIN_DEVICE_CODE_SECONDS", lifetime);
    auto r = run_standin(kLogin);
    EXPECT_EQ(r.exit_code, 70) << lifetime;
    EXPECT_EQ(error_code(r), "standin.bad_setting") << lifetime;
  }
}

}  // namespace

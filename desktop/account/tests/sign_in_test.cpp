// The device sign-in, the account page and signing out, against the stand-in companion: its device
// code is confirmed with `auth approve`, as the author would in the browser.

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

using tessomar_desktop::LoginEvent;
using tessomar_desktop::LoginPending;
namespace auth = tessomar_desktop::auth;
namespace jobs = tessomar_desktop::jobs;

// Runs parse_login_line over a table and separates lines that give no event from lines that give
// one with fields left empty. A wrong stage drops the whole line, while a wrong type in another
// field only empties that field.
TEST(LoginLine, OnlyTheThreeStagesCount) {
  struct Case {
    const char* line;
    // Absent means the line must give no event at all; the two fields below are then not compared.
    std::optional<LoginEvent::Kind> kind;
    std::string code_or_message;
    std::optional<std::string> warning;
  };
  // Worth noting among the rows: a user_code of 7 still counts as pending, with an empty code; a
  // trailing carriage return is dropped; an empty merge_warning reads as none; "Done" fails
  // because the stage is matched by case; and an object that names stage twice is refused instead
  // of taking either value.
  const Case cases[] = {
      {R"({"stage":"pending","user_code":"BCDF-GHJK","verification_uri":"https://a.example/d"})", LoginEvent::Kind::pending,
       "BCDF-GHJK", std::nullopt},
      {R"({"stage":"pending","user_code":7})", LoginEvent::Kind::pending, "", std::nullopt},
      {"{\"stage\":\"done\"}\r", LoginEvent::Kind::done, "", std::nullopt},
      {R"({"stage":"done","merge_warning":""})", LoginEvent::Kind::done, "", std::nullopt},
      {R"({"stage":"done","merge_warning":"2 books"})", LoginEvent::Kind::done, "", "2 books"},
      {R"({"stage":"error","message":"expired"})", LoginEvent::Kind::error, "expired", std::nullopt},
      {R"({"stage":"error","message":["x"]})", LoginEvent::Kind::error, "", std::nullopt},
      {R"({"stage":"Done"})", std::nullopt, "", std::nullopt},
      {R"({"stage":1})", std::nullopt, "", std::nullopt},
      {R"({"user_code":"X"})", std::nullopt, "", std::nullopt},
      {"waiting for the browser", std::nullopt, "", std::nullopt},
      {R"(["stage","done"])", std::nullopt, "", std::nullopt},
      {R"({"stage":"error","stage":"done"})", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<LoginEvent> e = auth::parse_login_line(c.line);
    // An assertion, because the fields below have no meaning once the kind is wrong.
    ASSERT_EQ(e ? std::optional(e->kind) : std::nullopt, c.kind) << c.line;
    if (!e) continue;
    // A done event is compared through its message, which stays empty, so its rows carry an empty
    // string here.
    EXPECT_EQ(e->kind == LoginEvent::Kind::pending ? e->pending.user_code : e->message, c.code_or_message) << c.line;
    EXPECT_EQ(e->merge_warning, c.warning) << c.line;
  }
  // An address the companion leaves out becomes an empty string and does not cost the event its
  // other fields.
  const LoginPending p = auth::parse_login_line(R"({"stage":"pending","verification_uri_complete":"https://a.example/d?c=1"})")->pending;
  EXPECT_EQ(p.verification_uri, "");
  EXPECT_EQ(p.verification_uri_complete, "https://a.example/d?c=1");
}

// Covers which line is chosen, how it is trimmed and where it is cut.
TEST(LoginLine, CrashReasonIsTheLastLineSaid) {
  const std::string long_line(250, 'x');
  struct Case {
    std::string err;
    std::string reason;
  };
  // The second row skips the blank lines at the end and trims both the spaces and the carriage
  // return. The last row shows that the limit counts characters, not bytes: 199 letters and two
  // characters of three bytes each are 201 characters in 205 bytes, and the cut keeps 200
  // characters in 202 bytes.
  const Case cases[] = {
      {"", ""},
      {"first\n  last words  \r\n \n\n", "last words"},
      {"only line without a feed", "only line without a feed"},
      {"\xff\xfe broken\n", ""},
      {long_line + "\n", std::string(200, 'x')},
      {std::string(199, 'y') + "\xe4\xb9\xa6\xe4\xb9\xa6", std::string(199, 'y') + "\xe4\xb9\xa6"},
  };
  for (const Case& c : cases) EXPECT_EQ(auth::crash_reason(c.err), c.reason) << c.err;
}

TEST(LoginLine, OnlyAnHttpsPageWithAHostGoesToTheBrowser) {
  // The second address shows that the scheme is matched whatever its case.
  for (const char* ok : {"https://login.tessomar.invalid/device?user_code=BCDF-GHJK", "HTTPS://Host.example/"}) {
    EXPECT_TRUE(auth::verification_address_ok(ok)) << ok;
  }
  // Besides other schemes, this refuses https without a host, an address without a scheme, and
  // anything before the scheme: a leading space is not trimmed away, and a leading dash could be
  // taken for an option by a program that gets the address as its argument.
  for (const char* refused : {"", "http://a.example/d", "https:///d", "https:", "-https://a.example/", "file:///etc/passwd",
                              "javascript:alert(1)", "mailto:a@b.example", "a.example/d", " https://a.example/"}) {
    EXPECT_FALSE(auth::verification_address_ok(refused)) << refused;
  }
}

// The window on a data root whose stand-in account is signed in, with a book open in the studio.
struct SignIn : StudioTest {
  // The folder of the open book, from which the tests read files directly to see what was really
  // written.
  fs::path root;

  void SetUp() override {
    standin.set("TESSOMAR_STANDIN_DEVICE_CODE_SECONDS", std::nullopt);
    // A toast stays until the next one, however slow the machine; the autosave waits for the test.
    app.set_toast_timer([](int, std::function<void()>) {});
    app.save().autosave_timer = [](int, std::function<void()>) {};
    root = make_book("\u4e66");
    open_and_wait(root.string());
  }
  // The callbacks of a sign-out and of a sign-in stream hold a pointer to the account, so work
  // still running must end before the fixture's window goes.
  void TearDown() override { tsm_desktop_test::finish_background_work(); }

  const AccountState& account() const { return app.account().state(); }
  // No toast and an empty one look alike here, so checks that nothing was said ask
  // text.has_value() instead.
  std::string toast() const { return app.toast().text.value_or(""); }
  // The companion answers calls that begin with `match` from a script entry.
  void script(const std::vector<std::string>& match, nlohmann::json entry) {
    // The entry came by value, so adding the match leaves a caller's table of cases unchanged.
    entry["match"] = match;
    standin.play(nlohmann::json::array({entry}));
  }
  // Confirms the code as the author would in the browser.
  static bool approve(const std::string& code) {
    // False also when the companion refuses the code, which the cancel test relies on.
    return jobs::capture({"--json", "auth", "approve", code}, {.limit = std::chrono::seconds(60)}).ok();
  }
  // Signs out and waits for the result. The account is left before the toast is set, so both
  // conditions together mean the callback got that far. A failed sign-out shows a toast but keeps
  // signed_in, so the wait then runs out and gives false. A sign-in under way makes logout_account
  // return at once.
  bool signed_out() {
    app.account().logout_account();
    return wait([&] { return !account().signed_in && app.toast().text.has_value(); });
  }
  // Every file of the book and what it holds.
  std::map<std::string, std::string> book() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string rel = fs::relative(e.path(), root).string();
      if (rel.starts_with(".tessomar")) continue;
      // Folders are recorded too, so an empty one that appears or vanishes shows up when two
      // snapshots are compared.
      files[rel] = e.is_regular_file() ? tsm_test::read_file(e.path()) : "<folder>";
    }
    return files;
  }
};

// Goes the whole way round: unsaved text, sign-out, the sign-in page, a confirmed code, and the
// same book open again with its files unchanged.
TEST_F(SignIn, SignOutSavesFirstAndTheCodeSignsBackInToTheSameBook) {
  ASSERT_TRUE(app.studio().select(id("\u7532")));
  // The fixture's autosave timer never fires, so this text can reach the disk only through the
  // save that logout_account makes before it calls the companion.
  app.editor()->set_text("\u7532\u7684\u65b0\u6b63\u6587\n");
  app.save().on_editor_changed();
  // Gives the sign-out a waiting link and an open join to clear; without them the checks below
  // would pass for nothing.
  open_urls::enqueue_handed({{open_urls::HandedItem::Kind::link, "tessomar://join/x"}});
  app.rooms().join_from_home();
  ASSERT_TRUE(app.rooms().state().join.has_value());

  ASSERT_TRUE(signed_out());
  EXPECT_EQ(toast(), i18n::tr("account.logout_success"));
  EXPECT_FALSE(account().status.has_value());
  EXPECT_EQ(app.shell().state().screen, Screen::home);
  EXPECT_EQ(app.session().project(), nullptr);
  EXPECT_TRUE(open_urls::pending().empty());
  EXPECT_FALSE(app.rooms().state().join.has_value());
  // What the editor held was written before the account went.
  EXPECT_EQ(tsm_test::read_file(root / "\u7532.md"), "\u7532\u7684\u65b0\u6b63\u6587\n");
  // Asks the companion itself, which shows that the sign-out took place there and not just in the
  // window's state.
  EXPECT_EQ(auth::fetch_auth().outcome.signed_in, false);
  // Taken after the sign-out has saved the editor, so the comparison at the end covers only what
  // signing in and reopening the book do.
  const auto before = book();

  pass();
  ASSERT_TRUE(find("login-page")->isVisible());
  QTest::mouseClick(find("login-start"), Qt::LeftButton);
  // Needs no wait: start_device_login sets the flag within the click, before the companion has
  // said anything.
  EXPECT_TRUE(account().login_running);
  ASSERT_TRUE(wait([&] { return account().login_pending.has_value(); })) << toast();
  pass();
  const std::string code = account().login_pending->user_code;
  EXPECT_EQ(find<QLabel>("login-code")->text().toStdString(), code);
  EXPECT_TRUE(find("login-open-browser")->isVisible());
  ASSERT_TRUE(approve(code));
  // Both conditions are needed, since a done event leaves login_running set until the status
  // request that follows it has been answered.
  ASSERT_TRUE(wait([&] { return account().signed_in && !account().login_running; })) << toast();
  EXPECT_EQ(toast(), i18n::tr("account.login_success"));
  EXPECT_TRUE(account().status.has_value());
  // The profile's last book comes back, as it was left.
  ASSERT_TRUE(wait([&] { return app.session().project() != nullptr && !app.session().state().opening_path; }));
  EXPECT_EQ(fs::path(app.session().state().project_path), root);
  EXPECT_EQ(book(), before);
}

// Cancels twice, first with a child that hangs without a code and then with a code on show.
// Neither cancel may leave a toast, a child or a code behind.
TEST_F(SignIn, CancelWhileConnectingAndWhileTheCodeWaits) {
  ASSERT_TRUE(signed_out());
  // The sign-out left its own toast, which would spoil the later checks that the cancel says
  // nothing.
  tsm_desktop_test::toast_of(app).text.reset();
  // A companion that never reports a code.
  script({"--json", "auth", "login", "--device"}, {{"stderr", "stale attempt\n"}, {"hang", true}});
  app.account().start_device_login();
  pass();
  ASSERT_TRUE(find("login-cancel")->isVisible());
  EXPECT_FALSE(find("login-open-browser")->isVisible());
  EXPECT_EQ(find<QLabel>("login-start")->text(), ui::trq("login.gate.connecting"));
  // Kept to play a late event of this attempt afterwards. If it is 1, the cancel raises the
  // counter to 2, and apply_login_stream then drops whatever still carries 1.
  const Generation hung = account().login_attempt;
  // Must be fetched before the click, because the cancel resets login_child and the job can no
  // longer be reached through the state.
  const auto reaped = account().login_child->job.reaped();
  QTest::mouseClick(find("login-cancel"), Qt::LeftButton);
  EXPECT_FALSE(account().login_running);
  EXPECT_FALSE(account().login_child.has_value());
  ASSERT_TRUE(reaped->wait_timeout(std::chrono::seconds(60))) << "the child was not killed";
  // What the killed child's feed still brings is dropped.
  EXPECT_TRUE(app.account().apply_login_stream(hung, jobs::StreamEvent::End(false, "stale attempt\n")));
  // In a live attempt the text "stale attempt" would have become a failure toast, so its absence
  // shows that the attempt number stopped the event.
  EXPECT_FALSE(app.toast().text.has_value());
  EXPECT_FALSE(account().login_running);

  standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  app.account().start_device_login();
  ASSERT_TRUE(wait([&] { return account().login_pending.has_value(); })) << toast();
  const std::string code = account().login_pending->user_code;
  pass();
  QTest::mouseClick(find("login-cancel"), Qt::LeftButton);
  EXPECT_FALSE(account().login_running);
  EXPECT_FALSE(account().login_pending.has_value());
  pass();
  EXPECT_TRUE(find("login-start")->isVisible());
  EXPECT_FALSE(find("login-cancel")->isVisible());
  // The cancelled code can no longer sign anyone in.
  EXPECT_FALSE(approve(code));
  EXPECT_FALSE(app.toast().text.has_value());
}

// Ends a sign-in in each way that brings no account and checks the toast, the dropped code and
// that nobody is signed in.
TEST_F(SignIn, ExpiryFailureAndAChattyChildEndWithTheirToasts) {
  ASSERT_TRUE(signed_out());
  const std::string pending = R"({"stage":"pending","user_code":"BCDF-GHJK"})";
  // The sentence with an empty reason serves as the expected start where the reason itself is not
  // spelled out. This works as long as the placeholder stands at the end of the text.
  const std::string failed = i18n::trf("account.login_failed", {{"e", ""}});
  struct Case {
    const char* what;
    nlohmann::json entry;  // none: the stand-in's own device flow, its code expiring at once
    std::string toast;     // the toast's start
  };
  // An error line supplies its own message. Without one the reason comes from the error stream, so
  // "noise" and "last words" give "last words", and an empty stream gives the interrupted toast.
  // The chatty child writes 400000 bytes in lines of 8, that is 50000 lines; if nobody read them
  // while it ran, it would block on the full pipe and the sign-in would not end.
  const Case cases[] = {
      {"expiry", nullptr, failed},
      {"an error line", {{"stdout", {pending, R"({"stage":"error","message":"denied"})"}}},
       i18n::trf("account.login_failed", {{"e", "denied"}})},
      {"an end without a result", {{"stdout", {pending}}, {"stderr", "noise\n  last words  \n\n"}, {"exit", 3}},
       i18n::trf("account.login_failed", {{"e", "last words"}})},
      {"an end without a word", {{"stdout", {pending}}}, std::string(i18n::tr("account.login_interrupted"))},
      // More on the error stream than a pipe holds, before the output ends.
      {"a chatty child", {{"stdout", {pending}}, {"stderr_repeat", {{"text", "chatter\n"}, {"bytes", 400000}}}, {"exit", 1}},
       i18n::trf("account.login_failed", {{"e", "chatter"}})},
  };
  for (const Case& c : cases) {
    tsm_desktop_test::toast_of(app).text.reset();
    if (c.entry.is_null()) {
      standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
      standin.set("TESSOMAR_STANDIN_DEVICE_CODE_SECONDS", "0");
    } else {
      // An earlier row may have set the lifetime to 0, so it is cleared before a scripted one.
      standin.set("TESSOMAR_STANDIN_DEVICE_CODE_SECONDS", std::nullopt);
      script({"--json", "auth", "login", "--device"}, c.entry);
    }
    app.account().start_device_login();
    // The error branch clears login_running and sets the toast in the same call, so the checks
    // below need no wait of their own.
    ASSERT_TRUE(wait([&] { return !account().login_running; })) << c.what;
    EXPECT_TRUE(app.toast().is_error) << c.what;
    EXPECT_TRUE(toast().starts_with(c.toast)) << c.what << ": " << toast();
    EXPECT_FALSE(account().login_pending.has_value()) << c.what;
    EXPECT_FALSE(account().signed_in) << c.what;
  }

  // A companion that cannot be started.
  jobs::set_companion_override(env.tmp / "no-such-companion");
  // The start fails inside this call, before there is a stream to pump, so the override can be
  // lifted on the next line and the result checked at once.
  app.account().start_device_login();
  jobs::set_companion_override({});
  EXPECT_FALSE(account().login_running);
  EXPECT_TRUE(toast().starts_with(i18n::trf("account.login_spawn_failed", {{"e", ""}}))) << toast();
}

TEST_F(SignIn, TheVerificationPageGoesToTheOpenerAsOneArgumentOverHttpsOnly) {
  const fs::path log = env.tmp / "opened.txt";
  const fs::path opener = env.tmp / "opener";
  tsm_test::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + log.string() + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  // The opener is shared by the whole process, so the old one is put back at the end. The check
  // before that is an EXPECT and not an ASSERT, so a failure does not skip the restore.
  const tessomar_desktop::SystemOpener before = tessomar_desktop::system_opener();
  tessomar_desktop::system_opener() = {opener, false};
  // No companion runs in this test; the flag is set by hand and the pending events are applied
  // directly.
  tsm_desktop_test::state_of(app.account()).login_running = true;
  for (const char* refused : {"http://a.example/d", "https:///d", "-https://a.example/", "", "file:///bin/sh"}) {
    app.account().apply_login_event({LoginEvent::Kind::pending, {"C", "", refused}, std::nullopt, ""});
    app.account().open_device_verification();
  }
  // The space, the semicolon and the $(x) would be split or run if the address passed through a
  // shell; they must arrive as they are, in one argument.
  const std::string good = "https://login.example/device?user_code=A B;$(x)";
  app.account().apply_login_event({LoginEvent::Kind::pending, {"C", "", good}, std::nullopt, ""});
  app.account().open_device_verification();
  // The whole log is compared, so lines from one of the refused addresses would make it unequal.
  EXPECT_TRUE(wait([&] { return fs::exists(log) && tsm_test::read_file(log) == "1\n" + good + "\n"; }))
      << (fs::exists(log) ? tsm_test::read_file(log) : "");
  tessomar_desktop::system_opener() = before;
}

TEST_F(SignIn, SignOutRefusedWhileSigningInAndAFailedOneKeepsTheAccount) {
  tsm_desktop_test::state_of(app.account()).login_running = true;
  // logout_account raises this number before it starts its background call, so an unchanged value
  // shows that it turned back at its first check.
  const Generation gen = account().auth_generation;
  app.account().logout_account();
  // Lets a sign-out that was started by mistake finish, so that it would be seen in the checks
  // that follow.
  tsm_desktop_test::finish_background_work();
  EXPECT_EQ(account().auth_generation, gen);
  EXPECT_TRUE(account().signed_in);
  tsm_desktop_test::state_of(app.account()).login_running = false;

  script({"auth", "logout"}, {{"exit", 1}});
  app.account().logout_account();
  // Waits for the toast because signed_in does not change on a failure and so gives nothing to
  // wait for.
  ASSERT_TRUE(wait([&] { return app.toast().text.has_value(); }));
  EXPECT_EQ(toast(), i18n::tr("account.logout_failed"));
  EXPECT_TRUE(account().signed_in);
  EXPECT_NE(app.session().project(), nullptr);
}

TEST_F(SignIn, ASignedOutAnswerAfterSignedInForgetsWhatBelongedToTheAccount) {
  open_urls::enqueue_handed({{open_urls::HandedItem::Kind::link, "tessomar://join/y"}});
  app.rooms().join_from_home();
  // Carries the current generation, so the answer counts as the newest one and is applied. It says
  // signed out without any sign-out from the window, and must clear the waiting link and the join
  // all the same.
  app.account().apply(account().auth_generation, {false, std::nullopt});
  EXPECT_FALSE(account().signed_in);
  EXPECT_TRUE(open_urls::pending().empty());
  EXPECT_FALSE(app.rooms().state().join.has_value());
}

TEST_F(SignIn, TheAccountPageShowsLoadingThenWhoIsSignedIn) {
  app.shell().show(Screen::account);
  // Signed in without a status is the loading state; signed_in itself stays true.
  tsm_desktop_test::state_of(app.account()).status.reset();
  pass();
  EXPECT_TRUE(find("account-loading")->isVisible());
  EXPECT_FALSE(find("account-logout")->isVisible());
  EXPECT_EQ(find("nav-account")->accessibleName(), ui::trq("screen.account"));
  EXPECT_EQ(find<QLabel>("nav-account")->text(), QString("\u00b7"));

  tsm_desktop_test::state_of(app.account()).status = AccountStatus{"x@y.example", "\u00dfen"};
  pass();
  EXPECT_FALSE(find("account-loading")->isVisible());
  // The full upper-case mapping turns the single letter ß into two, so the avatar shows "SS".
  EXPECT_EQ(find<QLabel>("account-avatar")->text(), QString("SS"));
  EXPECT_EQ(find<ui::ElidedLabel>("account-name")->full_text(), QString::fromUtf8("\u00dfen"));
  EXPECT_EQ(find<ui::ElidedLabel>("account-email")->full_text(), QString("x@y.example"));
  EXPECT_EQ(find("nav-account")->accessibleName(), QString::fromUtf8("\u00dfen \u00b7 x@y.example"));
  // The cast is unchecked and relies on the link having an opacity effect set in both states.
  auto opacity = [&] { return static_cast<QGraphicsOpacityEffect*>(find("account-logout")->graphicsEffect())->opacity(); };
  EXPECT_EQ(opacity(), 1.0);

  // While a sign-in runs the link is dimmed, and its click signs nobody out.
  tsm_desktop_test::state_of(app.account()).login_running = true;
  pass();
  EXPECT_EQ(opacity(), 0.5);
  // The dimmed link still receives the click, so the unchanged number is what shows that no
  // sign-out was begun.
  const Generation gen = account().auth_generation;
  QTest::mouseClick(find("account-logout"), Qt::LeftButton);
  tsm_desktop_test::finish_background_work();
  EXPECT_EQ(account().auth_generation, gen);
  EXPECT_TRUE(account().signed_in);
}

}  // namespace
}  // namespace tsm_studio_test

// The records of a shared book read from the companion's answers, and the texts made of them.

#include <gtest/gtest.h>

#include "common/strict_json.h"
#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/collab_records.h"

namespace {

using namespace tessomar_desktop::collab;
namespace jobs = tessomar_desktop::jobs;
using tessomar_desktop::Failure;
using tessomar_desktop::FailureKind;

// Checks how the companion's JSON answers become status, sync, invite and session values, and
// which text the author gets for each. Most tests run a table of inputs through one function and
// print the failing row's input or key. Expected texts are partly written out in Chinese and
// partly looked up by key, so they rely on the language switch being off, and the one test that
// turns it on turns it back. Ages are measured against this fixed moment in milliseconds, which
// keeps the one-minute border exact.
constexpr std::int64_t kNow = 1'800'000'000'000;

// The code is set afterwards, so a test can also build a failure without one.
Failure failure(std::optional<std::string> code, std::string message) {
  Failure f = Failure::of(FailureKind::refused, std::move(message));
  f.code = std::move(code);
  return f;
}

// The number in each expected status is peers minus named collaborators: 5 peers and 2 names leave
// 3, while 1 peer and 2 names give 0, not a negative or wrapped count. An age of 59,999 ms is
// still "just now" and 60,000 ms is one minute; a time an hour ahead also reads as "just now", and
// a missing one as unknown. Fields the reader does not know are ignored.
TEST(CollabStatus, ReadsTheAnswerAndCountsTheUnnamed) {
  const i18n::Phrase unknown = i18n::Phrase::of("collab.synced_unknown");
  const i18n::Phrase just_now = i18n::Phrase::of("collab.synced_just_now");
  const i18n::Phrase one_minute = i18n::Phrase::of("collab.synced_minutes", {i18n::Phrase::arg("n", "1")});
  EXPECT_EQ(one_minute.text(), "1 分钟前");
  const struct {
    std::string answer;
    CollabStatus want;
  } cases[] = {
      {R"({"enabled":true})", {{}, unknown, std::nullopt, 0, true, OnlineAction::none}},
      {R"({"enabled":true,"peers":[1,2,3,4,5],"collaborators":[{"name":"甲"},{"name":"乙","x":1}],
           "synced_at":)" + std::to_string(kNow - 59'999) + R"(,"online_action":"host","room_unreadable":null,"later":7})",
       {{"甲", "乙"}, just_now, std::nullopt, 3, true, OnlineAction::host}},
      {R"({"enabled":false,"peers":[1],"collaborators":[{"name":"甲"},{"name":"乙"}],"synced_at":)" +
           std::to_string(kNow - 60'000) + R"(,"online_action":"rejoin","room_unreadable":"坏了"})",
       {{"甲", "乙"}, one_minute, "坏了", 0, false, OnlineAction::rejoin}},
      // Only the exact words go online by themselves.
      {R"({"enabled":true,"online_action":"Host","synced_at":)" + std::to_string(kNow + 3'600'000) + "}",
       {{}, just_now, std::nullopt, 0, true, OnlineAction::none}},
      {R"({"enabled":true,"online_action":"join"})", {{}, unknown, std::nullopt, 0, true, OnlineAction::none}},
      {R"({"enabled":true,"online_action":null})", {{}, unknown, std::nullopt, 0, true, OnlineAction::none}},
  };
  for (const auto& c : cases) {
    StatusRead read = parse_status(tsm_test::parse_json(c.answer), kNow);
    // Stops the test here on a failed read, because the next line dereferences the status.
    ASSERT_TRUE(read.status) << c.answer << ": " << read.error;
    EXPECT_EQ(*read.status, c.want) << c.answer;
  }
}

// One bad field refuses the whole answer, even beside a good "enabled". A field given twice, a
// fractional or negative peer and a time given as text are all refused.
TEST(CollabStatus, AnAnswerOfTheWrongShapeIsNeverPartlyUsed) {
  const struct {
    const char* answer;
    const char* names;
  } cases[] = {
      {R"({"peers":[]})", "enabled"},
      {R"({"enabled":"true"})", "enabled"},
      {R"({"enabled":true,"enabled":true})", "enabled"},
      {R"({"enabled":true,"collaborators":[{"nom":"甲"}]})", "name"},
      {R"({"enabled":true,"peers":[1.5]})", "peers"},
      {R"({"enabled":true,"peers":[-1]})", "peers"},
      {R"({"enabled":true,"synced_at":"today"})", "synced_at"},
      {R"([true])", "这份记录"},
  };
  for (const auto& c : cases) {
    StatusRead read = parse_status(tsm_test::parse_json(c.answer), kNow);
    EXPECT_FALSE(read.status) << c.answer;
    EXPECT_NE(read.error.text().find("读不懂 status 的结果"), std::string::npos) << read.error;
    // The error has to name the field at fault; for an answer that is no object there is no field,
    // so it names the record as a whole.
    EXPECT_NE(read.error.text().find(c.names), std::string::npos) << c.answer << ": " << read.error;
  }
}

// Any of the lists or the baseline warning can make notes: the first report has them through its
// lists, the last good one through the warning alone, and a bare "synced" has none.
TEST(SyncReport, ReadsTheReportAndTellsWhetherItHasNotes) {
  SyncRead full = parse_sync(tsm_test::parse_json(R"({"synced":true,"emptied":["a"],"trashed":["b","c"],"unknown":[],"baseline_warning":null})"));
  ASSERT_TRUE(full.report) << full.error;
  EXPECT_EQ(*full.report, (SyncReport{{"a"}, {"b", "c"}, {}, std::nullopt}));
  EXPECT_TRUE(full.report->has_notes());
  EXPECT_FALSE(parse_sync(tsm_test::parse_json(R"({"synced":true})")).report->has_notes());
  EXPECT_TRUE(parse_sync(tsm_test::parse_json(R"({"synced":true,"baseline_warning":"磁盘满"})")).report->has_notes());
  // "synced" is required and the lists hold only texts. A list may be left out but not be null,
  // unlike the baseline warning, which is null in the full report above.
  for (const char* bad : {R"({"emptied":[]})", R"({"synced":true,"trashed":[1]})", R"({"synced":true,"unknown":null})"}) {
    SyncRead read = parse_sync(tsm_test::parse_json(bad));
    EXPECT_FALSE(read.report) << bad;
    EXPECT_NE(read.error.text().find("读不懂 sync 的结果"), std::string::npos) << read.error;
  }
}

TEST(CollabTexts, FailuresOfCollabCommands) {
  const struct {
    std::optional<std::string> code;
    const char* key;
  } cases[] = {
      {"collab.locked", "collab.err_locked"},           {"collab.lineage", "collab.err_lineage"},
      {"collab.other_book", "collab.err_other_book"},   {"collab.self_merge", "collab.err_self"},
      {"collab.not_project", "collab.err_not_project"}, {"collab.session_active", "join.err_session_active"},
      {"collab.no_login", "collab.err_no_login"},
  };
  // Whole phrases are compared, so a known code must give its own text without the failure's
  // message "m".
  for (const auto& c : cases) EXPECT_EQ(collab_error_text(failure(c.code, "m")), i18n::Phrase::of(c.key)) << *c.code;
  // Codes match by exact case: the capital L makes this one unknown, and the general text with the
  // message is used.
  EXPECT_EQ(collab_error_text(failure("collab.Locked", "锁住了")).text(), "协作这一步没能完成：锁住了");
  EXPECT_EQ(collab_error_text(failure(std::nullopt, "")).text(), "协作这一步没能完成：");
}

TEST(CollabTexts, TheSessionInOneLine) {
  EXPECT_EQ(parse_phase("catching_up"), SessionPhase::catching_up);
  // An unknown or differently cased word is kept as its own phase, which the table below shows
  // raising the alarm.
  EXPECT_EQ(parse_phase("Online"), SessionPhase::unknown);
  EXPECT_EQ(parse_phase(""), SessionPhase::unknown);
  const struct {
    std::optional<SessionPhase> phase;
    std::size_t present;
    const char* text;
    bool alarm;
  } cases[] = {
      {std::nullopt, 2, "协作已开 · 暂时没连上", false},
      {SessionPhase::online, 0, "已连线，正在同步 · 还没有人连进来", false},
      {SessionPhase::catching_up, 2, "正在补齐落下的进度… · 在线 2 人", false},
      {SessionPhase::offline, 3, "暂时连不上。你照常写，通了会自动补上", false},
      {SessionPhase::stopped, 0, "这条路走不通了", true},
      {SessionPhase::unknown, 1, "状态读不出来（砚舟命令行与桌面版本可能对不上）", true},
  };
  // The number present is shown only while online or catching up: no session with 2 and offline
  // with 3 both leave it out. Only the stopped and unknown phases raise the alarm.
  for (const auto& c : cases) EXPECT_EQ(session_line(c.phase, c.present), std::make_pair(std::string(c.text), c.alarm)) << c.text;
  // The switch is global to the process, so it is set back below; EXPECT_EQ does not end the test
  // on a mismatch, and the reset still runs.
  i18n::EN = true;
  EXPECT_EQ(session_line(SessionPhase::online, 1).first, "Online, syncing \u00b7 1 online");
  i18n::EN = false;
}

// An empty key means nothing is said: the session ended well, or it began by itself and never got
// online. Once it has been online, an end with an error is told whoever started it.
TEST(CollabTexts, WhatIsSaidWhenASessionEnds) {
  const LastError active{"collab.session_active", "另一处"};
  const LastError plain{std::nullopt, "中继坏了"};
  const struct {
    bool ok, author, ever;
    std::optional<LastError> error;
    std::optional<std::string_view> key;
  } cases[] = {
      {true, true, true, plain, std::nullopt},
      {false, false, false, plain, std::nullopt},
      {false, false, true, active, "join.err_session_active"},
      {false, false, true, plain, "join.err_session_died"},
      {false, true, false, std::nullopt, "join.err_never_online"},
      {false, true, false, LastError{"x", ""}, "join.err_never_online"},
      // A join is the author's own doing: its end is always told.
      {false, true, true, active, "join.err_session_active"},
      {false, true, true, plain, "join.err_session_died"},
      // Signed out, a join started by the author says so in the author's language.
      {false, true, false, LastError{"collab.no_login", "已经退出登录"}, "collab.err_no_login"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> said = session_end_text(c.ok, c.author, c.ever, c.error);
    EXPECT_EQ(said, c.key ? std::optional<std::string>(i18n::tr(*c.key)) : std::nullopt) << c.key.value_or("none");
  }
  // Kept out of the table because the text carries the message, not a plain key. The same error
  // after having been online gives "join.err_session_died" instead.
  EXPECT_EQ(session_end_text(false, true, false, plain), "协作这一步没能完成：中继坏了");
}

TEST(CollabTexts, LandingsInvitesAndMembers) {
  const struct {
    Landing landing;
    std::uint64_t skipped;
    const char* key;
  } landings[] = {
      {Landing::opened, 0, "join.landed"},                {Landing::opened, 2, "join.landed_partial"},
      {Landing::open_already, 0, "join.landed_reopen"},   {Landing::open_already, 1, "join.landed_partial_reopen"},
      {Landing::busy_elsewhere, 0, "join.landed_go_open"}, {Landing::busy_elsewhere, 4, "join.landed_partial_go_open"},
      {Landing::nothing, 0, "join.landed_empty_book"},     {Landing::nothing, 3, "join.landed_none"},
  };
  // Any skipped entry picks the partial wording, whether 1 or 4. When nothing landed, the count
  // separates an empty book (0) from one whose entries were all skipped (3).
  for (const auto& c : landings) EXPECT_EQ(landed_key(c.landing, c.skipped), c.key) << c.key;
  const struct {
    const char* answer;
    std::optional<std::pair<std::string, bool>> want;
  } invites[] = {
      {R"({"link":"tessomar://j/x","published":true})", std::pair<std::string, bool>{"tessomar://j/x", true}},
      {R"({"link":"tessomar://j/x","published":"yes"})", std::pair<std::string, bool>{"tessomar://j/x", false}},
      {R"({"error":{"code":"collab.invite_unpublished"},"link":"l"})", std::pair<std::string, bool>{"l", false}},
      {R"({"link":""})", std::nullopt},
      {R"({"link":3})", std::nullopt},
  };
  for (const auto& c : invites) {
    const std::optional<InviteAnswer> read = read_invite(tsm_test::parse_json(c.answer));
    // A link is kept even beside an error object, but an empty or non-text link gives no answer at
    // all. Only a real true counts as published; the text "yes" does not.
    EXPECT_EQ(read ? std::optional(std::pair{read->link, read->published}) : std::nullopt, c.want) << c.answer;
  }
  // Without a name the label is the first eight characters and an ellipsis, which is added to a
  // shorter id too.
  EXPECT_EQ(member_label("abcdefghij", std::nullopt), "abcdefgh\u2026");
  EXPECT_EQ(member_label("abc", std::nullopt), "abc\u2026");
  EXPECT_EQ(member_label("abc", "丙"), "丙");
}

}  // namespace

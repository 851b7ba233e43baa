// What joining reads from the companion: link facts, refused links, join stream lines, and the
// texts of the server line, the landing and the end of a join.

#include <gtest/gtest.h>

#include "common/strict_json.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/join_records.h"

namespace tessomar_desktop::rooms {
namespace {

jobs::Value json(std::string_view text) { return tessomar_common::strict_json::parse(text).value(); }

TEST(JoinRecords, LinkFacts) {
  const struct {
    const char* answer;
    std::optional<LinkFacts> facts;
  } cases[] = {
      {R"({"room":"R","relay":"/srv/relay","self_hosted":true})", LinkFacts{"R", "/srv/relay", true}},
      {R"({"room":"R","relay":"","self_hosted":false})", LinkFacts{"R", "", false}},
      // Fields of the wrong type count as not said.
      {R"({"room":"R","relay":7,"self_hosted":"yes"})", LinkFacts{"R", std::nullopt, std::nullopt}},
      // No room, whatever else is said, gives no facts.
      {R"({"room":"","relay":"/srv/relay","self_hosted":true})", std::nullopt},
      {R"({"room":5})", std::nullopt},
      {R"({"relay":"/srv/relay"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_link_facts(json(c.answer)), c.facts) << c.answer;
}

TEST(JoinRecords, RefusedLinkTexts) {
  const auto text = [](std::optional<std::string> code, std::string message = "why") {
    return link_problem_text(jobs::JobFailure{jobs::FailureKind::refused, std::move(message), std::move(code), std::nullopt});
  };
  const std::pair<const char*, const char*> known[] = {
      {"link.not_ours", "join.err_not_ours"},   {"link.too_long", "join.err_too_long"},
      {"link.truncated", "join.err_truncated"}, {"link.bad_room", "join.err_bad_link"},
      {"link.bad_secret", "join.err_bad_link"}, {"link.bad_relay", "join.err_bad_relay"},
      {"link.no_stdin", "join.err_process"},
  };
  for (const auto& [code, key] : known) EXPECT_EQ(text(code), i18n::tr(key)) << code;
  // A runner failure, an unknown or differently cased code, or none: the message in the other text.
  for (const std::optional<std::string>& code : {std::optional<std::string>("job.timeout"), std::optional<std::string>("LINK.NOT_OURS"),
                                                 std::optional<std::string>()}) {
    EXPECT_EQ(text(code, "took too long"), i18n::trf("join.err_other", {{"e", "took too long"}})) << code.value_or("none");
  }
}

TEST(JoinRecords, ServerLine) {
  const std::string link = "tessomar://join/a/b/c";
  const auto facts = [](std::optional<std::string> relay, std::optional<bool> self) {
    return std::optional<LinkFacts>(LinkFacts{"ROOM", std::move(relay), self});
  };
  const std::string room = i18n::trf("join.from_link_room", {{"id", "ROOM"}});
  const std::string reading(i18n::tr("join.from_link_reading"));
  const struct {
    const char* name;
    std::optional<LinkFacts> facts;
    bool reading;
    std::string field;
    ServerLine line;
  } cases[] = {
      {"official relay: inside the details", facts("/r", false), false, link,
       {i18n::trf("join.from_link_relay", {{"r", "/r"}}), false, false, room}},
      {"owner's own relay: outside, warning", facts("/r", true), false, link,
       {i18n::trf("join.from_link_relay_self", {{"r", "/r"}}), true, true, room}},
      {"not said", facts("/r", std::nullopt), false, link,
       {i18n::trf("join.from_link_relay_unsure", {{"r", "/r"}}), true, false, room}},
      {"no relay", facts(std::nullopt, std::nullopt), false, link, {std::string(i18n::tr("join.from_link_no_relay")), true, false, room}},
      {"still reading", std::nullopt, true, link, {reading, true, false, std::nullopt}},
      {"read, nothing learned", std::nullopt, false, link,
       {std::string(i18n::tr("join.from_link_unreadable")), true, false, std::nullopt}},
      // One character edited: the facts no longer belong to the field.
      {"edited", facts("/r", true), false, link + "x", {reading, true, false, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(server_line(link, c.facts, c.reading, c.field), c.line) << c.name;
}

TEST(JoinRecords, JoinStreamLines) {
  JoinEvent landed = read_join_event(R"({"event":"landed","entries":12,"skipped":["a","b"]})");
  EXPECT_EQ(landed.kind, JoinEvent::Kind::landed);
  EXPECT_EQ(landed.entries, 12u);
  EXPECT_EQ(landed.skipped, 2u);
  // Counts of the wrong type count as none.
  JoinEvent odd = read_join_event(R"({"event":"landed","entries":-3,"skipped":"a"})");
  EXPECT_EQ(odd.entries, 0u);
  EXPECT_EQ(odd.skipped, 0u);
  // The error rides on any line, an event or none.
  JoinEvent stopped =
      read_join_event(R"({"event":"phase","phase":"stopped","error":{"code":"collab.session_active","message":"busy"}})");
  EXPECT_EQ(stopped.kind, JoinEvent::Kind::phase);
  EXPECT_EQ(stopped.text, "stopped");
  EXPECT_EQ(stopped.error, (StreamError{"collab.session_active", "busy"}));
  EXPECT_EQ(read_join_event(R"({"error":{"code":7}})").error, (StreamError{std::nullopt, ""}));
  EXPECT_EQ(read_join_event("not json").kind, JoinEvent::Kind::none);
  EXPECT_EQ(read_join_event(R"({"event":"presence_name"})").kind, JoinEvent::Kind::other);
  EXPECT_TRUE(phase_reached_room("catching_up"));
  EXPECT_FALSE(phase_reached_room("Online"));
}

TEST(JoinRecords, LandingAndEndTexts) {
  const struct {
    Landing landing;
    std::uint64_t skipped;
    const char* key;
  } landings[] = {
      {Landing::open_now, 0, "join.landed"},          {Landing::open_now, 2, "join.landed_partial"},
      {Landing::already_open, 0, "join.landed_reopen"}, {Landing::already_open, 1, "join.landed_partial_reopen"},
      {Landing::busy, 0, "join.landed_go_open"},      {Landing::busy, 4, "join.landed_partial_go_open"},
      {Landing::nothing, 0, "join.landed_empty_book"}, {Landing::nothing, 3, "join.landed_none"},
  };
  for (const auto& c : landings) EXPECT_EQ(landed_key(c.landing, c.skipped), c.key) << c.key;

  const StreamError active{"collab.session_active", "x"};
  const StreamError said{"collab.no_relay", "no relay here"};
  EXPECT_EQ(join_end_text(true, false, said), std::nullopt);
  EXPECT_EQ(join_end_text(false, true, active), std::string(i18n::tr("join.err_session_active")));
  EXPECT_EQ(join_end_text(false, true, said), std::string(i18n::tr("join.err_session_died")));
  EXPECT_EQ(join_end_text(false, false, std::nullopt), std::string(i18n::tr("join.err_never_online")));
  EXPECT_EQ(join_end_text(false, false, StreamError{"x", ""}), std::string(i18n::tr("join.err_never_online")));
  EXPECT_EQ(join_end_text(false, false, said), i18n::trf("collab.err_other", {{"e", "no relay here"}}));
}

}  // namespace
}  // namespace tessomar_desktop::rooms

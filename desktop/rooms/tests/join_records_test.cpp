// What joining reads from the companion about an invitation link: its facts, its refusal, and the
// join dialog's server line.

#include <gtest/gtest.h>

#include "common/strict_json.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/join_records.h"

namespace tessomar_desktop::rooms {
namespace {

// Checks three steps of joining by link: reading the companion's facts about it, turning a refusal
// into a text, and choosing the server line of the dialog. The facts read in the first step are
// the input of the last, where they count only while the field still holds the link they were read
// for. The functions are called directly with made-up values, so no window or companion is needed.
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
  // An empty relay is kept as an empty text, which differs from a relay that is missing or of the
  // wrong type.
  for (const auto& c : cases) EXPECT_EQ(read_link_facts(json(c.answer)), c.facts) << c.answer;
}

TEST(JoinRecords, RefusedLinkTexts) {
  // Known codes are tried with the message "why", which must not show up in their fixed texts.
  const auto text = [](std::optional<std::string> code, std::string message = "why") {
    return link_problem_text(Failure{FailureKind::refused, std::move(message), std::move(code), std::nullopt}).text();
  };
  const std::pair<const char*, const char*> known[] = {
      {"link.not_ours", "join.err_not_ours"},   {"link.too_long", "join.err_too_long"},
      {"link.truncated", "join.err_truncated"}, {"link.bad_room", "join.err_bad_link"},
      {"link.bad_secret", "join.err_bad_link"}, {"link.bad_relay", "join.err_bad_relay"},
      {"link.no_stdin", "join.err_process"},
  };
  // Several codes may share one text: a bad room and a bad secret both read as a bad link.
  for (const auto& [code, key] : known) EXPECT_EQ(text(code), i18n::tr(key)) << code;
  // A runner failure, an unknown or differently cased code, or none: the message in the other text.
  for (const std::optional<std::string>& code : {std::optional<std::string>("job.timeout"), std::optional<std::string>("LINK.NOT_OURS"),
                                                 std::optional<std::string>()}) {
    EXPECT_EQ(text(code, "took too long"), i18n::trf("join.err_other", {{"e", "took too long"}})) << code.value_or("none");
  }
}

// Of the two flags, the owner's own relay sets both, an official one neither, and every other case
// only the first.
TEST(JoinRecords, ServerLine) {
  const std::string link = "tessomar://join/a/b/c";
  const auto facts = [](std::optional<std::string> relay, std::optional<bool> self) {
    return std::optional<LinkFacts>(LinkFacts{"ROOM", std::move(relay), self});
  };
  // Expected wherever the facts belong to the link in the field, even when they name no relay.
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
  // The edited case passes reading as false and still expects the reading text: a field that
  // differs from the link outweighs both the facts and the flag.
  for (const auto& c : cases) EXPECT_EQ(server_line(link, c.facts, c.reading, c.field), c.line) << c.name;
}

}  // namespace
}  // namespace tessomar_desktop::rooms

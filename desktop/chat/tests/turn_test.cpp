// How the answer stream changes a turn, what storing an answer sends, and what the chat page
// decides to show.

#include <gtest/gtest.h>

#include "desktop/chat/chat_calls.h"
#include "desktop/chat/pieces.h"
#include "desktop/chat/turn.h"
#include "desktop/i18n/i18n.h"

namespace {

using namespace tessomar_desktop::chat;


// The default key and generation are the ones feed uses, so a plain feed reaches this turn.
std::vector<Turn> one_waiting(std::uint64_t key = 7, std::uint64_t generation = 1) {
  Turn t;
  t.key = key;
  t.answer = Waiting{};
  t.stream_generation = generation;
  return {t};
}

// Takes a raw line through both steps, reading it and landing it on turn 7, and returns whether
// the turn changed.
bool feed(std::vector<Turn>& turns, const std::string& line, std::uint64_t generation = 1) {
  return land_line(turns, 7, generation, read_stream_line(line));
}

// One turn goes from Waiting through Streaming to Answered, so the order of the steps matters.
TEST(AnswerStream, LinesSettleTheTurnOnce) {
  auto turns = one_waiting();
  // Not JSON, empty, an array, a number, an empty or non-text delta, a repeated field: nothing.
  for (const char* ignored : {"nope", "", "[1]", "3", "{\"event\":\"delta\",\"s\":\"\"}", "{\"event\":\"delta\",\"s\":1}",
                              "{\"event\":\"other\"}", "{\"event\":\"delta\",\"s\":\"a\",\"s\":\"b\"}"}) {
    EXPECT_FALSE(feed(turns, ignored)) << ignored;
  }
  // Ignored lines must not even start an empty Streaming answer.
  EXPECT_EQ(turns[0].answer, AnswerState(Waiting{}));
  for (const char* piece : {"a", "b", "c"}) EXPECT_TRUE(feed(turns, std::string("{\"event\":\"delta\",\"s\":\"") + piece + "\"}"));
  EXPECT_EQ(turns[0].answer, AnswerState(Streaming{"abc"}));
  // The final text replaces the streamed one instead of being added to it: "abc" gives way to "
  // xyz  ", trimmed to "xyz". Each source is a number, a project path and a card id.
  EXPECT_TRUE(feed(turns, "{\"event\":\"done\",\"\xe8\xaf\x9d\":\"  xyz  \",\"\xe5\x87\xba\xe5\xa4\x84\":[[1,\"/p\",\"c\"]]}"));
  EXPECT_EQ(turns[0].answer, AnswerState(Answered{"xyz", {{1, "/p", "c"}}}));
  // Settled: later lines and the end change nothing.
  EXPECT_FALSE(feed(turns, "{\"event\":\"delta\",\"s\":\"late\"}"));
  // On an open turn this error would give a failure; here it must not take away the finished
  // answer.
  EXPECT_FALSE(feed(turns, "{\"error\":{\"code\":\"busy\"}}"));
  EXPECT_FALSE(land_stream_end(turns, 7, 1, false));
  EXPECT_FALSE(land_line(turns, 8, 1, Delta{"x"}));  // a turn that is gone
}

TEST(AnswerStream, FinalLinesAndEndsGiveTheirFailures) {
  struct Case {
    std::string line;  // empty: the stream ends instead
    // Read only when the line is empty; in the other cases its value does not matter.
    bool ended_well;
    AnswerState want;
  };
  const auto tr = [](const char* key) { return i18n::Phrase::of(key); };
  // A blank text and a missing one fail differently, and only the missing one offers a retry.
  // Malformed sources are dropped while the text is kept. An error wins over a "done" in the same
  // line, and its own message is shown for ai.no_engine but not for ai.need_login.
  const Case cases[] = {
      {"{\"event\":\"done\",\"\xe8\xaf\x9d\":\"   \"}", false, Failed{tr("chat.answer_empty"), FailAction::none}},
      {"{\"event\":\"done\"}", false, Failed{tr("chat.answer_bad_shape"), FailAction::retry}},
      {"{\"event\":\"done\",\"\xe8\xaf\x9d\":\"t\",\"\xe5\x87\xba\xe5\xa4\x84\":\"x\"}", false, Answered{"t", {}}},
      {"{\"event\":\"done\",\"\xe8\xaf\x9d\":\"t\",\"\xe5\x87\xba\xe5\xa4\x84\":[[1,\"p\"]]}", false, Answered{"t", {}}},
      {"{\"error\":{\"code\":\"ai.need_login\",\"message\":\"m\"}}", false,
       Failed{tr("chat.answer_needs_login"), FailAction::sign_in}},
      {"{\"error\":{\"code\":\"capability_disabled\"}}", false, Failed{tr("chat.answer_paused"), FailAction::retry}},
      {"{\"error\":{\"code\":\"busy\"}}", false, Failed{tr("chat.answer_busy"), FailAction::none}},
      {"{\"error\":{\"code\":\"ai.no_engine\",\"message\":\"no engine\"}}", false, Failed{i18n::Phrase("no engine"), FailAction::none}},
      {"{\"error\":{\"code\":\"x\"}}", false, Failed{tr("chat.answer_failed"), FailAction::none}},
      {"{\"error\":\"text\",\"event\":\"done\"}", false, Failed{tr("chat.answer_failed"), FailAction::none}},
      {"", true, Failed{tr("chat.answer_no_ending"), FailAction::none}},
      {"", false, Failed{tr("chat.answer_failed"), FailAction::none}},
  };
  for (const Case& c : cases) {
    auto turns = one_waiting();
    // Starts every case from a partly streamed answer, which also shows that the outcome replaces
    // "so far" and does not keep it.
    feed(turns, "{\"event\":\"delta\",\"s\":\"so far\"}");
    const bool changed = c.line.empty() ? land_stream_end(turns, 7, 1, c.ended_well) : feed(turns, c.line);
    EXPECT_TRUE(changed) << c.line;
    EXPECT_EQ(turns[0].answer, c.want) << c.line;
  }
}

TEST(AnswerStream, AnOlderStreamNeverTouchesTheRetriedAnswer) {
  auto turns = one_waiting(7, 2);  // asked again: the second stream is the turn's
  // The key 7 fits but generation 1 is not the turn's 2, so the line is dropped. Matching by key
  // alone would turn the retried answer into a failure.
  EXPECT_FALSE(feed(turns, "{\"error\":{\"code\":\"busy\"}}", 1));
  EXPECT_FALSE(land_stream_end(turns, 7, 1, false));
  EXPECT_EQ(turns[0].answer, AnswerState(Waiting{}));
  EXPECT_TRUE(feed(turns, "{\"event\":\"delta\",\"s\":\"new\"}", 2));
  EXPECT_EQ(turns[0].answer, AnswerState(Streaming{"new"}));
}

TEST(AnswerRecord, OnlyAFinishedStoredAnswerNotYetStored) {
  Turn t;
  t.turn_id = "t1";
  t.answer = Answered{"a [1]", {{1, "/p", "c"}}};
  // A record comes back only for an answer with text, on a turn that has an id and is neither
  // stored nor being stored.
  auto record = answer_record(t);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->turn_id, "t1");
  EXPECT_EQ(record->sources, "[[1,\"/p\",\"c\"]]");
  t.answer = Answered{"a", {}};
  // No sources are still sent as an empty JSON array, not as an empty string.
  EXPECT_EQ(answer_record(t)->sources, "[]");

  // Six copies of a turn that is due, each then spoiled in one way, so each refusal has a single
  // cause.
  std::vector<Turn> not_due(6, t);
  not_due[0].answer = Streaming{"a"};
  not_due[1].answer = Failed{i18n::Phrase("m"), FailAction::retry};
  not_due[2].answer = Answered{"  ", {}};
  not_due[3].turn_id.reset();
  not_due[4].answer_recorded = true;  // also every turn reopened from the history
  // Storing is already under way, so a second record would send the same answer twice.
  not_due[5].answer_recording = true;
  for (const Turn& n : not_due) EXPECT_FALSE(answer_record(n));
}

TEST(ChatPieces, SourceLinesAndCitationMarks) {
  // Both parts are trimmed, and the separator appears only when both have something left.
  EXPECT_EQ(source_line("Book", ""), "Book");
  EXPECT_EQ(source_line(" ", "\t"), "");
  EXPECT_EQ(source_line("  Book ", " a/b.md "), "Book / a/b.md");

  const std::string text = "[1] [23] [] [a] [4";
  // A mark holds its start, the position just past its end, and its number: "[23]" starts at 4 and
  // ends before 8. Empty, non-numeric and unclosed brackets give no mark.
  EXPECT_EQ(citation_marks(text), (std::vector<CitationMark>{{0, 3, 1}, {4, 8, 23}}));
  EXPECT_EQ(citation_marks("[[5]]"), (std::vector<CitationMark>{{1, 4, 5}}));
  // The first number has 21 digits, too many for 64 bits, and is skipped without stopping the
  // search. Its 23 bytes and a space put the next mark at 24.
  EXPECT_EQ(citation_marks("[123456789012345678901] [2]"), (std::vector<CitationMark>{{24, 27, 2}}));
  EXPECT_EQ(citation_marks("\xe9\x9b\xa8[3]"), (std::vector<CitationMark>{{3, 6, 3}}));  // bytes, not characters
}

TEST(ChatPieces, CardsOfATurn) {
  std::vector<AskHit> hits(7);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    hits[i].card_id = "c" + std::to_string(i);
    hits[i].project_path = "/p";
    // Hits 0 to 5 belong to A and only hit 6 to B.
    hits[i].project_name = i == 6 ? "B" : "A";
  }
  const std::vector<AskHit> five(hits.begin(), hits.begin() + 5);
  EXPECT_EQ(cards_of_turn(five, nullptr, std::nullopt, false).shown, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(cards_of_turn(five, nullptr, std::nullopt, false).left_out, 2u);
  EXPECT_EQ(cards_of_turn(five, nullptr, std::nullopt, true).shown.size(), 5u);

  const std::vector<Source> two{{3, "/p", "c4"}, {1, "/p", "c1"}};
  const LaidOut cited = cards_of_turn(hits, &two, std::nullopt, false);
  // The cited hits 1 and 4 come first, though the sources list c4 before c1. Hit 0, the first
  // uncited one, fills up to three, leaving 4 of 7.
  EXPECT_EQ(cited.shown, (std::vector<std::size_t>{1, 4, 0}));
  EXPECT_EQ(cited.left_out, 4u);

  const std::vector<Source> other_project{{1, "/p", "c6"}};
  const LaidOut filtered = cards_of_turn(hits, &other_project, std::string("A"), false);
  // A cited hit stays visible even when the filter names another project: 6 is in B, yet it leads
  // the hits of A.
  EXPECT_EQ(filtered.shown, (std::vector<std::size_t>{6, 0, 1}));
  EXPECT_EQ(filtered.left_out, 4u);  // the six of A less the two shown
  const LaidOut only_b = cards_of_turn(hits, nullptr, std::string("B"), false);
  EXPECT_EQ(only_b.shown, (std::vector<std::size_t>{6}));
  EXPECT_EQ(only_b.left_out, 0u);

  const std::vector<Source> four{{1, "/p", "c0"}, {2, "/p", "c1"}, {3, "/p", "c2"}, {4, "/p", "c3"}};
  // Three is what uncited hits fill up to, not a limit on cited ones: all four are shown.
  EXPECT_EQ(cards_of_turn(hits, &four, std::nullopt, false).shown.size(), 4u);
}

TEST(ChatPieces, AgeGroupsAndFilterChips) {
  const std::int64_t now = 1'000'000'000'000, hour = 3'600'000;
  using G = AgeGroup;
  auto kinds = [](const auto& groups) {
    std::vector<G> out;
    for (const auto& g : groups) out.push_back(g.first);
    return out;
  };
  EXPECT_EQ(kinds(group_by_age(now, {now - 23 * hour, now - 6 * 24 * hour, now - 30 * 24 * hour})),
            (std::vector<G>{G::today, G::this_week, G::earlier}));
  // Only neighbours are joined and the given order is kept, so today comes up twice when an older
  // time stands between.
  EXPECT_EQ(kinds(group_by_age(now, {now - 23 * hour, now - 30 * 24 * hour, now - 2 * hour})),
            (std::vector<G>{G::today, G::earlier, G::today}));
  // A time in the future counts as today. INT64_MIN must not break the age: subtracting it from
  // now would overflow 64 bits.
  EXPECT_EQ(kinds(group_by_age(now, {now + hour, INT64_MIN})), (std::vector<G>{G::today, G::earlier}));
  EXPECT_EQ(group_by_age(now, {now, now})[0].second, (std::vector<std::size_t>{0, 1}));

  const std::vector<std::string> six{"1", "2", "3", "4", "5", "6"};
  Chips c = filter_chips(six, std::string("6"), false);
  // Four chips fit, and the chosen project keeps a place though it is sixth: the first three, then
  // index 5, which hides "4" and "5".
  EXPECT_EQ(c.shown, (std::vector<std::pair<std::size_t, std::string>>{{0, "1"}, {1, "2"}, {2, "3"}, {5, "6"}}));
  EXPECT_EQ(c.hidden, 2u);
  EXPECT_EQ(filter_chips(six, std::nullopt, true).shown.size(), 6u);
  EXPECT_EQ(filter_chips({"1", "2", "3", "4", "5"}, std::nullopt, false).hidden, 1u);
}

// Clearing every chat: the companion's refusal, a count that changed under it, or what it removed;
// an answer that is no object or repeats a field is none, so the page reloads instead of guessing.
TEST(ClearAll, TheAnswerIsRefusedChangedOrDone) {
  using calls::Cleared;
  // Values of the wrong kind are treated as absent: "yes" is not taken as true, and -1 gives no
  // count of removed chats.
  const struct {
    const char* answer;
    std::optional<Cleared> want;
  } cases[] = {
      {R"({"removed": 4})", Cleared{std::nullopt, false, 0, 4}},
      {R"({"changed": true, "would_remove": 5})", Cleared{std::nullopt, true, 5, std::nullopt}},
      {R"({"changed": "yes", "removed": -1})", Cleared{std::nullopt, false, 0, std::nullopt}},
      {R"({"error": {"message": "busy"}})", Cleared{"busy", false, 0, std::nullopt}},
      {R"({"removed": 4, "removed": 5})", std::nullopt},
      {R"([{"removed": 4}])", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Cleared> got = calls::read_cleared(tessomar_common::strict_json::parse(c.answer).value());
    // Stops the test on a mismatch, so the comparisons below never read a missing value; when both
    // are missing, the loop moves on.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.answer;
    if (!got) continue;
    EXPECT_EQ(got->refused, c.want->refused) << c.answer;
    EXPECT_EQ(got->changed, c.want->changed) << c.answer;
    EXPECT_EQ(got->would_remove, c.want->would_remove) << c.answer;
    EXPECT_EQ(got->removed, c.want->removed) << c.answer;
  }
}

}  // namespace

// The AI engine's and the embedding model's answers as the window reads them, and the engine
// panel's own rules (which card lights, the switch queue, a probe asked for during a switch),
// without Qt or a companion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/embed_records.h"
#include "desktop/settings/engine_records.h"

namespace {

namespace e = tessomar_desktop::engines;
namespace em = tessomar_desktop::embed;
using tessomar_desktop::Generation;
using tessomar_desktop::FailureKind;
using tessomar_desktop::Failure;
using tessomar_desktop::Fallible;
using tessomar_desktop::jobs::Value;

// Parses the text and wraps it as an answer that arrived, so a case that should be unreadable here
// is valid JSON of the wrong shape, not a parse error.
Fallible<Value> answer(const std::string& text) { return tsm_test::parse_json(text); }
Fallible<Value> failure(const std::string& message) {
  return Failure::of(FailureKind::failed, message);
}

// The language is a global shared by the tests, and the expectations of wording below depend on
// it. It is put back before each test because StatesLinesAndButtons ends with English still on.
struct EnglishOff : testing::Test {
  void SetUp() override { i18n::EN = false; }
};

using EngineRecords = EnglishOff;

TEST_F(EngineRecords, StatusSetsTheEngineOrTheErrorAndKeepsTheEngineOnAnError) {
  e::EnginePanel panel;
  panel.current_engine = "local";
  // A null default is a readable answer meaning that no engine is chosen: it clears the engine and
  // is no error. A missing key, tried below, is an error instead.
  e::apply_status(panel, answer(R"({"default": null})"));
  EXPECT_FALSE(panel.current_engine);
  EXPECT_FALSE(panel.status_error);

  panel.current_engine = "local";
  // The key missing, a number where a name belongs, and a list where an object belongs are treated
  // alike: the panel keeps "local" and gets the same fixed phrase.
  for (const char* bad : {"{}", R"({"default": 3})", "[]"}) {
    e::apply_status(panel, answer(bad));
    EXPECT_EQ(panel.current_engine, "local") << bad;
    EXPECT_EQ(panel.status_error, i18n::Phrase::of("engine.status_unreadable")) << bad;
  }
  // A readable answer must also clear the error the loop left behind, or the panel would go on
  // showing it beside a working engine.
  e::apply_status(panel, answer(R"({"default": "cloud", "address": null})"));
  EXPECT_EQ(panel.current_engine, "cloud");
  EXPECT_FALSE(panel.status_error);
  // When the call itself fails, its own message becomes the error as it stands, unlike the fixed
  // phrase for an answer that came but could not be read.
  e::apply_status(panel, failure("no companion"));
  EXPECT_EQ(panel.current_engine, "cloud");
  EXPECT_EQ(panel.status_error, i18n::Phrase("no companion"));
}

TEST_F(EngineRecords, ProbesAreFiledUnderTheirOwnEngineOrTheOneAsked) {
  // The probe is always asked of "local"; filed_under is the key the result must land on. A
  // why_prefix of nothing means the probe must carry no reason, and otherwise only the start is
  // compared, since the unreadable-answer text goes on after its opening bracket.
  struct Case {
    const char* what;
    Fallible<Value> result;
    std::string filed_under;
    std::optional<std::uint64_t> latency;
    std::optional<std::string> why_prefix;
  };
  std::vector<Case> cases;
  cases.push_back({"answered", answer(R"({"which":"local","url":"u","model":"m","latency_ms":42})"), "local", 42, {}});
  cases.push_back({"names the other engine", answer(R"({"which":"cloud","why":"not here"})"), "cloud", {}, "not here"});
  // An empty name falls back to the engine asked and keeps the latency of 5. With the name missing
  // altogether, as in the next case, the whole answer counts as unreadable and the same 5 is
  // dropped.
  cases.push_back({"empty which", answer(R"({"which":"","latency_ms":5})"), "local", 5, {}});
  cases.push_back({"no which", answer(R"({"latency_ms":5})"), "local", {}, "读不懂引擎的回话（"});
  // Latency is an unsigned whole number. A value of -1 or 1.5 is neither clamped nor rounded; it
  // makes the answer unreadable.
  cases.push_back({"negative latency", answer(R"({"which":"local","latency_ms":-1})"), "local", {}, "读不懂引擎的回话（"});
  cases.push_back({"fractional latency", answer(R"({"which":"local","latency_ms":1.5})"), "local", {}, "读不懂引擎的回话（"});
  cases.push_back({"failure", failure("refused"), "local", {}, "refused"});
  // A message of nothing but white space is no reason, so this probe ends with neither a latency
  // nor a why.
  cases.push_back({"blank failure", failure(" \n "), "local", {}, std::nullopt});
  for (const Case& c : cases) {
    // Each case gets a fresh panel, so a size of one proves that the result was not filed under
    // both the engine asked and the engine named.
    e::EnginePanel panel;
    e::file_probe(panel, "local", c.result);
    ASSERT_EQ(panel.probe_results.size(), 1u) << c.what;
    const auto& [name, probe] = *panel.probe_results.begin();
    EXPECT_EQ(name, c.filed_under) << c.what;
    EXPECT_EQ(probe.latency_ms, c.latency) << c.what;
    if (c.why_prefix) {
      ASSERT_TRUE(probe.why) << c.what;
      // rfind with position 0 can match only at the very start, which makes this a starts-with
      // check.
      EXPECT_EQ(probe.why->rfind(*c.why_prefix, 0), 0u) << c.what << ": " << *probe.why;
    } else {
      EXPECT_FALSE(probe.why) << c.what;
    }
  }
}

TEST_F(EngineRecords, AbilitiesLocalSituationAndInstallerAnswers) {
  // The first element has a speed in tokens and the second a time per piece, so each takes a
  // different branch of speed_text: 42.8 is rounded to 43, and the signed -3 is passed through as
  // it is.
  const auto list = e::abilities_of(
      answer(R"([{"活儿":"润色","模型":"m","装好了":true,"token每秒":42.8},{"活儿":"分析","装好了":false,"毫秒每段":-3}])"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(e::speed_text(list[0]), "43 t/s（≈40 字/秒）");
  EXPECT_FALSE(list[1].model);
  EXPECT_EQ(e::speed_text(list[1]), "-3 毫秒/段");
  // One element that cannot be read empties the list; so does a failure.
  EXPECT_TRUE(e::abilities_of(answer(R"([{"活儿":"润色","装好了":true},{"活儿":"分析"}])")).empty());
  // A single ability outside a list is not taken as a list of one.
  EXPECT_TRUE(e::abilities_of(answer(R"({"活儿":"润色","装好了":true})")).empty());
  EXPECT_TRUE(e::abilities_of(failure("x")).empty());

  using State = e::LocalSituation::State;
  const auto running = e::read_local_situation(tsm_test::parse_json(R"({"state":"跑着","地址":"http://127.0.0.1:8080","版本":"1.2"})"));
  ASSERT_TRUE(running);
  EXPECT_EQ(running->state, State::running);
  EXPECT_EQ(running->address, "http://127.0.0.1:8080");
  // A stopped engine is accepted with neither address nor version. A running one must have its
  // address: the first of the bad answers below has a version but no address and is refused.
  const auto stopped = e::read_local_situation(tsm_test::parse_json(R"({"state":"装了没跑"})"));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->state, State::installed_not_running);
  EXPECT_FALSE(stopped->version);
  for (const char* bad : {R"({"state":"跑着","版本":"1"})", R"({"state":"whatever"})", "{}", R"({"state":1})"}) {
    EXPECT_FALSE(e::read_local_situation(tsm_test::parse_json(bad))) << bad;
  }

  // The pair holds what has come first and the whole second. The extra parentheses keep the commas
  // of the type and the braces from splitting the macro's arguments.
  EXPECT_EQ(e::install_measure(answer(R"({"part_bytes":5,"bytes":9})")), (std::pair<std::uint64_t, std::uint64_t>{5, 9}));
  // Both numbers must be there, whole and not negative; otherwise there is no measure at all, not
  // a zero one.
  for (const char* bad : {R"({"part_bytes":-5,"bytes":9})", R"({"part_bytes":1.5,"bytes":9})", R"({"bytes":9})"}) {
    EXPECT_FALSE(e::install_measure(answer(bad))) << bad;
  }
  EXPECT_FALSE(e::install_measure(failure("x")));

  // Stands in for a finished download's output, one parsed value for each line it wrote.
  const auto lines = [](std::vector<std::string> texts) {
    std::vector<Value> out;
    for (const std::string& t : texts) out.push_back(tsm_test::parse_json(t));
    return Fallible<std::vector<Value>>(std::move(out));
  };
  const std::string no_reason(i18n::tr("engine.install_no_reason"));
  // The failure's text, none when done.
  const auto why = [](const Fallible<std::vector<Value>>& answer) -> std::optional<std::string> {
    Fallible<void> installed = e::install_failure(answer);
    if (installed) return std::nullopt;
    return installed.error().message;
  };
  // The completed event need not be the last line: an unrelated line after it does not undo it.
  EXPECT_EQ(why(lines({R"({"event":"completed"})", R"({"note":1})"})), std::nullopt);
  // A failed event outweighs a completed one before it. Its empty why is passed on as an empty
  // text; the no-reason wording is for a why that is missing, or for output that holds no event.
  EXPECT_EQ(why(lines({R"({"event":"completed"})", R"({"event":"failed","why":""})"})), "");
  EXPECT_EQ(why(lines({R"({"event":"failed"})"})), no_reason);
  EXPECT_EQ(why(lines({})), no_reason);
  EXPECT_EQ(why(Failure::of(FailureKind::timed_out, "late")), "late");
  // The kind must survive as well as the message, so that a caller can still tell a timeout from
  // other failures.
  EXPECT_EQ(e::install_failure(Failure::of(FailureKind::timed_out, "late")).error().kind, FailureKind::timed_out);
}

TEST_F(EngineRecords, TheLitEngineFollowsSwitchErrorCurrentLoadingThenProbes) {
  // One panel is used throughout, and each step sets a field that outranks those already set
  // without clearing them. Every changed result therefore shows which of two rules wins, and
  // reordering the steps would lose that.
  e::EnginePanel panel;
  EXPECT_EQ(e::lit_engine(panel), "cloud");
  e::file_probe(panel, "local", answer(R"({"which":"local","latency_ms":3})"));
  EXPECT_EQ(e::lit_engine(panel), "local");
  // While the status is being read no card lights, even though the local probe has answered;
  // guessing from probes waits until the reading is over.
  panel.status_loading = true;
  EXPECT_EQ(e::lit_engine(panel), std::nullopt);
  panel.current_engine = "cloud";
  EXPECT_EQ(e::lit_engine(panel), "cloud");
  panel.status_error = i18n::Phrase("bad");
  EXPECT_EQ(e::lit_engine(panel), std::nullopt);
  // A switch under way outranks even the status error: its target lights before the companion has
  // confirmed it.
  panel.switching = true;
  panel.switch_target = "local";
  EXPECT_EQ(e::lit_engine(panel), "local");

  e::EnginePanel unanswered;
  // This probe is filed but has a reason and no latency, so it does not count as answered, and the
  // fallback to cloud stands.
  e::file_probe(unanswered, "local", answer(R"({"which":"local","why":"down"})"));
  EXPECT_EQ(e::lit_engine(unanswered), "cloud");
}

TEST_F(EngineRecords, ClickingCardsAsksAndWithdrawsTheSwitchQuestion) {
  e::EnginePanel panel;
  // With no engine known, clicking cloud still asks, although lit_engine already lights cloud for
  // such a panel: the lit card is a guess, not the engine in use.
  EXPECT_TRUE(e::engine_clicked(panel, "cloud"));
  EXPECT_EQ(panel.pending_choice, "cloud");
  panel.current_engine = "cloud";
  panel.pending_choice.reset();
  EXPECT_TRUE(e::engine_clicked(panel, "local"));
  EXPECT_EQ(panel.pending_choice, "local");
  // Clicking the engine in use while a question is open withdraws it and reports a change. The
  // same click with no question open changes nothing, hence the false below.
  EXPECT_TRUE(e::engine_clicked(panel, "cloud"));
  EXPECT_FALSE(panel.pending_choice);
  EXPECT_FALSE(e::engine_clicked(panel, "cloud"));
}

TEST_F(EngineRecords, SwitchesQueueBehindTheRunningOneAndTheLastAskedWins) {
  e::EnginePanel panel;
  panel.current_engine = "cloud";
  // One ability is put in so that the later switch to cloud has something to clear.
  panel.local_abilities.push_back({"润色", "m", true, {}, {}});
  // A generation comes back when the switch is to be sent now. Nothing comes back when it is only
  // queued behind the running one, where a later request replaces an earlier one: local takes the
  // place of cloud.
  const auto first = e::switch_clicked(panel, "local");
  ASSERT_TRUE(first);
  EXPECT_FALSE(e::switch_clicked(panel, "cloud"));
  EXPECT_FALSE(e::switch_clicked(panel, "local"));
  EXPECT_EQ(e::lit_engine(panel), "local");

  // The first switch ends: the queued one goes out at once with the next generation.
  const auto end = e::finish_switch(panel, "local", *first, true);
  ASSERT_TRUE(end && end->next);
  EXPECT_EQ(end->next->first, "local");
  EXPECT_EQ(end->next->second, *first + 1);
  EXPECT_TRUE(end->read_abilities);
  // The local situation is not read yet because another switch follows; that waits for the last
  // one, whose end sets read_local.
  EXPECT_FALSE(end->read_local);
  EXPECT_TRUE(panel.switching);
  // An answer of an older generation changes nothing.
  EXPECT_FALSE(e::finish_switch(panel, "cloud", *first, true));
  const auto last = e::finish_switch(panel, "local", end->next->second, true);
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->next);
  EXPECT_TRUE(last->read_local);
  EXPECT_FALSE(panel.switching);
  EXPECT_EQ(panel.current_engine, "local");

  // To cloud: the abilities go at once and nothing local is read.
  const auto to_cloud = e::switch_clicked(panel, "cloud");
  const auto cloud_end = e::finish_switch(panel, "cloud", *to_cloud, true);
  EXPECT_TRUE(cloud_end->empty_abilities && !cloud_end->read_abilities && !cloud_end->read_local);
  EXPECT_TRUE(panel.local_abilities.empty());
  // A failed switch keeps the engine in use.
  const auto refused = e::switch_clicked(panel, "local");
  // The false says that the switch failed. Cloud was in use before it, so cloud must remain and
  // the target must not be taken over.
  e::finish_switch(panel, "local", *refused, false);
  EXPECT_EQ(panel.current_engine, "cloud");
}

TEST_F(EngineRecords, AProbeAskedForDuringASwitchLeavesNoCardChecking) {
  e::EnginePanel panel;
  // The generation is kept because finish_switch ignores an answer whose number does not match the
  // running switch.
  const auto gen = e::switch_clicked(panel, "local");
  e::file_probe(panel, "local", answer(R"({"which":"local","latency_ms":3})"));
  EXPECT_FALSE(e::begin_test(panel));
  EXPECT_FALSE(panel.testing);
  // No probe result is left on the cards either, although one was filed after the switch began.
  EXPECT_TRUE(panel.probe_results.empty());
  e::finish_switch(panel, "local", *gen, true);
  EXPECT_FALSE(panel.testing);
  // Outside a switch the test is sent and the cards wait for it.
  EXPECT_TRUE(e::begin_test(panel));
  EXPECT_TRUE(panel.testing);
  // A switch started meanwhile makes the test's answer miss and stops the wait.
  const Generation asked = panel.test_generation;
  e::switch_clicked(panel, "cloud");
  EXPECT_NE(panel.test_generation, asked);
  EXPECT_FALSE(panel.testing);
}

TEST_F(EngineRecords, SizesOfTheInstallerDownload) {
  // Units are of 1024: 512000 / 1024 is 500, and 300000000 / 1048576 is about 286.1.
  EXPECT_EQ(e::size_text(512000), "500 KB");
  EXPECT_EQ(e::size_text(300000000), "286.1 MB");
  // Kilobytes are cut, not rounded: one byte short of a megabyte is 1023.999 KB and shows as 1023,
  // so "1024 KB" does not appear just below the change of unit.
  EXPECT_EQ(e::size_text(1048575), "1023 KB");
  EXPECT_EQ(e::size_text(1048576), "1.0 MB");
}

using EmbedRecords = EnglishOff;

TEST_F(EmbedRecords, StatesLinesAndButtons) {
  using K = em::ModelState::Kind;
  struct Case {
    const char* answer;
    em::ModelState state;
  };
  // Bad fields do not spoil a known state: byte counts of -1 or 1.5 read as 0, and a why that is
  // no string reads as blank. An unknown state or an answer that is no object becomes unreachable,
  // with the answer's own text as the reason, its key order and the spelling 2.50 kept.
  const Case cases[] = {
      {R"({"state":"就绪"})", {K::ready, 0, 0, ""}},
      {R"({"state":"没下载","why":"set a source"})", {K::missing, 0, 0, ""}},
      {R"({"state":"没下载","共":200000})", {K::missing, 0, 200000, ""}},
      {R"({"state":"下了一半","已有字节":200000000,"共":333000000})", {K::partial, 200000000, 333000000, ""}},
      {R"({"state":"下了一半","已有字节":-1,"共":1.5})", {K::partial, 0, 0, ""}},
      {R"({"state":"坏了","为什么":"sha"})", {K::broken, 0, 0, "sha"}},
      {R"({"state":"坏了","为什么":3})", {K::broken, 0, 0, ""}},
      {R"({"state":"走丢了","z":[1,2.50,"a\"b"],"a":null})",
       {K::unreachable, 0, 0, R"({"state":"走丢了","z":[1,2.50,"a\"b"],"a":null})"}},
      {R"([1])", {K::unreachable, 0, 0, "[1]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(em::read_model_state(tsm_test::parse_json(c.answer)), c.state) << c.answer;
  // The companion's phrase of why is worded by the window, in its language when shown.
  const em::ModelState phrased = em::read_model_state(tsm_test::parse_json(
      R"({"state":"坏了","为什么":"模型文件读不到","why_text":{"key":"said.model_unreadable"}})"));
  ASSERT_TRUE(phrased.why);
  // The phrase's key is taken over the ready-made text beside it. The state was read with English
  // off and is shown with it on, so the wording must be chosen when the line is made, not when the
  // answer is read.
  EXPECT_EQ(phrased.why->key, "said.model_unreadable");
  i18n::EN = true;
  EXPECT_EQ(em::state_line(phrased, std::nullopt), i18n::trf("embed.state_broken", {{"why", i18n::tr("said.model_unreadable")}}));
  i18n::EN = false;

  i18n::EN = true;
  // Sizes are the model's own, written as every size of the page is; a download says what has come
  // so far, and of how much once that is known.
  using Progress = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // Where a download is given it decides the line whatever the state says, so even a ready model
  // shows as downloading. A total of 0 means unknown and drops the "of how much" part.
  const struct {
    em::ModelState state;
    Progress download;
    const char* line;
  } lines[] = {
      {{K::missing, 0, 200000, ""}, std::nullopt, "Not downloaded yet (about 195 KB)"},
      {{K::missing, 0, 0, ""}, std::nullopt, "Not downloaded yet"},
      {{K::partial, 200000000, 333000000, ""}, std::nullopt, "Partially downloaded (190.7 MB / 317.6 MB)"},
      {{K::partial, 100000, 0, ""}, std::nullopt, "Partially downloaded (97 KB so far)"},
      {{K::ready, 0, 0, ""}, Progress{{1499999, 2000000}}, "Downloading 1.4 MB / 1.9 MB"},
      {{K::missing, 0, 200000, ""}, Progress{{0, 200000}}, "Downloading 0 KB / 195 KB"},
      {{K::unreachable, 0, 0, "x"}, Progress{{0, 0}}, "Starting the download…"},
      {{K::unreachable, 0, 0, "x"}, Progress{{51200, 0}}, "Downloading, 50 KB so far"},
      {{K::broken, 0, 0, ""}, std::nullopt, "This file isn't right: "},
  };
  // Megabytes get one decimal, 333000000 giving 317.6, while kilobytes are cut, 100000 giving 97.
  for (const auto& l : lines) EXPECT_EQ(em::state_line(l.state, l.download), l.line);
  EXPECT_EQ(em::download_total({K::missing, 0, 200000, ""}), 200000u);
  EXPECT_EQ(em::download_total({K::partial, 5, 9, ""}), 9u);
  // A broken file's total is not used even when there is one: the 9 here gives 0, which the lines
  // above show as an unknown size.
  EXPECT_EQ(em::download_total({K::broken, 0, 9, ""}), 0u);

  // A download that did not end well says what happened: a file that came whole but does not match
  // is never "not finished, resume".
  const struct {
    std::optional<std::string> code;
    const char* key;
  } notes[] = {
      {"ai.need_login", "embed.download_needs_login"},
      {"model.bad_checksum", "embed.download_bad_file"},
      {"model.size_mismatch", "embed.download_wrong_size"},
      {"model.source_failed", "embed.download_failed"},
      {"model.busy", "embed.download_failed"},
      {std::nullopt, "embed.download_failed"},
  };
  // Codes without a wording of their own, and no code at all, share the general failure text.
  for (const auto& n : notes) EXPECT_EQ(em::download_failed_text(n.code).text(), std::string(i18n::tr(n.key))) << n.key;
  EXPECT_EQ(em::download_failed_text(std::string("ai.need_login")).text(),
            "Sign in to your Tessomar account first, then try the download again.");

  using L = em::DownloadLine::Kind;
  EXPECT_EQ(em::read_download_line(R"({"event":"progress","got":5,"total":9})").got, 5u);
  // A progress line without its numbers still counts as progress.
  EXPECT_EQ(em::read_download_line(R"({"event":"progress"})").kind, L::progress);
  EXPECT_EQ(em::read_download_line(R"({"error":{"code":"ai.need_login","message":"m"}})").code, "ai.need_login");
  // Text that is not JSON, an event not known here, a code that is no string and a list are all
  // passed over as other, so an odd line does not end the reading with an error.
  for (const char* other : {"not json", R"({"event":"done"})", R"({"error":{"code":3}})", "[]"}) {
    EXPECT_EQ(em::read_download_line(other).kind, L::other) << other;
  }

  using B = em::Button;
  // A running download offers cancel alone, even over a broken file: removing or downloading again
  // must wait until it has stopped.
  EXPECT_EQ(em::buttons_for({K::broken, 0, 0, ""}, true), std::vector<B>{B::cancel});
  // A default-built state offers nothing, while an unreachable one, next, still lets the user try
  // a download.
  EXPECT_EQ(em::buttons_for({}, false), std::vector<B>{});
  EXPECT_EQ(em::buttons_for({K::unreachable, 0, 0, "x"}, false), std::vector<B>{B::download});
  EXPECT_EQ(em::buttons_for({K::partial, 1, 2, ""}, false), (std::vector<B>{B::resume, B::remove}));
  EXPECT_EQ(em::buttons_for({K::broken, 0, 0, ""}, false), (std::vector<B>{B::redownload, B::remove}));
}

}  // namespace

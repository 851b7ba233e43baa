// The stand-in's engine and embedding-model commands as whole processes, with the arguments the
// settings page sends. No engine runs on this machine or in CI: the local engine and the model's
// download source are played by a scripted server on the loopback address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "common/ident.h"
#include "common/strict_json.h"
#include "common/tests/support.h"
#include "desktop/i18n/phrase.h"
#include "desktop/i18n/tests/lang.h"
#include "companion/tests/book_fixture.h"
#include "companion/tests/chat_server.h"
#include "companion/tests/run_standin.h"
#include "workspace/templates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::ChatServer;
using tsm_test::Ran;
using tsm_test::file_reply;
using tsm_test::Reply;

// Every test here follows the same path: set_engine writes the settings under data_, run starts
// the command as its own process, and answer parses what it printed. State passes from one command
// to the next through files under data_, so the order of runs inside a test matters. The model and
// index fixtures below build on this one and use the same helpers.
class EngineCommands : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override { fs::create_directories(data_); }
  // Writes exactly the object it is given. Nothing is merged with an earlier call, so a key a test
  // leaves out is absent for the commands that follow.
  void set_engine(const json& settings) { tsm_test::write_file(data_ / "engine.json", settings.dump()); }
  static std::string address(const ChatServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }
  static Ran run(std::vector<std::string> args) {
    // The option goes in front of the command because some cases contain "--"; appended after
    // that, it would be read as an operand. It also leaves args.back() of the caller's list
    // untouched.
    args.insert(args.begin(), "--json");
    return tsm_test::run_standin(args);
  }
  // With exceptions off, output that is not JSON becomes a discarded value, which compares equal
  // to nothing. Indexing such a value by key still throws.
  static json answer(const Ran& r) { return json::parse(r.out, nullptr, false); }
};

// A loopback port nothing listens on.
std::uint16_t closed_port() {
  // The socket is bound but never put into listening, then closed, so a connection to the returned
  // port is refused instead of left waiting.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialising leaves sin_port at 0, which asks the kernel to pick a free port; getsockname
  // then reads back which one it chose.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Goes in as the size of the buffer and comes back as the length of the address written.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The kernel stores the port in network byte order; callers put it into a URL as a plain number.
  return ntohs(a.sin_port);
}

// Scripts one model listing. An empty ids array is allowed and plays a server that runs but offers
// no model.
Reply models(const json& ids) {
  // Starts as an explicit array, since a default json value would be sent as null when ids is
  // empty.
  json data = json::array();
  for (const auto& id : ids) data.push_back({{"id", id}, {"object", "model"}});
  return Reply{Reply::Kind::answer, 200, json{{"object", "list"}, {"data", data}}.dump()};
}

// A chat reply with token counts, for the speed test that divides tokens by time. The total is
// always 20 above the completion, so chat_with_usage(40) reports 60 and 40. The doubled inner
// braces make choices an array holding one object.
Reply chat_with_usage(std::uint64_t completion) {
  return Reply{Reply::Kind::answer, 200,
               json{{"model", "m1"},
                    {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", "ok"}}}}}},
                    {"usage", {{"total_tokens", completion + 20}, {"completion_tokens", completion}}}}
                   .dump()};
}

// ---- Engine ------------------------------------------------------------------------------------

TEST_F(EngineCommands, TheLocalEngineIsInUseAndTheCloudAndInstallerSayHowToSetOneUp) {
  // No settings have been written yet, so the address is null while the default is already local.
  Ran status = run({"engine", "status"});
  ASSERT_EQ(status.exit_code, 0) << status.err;
  EXPECT_EQ(answer(status), (json{{"default", "local"}, {"address", nullptr}}));
  Ran use_local = run({"engine", "use", "local"});
  ASSERT_EQ(use_local.exit_code, 0);
  EXPECT_EQ(answer(use_local)["default"], "local");

  // One rejected command: exit code 2 stands for arguments that are not understood, 1 for a
  // well-formed command that cannot be carried out.
  struct Refused {
    std::vector<std::string> args;
    int exit_code;
    std::string code;
  };
  // The two rows with both --speed and --only differ in the job name alone. The first name is not
  // among the jobs the abilities test lists, so it is a usage error; the second is, so the command
  // gets as far as missing settings. Likewise install without an option is a usage error, while
  // --check and --ndjson are understood and refused.
  const Refused refused[] = {
      {{"engine", "use", "cloud"}, 1, "engine.cloud_unavailable"},
      {{"engine", "install", "--check"}, 1, "engine.install_unavailable"},
      {{"engine", "install", "--ndjson"}, 1, "engine.install_unavailable"},
      {{"engine", "use", "--", "-x"}, 2, "usage.bad_arguments"},
      {{"engine", "use"}, 2, "usage.bad_arguments"},
      {{"engine", "probe", "--which", "elsewhere"}, 2, "usage.bad_arguments"},
      {{"engine", "abilities", "--speed"}, 2, "usage.bad_arguments"},
      {{"engine", "abilities", "--speed", "--only", "\u5199\u8bd7"}, 2, "usage.bad_arguments"},
      {{"engine", "abilities", "--speed", "--only", "\u6da6\u8272"}, 1, "engine.no_settings"},
      {{"engine", "install"}, 2, "usage.bad_arguments"},
  };
  for (const Refused& r : refused) {
    Ran ran = run(r.args);
    // The last argument differs in every row, so it is enough to tell which row failed.
    SCOPED_TRACE(r.args.back());
    EXPECT_EQ(ran.exit_code, r.exit_code) << ran.out;
    EXPECT_EQ(answer(ran)["error"]["code"], r.code);
    // Leaves the three refusals of the cloud and the installer, whose message must contain the
    // full path of the settings file.
    if (r.exit_code == 1 && r.code != "engine.no_settings") {
      // The author learns where to point the stand-in at a server of their own.
      EXPECT_NE(answer(ran)["error"]["message"].get<std::string>().find((data_ / "engine.json").string()), std::string::npos);
    }
  }
  // A probe that cannot be made is still an answer: exit code 0, with a reason in place of a
  // latency.
  Ran cloud = run({"engine", "probe", "--which", "cloud"});
  ASSERT_EQ(cloud.exit_code, 0);
  EXPECT_EQ(answer(cloud)["which"], "cloud");
  EXPECT_FALSE(answer(cloud).contains("latency_ms"));
  EXPECT_TRUE(answer(cloud)["why"].is_string());
}

TEST_F(EngineCommands, LocalSituationFollowsTheSettingsAndTheServer) {
  EXPECT_EQ(answer(run({"engine", "local"})), (json{{"state", "\u6ca1\u88c5"}}));

  // An address is configured but refuses connections, which must be told apart from having no
  // settings at all.
  set_engine({{"address", "http://127.0.0.1:" + std::to_string(closed_port())}});
  EXPECT_EQ(answer(run({"engine", "local"})), (json{{"state", "\u88c5\u4e86\u6ca1\u8dd1"}}));

  ChatServer server({models({"qwen"})});
  // The trailing slash is deliberate. The address is reported exactly as written, yet the request
  // line below has to be /v1/models with no doubled slash.
  set_engine({{"address", address(server) + "/"}});
  Ran running = run({"engine", "local"});
  EXPECT_EQ(answer(running), (json{{"state", "\u8dd1\u7740"}, {"\u5730\u5740", address(server) + "/"}}));
  EXPECT_EQ(answer(run({"engine", "status"})), (json{{"default", "local"}, {"address", address(server) + "/"}}));
  EXPECT_EQ(server.requests().at(0)["_line"], "GET /v1/models HTTP/1.1");

  // Only the loopback address: card text never leaves the machine.
  set_engine({{"address", "http://192.168.1.20:8080"}});
  // The same bad address is an error with exit code 1 for "engine local", while the probe below
  // exits with 0 and puts the explanation in its reason.
  Ran elsewhere = run({"engine", "local"});
  EXPECT_EQ(elsewhere.exit_code, 1);
  EXPECT_EQ(answer(elsewhere)["error"]["code"], "engine.settings");
  Ran probe = run({"engine", "probe", "--which", "local"});
  EXPECT_EQ(probe.exit_code, 0);
  EXPECT_NE(answer(probe)["why"].get<std::string>().find("127.0.0.1"), std::string::npos);
}

TEST_F(EngineCommands, ProbeTimesAOneTokenRequestOrSaysWhyNot) {
  // Without settings the reason names engine.json, the file the author has to write.
  Ran none = run({"engine", "probe", "--which", "local"});
  ASSERT_EQ(none.exit_code, 0);
  EXPECT_EQ(answer(none)["which"], "local");
  EXPECT_NE(answer(none)["why"].get<std::string>().find("engine.json"), std::string::npos);

  // Replies are used in order: the first probe gets the chat answer, the second gets the 500.
  ChatServer server({tsm_test::chat_reply("o"), Reply{Reply::Kind::answer, 500, "{\"error\":\"model not loaded\"}"}});
  set_engine({{"address", address(server)}, {"model", "qwen"}});
  const json answered = answer(run({"engine", "probe", "--which", "local"}));
  EXPECT_EQ(answered["which"], "local");
  EXPECT_EQ(answered["url"], address(server));
  // This name comes from the server's reply. The configured "qwen" is what goes out in the
  // request, checked below, so the two must not be mixed up.
  EXPECT_EQ(answered["model"], "m1");
  // Only the type is checked, because a loopback exchange can take less than a millisecond and be
  // reported as 0.
  EXPECT_TRUE(answered["latency_ms"].is_number_unsigned());
  EXPECT_FALSE(answered.contains("why"));
  const json sent = server.requests().at(0);
  EXPECT_EQ(sent["_line"], "POST /v1/chat/completions HTTP/1.1");
  EXPECT_EQ(sent["max_tokens"], 1);
  EXPECT_EQ(sent["model"], "qwen");

  const json failed = answer(run({"engine", "probe", "--which", "local"}));
  // Latency and reason exclude each other: a server that responds with an error status gets no
  // time, even though the exchange itself took place.
  EXPECT_FALSE(failed.contains("latency_ms"));
  EXPECT_NE(failed["why"].get<std::string>().find("HTTP 500"), std::string::npos) << failed.dump();

  set_engine({{"address", "http://127.0.0.1:" + std::to_string(closed_port())}});
  const json down = answer(run({"engine", "probe", "--which", "local"}));
  EXPECT_FALSE(down.contains("latency_ms"));
  EXPECT_TRUE(down["why"].is_string());
}

TEST_F(EngineCommands, AbilitiesListTheJobsAndKeepMeasuredSpeeds) {
  // Collects the names in the order of the rows, so comparing with the expected list also fixes
  // the order and catches a repeated job.
  const auto jobs = [](const json& list) {
    std::vector<std::string> out;
    for (const json& row : list) out.push_back(row["\u6d3b\u513f"]);
    return out;
  };
  const std::vector<std::string> all{"\u6da6\u8272", "\u5206\u6790", "\u6392\u7248", "\u95ee\u7b54", "\u6837\u5f0f"};
  // No engine: the jobs are there, with no model and nothing installed.
  const json bare = answer(run({"engine", "abilities"}));
  EXPECT_EQ(jobs(bare), all);
  for (const json& row : bare) {
    EXPECT_FALSE(row.contains("\u6a21\u578b"));
    EXPECT_EQ(row["\u88c5\u597d\u4e86"], false);
  }

  // One pairing of the configured model with what the server lists, and what each row of the
  // answer must then show.
  struct Case {
    json settings_model;  // null: none named
    json listed;
    json model;  // null: absent
    bool installed;
  };
  // A configured name without a tag matches a listed one that has it: "qwen2.5" counts as
  // installed when "qwen2.5:7b" is listed, and is still reported as configured. A configured model
  // that is not listed is named but not installed. With none configured the listed one is used,
  // and with neither there is no model.
  const Case cases[] = {
      {"qwen2.5", json::array({"qwen2.5:7b"}), "qwen2.5", true},
      {"qwen2.5", json::array({"llama3"}), "qwen2.5", false},
      {nullptr, json::array({"/models/gemma.gguf"}), "/models/gemma.gguf", true},
      {nullptr, json::array(), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed.dump());
    // Each case has its own server with a single listing, which the one command below uses up.
    ChatServer server({models(c.listed)});
    json settings{{"address", address(server)}};
    // The key is left out when no model is named, instead of being written as null.
    if (!c.settings_model.is_null()) settings["model"] = c.settings_model;
    set_engine(settings);
    const json list = answer(run({"engine", "abilities"}));
    ASSERT_EQ(jobs(list), all);
    for (const json& row : list) {
      // An absent key is turned into null here, so one comparison covers both the cases with a
      // model and the case without.
      EXPECT_EQ(row.contains("\u6a21\u578b") ? row["\u6a21\u578b"] : json(nullptr), c.model);
      EXPECT_EQ(row["\u88c5\u597d\u4e86"], c.installed);
    }
  }

  // A speed test sends the job's sample and keeps the speed; the next listing still shows it.
  ChatServer server({chat_with_usage(40), models({"qwen"}), models({"qwen"}), tsm_test::chat_reply("x"), models({"qwen"})});
  // The five replies serve three commands. The first speed test takes a chat reply and then a
  // listing, the plain listing takes one, and the second speed test again takes a chat reply and a
  // listing. Adding a command in between would shift every later reply.
  set_engine({{"address", address(server)}, {"model", "qwen"}});
  Ran measured = run({"engine", "abilities", "--speed", "--only", "\u6392\u7248"});
  ASSERT_EQ(measured.exit_code, 0) << measured.out;
  const auto row_of = [](const json& list, const std::string& job) {
    for (const json& row : list)
      if (row["\u6d3b\u513f"] == job) return row;
    return json();
  };
  // The speed depends on how long the exchange really took, so it can only be checked as positive.
  EXPECT_GT(row_of(answer(measured), "\u6392\u7248")["token\u6bcf\u79d2"].get<double>(), 0.0);
  EXPECT_FALSE(row_of(answer(measured), "\u6da6\u8272").contains("token\u6bcf\u79d2"));
  // Request 0 is the sample itself, which shows that the measurement comes before the listing.
  EXPECT_EQ(server.requests().at(0)["max_tokens"], 48);
  const json again = answer(run({"engine", "abilities"}));
  EXPECT_TRUE(row_of(again, "\u6392\u7248").contains("token\u6bcf\u79d2"));
  // A server that reports no usage is measured by the request's time.
  const json timed = answer(run({"engine", "abilities", "--speed", "--only", "\u95ee\u7b54"}));
  EXPECT_TRUE(row_of(timed, "\u95ee\u7b54")["\u6beb\u79d2\u6bcf\u6bb5"].is_number());
  // Measuring one job leaves the stored speed of another in place.
  EXPECT_TRUE(row_of(timed, "\u6392\u7248").contains("token\u6bcf\u79d2"));
}

// ---- Embedding model ---------------------------------------------------------------------------

class ModelCommands : public EngineCommands {
 protected:
  // The model file's bytes: not a text, so nothing can hide a short read.
  std::string model_ = tsm_test::model_file();
  // These paths are built from data_ while the fixture is constructed, so data_ must have its
  // value before SetUp runs.
  fs::path done_ = data_ / "models" / "embedding.bin";
  // Holds the bytes received so far. It stays behind when a download is cut off and is gone once
  // one has succeeded.
  fs::path part_ = data_ / "models" / "embedding.part";

  // The engine address is a placeholder, as these tests talk to the download source alone. The
  // checksum is a parameter so that a test can name a wrong one; the size is always that of
  // model_.
  void set_source(const ChatServer& server, const std::string& sha256) {
    set_engine({{"address", "http://127.0.0.1:1"},
                {"embedding", {{"source", address(server) + "/embed.bin"}, {"sha256", sha256}, {"bytes", model_.size()}}}});
  }
  // Unlike answer, this throws when the output is not JSON.
  static std::string state(const Ran& r) { return json::parse(r.out)["state"]; }
};

TEST_F(ModelCommands, DownloadWithProgressThenRemove) {
  ChatServer server({file_reply(model_)});
  set_source(server, tessomar_common::sha256_hex(model_));
  // A missing model says how big it is, from the settings.
  EXPECT_EQ(json::parse(run({"model", "status"}).out), (json{{"state", "\u6ca1\u4e0b\u8f7d"}, {"\u5171", model_.size()}}));
  Ran got = run({"model", "download"});
  ASSERT_EQ(got.exit_code, 0) << got.out << got.err;
  const std::vector<json> lines = tsm_test::json_lines(got.out);
  // The opening progress line, the full one and the closing event are required; how many come
  // between them is left open.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), (json{{"event", "progress"}, {"got", 0}, {"total", model_.size()}}));
  EXPECT_EQ(lines[lines.size() - 2], (json{{"event", "progress"}, {"got", model_.size()}, {"total", model_.size()}}));
  EXPECT_EQ(lines.back(), (json{{"event", "done"}}));
  EXPECT_EQ(server.requests().at(0)["_line"], "GET /embed.bin HTTP/1.1");
  EXPECT_EQ(state(run({"model", "status"})), "\u5c31\u7eea");
  EXPECT_EQ(tessomar_common::read_whole(done_).value(), model_);
  EXPECT_EQ(json::parse(run({"model", "remove"}).out), (json{{"removed", true}}));
  EXPECT_FALSE(fs::exists(done_));
  EXPECT_EQ(state(run({"model", "status"})), "\u6ca1\u4e0b\u8f7d");
  // Removing a model that is not there is no error; the answer just says that nothing was removed.
  EXPECT_EQ(json::parse(run({"model", "remove"}).out), (json{{"removed", false}}));
}

TEST_F(ModelCommands, CancelLeavesHalfAndResumeFetchesTheRest) {
  // Both scripted replies and the expected byte counts hang on this split. Integer division puts
  // the odd byte, if there is one, in the second part.
  const std::size_t half = model_.size() / 2;
  // The first reply stops after half and stalls, which keeps the download running until the test
  // kills it. The second supplies the remainder for the resumed run.
  ChatServer server({tsm_test::stalled_half(model_), tsm_test::second_half(model_)});
  set_source(server, tessomar_common::sha256_hex(model_));
  {
    // Read line by line while the process is alive, since run would wait for an end that the
    // stalled server does not bring.
    tsm_test::Streamed download({"--json", "model", "download"});
    for (;;) {
      // The time limit turns a download that hangs early into a failure instead of a test that
      // never ends.
      std::optional<std::string> line = download.next_line(std::chrono::seconds(60));
      ASSERT_TRUE(line) << "the download stopped before half";
      const json event = json::parse(*line);
      // Waiting for exactly half guarantees that the first reply has been used up and makes the
      // byte count in the status below predictable.
      if (event["got"] == half) break;
    }
    // A second download beside the running one is refused.
    Ran beside = run({"model", "download"});
    EXPECT_EQ(json::parse(beside.out)["error"]["code"], "model.busy");
    // The process gets no chance to tidy up, so whatever the status finds next was already on
    // disk. It also has to be gone before the resumed run, which would otherwise meet the same
    // model.busy.
    download.kill_and_reap();
  }
  const json partial = json::parse(run({"model", "status"}).out);
  EXPECT_EQ(partial, (json{{"state", "\u4e0b\u4e86\u4e00\u534a"}, {"\u5df2\u6709\u5b57\u8282", half}, {"\u5171", model_.size()}}));

  Ran resumed = run({"model", "download"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
  // The first progress line of a resumed download starts at half, where a fresh one starts at 0.
  EXPECT_EQ(tsm_test::json_lines(resumed.out).front()["got"], half);
  EXPECT_EQ(state(run({"model", "status"})), "\u5c31\u7eea");
  EXPECT_EQ(tessomar_common::read_whole(done_).value(), model_);
  EXPECT_FALSE(fs::exists(part_));
}

TEST_F(ModelCommands, ABadChecksumIsBrokenAndOtherFailuresKeepNoFile) {
  // The first reply is one byte shorter than the settings say, the second is complete. The two
  // downloads below use them in that order.
  ChatServer server({file_reply(model_.substr(1)), file_reply(model_)});
  // A source of another size is refused before a byte is written.
  set_source(server, tessomar_common::sha256_hex(model_));
  Ran short_source = run({"model", "download"});
  EXPECT_EQ(short_source.exit_code, 1);
  EXPECT_EQ(tsm_test::json_lines(short_source.out).back()["error"]["code"], "model.size_mismatch");
  EXPECT_FALSE(fs::exists(done_));
  // file_size throws for a missing file, so this also holds that the partial file exists, empty.
  EXPECT_EQ(fs::file_size(part_), 0u);

  // The size is right this time, so the download runs through to the end and fails on the
  // checksum.
  set_source(server, tessomar_common::sha256_hex("something else"));
  Ran bad = run({"model", "download"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(tsm_test::json_lines(bad.out).back()["error"]["code"], "model.bad_checksum");
  const json broken = json::parse(run({"model", "status"}).out);
  EXPECT_EQ(broken["state"], "\u574f\u4e86");
  // The reason quotes the checksum the file really has, not the one the settings ask for.
  EXPECT_NE(broken["\u4e3a\u4ec0\u4e48"].get<std::string>().find(tessomar_common::sha256_hex(model_)), std::string::npos);

  // Every status checks the file against the settings as they are now.
  set_source(server, tessomar_common::sha256_hex(model_));
  EXPECT_EQ(state(run({"model", "status"})), "\u5c31\u7eea");
  // Still the two downloads from before: the change of state came from checking the file again,
  // not from fetching it.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ModelCommands, WithoutASourceItSaysHowToSetOne) {
  const json status = json::parse(run({"model", "status"}).out);
  EXPECT_EQ(status["state"], "\u6ca1\u4e0b\u8f7d");
  // The reason names the settings key that has to be filled in.
  EXPECT_NE(status["why"].get<std::string>().find("embedding"), std::string::npos);
  Ran download = run({"model", "download"});
  EXPECT_EQ(download.exit_code, 1);
  EXPECT_EQ(json::parse(download.out)["error"]["code"], "model.no_source");

  // Size and checksum have the same form as in settings other tests use with a loopback source, so
  // what is refused here is the source on another host.
  set_engine({{"address", "http://127.0.0.1:1"},
              {"embedding", {{"source", "http://example.com/embed.bin"}, {"sha256", std::string(64, 'a')}, {"bytes", 5}}}});
  EXPECT_EQ(json::parse(run({"model", "status"}).out)["error"]["code"], "model.settings");
  // Wrong arguments give exit code 2 even while the settings themselves are unusable.
  EXPECT_EQ(run({"model", "download", "--now"}).exit_code, 2);
}

// ---- Semantic index ----------------------------------------------------------------------------

class SemanticIndex : public ModelCommands {
 protected:
  // The base class must run first, because it creates the data folder the project is placed in.
  void SetUp() override {
    ModelCommands::SetUp();
    auto made = tessomar_workspace::create_project_unique_at(data_, data_ / "projects", "\u4e66", "blank");
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // root_.
    ASSERT_TRUE(made) << made.error().to_string();
    root_ = *made;
    // Three cards whose text shares the word "text" and otherwise differs by file name. The tests
    // below count on both the number and the word. The rescan afterwards makes the files known as
    // cards.
    for (const char* name : {"a.md", "b.md", "c.md"}) tsm_test::write_file(root_ / name, std::string("text of ") + name + "\n");
    tsm_test::rescan(root_);
  }
  // The engine, and a downloaded model that matches the settings.
  void ready(const ChatServer& engine) {
    // The model file is put in place directly, so its source is never needed and points at a
    // placeholder port. Size and checksum are taken from the same bytes, which is what makes the
    // model count as ready.
    set_engine({{"address", address(engine)},
                {"embedding",
                 {{"source", "http://127.0.0.1:1/embed.bin"},
                  {"sha256", tessomar_common::sha256_hex(model_)},
                  {"bytes", model_.size()},
                  {"model", "e5"}}}});
    fs::create_directories(done_.parent_path());
    tsm_test::write_file(done_, model_);
  }
  // Scripts one embeddings reply, where index ties each vector to the input at the same position.
  // The list must therefore be as long as the input of the request it answers.
  static Reply vectors(const std::vector<std::vector<double>>& list) {
    json data = json::array();
    for (std::size_t i = 0; i < list.size(); ++i) data.push_back({{"object", "embedding"}, {"index", i}, {"embedding", list[i]}});
    return Reply{Reply::Kind::answer, 200, json{{"object", "list"}, {"data", data}, {"model", "e5"}}.dump()};
  }
  fs::path root_;
};

TEST_F(SemanticIndex, IndexAiBuildsVectorsThatAskAiFindsCardsBy) {
  // The replies are for the three cards, then for the changed b.md, then for the question. By
  // cosine the question (1, -0.1) is about 0.99 from a.md, 0.52 from c.md and -0.1 from b.md, so
  // the first two are hits in that order and b.md is not.
  ChatServer engine({vectors({{1, 0}, {0, 1}, {0.6, 0.8}}), vectors({{0, 1}}), vectors({{1, -0.1}})});
  ready(engine);
  Ran built = run({"index", "--ai", "--all"});
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  // done counts books here, not cards: one project with three cards gives 1.
  EXPECT_EQ(json::parse(built.out), (json{{"all", true}, {"done", 1}, {"failed", 0}, {"ai", {{"ok", true}}}}));
  const json sent = engine.requests().at(0);
  EXPECT_EQ(sent["_line"], "POST /v1/embeddings HTTP/1.1");
  EXPECT_EQ(sent["model"], "e5");
  ASSERT_EQ(sent["input"].size(), 3u);
  // Kept so that the hits further down can be matched with the vectors by position in this
  // request.
  const std::string first = sent["input"][0], third = sent["input"][2];

  // Nothing changed: nothing is sent again. One card changed: only it is.
  ASSERT_EQ(run({"index", "--ai", "--all"}).exit_code, 0);
  EXPECT_EQ(engine.requests().size(), 1u);
  tsm_test::write_file(root_ / "b.md", "other words\n");
  tsm_test::rescan(root_);
  const json one = json::parse(run({"--project", root_.string(), "index", "--ai"}).out);
  // All three cards are counted, but only the rewritten one is embedded.
  EXPECT_EQ(one["ai"], (json{{"ok", true}, {"cards", 3}, {"embedded", 1}}));
  EXPECT_EQ(engine.requests().at(1)["input"].size(), 1u);

  // A question no card holds in words is answered by meaning: the nearest card first, one at a
  // right angle to it not at all.
  Ran asked = run({"ask", "--all", "--ai", "--", "\u5b64\u72ec"});
  ASSERT_EQ(asked.exit_code, 0) << asked.out;
  const json hits = json::parse(asked.out)["hits"];
  ASSERT_EQ(hits.size(), 2u) << asked.out;
  // The text sent for a card begins with its title, so finding the title at position 0 shows which
  // vector the hit belongs to.
  EXPECT_EQ(first.find(hits[0]["title"].get<std::string>()), 0u) << first;
  EXPECT_EQ(third.find(hits[1]["title"].get<std::string>()), 0u) << third;
  // The single leg shows that no word match contributed to this hit.
  EXPECT_EQ(hits[0]["matched_by"], (json::array({{{"leg", "semantic"}, {"rank", 0}}})));
  EXPECT_EQ(hits[0]["snippet"], "text of a.md");

  // An engine that fails leaves the words to answer, and the answer says so.
  ChatServer broken({Reply{Reply::Kind::answer, 500, "no"}});
  // The stored vectors are still there, but the question itself has to be embedded by the engine,
  // and that is the request that fails.
  ready(broken);
  const json degraded = json::parse(run({"ask", "--all", "--ai", "--", "text"}).out);
  EXPECT_EQ(degraded["hits"].size(), 2u);  // b.md holds other words now
  EXPECT_EQ(degraded["errors"].size(), 1u);
  EXPECT_EQ(degraded["degraded"], true);
}

// The chat's own search, with a model ready and no semantic index built yet: the cards are embedded
// on the way, the question is, and the cards near it join those its words found, each card once.
TEST_F(SemanticIndex, AnOrdinaryChatEmbedsTheQuestionAndMergesTheNearCards) {
  tsm_test::write_file(root_ / "d.md", "Rain over the harbour.\n");
  tsm_test::rescan(root_);
  // One reply for the four cards and one for the question. By cosine with (1, 0.1), d.md is
  // nearest at almost 1, a.md follows at 0.995, c.md at 0.68 and b.md at 0.1. All are above zero,
  // so all four are expected as hits.
  ChatServer engine({vectors({{1, 0}, {0, 1}, {0.6, 0.8}, {0.9, 0.1}}), vectors({{1, 0.1}})});
  ready(engine);
  const std::vector<std::string> chat = {"--json", "ask", "--all", "--limit", "20", "--ai", "--", "harbour"};
  Ran asked = tsm_test::run_standin(chat);
  ASSERT_EQ(asked.exit_code, 0) << asked.out << asked.err;
  const std::vector<json> sent = engine.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["_line"], "POST /v1/embeddings HTTP/1.1");
  EXPECT_EQ(sent[0]["input"].size(), 4u);
  EXPECT_EQ(sent[1]["input"], json::array({"harbour"}));
  const json result = json::parse(asked.out);
  EXPECT_EQ(result["errors"], json::array());
  std::set<std::string> ids;
  for (const json& hit : result["hits"]) {
    // insert reports false for an id already seen, which is how a card listed twice would show.
    EXPECT_TRUE(ids.insert(hit["card_id"].get<std::string>()).second) << result.dump();
    std::set<std::string> legs;
    for (const json& leg : hit["matched_by"]) legs.insert(leg["leg"]);
    // d.md holds the question's word and is near it too; the others are only near it.
    EXPECT_EQ(legs.contains("exact") || legs.contains("lexical"), hit["title"] == "d") << result.dump();
    EXPECT_TRUE(legs.contains("semantic")) << result.dump();
  }
  EXPECT_EQ(ids.size(), 4u) << result.dump();
  // The card found both by its word and by its vector has to come out on top.
  EXPECT_EQ(result["hits"][0]["title"], "d");

  // The vectors are kept: the next question sends only itself.
  ASSERT_EQ(tsm_test::run_standin(chat).exit_code, 0);
  // Two requests from the first question and one from the second, so no card was sent again.
  ASSERT_EQ(engine.requests().size(), 3u);
  EXPECT_EQ(engine.requests()[2]["input"], json::array({"harbour"}));
}

// A book larger than one question's share is embedded over several questions, each saying how
// many cards are left; once it is whole, a question sends only itself until the tree changes.
TEST_F(SemanticIndex, ABigBookIsEmbeddedAShareAQuestionAndSaysWhatIsLeft) {
  // With the three cards from SetUp this makes 50, two more than one question embeds.
  for (int i = 0; i < 47; ++i) tsm_test::write_file(root_ / ("n" + std::to_string(i) + ".md"), "note " + std::to_string(i) + "\n");
  tsm_test::rescan(root_);
  // Every vector is the same, because this test is about how many texts are sent and not about
  // ranking.
  const auto many = [](std::size_t n) { return vectors(std::vector<std::vector<double>>(n, {1, 0})); };
  // Nine replies for four questions. The first takes 16, 16 and 16 cards plus itself, the second
  // the last 2 cards plus itself, the third only itself, and the fourth the one changed card plus
  // itself.
  ChatServer engine({many(16), many(16), many(16), many(1), many(2), many(1), many(1), many(1), many(1)});
  ready(engine);
  const auto ask = [] {
    Ran r = tsm_test::run_standin({"--json", "ask", "--all", "--limit", "20", "--ai", "--", "note"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return json::parse(r.out);
  };
  // The input size of each request since the server started. The list grows over the whole test,
  // so each expectation repeats the earlier entries.
  const auto inputs = [&] {
    std::vector<std::size_t> out;
    for (const json& r : engine.requests()) out.push_back(r["input"].size());
    return out;
  };
  const json first = ask();
  EXPECT_EQ(inputs(), (std::vector<std::size_t>{16, 16, 16, 1}));
  ASSERT_EQ(first["errors"].size(), 1u) << first.dump();
  // 50 cards less 48 embedded leaves 2. The spaces keep a 2 inside a longer number from matching.
  EXPECT_NE(first["errors"][0].get<std::string>().find(" 2 "), std::string::npos) << first.dump();
  EXPECT_EQ(ask()["errors"], json::array());
  EXPECT_EQ(inputs(), (std::vector<std::size_t>{16, 16, 16, 1, 2, 1}));
  ask();
  EXPECT_EQ(inputs().size(), 7u);
  tsm_test::write_file(root_ / "b.md", "other words\n");
  tsm_test::rescan(root_);
  ask();
  EXPECT_EQ(inputs(), (std::vector<std::size_t>{16, 16, 16, 1, 2, 1, 1, 1, 1}));
}

TEST_F(SemanticIndex, WithoutAReadyModelTheLexicalIndexStandsAndSaysWhy) {
  // The reply is there so that a request would be answered and counted; the test ends this part by
  // checking that none was made.
  ChatServer engine({vectors({{1, 0}})});
  set_engine({{"address", address(engine)}});
  Ran all = run({"index", "--ai", "--all"});
  ASSERT_EQ(all.exit_code, 0) << all.out;
  // The book counts as done because its word index was built; the missing model shows in the ai
  // part alone.
  EXPECT_EQ(json::parse(all.out)["done"], 1);
  EXPECT_EQ(json::parse(all.out)["ai"]["ok"], false);
  // Nothing is left on disk that could later pass for a semantic index.
  EXPECT_FALSE(fs::exists(root_ / ".tessomar" / "semantic"));
  const json one = json::parse(run({"--project", root_.string(), "index", "--ai"}).out);
  EXPECT_EQ(one["cards"], 3);
  EXPECT_EQ(one["ai"]["ok"], false);
  EXPECT_NE(one["ai"]["reason"].get<std::string>().find("embedding"), std::string::npos);
  // The question is still answered by its words, without a word about the missing model.
  const json asked = json::parse(run({"ask", "--all", "--ai", "--", "text"}).out);
  EXPECT_EQ(asked["hits"].size(), 3u);
  EXPECT_EQ(asked["errors"], json::array());
  EXPECT_TRUE(engine.requests().empty());

  // A ready model whose engine fails: the index says which books it could not do.
  ChatServer broken({Reply{Reply::Kind::answer, 500, "no"}});
  ready(broken);
  const json failed = json::parse(run({"index", "--ai", "--all"}).out);
  EXPECT_EQ(failed["done"], 0);
  // An engine that fails counts the book as failed, whereas the missing model above left it as
  // done.
  EXPECT_EQ(failed["failed"], 1);
}

// What the companion tells the window about the engine, the embedding model and the semantic index
// comes as a phrase beside its Chinese words: the window words it in its own language, so an
// English window shows no Chinese of the companion's. Each case is one condition the author can
// meet; the phrase worded in Chinese is the companion's message itself.
TEST_F(SemanticIndex, EngineAndModelTextsReachTheWindowAsPhrases) {
  const std::string one_book = root_.string();
  // Removing a file that is not there is no error, so this also works for the first case, before
  // any settings exist.
  const auto no_engine = [&] { fs::remove(data_ / "engine.json"); };
  const auto engine_only = [&] { set_engine({{"address", "http://127.0.0.1:" + std::to_string(closed_port())}}); };
  const auto source_only = [&] {
    set_engine({{"address", "http://127.0.0.1:1"},
                {"embedding", {{"source", "http://127.0.0.1:1/embed.bin"}, {"sha256", std::string(64, 'a')}, {"bytes", 5}}}});
  };
  // Three bytes on disk where the settings say five.
  const auto wrong_file = [&] {
    source_only();
    fs::create_directories(done_.parent_path());
    tsm_test::write_file(done_, "abc");
  };
  using Path = std::vector<std::string>;
  const Path reason = {"ai", "reason"}, reason_phrase = {"ai", "reason_text"};
  const Path message = {"error", "message"}, message_phrase = {"error", "text"};
  // set_up runs just before the command and settles engine.json, but the model file that
  // wrong_file writes stays for the cases after it. The case without a model file must therefore
  // come before those.
  const struct {
    const char* condition;
    std::function<void()> set_up;
    std::vector<std::string> args;
    Path phrase;  // where the phrase is in the answer
    Path words;   // where the companion's own words are
  } cases[] = {
      {"no engine, one book's index", no_engine, {"--project", one_book, "index", "--ai"}, reason_phrase, reason},
      {"no engine, every book's index", no_engine, {"index", "--ai", "--all"}, reason_phrase, reason},
      {"no model source", engine_only, {"--project", one_book, "index", "--ai"}, reason_phrase, reason},
      {"no model file", source_only, {"--project", one_book, "index", "--ai"}, reason_phrase, reason},
      {"a model file of the wrong size", wrong_file, {"--project", one_book, "index", "--ai"}, reason_phrase, reason},
      {"a model file of the wrong size, its status", wrong_file, {"model", "status"}, {"why_text"}, {"\u4e3a\u4ec0\u4e48"}},
      {"no engine, a speed test", no_engine, {"engine", "abilities", "--speed", "--only", "\u6da6\u8272"}, message_phrase,
       message},
      {"an engine that is not running, a speed test", engine_only,
       {"engine", "abilities", "--speed", "--only", "\u6da6\u8272"}, message_phrase, message},
      {"the cloud engine", no_engine, {"engine", "use", "cloud"}, message_phrase, message},
      {"the engine installer", no_engine, {"engine", "install", "--check"}, message_phrase, message},
      {"no model source, a download", engine_only, {"model", "download"}, message_phrase, message},
  };
  // Follows the keys one level at a time and gives nullptr as soon as one is missing. The result
  // points into the answer passed in, which has to outlive it.
  const auto at = [](const json& answer, const Path& path) -> const json* {
    const json* here = &answer;
    for (const std::string& key : path) {
      if (!here->is_object() || !here->contains(key)) return nullptr;
      here = &(*here)[key];
    }
    return here;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    c.set_up();
    // Output that is not JSON becomes a value that is no object, so both lookups give nullptr and
    // the assertion below reports it.
    const json got = json::parse(run(c.args).out, nullptr, false);
    const json* wire = at(got, c.phrase);
    const json* words = at(got, c.words);
    ASSERT_TRUE(wire != nullptr && words != nullptr && words->is_string()) << got.dump();
    // The phrase is written out and parsed again because read_phrase works on the value type of
    // the strict parser, not on this library's.
    auto value = tessomar_common::strict_json::parse(wire->dump());
    ASSERT_TRUE(value) << wire->dump();
    const std::optional<i18n::Phrase> phrase = i18n::read_phrase(*value);
    ASSERT_TRUE(phrase) << wire->dump();
    EXPECT_EQ(phrase->text(), words->get<std::string>());
    // The language is a shared flag, and the same phrase is worded afresh at each call. It is
    // switched back before the expectation, so the next case compares Chinese with Chinese again.
    i18n::EN.store(true);
    const std::string english = phrase->text();
    i18n::EN.store(false);
    EXPECT_FALSE(tsm_i18n_test::has_cjk(english)) << english;
  }
}

}  // namespace

// The stand-in's shared rooms as whole processes, with the arguments the share panel, the join
// dialog and the live sessions send: two data roots share one relay folder, so an invite made on
// one is joined from the other and edits cross between them.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "common/ident.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "common/tests/support.h"
#include "companion/collab_replica.h"
#include "companion/tests/run_standin.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/phrase.h"
#include "project/project.h"
#include "project/setup.h"
#include "room/pointer.h"
#include "room/idset.h"
#include "room/room.h"
#include "workspace/join_shell.h"
#include "workspace/location.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::Ran;
using tsm_test::Streamed;
namespace collab = tessomar_standin::collab;

constexpr auto kEventLimit = std::chrono::seconds(60);

// Two cards and a folder; 坏.md holds bytes that are not text, which the host cannot read.
const std::vector<std::pair<std::string, std::string>> kBook = {
    {"\xe5\xba\x8f.md", "\xe5\xbc\x80\xe7\xaf\x87\xe3\x80\x82\n"},  // 序.md: 开篇。
    {"\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0/\xe9\x9b\xa8\xe5\xa4\x9c.md",  // 第一章/雨夜.md
     "\xe5\xa4\x9c\xe9\x87\x8c\xe5\x90\xac\xe9\x9b\xa8\xe3\x80\x82\n"},  // 夜里听雨。
};
const std::string kPreface = "\xe5\xba\x8f.md";
const std::string kRainNight = "\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0/\xe9\x9b\xa8\xe5\xa4\x9c.md";
const std::string kBroken = "\xe5\x9d\x8f.md";  // 坏.md

struct Side {
  fs::path data;
  fs::path book;
};

class CollabCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(relay_);
    ASSERT_TRUE(tessomar_project::Project::write_scaffold(a_.book, "\xe9\x9b\xa8\xe4\xb9\xa6"));  // 雨书
    for (const auto& [rel, text] : kBook) {
      fs::create_directories((a_.book / rel).parent_path());
      tsm_test::write_file(a_.book / rel, text);
    }
  }

  // Runs the stand-in as the application of `side` would, with the relay set unless told not to.
  Ran on(const Side& side, const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
         bool relay = true) {
    tsm_test::EnvScope env{{"TESSOMAR_ROOT", side.data.string()},
                           {"TESSOMAR_RELAY", relay ? std::optional<std::string>(relay_.string()) : std::nullopt}};
    return tsm_test::run_standin(args, input);
  }
  std::unique_ptr<Streamed> stream(const Side& side, const std::vector<std::string>& args,
                                   const std::optional<std::string>& input = std::nullopt, bool relay = true) {
    tsm_test::EnvScope env{{"TESSOMAR_ROOT", side.data.string()},
                           {"TESSOMAR_RELAY", relay ? std::optional<std::string>(relay_.string()) : std::nullopt}};
    return std::make_unique<Streamed>(args, input);
  }

  static json one(const Ran& r) {
    auto lines = tsm_test::json_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
    return lines.empty() ? json() : lines.back();
  }
  json ok(const Side& side, const std::vector<std::string>& words, const std::optional<std::string>& input = std::nullopt,
          bool relay = true) {
    std::vector<std::string> args = {"--json", "--project", side.book.string(), "collab"};
    args.insert(args.end(), words.begin(), words.end());
    Ran r = on(side, args, input, relay);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return one(r);
  }
  // The code of a failed call, after checking it failed with exit 1.
  std::string code_of(const Ran& r) {
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    return one(r)["error"].value("code", "");
  }
  std::string refused(const Side& side, const std::vector<std::string>& words, bool relay = true) {
    std::vector<std::string> args = {"--json", "--project", side.book.string(), "collab"};
    args.insert(args.end(), words.begin(), words.end());
    return code_of(on(side, args, std::nullopt, relay));
  }

  // The error code of the session's "stopped" phase, passing over the phases before it.
  static std::string stop_code(Streamed& s) {
    for (;;) {
      json phase = until(s, "phase");
      if (phase.is_null() || phase["phase"] == "stopped") return phase.is_null() ? "" : phase["error"].value("code", "");
    }
  }

  // The next event line named `event`, passing over the others.
  static json until(Streamed& s, const std::string& event) {
    while (auto line = s.next_line(kEventLimit)) {
      json j = json::parse(*line, nullptr, false);
      if (j.is_object() && j.value("event", "") == event) return j;
    }
    ADD_FAILURE() << "no " << event << " event";
    return json();
  }

  std::string invite_link(const Side& side, bool relay = true) {
    if (!fs::exists(side.book / ".tessomar" / "room")) ok(side, {"enable"}, std::nullopt, relay);
    return ok(side, {"invite", "--expires", "24h"}, std::nullopt, relay)["link"];
  }

  // A join shell in the library of `side`, as the join dialog creates it.
  fs::path join_shell(const Side& side) {
    tsm_test::EnvScope env{{"TESSOMAR_ROOT", side.data.string()}};
    auto shell = tessomar_workspace::join_shell::create_join_shell(tessomar_workspace::location::projects_dir_at(side.data), "shell", false);
    EXPECT_TRUE(shell) << shell.error().to_string();
    return *shell;
  }

  tsm_test::TempDir dir_;
  fs::path relay_ = dir_ / "relay";
  Side a_{dir_ / "a", dir_ / "books" / "rain"};
  Side b_{dir_ / "b", {}};
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"HOME", dir_.path().string()},
                          {"TESSOMAR_ROOT", (dir_ / "a").string()},
                          {"TESSOMAR_RELAY", std::nullopt}};
};

TEST_F(CollabCommands, LinkInfoNamesEveryWayALinkFails) {
  const std::string room = "cf19UlmHb5mDQvWpr8nBaA";
  const std::string invite = "uQ-8jmE95QXZLqtc_LeDUw";
  const std::string secret = "2Gv9dLHY-0RnCrwzPX5PdC_VQHU6U6HErc-CIqcPraY";
  const std::string good = "tessomar://join/" + room + "/" + invite + "/" + secret;
  const struct {
    std::string link;
    std::string code;
  } cases[] = {
      {"  \n", "link.no_stdin"},
      {good + "?relay=/" + std::string(3000, 'r'), "link.too_long"},
      {"https://join/" + room + "/" + invite + "/" + secret, "link.not_ours"},
      {"tessomar://join/" + room + "/" + invite + "/" + secret.substr(0, 20), "link.truncated"},
      {"tessomar://join/" + room, "link.truncated"},
      {"tessomar://join/" + room.substr(0, 21) + "B/" + invite + "/" + secret, "link.bad_room"},
      {"tessomar://join/" + room + "/" + invite + "/" + secret.substr(0, 42) + "=", "link.bad_secret"},
      {"tessomar://join/" + room + "/" + invite.substr(0, 20) + "/" + secret, "link.bad_secret"},
      {good + "?relay=relative/folder", "link.bad_relay"},
      {good + "?relay=/srv/../etc", "link.bad_relay"},
      {good + "?relay=/srv/%0Arelay", "link.bad_relay"},
      {good + "?relay=/srv/%zz", "link.bad_relay"},
  };
  for (const auto& c : cases) {
    Ran r = on(a_, {"--json", "collab", "link-info", "-"}, c.link);
    EXPECT_EQ(code_of(r), c.code) << c.link;
  }

  json facts = one(on(a_, {"--json", "collab", "link-info", "-"}, "\n" + good + "?relay=/srv/%E4%B8%AD%E7%BB%A7 \n"));
  EXPECT_EQ(facts, json({{"room", room}, {"relay", "/srv/\xe4\xb8\xad\xe7\xbb\xa7"}, {"self_hosted", true}}));
  facts = one(on(a_, {"--json", "collab", "link-info", "-"}, good));
  EXPECT_EQ(facts, json({{"room", room}, {"relay", nullptr}, {"self_hosted", nullptr}}));
  // The link never goes on the command line.
  EXPECT_EQ(on(a_, {"--json", "collab", "link-info", good}).exit_code, 2);
}

TEST_F(CollabCommands, SharingWithoutARelayKeepsTheBookOffline) {
  // Before sharing, and for folders that are not books.
  EXPECT_EQ(ok(a_, {"status"}, std::nullopt, false),
            json({{"enabled", false}, {"peers", json::array()}, {"collaborators", json::array()},
                  {"synced_at", nullptr}, {"online_action", nullptr}, {"room_unreadable", nullptr}}));
  EXPECT_EQ(code_of(on(a_, {"--json", "--project", dir_.path().string(), "collab", "status"})), "collab.not_project");
  EXPECT_EQ(on(a_, {"--json", "collab", "status"}).exit_code, 2);
  EXPECT_EQ(refused(a_, {"invite", "--expires", "24h"}, false), "collab.not_enabled");
  EXPECT_EQ(refused(a_, {"sync"}, false), "collab.not_enabled");

  json made = ok(a_, {"enable"}, std::nullopt, false);
  EXPECT_TRUE(made["created"]);
  EXPECT_EQ(made["relay"], nullptr);
  json again = ok(a_, {"enable"}, std::nullopt, false);
  EXPECT_FALSE(again["created"]);
  EXPECT_EQ(again["room"], made["room"]);

  // The room file is one the application's strict reader takes, with this machine as its owner.
  auto pointer = tessomar_room::RoomPointer::read(a_.book);
  ASSERT_TRUE(pointer && *pointer);
  EXPECT_EQ((*pointer)->text(), made["room"]);
  auto room = tessomar_room::Room::load(**pointer);
  ASSERT_TRUE(room && *room) << (room ? "no room" : room.error().to_string());
  ASSERT_EQ((*room)->members.size(), 1u);
  EXPECT_EQ((*room)->members[0].role, tessomar_room::Role::owner);
  EXPECT_NE((*room)->key_at((*room)->epoch()), nullptr);

  json invite = ok(a_, {"invite", "--expires", "24h"}, std::nullopt, false);
  EXPECT_FALSE(invite["published"]);
  json facts = one(on(a_, {"--json", "collab", "link-info", "-"}, invite["link"].get<std::string>()));
  EXPECT_EQ(facts["room"], made["room"]);
  EXPECT_EQ(facts["relay"], nullptr);
  room = tessomar_room::Room::load(**pointer);
  ASSERT_TRUE(room && *room);
  ASSERT_EQ((*room)->invites.size(), 1u);
  EXPECT_EQ((*room)->invites[0].id.text(), invite["invite"]);

  // With nowhere to go, a shared book never starts a session by itself, and one started by the
  // author ends at once saying why.
  json status = ok(a_, {"status"}, std::nullopt, false);
  EXPECT_TRUE(status["enabled"]);
  EXPECT_EQ(status["online_action"], nullptr);
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"}, std::nullopt, false);
  json stopped = until(*host, "phase");
  EXPECT_EQ(stopped["phase"], "stopped");
  EXPECT_EQ(stopped["error"]["code"], "collab.no_relay");
  EXPECT_FALSE(host->next_line(kEventLimit));
  b_.book = join_shell(b_);
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, invite["link"].get<std::string>(),
                     false);
  EXPECT_EQ(stop_code(*join), "collab.no_relay");

  EXPECT_EQ(on(a_, {"--json", "--project", a_.book.string(), "collab", "invite", "--expires", "forever"}).exit_code, 2);
}

TEST_F(CollabCommands, AnInviteThatCannotReachTheRelayStillGivesItsLink) {
  ok(a_, {"enable"});
  fs::remove_all(relay_);
  Ran r = on(a_, {"--json", "--project", a_.book.string(), "collab", "invite", "--expires", "24h"});
  EXPECT_EQ(code_of(r), "collab.invite_unpublished");
  json answer = one(r);
  EXPECT_FALSE(answer["published"]);
  EXPECT_TRUE(answer["link"].get<std::string>().starts_with("tessomar://join/"));

  fs::create_directories(relay_);
  json published = ok(a_, {"invite", "--expires", "24h"});
  EXPECT_TRUE(published["published"]);
  // The relay holds the sealed key, never the secret that opens it.
  const std::string link = published["link"];
  const std::string secret = link.substr(link.rfind('/') + 1, 43);
  const fs::path room_dir = relay_ / one(on(a_, {"--json", "collab", "link-info", "-"}, link))["room"].get<std::string>();
  const std::string stored = tsm_test::read_file(room_dir / "invites" / (published["invite"].get<std::string>() + ".json"));
  EXPECT_EQ(stored.find(secret), std::string::npos);
  EXPECT_EQ(ok(a_, {"status"})["online_action"], "host");
}

TEST_F(CollabCommands, SyncKeepsWhatItCannotBeSureOf) {
  EXPECT_EQ(refused(a_, {"sync"}), "collab.not_enabled");
  ok(a_, {"enable"});
  tsm_test::write_file(a_.book / kBroken, "ok\n");
  json first = ok(a_, {"sync"});
  EXPECT_EQ(first, json({{"synced", true}, {"emptied", json::array()}, {"trashed", json::array()},
                         {"unknown", json::array()}, {"baseline_warning", nullptr}}));
  EXPECT_TRUE(ok(a_, {"status"})["synced_at"].is_number_integer());

  tsm_test::write_file(a_.book / kPreface, " \n");                 // emptied
  fs::remove(a_.book / kRainNight);                                // deleted
  tsm_test::write_file(a_.book / kBroken, std::string("\xff\xfe"));  // no longer text
  json second = ok(a_, {"sync"});
  EXPECT_EQ(second["emptied"], json::array({kPreface}));
  EXPECT_EQ(second["trashed"], json::array({kRainNight}));
  EXPECT_EQ(second["unknown"], json::array({kBroken}));
  EXPECT_EQ(second["baseline_warning"], nullptr);

  // The emptied card stays protected until the author confirms it; an unreadable card is never
  // taken for a deleted one.
  json third = ok(a_, {"sync"});
  EXPECT_EQ(third["emptied"], json::array({kPreface}));
  EXPECT_EQ(third["trashed"], json::array());
  EXPECT_EQ(third["unknown"], json::array({kBroken}));
  EXPECT_EQ(ok(a_, {"sync", "--allow-empty"})["emptied"], json::array());
  EXPECT_EQ(ok(a_, {"sync"})["emptied"], json::array());

  // A baseline that cannot be written is reported, and the sync still answers.
  fs::remove(a_.book / ".tessomar" / "crdt" / "baseline.json");
  fs::create_directories(a_.book / ".tessomar" / "crdt" / "baseline.json");
  json warned = ok(a_, {"sync"});
  EXPECT_TRUE(warned["synced"]);
  EXPECT_TRUE(warned["baseline_warning"].is_string());
  EXPECT_EQ(on(a_, {"--json", "--project", a_.book.string(), "collab", "sync", "--all"}).exit_code, 2);
}

TEST_F(CollabCommands, RemovingAMemberChecksTheId) {
  ok(a_, {"enable"});
  auto pointer = tessomar_room::RoomPointer::read(a_.book);
  ASSERT_TRUE(pointer && *pointer);
  auto room = tessomar_room::Room::load(**pointer);
  ASSERT_TRUE(room && *room);
  const std::string owner = (*room)->members.at(0).id.text();
  const struct {
    std::string member;
    std::string code;
  } cases[] = {
      {"AAAAAAAAAAAAAAAAAAAAA", "collab.bad_member"},
      {"AAAAAAAAAAAAAAAAAAAAAB", "collab.bad_member"},
      {"-AAAAAAAAAAAAAAAAAAAAA", "collab.no_member"},
      {owner, "collab.self_remove"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(a_, {"remove", "--member=" + c.member}), c.code) << c.member;
  // A member id that looks like an option goes only as `--member=<id>`.
  Ran r = on(a_, {"--json", "--project", a_.book.string(), "collab", "remove", "--member", "-AAAAAAAAAAAAAAAAAAAAA"});
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(CollabCommands, AJoinLandsTheBookAndEditsCrossBothWays) {
  tsm_test::write_file(a_.book / kBroken, std::string("\xff\xfe"));
  const std::string link = invite_link(a_);
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  EXPECT_EQ(until(*host, "phase")["phase"], "connecting");
  EXPECT_EQ(until(*host, "phase")["phase"], "online");

  b_.book = join_shell(b_);
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
  until(*join, "key_received");
  json landed = until(*join, "landed");
  EXPECT_EQ(landed["entries"], 2);
  EXPECT_EQ(landed["skipped"], json::array({kBroken}));
  for (const auto& [rel, text] : kBook) EXPECT_EQ(tsm_test::read_file(b_.book / rel), text) << rel;
  EXPECT_FALSE(fs::exists(b_.book / ".tessomar" / "joining"));
  EXPECT_EQ(tessomar_project::read_meta(b_.book)->title, "\xe9\x9b\xa8\xe4\xb9\xa6");
  // Landed and keyed: the start-up sweep keeps the book.
  {
    tsm_test::EnvScope env{{"TESSOMAR_ROOT", b_.data.string()}};
    auto kept = tessomar_workspace::join_shell::abandon_join_shell_at(b_.data, b_.book);
    ASSERT_TRUE(kept) << kept.error().to_string();
    EXPECT_FALSE(kept->trashed);
  }
  EXPECT_EQ(until(*join, "phase")["phase"], "online");

  // Each side sees the other.
  json named = until(*host, "presence_name");
  json present = until(*host, "presence");
  EXPECT_EQ(present["member"], named["member"]);
  EXPECT_TRUE(present["online"]);
  until(*join, "presence");

  // A change on one side is written on the other.
  tsm_test::write_file(b_.book / kPreface, "\xe5\x86\x99\xe5\x9c\xa8 B\n");  // 写在 B
  until(*host, "applied");
  EXPECT_EQ(tsm_test::read_file(a_.book / kPreface), "\xe5\x86\x99\xe5\x9c\xa8 B\n");
  fs::remove(a_.book / kRainNight);
  until(*join, "applied");
  EXPECT_FALSE(fs::exists(b_.book / kRainNight));
  EXPECT_FALSE(tsm_test::list_dir(b_.book / ".tessomar" / "trash").empty());

  // Both sides' status names the other.
  json status_a = ok(a_, {"status"});
  ASSERT_EQ(status_a["collaborators"].size(), 1u);
  EXPECT_EQ(status_a["online_action"], "host");
  EXPECT_EQ(ok(b_, {"status"})["online_action"], "rejoin");

  // The owner removes the member: its session ends, and the room no longer counts it.
  EXPECT_EQ(ok(a_, {"remove", "--member=" + named["member"].get<std::string>()})["removed"], named["member"]);
  json evicted = until(*join, "phase");
  EXPECT_EQ(evicted["phase"], "stopped");
  EXPECT_EQ(evicted["error"]["code"], "collab.evicted");
  EXPECT_EQ(ok(b_, {"status"})["online_action"], nullptr);
  EXPECT_EQ(ok(a_, {"status"})["collaborators"], json::array());
  EXPECT_EQ(refused(a_, {"remove", "--member=" + named["member"].get<std::string>()}), "collab.no_member");
}

TEST_F(CollabCommands, AJoinWaitsForTheHostAndItsShellStaysUntilItEnds) {
  const std::string link = invite_link(a_);
  b_.book = join_shell(b_);
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
  until(*join, "host_absent");
  // A second session on the same book is refused.
  auto second = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
  EXPECT_EQ(stop_code(*second), "collab.session_active");

  tsm_test::EnvScope env{{"TESSOMAR_ROOT", b_.data.string()}};
  auto busy = tessomar_workspace::join_shell::abandon_join_shell_at(b_.data, b_.book);
  ASSERT_TRUE(busy) << busy.error().to_string();
  EXPECT_FALSE(busy->trashed);
  EXPECT_EQ(busy->reason, tessomar_workspace::join_shell::Abandon::Reason::Busy);

  // Cancelled before the key came: the shell is recycled.
  join->kill_and_reap();
  auto gone = tessomar_workspace::join_shell::abandon_join_shell_at(b_.data, b_.book);
  ASSERT_TRUE(gone) << gone.error().to_string();
  EXPECT_TRUE(gone->trashed);
}

TEST_F(CollabCommands, AnInviteLetsOneMemberIn) {
  const std::string link = invite_link(a_);
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  until(*host, "phase");
  b_.book = join_shell(b_);
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
  until(*join, "landed");

  // The same link from a third machine finds no invite.
  Side c{dir_ / "c", {}};
  c.book = join_shell(c);
  auto late = stream(c, {"--json", "--project", c.book.string(), "collab", "join", "-"}, link);
  EXPECT_EQ(stop_code(*late), "collab.invite_unknown");

  // The owner's own link is no way into the owner's room.
  const fs::path own_shell = join_shell(a_);
  auto self = stream(a_, {"--json", "--project", own_shell.string(), "collab", "join", "-"}, invite_link(a_));
  EXPECT_EQ(stop_code(*self), "collab.self_join");
}

TEST_F(CollabCommands, AnInviteWithdrawnBeforeItIsUsedLetsNobodyIn) {
  ok(a_, {"enable"});
  json made = ok(a_, {"invite", "--expires", "24h"});
  const std::string invite = made["invite"];
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  EXPECT_EQ(ok(a_, {"revoke", "--invite=" + invite})["revoked"], invite);
  // The room keeps it among the withdrawn, and the relay no longer holds its key.
  auto room = tessomar_room::Room::load(**tessomar_room::RoomPointer::read(a_.book));
  ASSERT_TRUE(room && *room);
  EXPECT_TRUE((*room)->invites.empty());
  ASSERT_EQ((*room)->revoked.size(), 1u);
  EXPECT_EQ((*room)->revoked[0].text(), invite);
  b_.book = join_shell(b_);
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, made["link"].get<std::string>());
  EXPECT_EQ(stop_code(*join), "collab.invite_unknown");

  // Used, withdrawn already or no invite at all: nothing to withdraw.
  json used = ok(a_, {"invite", "--expires", "24h"});
  b_.book = join_shell(b_);
  auto joined = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, used["link"].get<std::string>());
  until(*joined, "landed");
  const struct {
    std::string word;
    std::string code;
  } cases[] = {
      {"--invite=" + used["invite"].get<std::string>(), "collab.no_invite"},
      {"--invite=" + invite, "collab.no_invite"},
      {"--invite=AAAAAAAAAAAAAAAAAAAAAA", "collab.no_invite"},
      {"--invite=AAAA", "collab.bad_invite"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(a_, {"revoke", c.word}), c.code) << c.word;
  EXPECT_EQ(on(a_, {"--json", "--project", a_.book.string(), "collab", "revoke"}).exit_code, 2);
}

TEST_F(CollabCommands, ChangesMadeApartMeetWithoutLoss) {
  const std::string link = invite_link(a_);
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  b_.book = join_shell(b_);
  {
    auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
    until(*join, "landed");
  }
  // While the member is away, both write the same card, and the owner changes a card the member
  // deletes; the owner's texts reach the relay.
  tsm_test::write_file(a_.book / kPreface, "A\n");
  tsm_test::write_file(a_.book / kRainNight, "A only\n");
  const std::string room = tsm_test::read_file(a_.book / ".tessomar" / "room").substr(0, 22);
  const fs::path index = relay_ / room / "book" / "index.json";
  ASSERT_TRUE(tsm_test::eventually([&] {
    const std::string text = fs::exists(index) ? tsm_test::read_file(index) : std::string();
    return text.find(tessomar_common::sha256_hex("A\n")) != std::string::npos &&
           text.find(tessomar_common::sha256_hex("A only\n")) != std::string::npos;
  }, kEventLimit));
  tsm_test::write_file(b_.book / kPreface, "B\n");
  fs::remove(b_.book / kRainNight);

  // Going online again: the owner's text, in the room first, stays in the card and the member's
  // text becomes the card beside it, which the member is told of; the card the member deleted comes
  // back with the owner's change. The owner gets the member's text as that new card.
  auto rejoin = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join"});
  json kept = until(*rejoin, "kept_both")["cards"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["card"], kPreface);
  const std::string copy = kept[0]["copy"];
  EXPECT_EQ(tsm_test::read_file(b_.book / kPreface), "A\n");
  EXPECT_EQ(tsm_test::read_file(b_.book / copy), "B\n");
  EXPECT_EQ(tsm_test::read_file(b_.book / kRainNight), "A only\n");
  ASSERT_TRUE(tsm_test::eventually([&] { return fs::exists(a_.book / copy); }, kEventLimit));
  EXPECT_EQ(tsm_test::read_file(a_.book / copy), "B\n");
  EXPECT_EQ(tsm_test::read_file(a_.book / kPreface), "A\n");
}

TEST_F(CollabCommands, ASameCardEditAtOnceKeepsBothTextsAndTellsTheSideWhoseTextMoved) {
  const std::string link = invite_link(a_);
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  b_.book = join_shell(b_);
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
  until(*join, "landed");
  EXPECT_EQ(until(*join, "phase")["phase"], "online");
  const std::string room = tsm_test::read_file(a_.book / ".tessomar" / "room").substr(0, 22);
  const std::string mine_a = "\xe5\xbc\x80\xe7\xaf\x87\xe3\x80\x82\n\xe7\x94\xb2\xe5\x8a\xa0\xe4\xb8\x80\xe5\x8f\xa5\n";  // 开篇。甲加一句
  const std::string mine_b = "\xe5\xbc\x80\xe7\xaf\x87\xe3\x80\x82\nB adds a line\n";
  {
    // Both write while neither can reach the room, so both reach it with a change of their own.
    auto relay_lock = tessomar_common::lock_exclusive(relay_ / room / "lock", kEventLimit);
    ASSERT_TRUE(relay_lock) << relay_lock.error().to_string();
    tsm_test::write_file(a_.book / kPreface, mine_a);
    tsm_test::write_file(b_.book / kPreface, mine_b);
  }

  // The side that reaches the room second is told which card and where its text went.
  std::optional<json> told_a;
  std::optional<json> told_b;
  const auto listen = [](Streamed& s, std::optional<json>& told) {
    if (auto line = s.next_line(std::chrono::milliseconds(200))) {
      json j = json::parse(*line, nullptr, false);
      if (j.is_object() && j.value("event", "") == "kept_both") told = j["cards"];
    }
  };
  // Whose text is in the card and whose beside it, on one side.
  const auto both_kept = [&](const Side& side) {
    std::set<std::string> texts;
    for (const std::string& name : tsm_test::list_dir(side.book))
      if (name.ends_with(".md")) texts.insert(tsm_test::read_file(side.book / name));
    return texts.contains(mine_a) && texts.contains(mine_b);
  };
  ASSERT_TRUE(tsm_test::eventually([&] {
    listen(*host, told_a);
    listen(*join, told_b);
    return (told_a || told_b) && both_kept(a_) && both_kept(b_);
  }, kEventLimit));
  ASSERT_NE(told_a.has_value(), told_b.has_value());
  const json& cards = told_a ? *told_a : *told_b;
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]["card"], kPreface);
  const std::string copy = cards[0]["copy"];
  const std::string moved = told_a ? mine_a : mine_b;
  const std::string stayed = told_a ? mine_b : mine_a;
  for (const Side* side : {&a_, &b_}) {
    EXPECT_EQ(tsm_test::read_file(side->book / kPreface), stayed);
    EXPECT_EQ(tsm_test::read_file(side->book / copy), moved);
  }
}

TEST_F(CollabCommands, SignedOutNoRoomIsMadeJoinedOrServed) {
  const std::string link = invite_link(a_);
  const fs::path other = dir_ / "books" / "other";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(other, "other"));
  b_.book = join_shell(b_);
  for (const Side* side : {&a_, &b_}) EXPECT_EQ(on(*side, {"auth", "logout"}).exit_code, 0);

  EXPECT_EQ(refused(a_, {"invite", "--expires", "24h"}), "collab.no_login");
  EXPECT_EQ(refused(Side{a_.data, other}, {"enable"}), "collab.no_login");
  EXPECT_FALSE(fs::exists(other / ".tessomar" / "room"));
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  EXPECT_EQ(stop_code(*host), "collab.no_login");
  auto join = stream(b_, {"--json", "--project", b_.book.string(), "collab", "join", "-"}, link);
  EXPECT_EQ(stop_code(*join), "collab.no_login");
  // What only reads or records the book on this machine goes on.
  EXPECT_TRUE(ok(a_, {"status"})["enabled"]);
  EXPECT_TRUE(ok(a_, {"sync"})["synced"]);
}

TEST_F(CollabCommands, AMissingRelayFolderIsOfflineUntilItComes) {
  ok(a_, {"enable"});
  ok(a_, {"invite", "--expires", "24h"});
  fs::remove_all(relay_);
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  EXPECT_EQ(until(*host, "phase")["phase"], "connecting");
  EXPECT_EQ(until(*host, "phase")["phase"], "offline");
  fs::create_directories(relay_);
  EXPECT_EQ(until(*host, "phase")["phase"], "online");
}

TEST_F(CollabCommands, AnUnreadableRoomIsSaidInTheStatus) {
  json made = ok(a_, {"enable"});
  auto set = tessomar_room::idset::active(a_.data);
  ASSERT_TRUE(set);
  tsm_test::write_file(tessomar_room::Room::path_in(*set, *tessomar_room::RoomId::parse(made["room"].get<std::string>())),
                       "{\"v\":9}");
  json status = ok(a_, {"status"});
  EXPECT_TRUE(status["enabled"]);
  EXPECT_TRUE(status["room_unreadable"].is_string());
  EXPECT_EQ(status["online_action"], nullptr);
  EXPECT_EQ(refused(a_, {"invite", "--expires", "24h"}), "collab.room_unreadable");

  tsm_test::write_file(a_.book / ".tessomar" / "room", "not a room id\n");
  EXPECT_TRUE(ok(a_, {"status"})["room_unreadable"].is_string());
}

// Why the host is offline and why a card waits go as phrases the window words itself, beside the
// Chinese words of the log: in English they read without Chinese. A card that no longer waits is
// told too: nothing waits then.
TEST_F(CollabCommands, WhyTheHostIsOfflineAndWhyACardWaitsGoAsPhrases) {
  ok(a_, {"enable"});
  const std::string room = tsm_test::read_file(a_.book / ".tessomar" / "room").substr(0, 22);
  const fs::path index = relay_ / room / "book" / "index.json";
  auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
  ASSERT_EQ(until(*host, "phase")["phase"], "connecting");
  ASSERT_EQ(until(*host, "phase")["phase"], "online");
  // The phrase of `said` in Chinese and in English.
  const auto worded = [](const json& said) {
    auto value = tessomar_common::strict_json::parse(said.dump());
    EXPECT_TRUE(value);
    const std::optional<i18n::Phrase> phrase = value ? i18n::read_phrase(*value) : std::nullopt;
    EXPECT_TRUE(phrase) << said;
    if (!phrase) return std::pair<std::string, std::string>();
    std::pair<std::string, std::string> out{phrase->text(), ""};
    i18n::EN = true;
    out.second = phrase->text();
    i18n::EN = false;
    return out;
  };
  const auto cjk = [](std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const char32_t c = tessomar_common::utf8::next(text, at);
      if ((c >= 0x3000 && c <= 0x9fff) || (c >= 0xff00 && c <= 0xffef)) return true;
    }
    return false;
  };

  const std::string whole = tsm_test::read_file(index);
  tsm_test::write_file(index, whole.substr(0, whole.size() - 1));
  const json offline = until(*host, "phase");
  ASSERT_EQ(offline["phase"], "offline") << offline;
  EXPECT_NE(offline["note"].get<std::string>().find("书目"), std::string::npos) << offline;
  const auto [zh, en] = worded(offline["said"]);
  EXPECT_TRUE(cjk(zh)) << zh;
  EXPECT_FALSE(cjk(en)) << en;

  json entries = json::parse(whole);
  const std::string fp = tessomar_common::sha256_hex("never read\n");
  entries["entries"]["pipe.md"] = fp;
  ASSERT_EQ(::mkfifo((relay_ / room / "book" / "blobs" / fp).c_str(), 0600), 0);
  tsm_test::write_file(index, entries.dump());
  const json waits = until(*host, "not_applied");
  EXPECT_EQ(waits["cards"], json::array({"pipe.md"})) << waits;
  ASSERT_EQ(waits["waiting"].size(), 1u) << waits;
  EXPECT_EQ(waits["waiting"]["pipe.md"], json({{"key", "said.relay_text_pipe"}}));
  EXPECT_FALSE(cjk(worded(waits["waiting"]["pipe.md"]).second));

  fs::remove(relay_ / room / "book" / "blobs" / fp);
  tsm_test::write_file(relay_ / room / "book" / "blobs" / fp, "never read\n");
  const json taken = until(*host, "not_applied");
  EXPECT_EQ(taken["cards"], json::array()) << taken;
  EXPECT_EQ(taken["waiting"], json::object()) << taken;
  EXPECT_EQ(tsm_test::read_file(a_.book / "pipe.md"), "never read\n");
}

// Whatever a member with write access to the relay plants in the room's folder: the host never
// hangs or ends, says why it cannot go on (or passes over what it cannot read), and neither reads
// nor writes anything outside the relay; what was planted stays as it was.
TEST_F(CollabCommands, WhatAMemberPlantsOnTheRelayIsRefused) {
  using tsm_test::Planted;
  ok(a_, {"enable"});
  const std::string room = tsm_test::read_file(a_.book / ".tessomar" / "room").substr(0, 22);
  const fs::path outside = dir_ / "outside";
  struct Case {
    std::string at;  // below the room's folder on the relay; empty for the room's folder itself
    Planted what;
    bool link_to_folder;
    std::string phase;  // what the host's session comes to
    std::string words;  // in the note of an "offline" phase
    bool stays = true;  // false: the host's own record, or a request it takes in, replaces it
  };
  const Case cases[] = {
      {"book/index.json", Planted::sparse_giant, false, "offline", "大得不正常"},
      {"book/index.json", Planted::fifo, false, "offline", "链接、管道"},
      {"book/index.json", Planted::link, false, "offline", "链接、管道"},
      {"book", Planted::link, true, "offline", "不是文件夹"},
      {"book/blobs", Planted::link, true, "offline", "不是文件夹"},
      {"lock", Planted::fifo, false, "offline", "锁文件"},
      {"lock", Planted::link, false, "offline", "锁文件"},
      {"", Planted::link, true, "offline", "不是文件夹"},
      {"members.json", Planted::fifo, false, "online", "", false},
      {"requests/AAAAAAAAAAAAAAAAAAAAAA.json", Planted::sparse_giant, false, "online", "", false},
      {"presence/AAAAAAAAAAAAAAAAAAAAAA.lock", Planted::fifo, false, "online", ""},
  };
  for (const Case& c : cases) {
    const std::string shown = (c.at.empty() ? "the room's folder" : c.at) + " as " + tsm_test::planted_name(c.what);
    fs::remove_all(relay_ / room);
    fs::remove_all(outside);
    fs::create_directories(outside / "folder");
    tsm_test::write_file(outside / "mine.json", "{\"entries\":{}}");
    if (!c.at.empty()) fs::create_directories(relay_ / room);
    const fs::path at = c.at.empty() ? relay_ / room : relay_ / room / c.at;
    tsm_test::plant(at, c.what, c.link_to_folder ? outside / "folder" : outside / "mine.json");

    auto host = stream(a_, {"--json", "--project", a_.book.string(), "collab", "host"});
    EXPECT_EQ(until(*host, "phase")["phase"], "connecting") << shown;
    const json phase = until(*host, "phase");
    EXPECT_EQ(phase["phase"], c.phase) << shown << ": " << phase;
    EXPECT_NE(phase.value("note", "").find(c.words), std::string::npos) << shown << ": " << phase;
    host->kill_and_reap();

    EXPECT_EQ(tsm_test::tree_of(outside), std::vector<std::string>({"folder", "mine.json"})) << shown;
    EXPECT_EQ(tsm_test::read_file(outside / "mine.json"), "{\"entries\":{}}") << shown;
    const fs::file_type planted = c.what == Planted::link   ? fs::file_type::symlink
                                  : c.what == Planted::fifo ? fs::file_type::fifo
                                                            : fs::file_type::regular;
    if (c.stays) {
      EXPECT_EQ(fs::symlink_status(at).type(), planted) << shown;
    }
  }
}

// The exchange between a book and the room's copy on the relay, one card at a time: what the book
// recorded, what both last agreed on, and what the relay holds now.
class RoomExchange : public ::testing::Test {
 protected:
  void SetUp() override { start("one"); }
  // A fresh book and relay room in their own folder.
  void start(const std::string& name) {
    book_ = dir_ / name / "book";
    room_ = dir_ / name / "relay" / "room";
    b_ = {};
    index_ = {{"v", 1}, {"entries", json::object()}};
    ASSERT_TRUE(tessomar_project::Project::write_scaffold(book_, "book"));
    fs::create_directories(room_ / "book" / "blobs");
    tsm_test::write_file(room_ / "book" / "index.json", index_.dump());
  }
  // Puts a text on the relay and names it in the index (none: a deletion).
  void relay_has(const std::string& rel, const std::optional<std::string>& text) {
    if (text) tsm_test::write_file(room_ / "book" / "blobs" / tessomar_common::sha256_hex(*text), *text);
    index_["entries"][rel] = text ? json(tessomar_common::sha256_hex(*text)) : json(nullptr);
    tsm_test::write_file(room_ / "book" / "index.json", index_.dump());
  }
  json relay_index() { return json::parse(tsm_test::read_file(room_ / "book" / "index.json")); }
  collab::Exchange exchange() {
    auto room = tessomar_common::Folder::open(room_);
    EXPECT_TRUE(room);
    if (!room) return {};
    auto ex = collab::exchange(book_, b_, *room, std::nullopt, "\xe4\xb9\x99");  // 乙
    EXPECT_TRUE(ex) << ex.error().error.to_string();
    return ex ? *ex : collab::Exchange{};
  }
  void record() { ASSERT_TRUE(collab::record(book_, b_, false)); }
  static std::string fp(const std::string& text) { return tessomar_common::sha256_hex(text); }

  tsm_test::TempDir dir_;
  fs::path book_;
  fs::path room_;
  collab::Baseline b_;
  json index_;
};

TEST_F(RoomExchange, EachSideTakesWhatOnlyTheOtherChanged) {
  const struct {
    const char* name;
    std::optional<std::string> disk;    // the book's card
    std::optional<std::string> agreed;  // what both last agreed on; "-" for never
    std::optional<std::string> relay;   // the relay's text; "-" for never named
    std::optional<std::string> book_after;
    std::optional<std::string> relay_after;  // "-": not named
    // The text of the card beside it that keeps this book's text; none when there is none.
    std::optional<std::string> copy_after;
  } cases[] = {
      {"new here", "mine", "-", "-", "mine", "mine", std::nullopt},
      {"new there", std::nullopt, "-", "theirs", "theirs", "theirs", std::nullopt},
      {"changed there", "old", "old", "theirs", "theirs", "theirs", std::nullopt},
      {"changed here", "mine", "old", "old", "mine", "mine", std::nullopt},
      {"deleted there", "old", "old", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"deleted here", std::nullopt, "old", "old", std::nullopt, std::nullopt, std::nullopt},
      {"deleted here, changed there", std::nullopt, "old", "theirs", "theirs", "theirs", std::nullopt},
      {"changed on both", "mine", "old", "theirs", "theirs", "theirs", "mine"},
      {"made on both", "mine", "-", "theirs", "theirs", "theirs", "mine"},
      {"changed here, deleted there", "mine", "old", std::nullopt, "mine", "mine", std::nullopt},
  };
  const std::string copy = "card\xef\xbc\x88\xe4\xb9\x99\xe7\x9a\x84\xe7\x89\x88\xe6\x9c\xac\xef\xbc\x89.md";  // card（乙的版本）.md
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.name);
    const std::string rel = "card.md";
    if (c.agreed && *c.agreed != "-") {
      // The book recorded the agreed text before it changed on disk.
      tsm_test::write_file(book_ / rel, *c.agreed);
      record();
      b_.shared[rel] = fp(*c.agreed);
    }
    if (c.disk) tsm_test::write_file(book_ / rel, *c.disk);
    else fs::remove(book_ / rel);
    if (c.relay != std::optional<std::string>("-")) relay_has(rel, c.relay);
    record();

    collab::Exchange ex = exchange();
    EXPECT_TRUE(ex.not_applied.empty());
    if (c.copy_after) {
      ASSERT_EQ(ex.kept_both.size(), 1u);
      EXPECT_EQ(ex.kept_both[0].card, rel);
      EXPECT_EQ(ex.kept_both[0].copy, copy);
      EXPECT_EQ(tsm_test::read_file(book_ / copy), *c.copy_after);
      EXPECT_EQ(relay_index()["entries"][copy], fp(*c.copy_after));
    } else {
      EXPECT_TRUE(ex.kept_both.empty());
      EXPECT_FALSE(fs::exists(book_ / copy));
    }
    if (c.book_after) {
      EXPECT_EQ(tsm_test::read_file(book_ / rel), *c.book_after);
    } else {
      EXPECT_FALSE(fs::exists(book_ / rel));
    }
    json entries = relay_index()["entries"];
    if (c.relay_after == std::optional<std::string>("-")) {
      EXPECT_FALSE(entries.contains(rel));
    } else {
      EXPECT_EQ(entries[rel], c.relay_after ? json(fp(*c.relay_after)) : json(nullptr));
    }

    // Whatever the book kept goes to the room next time; nothing more changes after that.
    record();
    ex = exchange();
    EXPECT_TRUE(ex.not_applied.empty());
    entries = relay_index()["entries"];
    if (fs::exists(book_ / rel)) {
      EXPECT_EQ(entries[rel], fp(tsm_test::read_file(book_ / rel)));
    }
    record();
    ex = exchange();
    EXPECT_EQ(ex.written, 0u);
    EXPECT_TRUE(ex.not_applied.empty());
    EXPECT_TRUE(ex.kept_both.empty());
  }
}

TEST_F(RoomExchange, TheCardThatKeepsATextIsNamedBesideItsCard) {
  const std::string who = "\xe4\xb9\x99";  // 乙
  const struct {
    std::string rel;
    std::string who;
    std::set<std::string> taken;
    std::optional<std::string> want;
  } cases[] = {
      {"\xe5\xba\x8f.md", who, {}, "\xe5\xba\x8f\xef\xbc\x88\xe4\xb9\x99\xe7\x9a\x84\xe7\x89\x88\xe6\x9c\xac\xef\xbc\x89.md"},
      {"a/b/note.TXT", "bob", {}, "a/b/note\xef\xbc\x88" "bob\xe7\x9a\x84\xe7\x89\x88\xe6\x9c\xac\xef\xbc\x89.TXT"},
      {"note.md", "bob", {"note\xef\xbc\x88" "bob\xe7\x9a\x84\xe7\x89\x88\xe6\x9c\xac\xef\xbc\x89.md"},
       "note\xef\xbc\x88" "bob\xe7\x9a\x84\xe7\x89\x88\xe6\x9c\xac\xef\xbc\x89-2.md"},
      // A name that could lead elsewhere or hide the card is made safe; no name at all still names it.
      {"note.md", "../.x/y", {}, std::nullopt},
      {"note.md", "  ", {}, "note\xef\xbc\x88\xe5\x8f\xa6\xe4\xb8\x80\xe4\xbb\xbd\xef\xbc\x89.md"},  // note（另一份）.md
  };
  for (const auto& c : cases) {
    auto got = collab::copy_path(c.rel, c.who, [&](const std::string& rel) { return c.taken.contains(rel); });
    ASSERT_TRUE(got) << c.rel;
    if (c.want) {
      EXPECT_EQ(*got, *c.want) << c.rel << " " << c.who;
    }
    EXPECT_TRUE(collab::safe_card_path(*got)) << *got;
    EXPECT_EQ(fs::path(*got).parent_path(), fs::path(c.rel).parent_path()) << *got;
  }
  EXPECT_FALSE(collab::copy_path("note.md", "bob", [](const std::string&) { return true; }));
}

TEST_F(RoomExchange, WhatARelayNamesCannotLeaveTheBookOrOverwriteUnrecordedWork) {
  // Paths a peer may not name are never applied, and told.
  const std::vector<std::string> refused = {"../out.md", ".tessomar/x.md", "/abs.md", "a/.hidden/x.md", "a//b.md", "notes.exe"};
  for (const std::string& rel : refused) relay_has(rel, "x");
  std::vector<std::string> waiting = refused;
  waiting.insert(waiting.end(), {"forged.md", "nul.md"});
  std::map<std::string, i18n::Phrase> why{{"forged.md", i18n::Phrase::of("said.relay_text_mismatch")},
                                          {"nul.md", i18n::Phrase::of("said.relay_text_not_card")}};
  for (const std::string& rel : refused) why[rel] = i18n::Phrase::of("said.relay_name_refused");
  // A text whose name is not its hash is refused, and so is one no card may hold.
  index_["entries"]["forged.md"] = fp("claimed");
  tsm_test::write_file(room_ / "book" / "blobs" / fp("claimed"), "other");
  tsm_test::write_file(room_ / "book" / "index.json", index_.dump());
  relay_has("nul.md", std::string("a\0b", 3));
  record();
  collab::Exchange ex = exchange();
  EXPECT_EQ(ex.written, 0u);
  EXPECT_EQ(ex.not_applied, waiting);
  EXPECT_EQ(ex.why_not, why);
  EXPECT_FALSE(fs::exists(book_ / "nul.md"));
  EXPECT_FALSE(fs::exists(book_.parent_path() / "out.md"));
  EXPECT_FALSE(fs::exists(book_ / ".tessomar" / "x.md"));
  EXPECT_FALSE(fs::exists(book_ / "forged.md"));

  // A card written after it was recorded is not overwritten by the room's change; once recorded,
  // it is kept beside the room's text.
  tsm_test::write_file(book_ / "card.md", "old");
  record();
  b_.shared["card.md"] = fp("old");
  relay_has("card.md", "theirs");
  tsm_test::write_file(book_ / "card.md", "typed just now");
  ex = exchange();
  EXPECT_EQ(ex.not_applied, waiting);
  EXPECT_EQ(tsm_test::read_file(book_ / "card.md"), "typed just now");
  record();
  ex = exchange();
  ASSERT_EQ(ex.kept_both.size(), 1u);
  EXPECT_EQ(tsm_test::read_file(book_ / "card.md"), "theirs");
  EXPECT_EQ(tsm_test::read_file(book_ / ex.kept_both[0].copy), "typed just now");

  // A card the room deletes goes to the card trash, where it can be restored.
  tsm_test::write_file(book_ / "gone.md", "kept");
  record();
  b_.shared["gone.md"] = fp("kept");
  relay_has("gone.md", std::nullopt);
  ex = exchange();
  EXPECT_FALSE(fs::exists(book_ / "gone.md"));
  const auto trash = tsm_test::list_dir(book_ / ".tessomar" / "trash");
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(tsm_test::read_file(book_ / ".tessomar" / "trash" / trash[0]), "kept");
}

}  // namespace

// A relay index cut short or holding a byte that is not UTF-8 (what a sync client leaves mid-write)
// holds other members' cards and deletions: the host refuses it with its reason and never writes
// its own view over it, and once the index is whole again the guest's card and deletion land.
TEST_F(RoomExchange, AnIndexThatCannotBeReadIsNeverWrittenOver) {
  start("unreadable");
  tsm_test::write_file(book_ / "gone.md", "old");
  tsm_test::write_file(book_ / "host.md", "the host's own card");
  record();
  b_.shared["gone.md"] = fp("old");
  relay_has("gone.md", std::nullopt);
  relay_has("guest.md", "客人的卡片。\n");
  // A pipe where a text belongs is told with its reason.
  index_["entries"]["pipe.md"] = fp("never read");
  ASSERT_EQ(::mkfifo((room_ / "book" / "blobs" / fp("never read")).c_str(), 0600), 0);
  const std::string whole = index_.dump();
  std::string not_utf8 = whole;
  not_utf8.insert(not_utf8.find("guest.md") + 2, "\xff");
  const struct {
    const char* what;
    std::string bytes;
    const char* why;  // the key of the reason the host gives
  } cases[] = {{"cut short by one byte", whole.substr(0, whole.size() - 1), "said.index_incomplete"},
               {"one byte not UTF-8", not_utf8, "said.index_incomplete"},
               {"not an object", "[]", "said.index_not_object"},
               // What a newer release on a member's computer might write.
               {"version 2, entries as objects",
                json{{"v", 2}, {"entries", {{"guest.md", {{"fp", fp("客人的卡片。\n")}}}}}}.dump(), "said.index_unknown_shape"},
               {"entries as an array", json{{"v", 1}, {"entries", json::array({"guest.md"})}}.dump(), "said.index_unknown_shape"},
               {"no version", json{{"entries", index_["entries"]}}.dump(), "said.index_unknown_shape"},
               {"an entry that is not a text's name", json{{"v", 1}, {"entries", {{"guest.md", 7}}}}.dump(),
                "said.index_unknown_shape"},
               // The same entry twice, as written and once escaped: which one counts is no guess to make.
               {"an entry twice", R"({"v":1,"entries":{"guest.md":")" + fp("客人的卡片。\n") + R"(","guest.md":null}})",
                "said.index_repeated_key"},
               {"an entry twice, once escaped",
                R"({"v":1,"entries":{"guest.md":")" + fp("客人的卡片。\n") + R"(","\u0067uest.md":null}})",
                "said.index_repeated_key"},
               {"a top-level field twice", R"({"v":1,"v":1,"entries":{}})", "said.index_repeated_key"},
               // Whole, but damaged past reading: no wait mends it.
               {"nested 600 deep", R"({"v":1,"entries":{},"x":)" + std::string(600, '[') + std::string(600, ']') + "}",
                "said.index_damaged"},
               {"a NaN", R"({"v":1,"entries":{"guest.md":NaN}})", "said.index_damaged"},
               {"a lone surrogate", R"({"v":1,"title":"\ud800","entries":{}})", "said.index_damaged"}};
  auto room = tessomar_common::Folder::open(room_);
  ASSERT_TRUE(room);
  const collab::HostFacts host{"book", {}};
  for (const auto& c : cases) {
    tsm_test::write_file(room_ / "book" / "index.json", c.bytes);
    auto ex = collab::exchange(book_, b_, *room, host, "\xe7\x94\xb2");
    ASSERT_FALSE(ex) << c.what;
    EXPECT_EQ(ex.error().error.kind(), tessomar_common::ErrorKind::invalid) << c.what << ex.error().error.to_string();
    EXPECT_EQ(ex.error().said, i18n::Phrase::of("said.relay_index_unreadable", {i18n::Phrase::arg("why", i18n::Phrase::of(c.why))}))
        << c.what;
    EXPECT_EQ(tsm_test::read_file(room_ / "book" / "index.json"), c.bytes) << c.what;
    EXPECT_TRUE(fs::exists(book_ / "gone.md")) << c.what;
    EXPECT_FALSE(fs::exists(book_ / "guest.md")) << c.what;
  }
  tsm_test::write_file(room_ / "book" / "index.json", whole);
  auto ex = collab::exchange(book_, b_, *room, host, "\xe7\x94\xb2");
  ASSERT_TRUE(ex) << ex.error().error.to_string();
  EXPECT_EQ(tsm_test::read_file(book_ / "guest.md"), "客人的卡片。\n");
  EXPECT_FALSE(fs::exists(book_ / "gone.md"));
  EXPECT_EQ(ex->not_applied, std::vector<std::string>{"pipe.md"});
  EXPECT_EQ(ex->why_not["pipe.md"], i18n::Phrase::of("said.relay_text_pipe"));
  const json entries = relay_index()["entries"];
  EXPECT_EQ(entries["guest.md"], fp("客人的卡片。\n"));
  EXPECT_EQ(entries["gone.md"], json(nullptr));
  EXPECT_EQ(entries["host.md"], fp("the host's own card"));
}

// Top-level fields of the index this version does not know (a newer release's) stay, as they came,
// when the host writes the index again.
TEST_F(RoomExchange, UnknownTopLevelFieldsOfTheIndexAreKept) {
  index_["future"] = {{"kept", true}, {"list", {1, 2, 3}}};
  index_["note"] = "from a newer release";
  relay_has("guest.md", "客人的卡片。\n");
  tsm_test::write_file(book_ / "host.md", "the host's own card");
  record();
  auto room = tessomar_common::Folder::open(room_);
  ASSERT_TRUE(room);
  const collab::HostFacts host{"book", {}};
  auto ex = collab::exchange(book_, b_, *room, host, "\xe7\x94\xb2");
  ASSERT_TRUE(ex) << ex.error().error.to_string();
  const json written = relay_index();
  EXPECT_EQ(written["entries"]["host.md"], fp("the host's own card"));
  EXPECT_EQ(written["future"], index_["future"]);
  EXPECT_EQ(written["note"], "from a newer release");
}

// A folder of the book that another program swaps for a link for a moment hides its cards from
// the walk: they are in doubt, never deleted, so the room is sent no deletion and nothing goes to
// the trash; once the folder is back, nothing has changed. A card truly gone still is deleted.
TEST_F(RoomExchange, AFolderBrieflyALinkIsNoDeletion) {
  start("swapped");
  tsm_test::write_file(book_ / "sub" / "local.md", "在子文件夹里。\n");
  tsm_test::write_file(book_ / "gone.md", "要删的。\n");
  record();
  exchange();
  ASSERT_EQ(relay_index()["entries"]["sub/local.md"], fp("在子文件夹里。\n"));
  const fs::path away = dir_ / "swapped" / "away";
  fs::rename(book_ / "sub", away);
  fs::create_directory_symlink(away, book_ / "sub");
  fs::remove(book_ / "gone.md");
  auto report = collab::record(book_, b_, false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->trashed, std::vector<std::string>{"gone.md"});
  EXPECT_EQ(report->unknown, std::vector<std::string>{"sub/local.md"});
  exchange();
  EXPECT_EQ(relay_index()["entries"]["sub/local.md"], fp("在子文件夹里。\n"));
  EXPECT_EQ(relay_index()["entries"]["gone.md"], json(nullptr));
  fs::remove(book_ / "sub");
  fs::rename(away, book_ / "sub");
  report = collab::record(book_, b_, false);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->trashed.empty());
  EXPECT_TRUE(report->unknown.empty());
  EXPECT_EQ(exchange().written, 0u);
  EXPECT_EQ(tsm_test::read_file(book_ / "sub" / "local.md"), "在子文件夹里。\n");
  if (fs::exists(book_ / ".tessomar" / "trash")) {
    for (const std::string& name : tsm_test::list_dir(book_ / ".tessomar" / "trash"))
      EXPECT_EQ(name.find("local.md"), std::string::npos) << name;
  }
}

// Entries a peer named with no card's name (up and out of the book, from the root, into the
// book's own records, hidden, with a control character) are never applied, each is told with its
// reason at every exchange, and the host's writes keep them in the index as they were.
TEST_F(RoomExchange, EntriesWithRefusedNamesAreToldAndKept) {
  start("refused");
  const std::vector<std::string> refused = {"../outside.md", "/etc/passwd.md", ".tessomar/project.yaml.md", ".hidden.md",
                                            "sub/.secret/x.md", "bell\x07.md", "sub//x.md"};
  for (const std::string& rel : refused) relay_has(rel, "不该落地的文字。\n");
  relay_has("gone.md", std::nullopt);
  relay_has("guest.md", "客人的卡片。\n");
  const json planted = relay_index()["entries"];
  tsm_test::write_file(book_ / "host.md", "the host's own card");
  record();
  for (int round = 0; round < 2; ++round) {
    const collab::Exchange ex = exchange();
    std::vector<std::string> told = ex.not_applied;
    std::sort(told.begin(), told.end());
    std::vector<std::string> want = refused;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(told, want) << round;
    for (const std::string& rel : refused) EXPECT_EQ(ex.why_not.at(rel), i18n::Phrase::of("said.relay_name_refused")) << rel;
    // The host wrote its card into the index, and every entry of the peer's is there as it was.
    const json entries = relay_index()["entries"];
    EXPECT_EQ(entries["host.md"], fp("the host's own card")) << round;
    for (const auto& [rel, v] : planted.items()) EXPECT_EQ(entries[rel], v) << rel;
  }
  EXPECT_EQ(tsm_test::read_file(book_ / "guest.md"), "客人的卡片。\n");
  EXPECT_FALSE(fs::exists(dir_ / "refused" / "outside.md"));
  EXPECT_FALSE(fs::exists(book_ / ".hidden.md"));
}

// A card that waits is told with its reason once; again only when the reason changes, or when it
// waits again after it was taken.
TEST(RoomNotices, ACardThatWaitsIsToldOncePerReason) {
  using Told = std::map<std::string, i18n::Phrase>;
  Told told;
  const auto waiting = [](const std::map<std::string, std::string>& why) {
    collab::Exchange ex;
    for (const auto& [rel, words] : why) {
      ex.not_applied.push_back(rel);
      ex.why_not[rel] = i18n::Phrase(words);
    }
    return ex;
  };
  const i18n::Phrase pipe("pipe"), large("large"), missing("missing");
  EXPECT_EQ(collab::untold(waiting({{"a.md", "pipe"}, {"b.md", "large"}}), told), (Told{{"a.md", pipe}, {"b.md", large}}));
  EXPECT_EQ(collab::untold(waiting({{"a.md", "pipe"}, {"b.md", "large"}}), told), Told{});
  EXPECT_EQ(collab::untold(waiting({{"a.md", "missing"}, {"b.md", "large"}}), told), (Told{{"a.md", missing}}));
  EXPECT_EQ(collab::untold(waiting({{"b.md", "large"}}), told), Told{});
  EXPECT_EQ(collab::untold(waiting({{"a.md", "missing"}, {"b.md", "large"}}), told), (Told{{"a.md", missing}}));
}

namespace {

// A record nested a million deep is damaged, however valid its text: read strictly, it is refused
// rather than accepted quietly.
TEST(CollabBaseline, ARecordNestedPastTheBoundIsRefused) {
  tsm_test::TempDir dir;
  const fs::path book = dir / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  const std::size_t deep = 1'000'000;
  const std::string nested = "{\"recorded\":{\"a.md\":" + std::string(deep, '[') + std::string(deep, ']') + "}}";
  tsm_test::write_file(book / ".tessomar" / "crdt" / "baseline.json", nested);
  auto read = tessomar_standin::collab::read_baseline(book);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().to_string().find("删除基线的格式不对"), std::string::npos) << read.error().to_string();
}

}  // namespace

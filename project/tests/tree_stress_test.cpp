// Two processes edit one project at the same time. Every edit either lands (and is in tree.yaml
// and on disk at the end) or is refused with one of the system's own messages; none is lost
// silently, and tree.yaml parses at every moment.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "common/fill.h"
#include "common/ident.h"
#include "platform/fd.h"
#include "project/errors.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using tessomar_common::fill;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

constexpr int kEdits = 500;

// Sentences with which a concurrent writer refuses an edit (each may come wrapped).
const char* const kRefusals[] = {
    "这本书的结构文件在别处被改过了（多半是另一个砚舟窗口，或命令行）。",
    "这本书的结构文件在别处被改过了，砚舟没有拿手上这份旧的覆盖它",
    "另一个砚舟进程正占着这本书的结构文件",
    "连续 16 次撞名仍无法取得唯一",
};

bool known_refusal(const tessomar_common::Error& e) {
  std::string text = e.to_string();
  for (const char* r : kRefusals)
    if (text.find(r) != std::string::npos) return true;
  return false;
}

// One card a writer made: its unique body, and what the writer expects of it at the end.
struct Tracked {
  enum class State { live, deleted, never_made };
  std::string body;
  std::optional<std::string> status;
  State state = State::live;
  // Cards with a title both writers use stay where they are made; only cards with titles of their
  // own move, are renamed or deleted. A freed path that is taken again by a new file inherits the
  // stale record left there when the freeing could not be recorded (reconciliation by path), which
  // is not what this test is about.
  bool mobile = true;
};

// The edits of one writer process. Returns its exit code; writes what it expects to `out`.
int writer(const fs::path& root, int who, const fs::path& out) {
  std::mt19937 rng(static_cast<unsigned>(who * 7919 + 17));
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<Tracked> mine;
  std::map<std::string, std::size_t> by_sha;  // raw-byte sha256 of a body -> index in `mine`
  std::string folder_title = fill("作者{}", who);
  int landed = 0, refused = 0, marked = 0;
  std::ostringstream trouble;

  std::optional<Project> p;
  auto reopen = [&] {
    for (;;) {
      auto opened = Project::open_impl(root, false);
      if (opened) {
        p.emplace(std::move(opened).value());
        return;
      }
    }
  };
  reopen();
  // The live id of each of my cards, by its content.
  auto ids = [&](bool mobile_only) {
    std::vector<std::pair<std::size_t, std::string>> out_ids;
    for (const auto& [id, meta] : p->tree().nodes) {
      if (meta.lost || !meta.sha256 || !p->built().resolved.contains(id)) continue;
      auto it = by_sha.find(*meta.sha256);
      if (it != by_sha.end() && mine[it->second].state == Tracked::State::live &&
          (!mobile_only || mine[it->second].mobile))
        out_ids.emplace_back(it->second, id);
    }
    return out_ids;
  };
  auto folder_id = [&]() -> std::optional<std::string> {
    for (const auto& [id, r] : p->built().resolved)
      if (r.is_dir && r.rel == folder_title) return std::string(id);
    return std::nullopt;
  };

  for (int n = 0; n < kEdits; ++n) {
    int kind = pick(20);
    bool moving = kind >= 11 && kind != 13 && kind != 14;
    auto live = ids(moving);
    auto all = ids(false);
    if (live.empty() || all.empty()) kind = 0;
    std::optional<std::size_t> target;
    std::string target_id;
    if (kind >= 4) {
      auto& [index, id] = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
      target = index;
      target_id = id;
    }
    std::optional<std::string> status;
    tessomar_common::Status st;
    std::optional<std::size_t> created;
    if (kind < 4) {
      // Shared titles make the two writers collide on names.
      bool shared = pick(2);
      std::string title = shared ? fill("共{}", pick(5)) : fill("w{}-{}", who, n);
      std::string body = fill("写者 {} 的第 {} 张卡", who, n);
      mine.push_back({body, std::nullopt, Tracked::State::live, !shared});
      created = mine.size() - 1;
      by_sha[tessomar_common::sha256_hex(body + "\n")] = *created;
      std::optional<std::string> parent;
      if (pick(2)) parent = folder_id();
      auto id = p->add_card(parent, title, body, false);
      if (!id) st = std::move(id).error();
    } else if (kind < 11) {
      // Status edits are the ones whose loss would go unnoticed; they get the largest share.
      status = pick(4) ? std::optional(fill("s{}-{}", who, n)) : std::nullopt;
      st = p->set_status(target_id, status);
    } else if (kind < 13) {
      st = p->rename(target_id, fill("w{}-{}-改", who, n));
    } else if (kind < 15) {
      st = pick(2) ? p->move_up(target_id) : p->move_down(target_id);
    } else if (kind < 17) {
      st = p->reparent(target_id, pick(2) ? folder_id() : std::nullopt);
    } else if (kind < 19) {
      auto& [other, other_id] = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
      (void)other;
      st = p->move_to_anchor(target_id, other_id, pick(2));
    } else {
      st = p->delete_node(target_id);
    }

    bool took = st.ok() || st.error().landed();
    if (st.ok()) {
      ++landed;
    } else if (took) {
      ++marked;
    } else if (known_refusal(st.error())) {
      ++refused;
    } else {
      trouble << "edit " << n << " kind " << kind << ": " << st.error().to_string() << "\n";
    }
    if (created && !took) mine[*created].state = Tracked::State::never_made;
    if (took && kind >= 4 && kind < 11) mine[*target].status = status;
    if (took && kind == 19) mine[*target].state = Tracked::State::deleted;
    if (!st.ok()) reopen();
  }

  std::ofstream file(out);
  for (const Tracked& t : mine)
    file << t.body << '\t' << "+-0"[static_cast<int>(t.state)] << '\t' << t.status.value_or("~") << '\n';
  file << "#\t" << landed << '\t' << marked << '\t' << refused << '\n';
  if (!trouble.str().empty()) {
    std::ofstream(out.string() + ".trouble") << trouble.str();
    return 1;
  }
  return 0;
}

class TreeStress : public tsm_test::TreeFixture {};

TEST_F(TreeStress, TwoProcessesInterleaveEditsWithoutLosingAny) {
  make_project({{"作者0/", ""}, {"作者1/", ""}});
  { Project first = open(); }

  std::optional<platform::Pipe> go = platform::make_pipe(O_CLOEXEC);
  ASSERT_TRUE(go);
  pid_t kids[2];
  for (int who = 0; who < 2; ++who) {
    kids[who] = ::fork();
    ASSERT_GE(kids[who], 0);
    if (kids[who] == 0) {
      go->write.reset();
      char c;
      if (::read(go->read.get(), &c, 1) != 1) ::_exit(3);
      ::_exit(writer(root(), who, t.path() / fill("writer{}.txt", who)));
    }
  }
  go->read.reset();
  ASSERT_EQ(::write(go->write.get(), "gg", 2), 2);
  go.reset();

  // Meanwhile tree.yaml must parse whenever anyone reads it.
  int reads = 0, bad = 0;
  int status[2] = {-1, -1};
  int running = 2;
  while (running > 0) {
    Result<TreeFile> parsed = format::parse_tree_yaml(read_file(tree_path()));
    ++reads;
    if (!parsed) ++bad;
    for (int who = 0; who < 2; ++who) {
      if (status[who] != -1) continue;
      if (::waitpid(kids[who], &status[who], WNOHANG) == kids[who]) {
        --running;
      } else {
        status[who] = -1;
      }
    }
    ::usleep(50000);
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";

  // The final open records whatever landed without being recorded, as a reload by the author would.
  Project final_view = open();
  TreeFile record = stored();
  std::map<std::string, std::pair<std::string, const NodeMeta*>> live_by_sha;  // sha -> (id, record)
  for (const auto& [id, meta] : record.nodes)
    if (!meta.lost && meta.sha256) live_by_sha[*meta.sha256] = {id, &meta};
  std::set<std::string> trashed;
  if (fs::exists(root() / ".tessomar" / "trash"))
    for (const auto& entry : fs::directory_iterator(root() / ".tessomar" / "trash")) trashed.insert(read_file(entry.path()));

  for (int who = 0; who < 2; ++who) {
    ASSERT_TRUE(WIFEXITED(status[who]) && WEXITSTATUS(status[who]) == 0)
        << "writer " << who << ":\n" << (fs::exists(t.path() / fill("writer{}.txt.trouble", who))
                                             ? read_file(t.path() / fill("writer{}.txt.trouble", who))
                                             : std::string("no report"));
    std::istringstream lines(read_file(t.path() / fill("writer{}.txt", who)));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string body, state, want;
      std::getline(fields, body, '\t');
      std::getline(fields, state, '\t');
      std::getline(fields, want, '\t');
      if (body == "#") {
        std::string refused;
        std::getline(fields, refused, '\t');
        std::cout << "writer " << who << ": landed " << state << ", marked " << want << ", refused " << refused << "\n";
        continue;
      }
      ++checked;
      std::string sha = tessomar_common::sha256_hex(body + "\n");
      auto live = live_by_sha.find(sha);
      if (state != "+") {
        EXPECT_EQ(live, live_by_sha.end()) << body << " should not be a live card";
        EXPECT_EQ(trashed.contains(body + "\n"), state == "-") << body;
        continue;
      }
      ASSERT_NE(live, live_by_sha.end()) << body << " is missing from tree.yaml";
      const NodeMeta& meta = *live->second.second;
      EXPECT_EQ(read_file(root() / meta.path), body + "\n") << meta.path;
      EXPECT_EQ(meta.status.value_or("~"), want) << body;
      EXPECT_FALSE(trashed.contains(body + "\n")) << body;
    }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace

// The stand-in companion's search on a generated project of 10,000 cards (about 30 MB of Chinese
// prose in 100 folders), whole process against whole process, alternated, warm cache:
// - `find --all` of a two-character and of a four-character query with the index current, against
//   `rg -F -c` of the same query over the same folder (target: at most 0.5×);
// - `index` building from nothing, against the same `rg -F -c` (target: at most 3×);
// - `index` after one card changed (target: under 50 ms);
// and the folder watch on the same tree: how long starting it takes, and how long a write by
// another process takes to arrive as an event.
// Medians with their range (min–max), wall and CPU time.

#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "common/utf8.h"
#include "companion/lexical_index.h"
#include "platform/watch.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::run_process;
using tsm_bench::spread;
using tsm_bench::Timed;

constexpr const char* kTwo = "雨声";
constexpr const char* kFour = "春风化雨";
constexpr int kPairs = 9;

// Common characters, most frequent first; drawn with falling weights, like real prose.
constexpr const char* kCommon =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定"
    "行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其"
    "些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建"
    "月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接"
    "知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器"
    "压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议"
    "声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复";

std::vector<std::string> common_chars() {
  std::vector<std::string> out;
  std::string_view text = kCommon;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t from = at;
    tessomar_common::utf8::next(text, at);
    out.emplace_back(text.substr(from, at - from));
  }
  return out;
}

// 10 volumes × 10 chapters × 100 cards of about 1,000 characters; about one card in twenty holds
// the two-character query a few times, one in a hundred the four-character one.
void make_project(const fs::path& root) {
  if (!tessomar_project::Project::write_scaffold(root, "基准")) std::abort();
  const std::vector<std::string> chars = common_chars();
  std::vector<double> weights;
  for (std::size_t k = 0; k < chars.size(); ++k) weights.push_back(1.0 / static_cast<double>(k + 1));
  std::mt19937 rng(11);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  const std::string marks[] = {"，", "，", "。", "、", "；", "“", "”"};
  for (int v = 0; v < 10; ++v) {
    for (int c = 0; c < 10; ++c) {
      fs::path dir = root / ("第" + std::to_string(v) + "卷") / ("第" + std::to_string(c) + "章");
      fs::create_directories(dir);
      for (int n = 0; n < 100; ++n) {
        std::string text;
        while (text.size() < 3000) {
          for (int i = 0; i < 11; ++i) text += chars[pick(rng)];
          text += marks[rng() % 7];
          if (rng() % 20 == 0) text += "\n\n";
          if (rng() % 400 == 0) text += kTwo;
          if (rng() % 2000 == 0) text += kFour;
        }
        std::ofstream(dir / ("卡" + std::to_string(n) + ".md"), std::ios::binary) << text << "\n";
      }
    }
  }
}

// What the application does after a change: read the folder and record the tree.
void record_tree(const fs::path& root) {
  if (!tessomar_project::Project::open_impl(root, false)) std::abort();
}

std::size_t plain_count(const fs::path& root, const std::string& query) {
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".md" || e.path().string().find("/.tessomar/") != std::string::npos)
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = text.find(query); at != std::string::npos; at = text.find(query, at + query.size())) ++n;
  }
  return n;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::exit(1);
  }
}

struct Pairs {
  std::vector<double> ours_wall, ours_cpu, ref_wall, ref_cpu;
  void add(const Timed& ours, const Timed& ref) {
    ours_wall.push_back(ours.wall);
    ours_cpu.push_back(ours.cpu);
    ref_wall.push_back(ref.wall);
    ref_cpu.push_back(ref.cpu);
  }
  void print(const char* what, const char* ref_name, double target) const {
    auto ow = spread(ours_wall), oc = spread(ours_cpu), rw = spread(ref_wall), rc = spread(ref_cpu);
    std::printf("%s (%zu pairs)\n  ours: wall %s, cpu %s\n  %s: wall %s, cpu %s\n", what, ours_wall.size(),
                tsm_bench::ms(ow).c_str(), tsm_bench::ms(oc).c_str(), ref_name, tsm_bench::ms(rw).c_str(),
                tsm_bench::ms(rc).c_str());
    std::printf("  ratio of medians: wall %.2f, cpu %.2f (target <= %.1f)\n\n", ow.median / rw.median,
                oc.median / rc.median, target);
  }
};

}  // namespace

int main() {
  tessomar_standin::lexical::prepare_sqlite_for_threads();
  char tmpl[] = "/tmp/tsm-search-bench-XXXXXX";
  check(::mkdtemp(tmpl) != nullptr, "temporary folder");
  const fs::path base = tmpl;
  const fs::path root = base / "project";
  make_project(root);
  record_tree(root);
  const std::string standin = TSM_STANDIN_PATH;
  const std::string root_text = root.string();

  check(run_process({standin, "--json", "--project", root_text, "index"}).exit_code == 0, "first index");
  for (const char* q : {kTwo, kFour}) {
    auto index = tessomar_standin::lexical::Index::open_current(root);
    check(index.ok(), "open the index");
    auto hits = index->find(q, std::nullopt, SIZE_MAX);
    check(hits.ok() && hits->size() == plain_count(root, q), "the index finds what a plain scan finds");
    std::printf("%s: %zu places\n", q, hits->size());
  }
  std::printf("\n");

  for (const char* q : {kTwo, kFour}) {
    const std::vector<std::string> ours = {standin, "--json", "--project", root_text, "find", "--all", "--", q};
    const std::vector<std::string> rg = {"rg", "-F", "-c", q, root_text};
    run_process(ours);
    run_process(rg);
    Pairs p;
    for (int i = 0; i < kPairs; ++i) p.add(run_process(ours), run_process(rg));
    std::string what = std::string("find --all of ") + q + ", index current";
    p.print(what.c_str(), "rg -F -c", 0.5);
  }

  {
    const std::vector<std::string> ours = {standin, "--json", "--project", root_text, "index"};
    const std::vector<std::string> rg = {"rg", "-F", "-c", kTwo, root_text};
    Pairs p;
    for (int i = 0; i < 7; ++i) {
      fs::remove_all(tessomar_standin::lexical::index_dir(root));
      Timed built = run_process(ours);
      check(built.exit_code == 0, "index from nothing");
      p.add(built, run_process(rg));
    }
    p.print("index from nothing", "rg -F -c", 3.0);
  }

  {
    const fs::path card = root / "第3卷" / "第4章" / "卡5.md";
    std::vector<double> wall, cpu;
    for (int i = 0; i < kPairs; ++i) {
      std::ofstream(card, std::ios::app | std::ios::binary) << "又一句" << i << "。\n";
      record_tree(root);
      Timed t = run_process({standin, "--json", "--project", root_text, "index"});
      check(t.exit_code == 0, "incremental index");
      wall.push_back(t.wall);
      cpu.push_back(t.cpu);
    }
    std::printf("index after one card changed, whole process (%d runs): wall %s, cpu %s (target: under 50 ms)\n\n",
                kPairs, tsm_bench::ms(spread(wall)).c_str(), tsm_bench::ms(spread(cpu)).c_str());
  }

  {
    const auto t0 = std::chrono::steady_clock::now();
    auto watch = platform::FolderWatch::start(root);
    const double start_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    check(watch.has_value(), "watch start");
    const fs::path card = root / "第7卷" / "第1章" / "卡9.md";
    std::vector<double> delays;
    for (int i = 0; i < kPairs; ++i) {
      const auto written = std::chrono::steady_clock::now();
      run_process({"sh", "-c", "printf x >> '" + card.string() + "'"});
      for (bool seen = false; !seen;) {
        pollfd p{watch->fd(), POLLIN, 0};
        check(::poll(&p, 1, 2000) == 1, "an event within 2 s");
        for (const auto& e : watch->read_events()) seen = seen || e.path == "第7卷/第1章/卡9.md";
      }
      delays.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count());
    }
    std::printf("folder watch: %zu folders watched in %.1f ms; a write by another process arrives after %s\n",
                watch->watched_folders(), start_s * 1e3, tsm_bench::ms(spread(delays)).c_str());
  }
  fs::remove_all(base);
  return 0;
}

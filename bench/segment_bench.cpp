// Chinese word segmentation with parts of speech, whole process against whole process: our
// segmenter (segment_once), Python's jieba (/usr/bin/python3 with jieba.posseg, segment_jieba.py)
// and jieba-rs (@node-rs/jieba 2.0.3 run by Node.js, segment_jieba_rs.cjs). Each reads the same
// generated prose (segment_text.py; 1 MB, then 10 MB), tags it line by line with the hidden-Markov
// guessing on, and writes the same "word<TAB>tag" lines to a file. jieba-rs tags a plain cut with
// the dictionary's tags and has no tagging model of its own, so its lines differ where a word is
// unknown; ours must equal Python's byte for byte, which the benchmark checks.
// The three alternate, the order rotating each round; 7 rounds (for the larger text as many as the
// first argument says, 7 when none is given); the outputs are compared; medians with their lowest
// and highest values, wall and CPU time and peak memory, and the ratios of the medians (targets:
// at most 1/2 of jieba-rs and 1/6 of Python).
// Then the segmenter's start: 15 processes each build it once and report the time until it is
// ready (monotonic clock and the thread's processor time; target under 50 ms) and how much their
// resident memory grew, the dictionary and both models included.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::quoted;
using tsm_bench::run_shell;
using tsm_bench::Series;

constexpr int kRounds = 7;
constexpr int kReadyRuns = 15;

struct Contender {
  const char* name;
  std::string command;  // with IN and OUT still to fill
  Series series;
  std::vector<double> peak_mib;
};

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fill(std::string command, const fs::path& in, const fs::path& out) {
  command.replace(command.find("IN"), 2, quoted(in.string()));
  command.replace(command.find("OUT"), 3, quoted(out.string()));
  return command;
}

std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void run_size(const fs::path& dir, const char* label, std::size_t bytes, int rounds, std::vector<Contender> contenders) {
  const fs::path text = dir / (std::string("text-") + label + ".txt");
  run_shell(std::string(TSM_DATA_PYTHON) + " " + quoted(std::string(TSM_BENCH_SOURCE) + "/segment_text.py") + " " +
            std::to_string(bytes) + " " + quoted(text.string()));
  std::printf("%s of generated prose (%zu bytes), %d rounds:\n", label, static_cast<std::size_t>(fs::file_size(text)),
              rounds);
  std::vector<fs::path> outputs;
  for (const Contender& c : contenders) outputs.push_back(dir / (std::string(c.name) + "-" + label + ".out"));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      const std::size_t i = (k + round) % contenders.size();
      Contender& c = contenders[i];
      const tsm_bench::Timing t = run_shell("exec " + fill(c.command, text, outputs[i]));
      c.series.add(t);
      c.peak_mib.push_back(static_cast<double>(t.peak_kib) / 1024);
    }
  }
  const std::string ours = read(outputs[0]);
  std::printf("  ours equals Python's jieba: %s (%zu lines); jieba-rs wrote %zu lines\n",
              ours == read(outputs[1]) ? "yes" : "NO", lines_in(ours), lines_in(read(outputs[2])));
  for (const Contender& c : contenders) {
    tsm_bench::print(c.name, c.series);
    const tsm_bench::Spread p = tsm_bench::spread(c.peak_mib);
    std::printf("  %-44s peak %.1f MiB [%.1f–%.1f]\n", "", p.median, p.low, p.high);
  }
  const Series& o = contenders[0].series;
  for (std::size_t k = 1; k < contenders.size(); ++k) {
    const Series& r = contenders[k].series;
    std::printf("  ours / %s: wall %.3f, CPU %.3f\n", contenders[k].name,
                tsm_bench::median(o.wall) / tsm_bench::median(r.wall), tsm_bench::median(o.cpu) / tsm_bench::median(r.cpu));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Python's jieba takes minutes on the larger text: its number of rounds may be given.
  const int large_rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char tmpl[] = "/tmp/tsm-segment-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const std::string source = TSM_BENCH_SOURCE;
  const std::string packages = std::string(TSM_BENCH_BINARY_DIR) + "/jieba-rs";
  run_shell(quoted(source + "/fetch_jieba_rs.sh") + " " + quoted(packages));

  const std::vector<Contender> contenders = {
      {"ours", quoted(TSM_SEGMENT_ONCE) + " tag IN OUT", {}, {}},
      {"python-jieba", std::string(TSM_DATA_PYTHON) + " " + quoted(source + "/segment_jieba.py") + " IN OUT", {}, {}},
      {"jieba-rs", "node " + quoted(source + "/segment_jieba_rs.cjs") + " " + quoted(packages) + " IN OUT", {}, {}},
  };
  // One unmeasured run of Python's jieba first: it writes its dictionary cache on its first run.
  run_shell(std::string(TSM_DATA_PYTHON) + " -c 'import jieba; jieba.initialize()' 2>/dev/null");
  run_size(dir, "1MB", 1'000'000, kRounds, contenders);
  run_size(dir, "10MB", 10'000'000, large_rounds, contenders);

  std::vector<double> wall, cpu, growth;
  for (int i = 0; i < kReadyRuns; ++i) {
    const fs::path out = dir / "ready.txt";
    run_shell("exec " + quoted(TSM_SEGMENT_ONCE) + " ready > " + quoted(out.string()));
    std::istringstream line(read(out));
    double w = 0, c = 0, g = 0;
    line >> w >> c >> g;
    wall.push_back(w);
    cpu.push_back(c);
    growth.push_back(g / 1024);
  }
  const auto w = tsm_bench::spread(wall), c = tsm_bench::spread(cpu), g = tsm_bench::spread(growth);
  std::printf("segmenter ready, %d processes (dictionary and both models):\n", kReadyRuns);
  std::printf("  wall %.1f ms [%.1f–%.1f]   thread CPU %.1f ms [%.1f–%.1f]   resident growth %.1f MiB [%.1f–%.1f]\n",
              w.median, w.low, w.high, c.median, c.low, c.high, g.median, g.low, g.high);
  fs::remove_all(dir);
  return 0;
}

// Lowering Markdown to Typst, against cmark-gfm's own parse and HTML rendering of the same text
// with the same extensions, whole process against whole process: `lower_markdown <file>` and
// `cmark_html <file>` (what `cmark-gfm --footnotes -e table -e strikethrough -e tasklist` does,
// which Debian's command line cannot be told), both writing to /dev/null through the same shell.
// The mixed fixture (the default) holds the CommonMark examples (from the CommonMark text
// scripts/setup unpacks), plain prose in English and Chinese, and the Chinese fixture: Chinese
// prose with tables, formulas and footnotes. It is made with its fixed seed at 5 MB and at ten
// times that. Pairs alternate (the order flips every pair) after one unmeasured warm-up of each;
// reported: medians and ranges of wall and CPU time and peak memory of both sides, and the median
// and range of the per-pair ratios.
//
// Usage: bench_lowering [--pairs N] [--mb 5,50] [--fixture mixed|chinese] | bench_lowering --write <file>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/markdown_fixture.h"
#include "bench/support.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::Series;

void run(const fs::path& bin, const fs::path& file, int pairs) {
  const std::string ours = "exec " + tsm_bench::quoted((bin / "lower_markdown").string()) + " " +
                           tsm_bench::quoted(file.string()) + " >/dev/null";
  const std::string reference = "exec " + tsm_bench::quoted((bin / "cmark_html").string()) + " " +
                                tsm_bench::quoted(file.string()) + " >/dev/null";
  tsm_bench::run_shell(ours);
  tsm_bench::run_shell(reference);
  Series a, b;
  std::vector<double> wall_ratio, cpu_ratio, peak_a, peak_b;
  for (int i = 0; i < pairs; ++i) {
    tsm_bench::Timing x, y;
    if (i % 2 == 0) {
      x = tsm_bench::run_shell(ours);
      y = tsm_bench::run_shell(reference);
    } else {
      y = tsm_bench::run_shell(reference);
      x = tsm_bench::run_shell(ours);
    }
    a.add(x);
    b.add(y);
    wall_ratio.push_back(x.wall / y.wall);
    cpu_ratio.push_back(x.cpu / y.cpu);
    peak_a.push_back(static_cast<double>(x.peak_kib) / 1024);
    peak_b.push_back(static_cast<double>(y.peak_kib) / 1024);
  }
  tsm_bench::print("lower_markdown", a);
  tsm_bench::print("cmark-gfm to HTML", b);
  const tsm_bench::Spread w = tsm_bench::spread(wall_ratio), c = tsm_bench::spread(cpu_ratio);
  std::printf("  ratio (ours / cmark-gfm)                     wall %.2f [%.2f–%.2f]   CPU %.2f [%.2f–%.2f]\n", w.median,
              w.low, w.high, c.median, c.low, c.high);
  const tsm_bench::Spread pa = tsm_bench::spread(peak_a), pb = tsm_bench::spread(peak_b);
  std::printf("  peak memory                                  ours %.1f MiB [%.1f–%.1f]   cmark-gfm %.1f MiB [%.1f–%.1f]\n",
              pa.median, pa.low, pa.high, pb.median, pb.low, pb.high);
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  std::vector<std::size_t> sizes = {5, 50};
  std::string fixture = "mixed";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--fixture") == 0) fixture = argv[i + 1];
    if (std::strcmp(argv[i], "--mb") == 0) {
      sizes.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
    }
  }
  if (fixture != "mixed" && fixture != "chinese") {
    std::fprintf(stderr, "--fixture is mixed or chinese\n");
    return 2;
  }
  std::ifstream commonmark(TSM_DEPS_DIR "/markdown-examples/commonmark-spec-0.31.2/package/spec.txt", std::ios::binary);
  std::stringstream commonmark_text;
  commonmark_text << commonmark.rdbuf();
  const std::vector<std::string> examples = tsm_bench::commonmark_examples(commonmark_text.str());
  if (fixture == "mixed" && examples.empty()) {
    std::fprintf(stderr, "the CommonMark examples are missing: run scripts/setup\n");
    return 1;
  }
  auto make = [&](std::size_t bytes) {
    return fixture == "mixed" ? tsm_bench::mixed_markdown(tsm_bench::kMarkdownSeed, bytes, examples)
                              : tsm_bench::chinese_markdown(tsm_bench::kMarkdownSeed, bytes);
  };
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  char folder[] = "/tmp/tsm-bench-lowering-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  // --write <file>: only the 5 MB fixture, for timing with other tools.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0) {
      std::ofstream(argv[i + 1], std::ios::binary) << make(5u << 20).text;
      fs::remove_all(folder);
      return 0;
    }
  }
  for (std::size_t mb : sizes) {
    const tsm_bench::MarkdownFixture f = make(mb << 20);
    const fs::path file = fs::path(folder) / (fixture + "-" + std::to_string(mb) + "mb.md");
    std::ofstream(file, std::ios::binary) << f.text;
    std::printf("%zu MB %s Markdown (seed %u): %zu bytes, %zu CommonMark examples, %zu formulas, %zu footnotes, %zu tables, "
                "%d pairs\n",
                mb, fixture.c_str(), tsm_bench::kMarkdownSeed, f.text.size(), f.examples, f.formulas, f.footnotes, f.tables,
                pairs);
    run(bin, file, pairs);
  }
  fs::remove_all(folder);
  return 0;
}

// The stand-in companion's search on cards of one long line, against the same text cut into short
// lines, every run a whole process (`find --all`) started through /bin/sh, warm cache, the two
// alternating (which goes first swapping each pair); target: within 2× of the short lines:
// - one card of a line of 720,000 characters holding 80,000 places of a two-character phrase;
// - one card of 1,000,000 characters of prose on one line, searched for "，";
// each at the size named and ten times larger. Then the size of the index against the size of the
// text, for 10,000 cards of Chinese prose and of prose mixed with English words.
// Usage: bench_search_lines [pairs] [named]; "named" leaves out the sizes ten times larger.
// Medians with their lowest and highest values, wall and CPU time, and the ratios of the medians.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "companion/lexical_index.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::quoted;
using tsm_bench::run_shell;
using tsm_bench::Series;

constexpr const char* kPhrase = "雨声";
// Characters of one three-byte character in UTF-8.
constexpr std::size_t kCharBytes = 3;

// The first `chars` characters of Chinese prose, its line breaks taken out.
std::string one_line(std::mt19937& rng, std::size_t chars) {
  std::string text;
  while (text.size() < chars * kCharBytes) {
    std::string more = tsm_bench::prose(rng, chars * kCharBytes - text.size() + 64);
    std::erase(more, '\n');
    text += more;
  }
  text.resize(chars * kCharBytes);
  return text;
}

// `units` runs of seven characters of prose and the phrase, on one line.
std::string planted_line(std::mt19937& rng, std::size_t units) {
  const std::string filler = one_line(rng, units * 7);
  std::string text;
  text.reserve(units * 9 * kCharBytes);
  for (std::size_t u = 0; u < units; ++u) text.append(filler, u * 7 * kCharBytes, 7 * kCharBytes).append(kPhrase);
  return text;
}

// The same text with a line break after every `every` characters: the characters and the places
// of the phrase stay where they were, in short lines.
std::string in_short_lines(const std::string& line, std::size_t every) {
  std::string out;
  out.reserve(line.size() + line.size() / (every * kCharBytes) + 1);
  for (std::size_t at = 0; at < line.size(); at += every * kCharBytes) out.append(line, at, every * kCharBytes).push_back('\n');
  return out;
}

// A project holding one card of `text`, its tree recorded and its index built.
fs::path project_of(const fs::path& base, const std::string& name, const std::string& text, const std::string& standin) {
  const fs::path root = base / name;
  if (!tessomar_project::Project::write_scaffold(root, name)) std::abort();
  std::ofstream(root / "卡.md", std::ios::binary) << text << "\n";
  if (!tessomar_project::Project::open_impl(root, false)) std::abort();
  run_shell(standin + " --json --project " + quoted(root.string()) + " index > /dev/null");
  return root;
}

void compare(const fs::path& base, const std::string& what, const std::string& line, const std::string& query,
             std::size_t line_chars, int pairs, const std::string& standin) {
  const fs::path long_root = project_of(base, "long", line, standin);
  const fs::path short_root = project_of(base, "short", in_short_lines(line, line_chars), standin);
  auto command = [&](const fs::path& root) {
    return standin + " --json --project " + quoted(root.string()) + " find --all -- " + quoted(query) + " > /dev/null";
  };
  const std::string ours = command(long_root), ref = command(short_root);
  run_shell(ours);
  run_shell(ref);
  Series l, s;
  tsm_bench::alternate(ours, ref, pairs, l, s);
  std::printf("%s (%d pairs)\n", what.c_str(), pairs);
  tsm_bench::print("one long line", l);
  tsm_bench::print("short lines", s);
  std::printf("  ratio of medians: wall %.2f, CPU %.2f (target <= 2.0)\n\n", tsm_bench::median(l.wall) / tsm_bench::median(s.wall),
              tsm_bench::median(l.cpu) / tsm_bench::median(s.cpu));
  fs::remove_all(long_root);
  fs::remove_all(short_root);
}

// Chinese prose with an English word, capitalised, after every few clauses.
std::string mixed_prose(std::mt19937& rng, std::size_t bytes) {
  static const std::vector<std::string> words = {"Typst", "Markdown", "The", "London", "Beijing", "Chapter", "README",
                                                 "Tessomar", "Draft", "Review", "Zhang", "Wang"};
  const std::string chinese = tsm_bench::prose(rng, bytes);
  std::string out;
  out.reserve(bytes + bytes / 8);
  for (std::size_t at = 0; at < chinese.size();) {
    std::size_t next = std::min(chinese.size(), at + 36 * kCharBytes);
    while (next < chinese.size() && (static_cast<unsigned char>(chinese[next]) & 0xC0) == 0x80) ++next;
    out.append(chinese, at, next - at);
    if (rng() % 2 == 0) out.append(" ").append(words[rng() % words.size()]).append(" ");
    at = next;
  }
  return out;
}

std::uintmax_t bytes_below(const fs::path& dir, const std::string& skip = "") {
  std::uintmax_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != skip) n += e.file_size();
  }
  return n;
}

void index_size(const fs::path& base, const std::string& what, bool mixed, const std::string& standin) {
  const fs::path root = base / (mixed ? "mixed" : "chinese");
  if (!tessomar_project::Project::write_scaffold(root, what)) std::abort();
  std::mt19937 rng(23);
  std::uintmax_t text = 0;
  for (int f = 0; f < 100; ++f) {
    const fs::path dir = root / ("第" + std::to_string(f) + "章");
    fs::create_directories(dir);
    for (int c = 0; c < 100; ++c) {
      const std::string body = mixed ? mixed_prose(rng, 3000) : tsm_bench::prose(rng, 3000);
      std::ofstream(dir / ("卡" + std::to_string(c) + ".md"), std::ios::binary) << body;
      text += body.size();
    }
  }
  if (!tessomar_project::Project::open_impl(root, false)) std::abort();
  run_shell(standin + " --json --project " + quoted(root.string()) + " index > /dev/null");
  // The copy of tree.yaml in the index folder is a link to the record itself, not the index's own.
  const std::uintmax_t index = bytes_below(tessomar_standin::lexical::index_dir(root), "tree.yaml");
  std::printf("index of 10,000 cards of %s: %.1f MB for %.1f MB of text: %.2f× the text\n", what.c_str(),
              static_cast<double>(index) / 1e6, static_cast<double>(text) / 1e6,
              static_cast<double>(index) / static_cast<double>(text));
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
  const bool larger = !(argc > 2 && std::string(argv[2]) == "named");
  char tmpl[] = "/tmp/tsm-search-lines-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path base = tmpl;
  const std::string standin = quoted(TSM_STANDIN_PATH);
  std::mt19937 rng(7);

  for (std::size_t scale : larger ? std::vector<std::size_t>{1, 10} : std::vector<std::size_t>{1}) {
    const std::size_t units = 80'000 * scale;
    compare(base, std::to_string(units * 9) + " characters on one line, " + std::to_string(units) + " places of " + kPhrase,
            planted_line(rng, units), kPhrase, 72, pairs, standin);
    const std::size_t chars = 1'000'000 * scale;
    compare(base, std::to_string(chars) + " characters of prose on one line, searched for \"，\"", one_line(rng, chars), "，", 72,
            pairs, standin);
  }
  index_size(base, "Chinese prose", false, standin);
  index_size(base, "Chinese prose mixed with English words", true, standin);
  fs::remove_all(base);
  return 0;
}

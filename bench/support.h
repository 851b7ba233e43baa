#pragma once
// What the benchmarks share: a generated project of cards, whole processes timed with their CPU
// time, and the median and spread of a series.

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tsm_bench {

namespace fs = std::filesystem;

// Chinese prose of at least `bytes` bytes ending in a line feed: clauses of twelve ideographs, commas
// and full stops, a paragraph break now and then. The same `rng` state gives the same text.
std::string prose(std::mt19937& rng, std::size_t bytes);

// Writes a project (the scaffold included) of `folders` folders with `per_folder` cards of about
// 3 KB of Chinese prose each, always the same text; the card paths are appended to `cards`.
void write_card_project(const fs::path& root, int folders, int per_folder, std::vector<fs::path>& cards);

struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // user and system seconds of the shell and everything it ran
  long peak_kib = 0;  // the largest resident size of the shell or anything it ran
};

// CPU time of this process so far, all threads, in seconds.
double self_cpu();

// A fresh private folder named after `name` under $TMPDIR (/tmp when unset): a large project's
// fixture can then be put on a disk with room for it. Aborts when it cannot be made.
fs::path scratch_folder(const std::string& name);

// A scratch_folder made the data root and home of this process, with the offscreen platform
// chosen.
fs::path offscreen_data_root(const std::string& name);

// Runs `command` with /bin/sh to completion; aborts when it fails.
Timing run_shell(const std::string& command);

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};
Spread spread(std::vector<double> values);
inline double median(std::vector<double> values) { return spread(std::move(values)).median; }
// Seconds as "median ms (lowest–highest)", the median right-aligned in `width` characters.
std::string spread_ms(const std::vector<double>& seconds, int width = 7);
// One figure's line over starts: `name` in `name_width` characters, then our median (lowest–highest)
// and, when there are any, theirs with the ratio of the medians.
void print_figure(const std::string& name, const std::vector<double>& ours, const std::vector<double>& theirs,
                  int name_width);

// Wall and CPU times of repeated runs, in milliseconds.
struct Series {
  std::vector<double> wall;
  std::vector<double> cpu;
  void add(const Timing& t) {
    wall.push_back(t.wall * 1e3);
    cpu.push_back(t.cpu * 1e3);
  }
};
// One line: `what`, then the median and range of wall and CPU time.
void print(const char* what, const Series& s);

// Runs the two commands `pairs` times each with run_shell, alternating which goes first in each
// pair, into `ours` and `ref`.
void alternate(const std::string& ours_command, const std::string& ref_command, int pairs, Series& ours, Series& ref);

// `text` in single quotes for the shell.
std::string quoted(const std::string& text);

}  // namespace tsm_bench

/*
 * Generates repeatable card projects, times shell commands as child processes, and reduces the
 * timings to a median with its lowest and highest value. A command's figures travel from run_shell
 * as a Timing in seconds into a Series, which holds milliseconds, and print sends them through
 * spread. A command that fails aborts the whole benchmark, so its time never enters a series.
 */
#include "bench/support.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "project/project.h"

extern char** environ;

namespace tsm_bench {

namespace {

// Writes only the three-byte form, so `c` must lie in U+0800 to U+FFFF: 0x4E00 becomes E4 B8 80.
std::string utf8_of(char32_t c) {
  std::string s;
  s += static_cast<char>(0xE0 | (c >> 12));
  s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

double cpu_seconds(const struct rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace

std::string prose(std::mt19937& rng, std::size_t bytes) {
  static const std::vector<std::string> chars = [] {
    std::vector<std::string> out;
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) out.push_back(utf8_of(c));
    return out;
  }();
  static const std::string comma = utf8_of(0xFF0C), stop = utf8_of(0x3002);
  std::string text;
  // A round adds 39 bytes, or 41 with a paragraph break, so the overshoot and the final line feed
  // fit in the spare 64.
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    for (int i = 0; i < 12; ++i) text += chars[rng() % chars.size()];
    text += rng() % 3 ? comma : stop;
    if (rng() % 8 == 0) text += "\n\n";
  }
  text += "\n";
  return text;
}

void write_card_project(const fs::path& root, int folders, int per_folder, std::vector<fs::path>& cards) {
  // The fixed seed makes every call write the same text, while sharing one generator across the
  // loops lets the cards differ from each other.
  std::mt19937 rng(11);
  if (!tessomar_project::Project::write_scaffold(root, "基准")) std::abort();
  for (int f = 0; f < folders; ++f) {
    fs::path dir = root / ("第" + std::to_string(f) + "章");
    fs::create_directories(dir);
    for (int c = 0; c < per_folder; ++c) {
      fs::path card = dir / ("卡" + std::to_string(c) + ".md");
      std::ofstream(card, std::ios::binary) << prose(rng, 3000);
      cards.push_back(card);
    }
  }
}

double self_cpu() {
  struct rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return cpu_seconds(r);
}

fs::path scratch_folder(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so `tmpl` then holds
  // the real path.
  std::string tmpl = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + name + "-XXXXXX";
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// Call it before QApplication is constructed, since Qt reads the platform variable then. Only
// `home` is created here; `data` is just named.
fs::path offscreen_data_root(const std::string& name) {
  const fs::path base = scratch_folder(name);
  ::setenv("TESSOMAR_ROOT", (base / "data").c_str(), 1);
  ::setenv("HOME", (base / "home").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fs::create_directories(base / "home");
  return base;
}

Timing run_shell(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
  int status = 0;
  // wait4 reports this child and the descendants it waited for, whereas RUSAGE_CHILDREN would add
  // up all earlier runs.
  struct rusage r{};
  ::wait4(pid, &status, 0, &r);
  // Death by a signal counts as failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return Timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpu_seconds(r),
                r.ru_maxrss};
}

Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  // With an even count this takes the upper middle value: 1, 2, 3, 4 gives 3.
  return Spread{values[values.size() / 2], values.front(), values.back()};
}

// A Series is already in milliseconds, so nothing is scaled here, unlike in spread_ms.
void print(const char* what, const Series& s) {
  Spread w = spread(s.wall), c = spread(s.cpu);
  std::printf("  %-44s wall %8.1f ms [%.1f–%.1f]   CPU %8.1f ms [%.1f–%.1f]\n", what, w.median, w.low, w.high,
              c.median, c.low, c.high);
}

std::string spread_ms(const std::vector<double>& seconds, int width) {
  const Spread s = spread(seconds);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%*.1f ms (%.1f–%.1f)", width, s.median * 1e3, s.low * 1e3, s.high * 1e3);
  return buf;
}

void print_figure(const std::string& name, const std::vector<double>& ours, const std::vector<double>& theirs,
                  int name_width) {
  const Spread o = spread(ours);
  std::printf("  %-*s ours %8.1f (%.1f–%.1f)", name_width, name.c_str(), o.median, o.low, o.high);
  if (!theirs.empty()) {
    const Spread t = spread(theirs);
    std::printf("   theirs %8.1f (%.1f–%.1f)   ratio %.2f", t.median, t.low, t.high, t.median > 0 ? o.median / t.median : 0.0);
  }
  std::printf("\n");
}

void alternate(const std::string& ours_command, const std::string& ref_command, int pairs, Series& ours, Series& ref) {
  for (int i = 0; i < pairs; ++i) {
    // Swapping the order spreads drift and cache effects over both sides; an odd `pairs` lets ours
    // go first once more.
    if (i % 2 == 0) {
      ours.add(run_shell(ours_command));
      ref.add(run_shell(ref_command));
    } else {
      ref.add(run_shell(ref_command));
      ours.add(run_shell(ours_command));
    }
  }
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace tsm_bench

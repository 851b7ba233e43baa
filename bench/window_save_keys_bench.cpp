// Keys typed right after Ctrl+S in a long card, in the real window: the application's release build
// started as a whole process under X (Xvfb, the xcb platform) with a card of N MB of Chinese
// Markdown as its argument, in a project whose version timeline is on. Once the card is in and
// settled, each round types a few letters, presses Ctrl+S (the card written and a moment kept) and
// types a letter every 20 ms for half a second, each timed from its press to the window's first
// change as the X server's damage reports it; then it rests. At the end the card is saved once more
// and must hold every letter typed.
// With `--against PATH` another build's application is started the same way, alternated pair by
// pair with ours (the order flips every pair). Each start's keys give one median, worst and share
// over 16 ms; the figure is the median and range of those.
// Usage: bench_window_save_keys [--pairs N] [--app PATH] [--against PATH] [MB]   (default 10 MB)
// Fixtures are made in a scratch folder under $TMPDIR and removed afterwards.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/markdown_fixture.h"
#include "bench/support.h"
#include "bench/x_window.h"

// Last: the X headers' macros would meet the headers above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace x = tsm_bench::x;

// The card is in, its first parse done, before the rounds begin.
constexpr double kSettle = 8;
constexpr int kRounds = 5;
constexpr int kLettersBefore = 5;
constexpr double kLetterEvery = 0.170;
constexpr double kAfterEvery = 0.020;
constexpr int kKeysAfter = 25;
constexpr double kRest = 3;
// A key with no change in this long counts as this long.
constexpr double kNoChange = 2;

struct Figures {
  std::vector<double> median, worst, over;
};

// Waits until the card's size is in [`low`, `high`] and stays so for a second; false after a minute.
bool card_holds(x::App& a, const fs::path& card, std::uintmax_t low, std::uintmax_t high) {
  const double limit = a.now() + 60;
  for (double since = a.now(); a.now() < limit;) {
    a.pump_until(a.now() + 0.05);
    const std::uintmax_t now = x::size_of(card);
    if (now < low || now > high) {
      since = a.now();
    } else if (a.now() - since > 1) {
      return true;
    }
  }
  return false;
}

// `kept`: the card's size without its trailing white space.
void once(x::Screen& screen, const std::string& app, const fs::path& base, const fs::path& card, std::uintmax_t kept,
          Figures& f) {
  std::vector<double> ms;
  int typed = 0;
  bool short_of_keys = false;
  {
    x::App a(screen, app, base / "seed", base / "run", {card.string()});
    a.wait_mapped();
    a.pump_until(a.now() + kSettle);
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kLettersBefore; ++i, ++typed) {
        a.send_key(XK_a);
        a.pump_until(a.now() + kLetterEvery);
      }
      a.send_key(XK_s, true);
      for (int i = 0; i < kKeysAfter; ++i, ++typed) {
        const double t = a.send_key(XK_a);
        const double changed = a.first_change_after(t, t + kNoChange);
        ms.push_back(((changed != 0 ? changed : t + kNoChange) - t) * 1e3);
        a.pump_until(std::max(a.now(), t + kAfterEvery));
      }
      a.pump_until(a.now() + kRest);
    }
    a.send_key(XK_s, true);
    // Every letter is a byte of the card, and the stored form ends in one line feed (one more when
    // the letters went after the card's last line).
    const std::uintmax_t low = kept + static_cast<std::uintmax_t>(typed) + 1;
    short_of_keys = !card_holds(a, card, low, low + 1);
    if (short_of_keys) std::fprintf(stderr, "the card holds %ju bytes, not %ju: %s\n", x::size_of(card), low, app.c_str());
  }
  // Out of the block the window is ended, so a failed run leaves none behind.
  if (short_of_keys) std::exit(1);
  f.median.push_back(tsm_bench::median(ms));
  f.worst.push_back(*std::max_element(ms.begin(), ms.end()));
  f.over.push_back(100.0 * static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16; })) /
                   static_cast<double>(ms.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const x::StartArgs args = x::start_args(argc, argv);
  std::size_t mb = 10;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      ++i;
    } else {
      mb = std::stoul(argv[i]);
    }
  }
  const fs::path here = fs::canonical("/proc/self/exe").parent_path().parent_path() / "desktop";
  x::Screen screen;
  const fs::path base = tsm_bench::scratch_folder("tsm-window-save-keys-bench");
  const fs::path root = base / "projects" / "长卡";
  std::vector<fs::path> written;
  tsm_bench::write_card_project(root, 1, 20, written);
  const fs::path card = written.front().parent_path() / ("长卡" + std::to_string(mb) + ".md");
  const std::string text = tsm_bench::chinese_markdown(tsm_bench::kMarkdownSeed, mb << 20).text;
  std::size_t kept = text.size();
  while (kept > 0 && (text[kept - 1] == '\n' || text[kept - 1] == ' ')) --kept;
  x::register_project(base / "seed", root, "长卡");
  tsm_bench::run_shell(tsm_bench::quoted((here / "tessomar").string()) + " --json --project " +
                       tsm_bench::quoted(root.string()) + " version enable > /dev/null");
  std::printf("%d %s; a card of %zu MB, %d rounds of Ctrl+S then %d keys 20 ms apart\n", args.pairs,
              args.against.empty() ? "starts" : "alternated pairs", mb, kRounds, kKeysAfter);
  Figures ours, theirs;
  for (int i = -1; i < args.pairs; ++i) {
    for (const bool ours_now : {i % 2 == 0, i % 2 != 0}) {
      if (!ours_now && args.against.empty()) continue;
      // Every start begins from the same card; the first pair only warms the page cache.
      std::ofstream(card, std::ios::binary | std::ios::trunc) << text;
      Figures warm;
      once(screen, ours_now ? args.app : args.against, base, card, kept, i < 0 ? warm : ours_now ? ours : theirs);
    }
  }
  std::printf("keys right after Ctrl+S: median (lowest–highest) over starts\n");
  tsm_bench::print_figure("median, ms", ours.median, theirs.median, 40);
  tsm_bench::print_figure("worst, ms", ours.worst, theirs.worst, 40);
  tsm_bench::print_figure("% of keys over 16 ms", ours.over, theirs.over, 40);
  fs::remove_all(base);
  return 0;
}

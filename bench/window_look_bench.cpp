// Changing the look in the real window: the application's release build started as a whole process
// under X (Xvfb, the xcb platform) with a card of a project of twenty 3 KB cards as its argument,
// left to settle, then
//   theme switch     Ctrl+\ four times (paper, night, sepia, slate and back to paper), each press
//                    timed to the window's first change (the frame that shows the new theme: the
//                    window takes no input until it is drawn) and to the last change before
//                    kQuiet without one;
//   language switch  the rail's Settings clicked (its first show timed the same way), then, once
//                    it has settled, the language's English button and, once the title reads
//                    "Tessomar", its 中文 button, each click timed the same way.
// The clicks land where the Chinese and the English settings page place those buttons in the
// 1240 × 820 window of a first start; a click that does not change the title stops the bench.
// With `--against PATH` another build's application (an earlier commit's) is started the same way,
// alternated pair by pair with ours (the order flips every pair). Each start gives one median per
// figure (its four theme switches, its two language switches); the figure is the median and range
// of those over the starts, and the ratio ours / theirs of the medians.
// Usage: bench_window_look [--pairs N] [--app PATH] [--against PATH]   (run under xvfb-run -a)
// The fixture is made in a scratch folder under $TMPDIR and removed afterwards.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "bench/x_window.h"

// Last: the X headers' macros would meet the headers above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace x = tsm_bench::x;

// The open of the card and the first passes are over by then.
constexpr double kSettle = 4;
constexpr double kQuiet = 0.3;
constexpr double kLimit = 10;
constexpr int kThemes = 4;
// In the window's pixels: the rail's Settings, the language buttons of the Chinese and the
// English settings page.
constexpr int kSettingsX = 37, kSettingsY = 333;
constexpr int kEnglishX = 581, kEnglishY = 362;
constexpr int kChineseX = 556, kChineseY = 342;

struct Run {
  std::vector<double> theme_first, theme_settled, settings_first, settings_settled, lang_first, lang_settled;  // ms
};

// The time from `t` to the first change and to the settled window, in ms, appended to the two.
void time_step(x::App& a, double t, std::vector<double>& first, std::vector<double>& settled) {
  const double f = a.first_change_after(t, t + kLimit);
  // Quiet counts from the first change: a step slower than kQuiet to show anything is not settled
  // before it shows.
  const double s = a.settled_after(f != 0 ? f - 1e-6 : t, kQuiet, t + kLimit);
  first.push_back(((f != 0 ? f : t + kLimit) - t) * 1e3);
  settled.push_back(((s != 0 ? s : t + kLimit) - t) * 1e3);
}

void wait_for_title(x::App& a, const std::string& want, const std::string& app) {
  const double limit = a.now() + kLimit;
  while (a.title() != want) {
    if (a.now() > limit) {
      std::fprintf(stderr, "the title stayed \"%s\", not \"%s\": %s\n", a.title().c_str(), want.c_str(), app.c_str());
      std::abort();
    }
    a.pump_until(a.now() + 0.02);
  }
}

Run look_once(x::Screen& screen, const std::string& app, const fs::path& base, const fs::path& card) {
  Run r;
  x::App a(screen, app, base / "seed", base / "run", {card.string()});
  a.wait_mapped();
  a.pump_until(kSettle);
  for (int i = 0; i < kThemes; ++i) {
    time_step(a, a.send_key(XK_backslash, true), r.theme_first, r.theme_settled);
    a.pump_until(a.now() + 0.5);
  }
  // The settings page's first show, then its language buttons once it has settled.
  time_step(a, a.click(kSettingsX, kSettingsY), r.settings_first, r.settings_settled);
  a.pump_until(a.now() + 0.5);
  time_step(a, a.click(kEnglishX, kEnglishY), r.lang_first, r.lang_settled);
  wait_for_title(a, "Tessomar", app);
  a.pump_until(a.now() + 0.5);
  time_step(a, a.click(kChineseX, kChineseY), r.lang_first, r.lang_settled);
  wait_for_title(a, "砚舟", app);
  return r;
}

struct Side {
  std::vector<double> theme_first, theme_settled, settings_first, settings_settled, lang_first, lang_settled;  // per start, ms
  void add(const Run& r) {
    theme_first.push_back(tsm_bench::median(r.theme_first));
    theme_settled.push_back(tsm_bench::median(r.theme_settled));
    settings_first.push_back(tsm_bench::median(r.settings_first));
    settings_settled.push_back(tsm_bench::median(r.settings_settled));
    lang_first.push_back(tsm_bench::median(r.lang_first));
    lang_settled.push_back(tsm_bench::median(r.lang_settled));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const x::StartArgs args = x::start_args(argc, argv);
  const int pairs = args.pairs;
  const std::string& app = args.app;
  const std::string& against = args.against;
  x::Screen screen;
  const fs::path base = tsm_bench::scratch_folder("tsm-window-look-bench");
  const fs::path root = base / "projects" / "外观";
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(root, 1, 20, cards);
  x::register_project(base / "seed", root, "外观");
  Side ours, theirs;
  // One unmeasured start of each warms the page cache.
  look_once(screen, app, base, cards.front());
  if (!against.empty()) look_once(screen, against, base, cards.front());
  for (int i = 0; i < pairs; ++i) {
    if (against.empty() || i % 2 == 0) ours.add(look_once(screen, app, base, cards.front()));
    if (!against.empty()) theirs.add(look_once(screen, against, base, cards.front()));
    if (!against.empty() && i % 2 != 0) ours.add(look_once(screen, app, base, cards.front()));
  }
  std::printf("%d %s, a card open in the studio: median (lowest–highest) over starts, ms\n", pairs,
              against.empty() ? "starts" : "alternated pairs");
  tsm_bench::print_figure("theme switch, first change", ours.theme_first, theirs.theme_first, 42);
  tsm_bench::print_figure("theme switch, settled", ours.theme_settled, theirs.theme_settled, 42);
  tsm_bench::print_figure("settings page first shown, first change", ours.settings_first, theirs.settings_first, 42);
  tsm_bench::print_figure("settings page first shown, settled", ours.settings_settled, theirs.settings_settled, 42);
  tsm_bench::print_figure("language switch, first change", ours.lang_first, theirs.lang_first, 42);
  tsm_bench::print_figure("language switch, settled", ours.lang_settled, theirs.lang_settled, 42);
  fs::remove_all(base);
  return 0;
}

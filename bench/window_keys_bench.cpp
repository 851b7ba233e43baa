// Keys as an author feels them in the real window: the application's release build started as a
// whole process under X (Xvfb, the xcb platform, its theme), keys sent by XTest, each timed from
// its press to the window's first change as the X server's damage reports it (a caret's blink
// left out), everything from the start of the process.
//   long cards   started with a card of each size (MB of Chinese Markdown, in a project of twenty
//                3 KB cards; 0 is one of those 3 KB cards) as its argument: letters every 20 ms
//                from the mapping on, then Ctrl+S, the card read once saved: the first letter it
//                gained is the first key the editor took, and the window's first change after it
//                the first frame showing text ("typeable"; its difference to the 3 KB card's is
//                the open of the card). Cards of kPacedFromMB and more then take a letter every
//                200 ms until 20 s after the start ("keys after the open") and, after 3 s of
//                rest, one every 170 ms for 5 s ("settled keys", each just after the pause that
//                starts the status line's count), with the bytes the process wrote for them (its
//                journal and saves, up to a second after the last) per key, and the process's
//                anonymous memory then.
//   large project  started with a card of a project of N thousand cards (3 KB each, folders of
//                1,000, its search index built first) once it idles: the jump list opened
//                (Ctrl+T), "，" typed (a mark nearly every card holds) timed to the first change
//                and to the last change before kQuiet without one (the text hits in); then the
//                insert palette (Ctrl+I) and "卡", "1", "2" typed and deleted back, twice, each
//                key to its first change, "卡" also to its last; then "，" there, to both.
// With `--against PATH` another build's application is started the same way, alternated pair by
// pair with ours (the order flips every pair); the ratios are ours / theirs of the medians. Each
// start's keys give one median (and worst) per figure; the figure is the median and range of those.
// Usage: bench_window_keys [--pairs N] [--app PATH] [--against PATH] [--cards THOUSANDS] [sizes in MB ...]
//        (defaults: 7 pairs, 100 thousand cards, sizes 0 1 10; --cards 0 leaves the project out)
// Fixtures are made in a scratch folder under $TMPDIR and removed afterwards.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

constexpr double kBurstEvery = 0.020;
constexpr std::size_t kPacedFromMB = 10;
constexpr double kPacedUntil = 20;
constexpr double kPacedEvery = 0.200;
constexpr double kRest = 3;
constexpr double kSettledFor = 5;
constexpr double kSettledEvery = 0.170;
// A key with no change in this long counts as this long.
constexpr double kNoChange = 2;
// The text hits come from the companion after the first change; nothing may change in between.
constexpr double kQuiet = 3;
constexpr double kPaletteQuiet = 1;
constexpr double kLargeIdle = 8;

// Per start: figure name → its value (ms); kept in the order first met.
struct Figures {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> values;
  void add(const std::string& name, double ms) {
    if (!values.contains(name)) order.push_back(name);
    values[name].push_back(ms);
  }
};

// Keys every `every` s until `until` s after the start, each timed to the window's first change; the
// send times are appended to `sent`, the times in ms to `ms`.
void type_paced(x::App& a, double every, double until, std::vector<double>& sent, std::vector<double>& ms) {
  for (double next = a.now(); next < until; next += every) {
    a.pump_until(next);
    const double t = a.send_key(XK_a);
    sent.push_back(t);
    const double changed = a.first_change_after(t, t + kNoChange);
    ms.push_back(((changed != 0 ? changed : t + kNoChange) - t) * 1e3);
    next = std::max(next, a.now() - every);
  }
}

void add_keys(Figures& f, const std::string& what, const std::vector<double>& ms) {
  f.add(what + ", median", tsm_bench::median(ms));
  f.add(what + ", worst", *std::max_element(ms.begin(), ms.end()));
  f.add(what + ", % of keys over 16 ms",
        100.0 * static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16; })) /
            static_cast<double>(ms.size()));
}

// One start with `card` (of `mb` MB) as the argument.
void long_card_once(x::Screen& screen, const std::string& app, const fs::path& base, const fs::path& card, std::size_t mb,
                    Figures& f) {
  std::string text;
  {
    std::ifstream in(card, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const bool paced = mb >= kPacedFromMB;
  bool refused = false;
  {
    x::App a(screen, app, base / "seed", base / "run", {card.string()});
    a.wait_mapped();
    std::vector<double> sent, after_open, settled;
    const double burst_until = mb == 0 ? 2 : mb < kPacedFromMB ? 3 : 4;
    for (double next = a.now(); next < burst_until; next += kBurstEvery) {
      a.pump_until(next);
      sent.push_back(a.send_key(XK_a));
    }
    if (paced) {
      type_paced(a, kPacedEvery, kPacedUntil, sent, after_open);
      a.pump_until(a.now() + kRest);
      const double written_before = x::written_mb(a.pid());
      type_paced(a, kSettledEvery, a.now() + kSettledFor, sent, settled);
      // What the settled keys cost the disk, their saves and journal included, up to a second after.
      a.pump_until(a.now() + 1);
      f.add("settled keys, KB written per key",
            (x::written_mb(a.pid()) - written_before) * 1e3 / static_cast<double>(settled.size()));
      f.add("anonymous memory after the keys, MB", x::status_mb(a.pid(), "RssAnon:"));
    }
    a.send_key(XK_s, true);
    // Saved once the card has grown and stays so for a second.
    const double limit = a.now() + 60;
    std::uintmax_t last = x::size_of(card);
    for (double stable_since = a.now(); a.now() < limit;) {
      a.pump_until(a.now() + 0.05);
      const std::uintmax_t now = x::size_of(card);
      if (now != last) {
        last = now;
        stable_since = a.now();
      } else if (now > text.size() && a.now() - stable_since > 1) {
        break;
      }
    }
    const std::uintmax_t taken = last > text.size() ? last - text.size() : 0;
    refused = taken == 0 || taken > sent.size();
    if (refused) {
      std::fprintf(stderr, "the card took %ju of %zu keys: %s\n", taken, sent.size(), app.c_str());
    } else {
      const double first_taken = sent[sent.size() - taken];
      f.add("typeable from the start", (a.first_change_after(first_taken, first_taken + kNoChange) * 1e3));
      if (paced) {
        add_keys(f, "keys after the open", after_open);
        add_keys(f, "settled keys", settled);
      }
    }
  }
  // The window is gone with its block and the card is as it was, even when the card took no keys
  // (one over the card bound is refused), so no window is left running behind a failed run.
  std::ofstream(card, std::ios::binary | std::ios::trunc) << text;
  if (refused) std::exit(1);
}

// A key of the palettes: to the first change, and (when `all_in`) to the last before `quiet`.
void palette_key(x::App& a, double t, const std::string& what, double quiet, bool all_in, Figures& f) {
  const double first = a.first_change_after(t, t + kNoChange);
  f.add(what + ", key", ((first != 0 ? first : t + kNoChange) - t) * 1e3);
  const double last = a.settled_after(t, quiet, t + 30);
  if (all_in) f.add(what + ", all in", ((last != 0 ? last : t + 30) - t) * 1e3);
}

void large_once(x::Screen& screen, const std::string& app, const fs::path& base, const fs::path& card, Figures& f) {
  x::App a(screen, app, base / "seed", base / "run", {card.string()});
  a.wait_mapped();
  a.pump_until(kLargeIdle);
  double t = a.send_key(XK_t, true);
  a.settled_after(t, kPaletteQuiet, t + 30);
  palette_key(a, a.send_char(U'，'), "jump list \"，\"", kQuiet, true, f);
  t = a.send_key(XK_Escape);
  a.settled_after(t, kPaletteQuiet, t + 30);
  t = a.send_key(XK_i, true);
  a.settled_after(t, kPaletteQuiet, t + 30);
  for (int round = 0; round < 2; ++round) {
    palette_key(a, a.send_char(U'卡'), "insert palette \"卡\"", kPaletteQuiet, true, f);
    palette_key(a, a.send_key(XK_1), "insert palette typing on", kPaletteQuiet, false, f);
    palette_key(a, a.send_key(XK_2), "insert palette typing on", kPaletteQuiet, false, f);
    for (int i = 0; i < 3; ++i) palette_key(a, a.send_key(XK_BackSpace), "insert palette deleting back", kPaletteQuiet, false, f);
  }
  palette_key(a, a.send_char(U'，'), "insert palette \"，\"", kQuiet, true, f);
}

// Each start's figures reduced to one value per figure: the median of its keys.
void fold(const Figures& one, Figures& into) {
  for (const std::string& name : one.order) into.add(name, tsm_bench::median(one.values.at(name)));
}

void print(const std::string& title, const Figures& ours, const Figures& theirs) {
  std::printf("%s: median (lowest–highest) over starts, ms\n", title.c_str());
  for (const std::string& name : ours.order) {
    const auto found = theirs.values.find(name);
    tsm_bench::print_figure(name, ours.values.at(name), found != theirs.values.end() ? found->second : std::vector<double>{},
                            44);
  }
  std::fflush(stdout);
}

template <class Once>
void alternate(int pairs, const std::string& app, const std::string& against, Once once, const std::string& title) {
  Figures ours, theirs;
  // One unmeasured start of each warms the page cache.
  {
    Figures warm;
    once(app, warm);
    if (!against.empty()) once(against, warm);
  }
  for (int i = 0; i < pairs; ++i) {
    for (bool ours_now : {i % 2 == 0, i % 2 != 0}) {
      if (!ours_now && against.empty()) continue;
      Figures one;
      once(ours_now ? app : against, one);
      fold(one, ours_now ? ours : theirs);
    }
  }
  print(title, ours, theirs);
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  int thousands = 100;
  const fs::path here = fs::canonical("/proc/self/exe").parent_path().parent_path() / "desktop";
  std::string app = (here / "tessomar-desktop").string();
  std::string against;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (more && std::strcmp(argv[i], "--pairs") == 0) {
      pairs = std::max(1, std::atoi(argv[++i]));
    } else if (more && std::strcmp(argv[i], "--app") == 0) {
      app = fs::absolute(argv[++i]).string();
    } else if (more && std::strcmp(argv[i], "--against") == 0) {
      against = fs::absolute(argv[++i]).string();
    } else if (more && std::strcmp(argv[i], "--cards") == 0) {
      thousands = std::atoi(argv[++i]);
    } else {
      sizes.push_back(std::stoul(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {0, 1, 10};
  x::Screen screen;
  screen.bind(U"，卡");
  const fs::path base = tsm_bench::scratch_folder("tsm-window-keys-bench");
  std::printf("%d %s per figure\n", pairs, against.empty() ? "starts" : "alternated pairs");

  // The long cards, all in one project.
  const fs::path cards_base = base / "cards";
  const fs::path root = cards_base / "projects" / "长卡";
  std::vector<fs::path> written;
  tsm_bench::write_card_project(root, 1, 20, written);
  for (std::size_t mb : sizes) {
    if (mb != 0) {
      std::ofstream(written.front().parent_path() / ("长卡" + std::to_string(mb) + ".md"), std::ios::binary)
          << tsm_bench::chinese_markdown(tsm_bench::kMarkdownSeed, mb << 20).text;
    }
  }
  x::register_project(cards_base / "seed", root, "长卡");
  for (std::size_t mb : sizes) {
    const fs::path card = mb == 0 ? written.front() : written.front().parent_path() / ("长卡" + std::to_string(mb) + ".md");
    alternate(
        pairs, app, against, [&](const std::string& which, Figures& f) { long_card_once(screen, which, cards_base, card, mb, f); },
        mb == 0 ? std::string("a 3 KB card") : "a card of " + std::to_string(mb) + " MB");
  }
  fs::remove_all(cards_base);

  if (thousands > 0) {
    const fs::path large_base = base / "large";
    const fs::path large = large_base / "projects" / "大";
    std::vector<fs::path> cards;
    tsm_bench::write_card_project(large, thousands, 1000, cards);
    tsm_bench::run_shell(tsm_bench::quoted((here / "tessomar").string()) + " --project " + tsm_bench::quoted(large.string()) +
                         " index > /dev/null");
    x::register_project(large_base / "seed", large, "大");
    alternate(
        pairs, app, against, [&](const std::string& which, Figures& f) { large_once(screen, which, large_base, cards.front(), f); },
        "a project of " + std::to_string(thousands) + ",000 cards");
  }
  fs::remove_all(base);
  return 0;
}

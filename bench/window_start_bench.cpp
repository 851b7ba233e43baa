// Starting the application: the time from the start of its process until the X server maps its
// window, and the process's anonymous and resident memory and CPU time 3 s after the start, with an
// empty library and with a library of 20 projects (100 cards each); and, started with one of those
// projects' cards as its argument, until the first frame that shows a typed key. The application's release
// build is started as a whole process on the X display of $DISPLAY (Xvfb) with a data root and
// home of its own for each run, so that every run is a first start; it is ended after the 3 s.
// With `--against PATH` another build's application (an earlier commit's) is started the same way,
// alternated pair by pair with ours (the order flips every pair); the ratios are ours / theirs.
// The typed keys: from the mapping on, the bench gives the window the input focus (as a window
// manager would) and sends a letter by XTest every kKeyEvery until kTyping after the start, then
// Ctrl+S, and reads the card once saved: the letters it gained are the last ones sent, so the first
// of them is the first key the editor took, and the window's first damage report after that key
// was sent is the frame that showed it. That key was sent up to kKeyEvery after the editor could
// first take one, so the figure is that much late at most.
// Usage: bench_window_start [--pairs N] [--app PATH] [--against PATH]   (run under xvfb-run -a)
// Data roots are made in a scratch folder under $TMPDIR and removed afterwards.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"
#include "project/project.h"
#include "workspace/store.h"

// Last: Xlib defines names (Status, Bool, ...) as macros that the headers above would meet.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLibraryProjects = 20;
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kKeyEvery = std::chrono::milliseconds(10);
constexpr auto kTyping = std::chrono::seconds(2);

struct Run {
  double mapped = 0;  // seconds from the start to the window's MapNotify
  double typeable = 0;  // seconds from the start to the frame that showed the first key taken
  double anon = 0;    // MB at kSettle
  double rss = 0;     // MB at kSettle
  double cpu = 0;     // seconds of CPU in the first kSettle
};

// In MB (10^6 bytes), as the goals are written.
double status_mb(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(name)) return std::atof(line.c_str() + std::strlen(name)) * 1024 / 1e6;
  return 0;
}

double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

void send_key(Display* x, KeySym sym, bool control) {
  const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), key = XKeysymToKeycode(x, sym);
  if (control) XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(x, key, True, CurrentTime);
  XTestFakeKeyEvent(x, key, False, CurrentTime);
  if (control) XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
  XFlush(x);
}

// Starts `app` with `data` as its data root and home, and times it to its window's mapping; with
// a `card`, started with that card's path and timed to the first frame showing a typed key
// (`damage_event` is the damage extension's first event code).
Run start_once(Display* x, int damage_event, const std::string& app, const fs::path& data, const fs::path* card) {
  const fs::path run_root = data / "run";
  fs::remove_all(run_root);
  fs::create_directories(run_root / "home");
  fs::create_directories(run_root / "runtime");
  fs::permissions(run_root / "runtime", fs::perms::owner_all);
  fs::copy(data / "seed", run_root / "data", fs::copy_options::recursive);
  std::vector<std::string> env = {"TESSOMAR_ROOT=" + (run_root / "data").string(), "HOME=" + (run_root / "home").string(),
                                  "XDG_RUNTIME_DIR=" + (run_root / "runtime").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v = *e;
    if (!v.starts_with("TESSOMAR_ROOT=") && !v.starts_with("HOME=") && !v.starts_with("XDG_RUNTIME_DIR=") &&
        !v.starts_with("QT_QPA_PLATFORM=")) {
      env.emplace_back(v);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string card_arg = card != nullptr ? card->string() : std::string();
  std::vector<char*> argv = {const_cast<char*>(app.c_str())};
  if (card != nullptr) argv.push_back(card_arg.data());
  argv.push_back(nullptr);
  std::string card_text;
  if (card != nullptr) {
    std::ifstream in(*card, std::ios::binary);
    card_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::uintmax_t card_size = card_text.size();

  // Drop whatever earlier runs left queued.
  XSync(x, True);
  const auto t0 = Clock::now();
  const auto since = [t0](Clock::time_point t) { return std::chrono::duration<double>(t - t0).count(); };
  pid_t pid = 0;
  if (::posix_spawn(&pid, app.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) std::abort();
  Run r;
  Window window = 0;
  Damage damage = 0;
  std::vector<double> damaged;  // seconds from the start of each damage report
  std::vector<double> sent;     // of each letter
  const auto give_up = t0 + std::chrono::seconds(30);
  auto next_key = t0;
  // Until mapped, and while typing, the events as they come.
  while (r.mapped == 0 || (card != nullptr && Clock::now() < t0 + kTyping)) {
    while (XPending(x) > 0) {
      XEvent ev;
      XNextEvent(x, &ev);
      if (ev.type == MapNotify && !ev.xmap.override_redirect && r.mapped == 0) {
        r.mapped = since(Clock::now());
        window = ev.xmap.window;
        if (card != nullptr) {
          damage = XDamageCreate(x, window, XDamageReportNonEmpty);
          XSetInputFocus(x, window, RevertToParent, CurrentTime);
          next_key = Clock::now();
        }
      } else if (damage != 0 && ev.type == damage_event + XDamageNotify) {
        damaged.push_back(since(Clock::now()));
        XDamageSubtract(x, damage, None, None);
      }
    }
    if (Clock::now() > give_up) {
      std::fprintf(stderr, "no window mapped: %s\n", app.c_str());
      std::abort();
    }
    if (damage != 0 && Clock::now() >= next_key) {
      send_key(x, XK_a, false);
      sent.push_back(since(Clock::now()));
      next_key += kKeyEvery;
    }
    const auto wake = damage != 0 ? next_key : Clock::now() + std::chrono::milliseconds(100);
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count())));
  }
  if (card != nullptr) {
    XDamageDestroy(x, damage);
    send_key(x, XK_s, true);
    while (size_of(*card) == card_size && Clock::now() < t0 + kSettle) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::uintmax_t taken = size_of(*card) - card_size;
    if (taken == 0 || taken > sent.size()) {
      std::fprintf(stderr, "the card took %ju of %zu keys: %s\n", taken, sent.size(), app.c_str());
      std::abort();
    }
    const double first_taken = sent[sent.size() - taken];
    for (double d : damaged) {
      if (d >= first_taken) {
        r.typeable = d;
        break;
      }
    }
  }
  std::this_thread::sleep_until(t0 + kSettle);
  r.anon = status_mb(pid, "RssAnon:");
  r.rss = status_mb(pid, "VmRSS:");
  r.cpu = cpu_seconds_of(pid);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (card != nullptr) std::ofstream(*card, std::ios::binary | std::ios::trunc) << card_text;
  return r;
}

// A seed data root: none, or one whose library holds `projects` projects of 100 cards.
void write_seed(const fs::path& data, int projects) {
  fs::create_directories(data / "seed");
  if (projects == 0) return;
  auto store = tessomar_workspace::open_active_at(data / "seed");
  if (!store) std::abort();
  for (int i = 0; i < projects; ++i) {
    const std::string n = std::to_string(i);
    const fs::path root = data / "projects" / std::string("p").append(n);
    std::vector<fs::path> cards;
    tsm_bench::write_card_project(root, 10, 10, cards);
    auto project = tessomar_project::Project::open_impl(root, false);
    if (!project || !store->register_project(root.string(), "书 " + n, project->id())) std::abort();
  }
}

std::string shown(const std::vector<double>& v, double scale, const char* unit) {
  const tsm_bench::Spread s = tsm_bench::spread(v);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%7.1f %s (%.1f–%.1f)", s.median * scale, unit, s.low * scale, s.high * scale);
  return buf;
}

struct Side {
  std::string name, app;
  std::vector<double> mapped, typeable, anon, rss, cpu;
  void add(const Run& r) {
    mapped.push_back(r.mapped);
    if (r.typeable != 0) typeable.push_back(r.typeable);
    anon.push_back(r.anon);
    rss.push_back(r.rss);
    cpu.push_back(r.cpu);
  }
  void print() const {
    std::printf("    %-8s mapped %s  %s%sanonymous %s  RSS %s  CPU in 3 s %s\n", name.c_str(), shown(mapped, 1e3, "ms").c_str(),
                typeable.empty() ? "" : "typeable ", typeable.empty() ? "" : (shown(typeable, 1e3, "ms") + "  ").c_str(),
                shown(anon, 1, "MB").c_str(), shown(rss, 1, "MB").c_str(), shown(cpu, 1e3, "ms").c_str());
  }
};

std::string ratios(const Side& a, const Side& b, std::vector<double> Side::*f) {
  std::vector<double> r;
  for (std::size_t i = 0; i < (a.*f).size(); ++i) r.push_back((a.*f)[i] / std::max((b.*f)[i], 1e-9));
  const tsm_bench::Spread s = tsm_bench::spread(r);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f (%.2f–%.2f)", s.median, s.low, s.high);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  std::string app = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "desktop" / "tessomar-desktop").string();
  std::string against;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--app") == 0) app = fs::absolute(argv[i + 1]).string();
    if (std::strcmp(argv[i], "--against") == 0) against = fs::absolute(argv[i + 1]).string();
  }
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "bench_window_start: no X display (run it under xvfb-run -a)\n");
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(x, &damage_event, &damage_error)) {
    std::fprintf(stderr, "bench_window_start: the X server has no damage extension\n");
    return 2;
  }
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  const fs::path base = tsm_bench::scratch_folder("tsm-window-start-bench");
  std::printf("start to mapped window, %d %s per library: median (lowest–highest)\n", pairs,
              against.empty() ? "runs" : "alternated pairs");
  struct Case {
    int projects;
    bool typed;  // started with a card, timed to the first key shown
  };
  for (const Case c : {Case{0, false}, Case{kLibraryProjects, false}, Case{kLibraryProjects, true}}) {
    const fs::path data = base / ("library" + std::to_string(c.projects));
    if (!fs::exists(data)) write_seed(data, c.projects);
    const fs::path card = data / "projects" / "p0" / "第0章" / "卡0.md";
    const fs::path* typed = c.typed ? &card : nullptr;
    Side ours{"ours", app, {}, {}, {}, {}, {}}, theirs{"theirs", against, {}, {}, {}, {}, {}};
    // One unmeasured start of each warms the page cache.
    start_once(x, damage_event, ours.app, data, typed);
    if (!against.empty()) start_once(x, damage_event, theirs.app, data, typed);
    for (int i = 0; i < pairs; ++i) {
      if (against.empty() || i % 2 == 0) ours.add(start_once(x, damage_event, ours.app, data, typed));
      if (!against.empty()) theirs.add(start_once(x, damage_event, theirs.app, data, typed));
      if (!against.empty() && i % 2 != 0) ours.add(start_once(x, damage_event, ours.app, data, typed));
    }
    std::printf("  library of %d projects%s\n", c.projects, c.typed ? ", started with a card and typed into" : "");
    ours.print();
    if (!against.empty()) {
      theirs.print();
      std::printf("    ratio ours / theirs: mapped %s  %s%sanonymous %s  CPU %s\n", ratios(ours, theirs, &Side::mapped).c_str(),
                  c.typed ? "typeable " : "", c.typed ? (ratios(ours, theirs, &Side::typeable) + "  ").c_str() : "",
                  ratios(ours, theirs, &Side::anon).c_str(), ratios(ours, theirs, &Side::cpu).c_str());
    }
    std::fflush(stdout);
    if (c.typed || c.projects == 0) fs::remove_all(data);
  }
  XCloseDisplay(x);
  fs::remove_all(base);
  return 0;
}

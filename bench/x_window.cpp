/*
 * Starts an application as a child process on the X display and times its window by the damage the
 * X server reports. App's constructor spawns the process and sets the zero of its clock;
 * wait_mapped has to come before keys and clicks, because window_ and damage_ are filled only when
 * pump_until handles the first MapNotify. The waiting methods call pump_until in short slices and
 * then look at changes_, which grows in time order. The senders return a time on the same clock,
 * ready to be passed as `t` to first_change_after or settled_after.
 */
#include "bench/x_window.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "project/project.h"
#include "workspace/store.h"

// Last: Xlib defines names (Status, Bool, ...) as macros that the headers above would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

extern char** environ;

namespace tsm_bench::x {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// A caret's blink repaints a line's height a few pixels either side of it: no answer to a key.
constexpr int kCaretWidth = 12;
constexpr int kCaretHeight = 40;

// A window can go away under the bench (the application ending, a window of the start replaced):
// its damage goes with it, and what the bench asks of either after that is no fault of the run.
int ignore_gone(Display* x, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  int event = 0, error = 0;
  // The server gives each extension a base for its error codes, so BadDamage has to be added to it
  // before comparing: with a base of 152, BadDamage (0) arrives as 152.
  if (XDamageQueryExtension(x, &event, &error) && e->error_code == error + BadDamage) return 0;
  char text[256];
  XGetErrorText(x, e->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s\n", text);
  std::abort();
}

}  // namespace

// The kernel's kB are 1024 bytes: "RssAnon: 2048 kB" gives 2048 * 1024 / 1e6 = 2.097 MB. `name`
// must include the colon, or atof would stop at it and give 0. A missing line or an unreadable
// file also gives 0.
double status_mb(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(name)) return std::atof(line.c_str() + std::strlen(name)) * 1024 / 1e6;
  return 0;
}

double written_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("wchar:")) return std::atof(line.c_str() + 6) / 1e6;
  return 0;
}

double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The second field, the command's name in parentheses, may itself hold blanks and `)`, so the
  // count starts after the last `)`. Adding 2 skips it and the blank behind it, leaving the stream
  // at field 3.
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  // Both fields are in clock ticks: 250 user and 50 system ticks at 100 per second make 3 s.
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A file that cannot be read counts as 0, the same as an empty one.
std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

void register_project(const fs::path& seed, const fs::path& root, const std::string& title) {
  fs::create_directories(seed);
  auto store = tessomar_workspace::open_active_at(seed);
  auto project = tessomar_project::Project::open_impl(root, false);
  // Tested left to right, so project->id() is asked for only once both the store and the project
  // are open.
  if (!store || !project || !store->register_project(root.string(), title, project->id())) {
    std::fprintf(stderr, "could not register %s\n", root.c_str());
    std::abort();
  }
}

StartArgs start_args(int argc, char** argv) {
  StartArgs out;
  // Two folders up from the running binary: /b/bench/run leads to /b/desktop/tessomar-desktop.
  out.app = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "desktop" / "tessomar-desktop").string();
  // Words are taken two by two: an unknown option is skipped with its value, and a last word
  // without a value is ignored. A `--pairs` that is no number reads as 0 and is raised to 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pairs") == 0) out.pairs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--app") == 0) out.app = fs::absolute(argv[i + 1]).string();
    if (std::strcmp(argv[i], "--against") == 0) out.against = fs::absolute(argv[i + 1]).string();
  }
  return out;
}

Screen::Screen() {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "no X display (run the benchmark under xvfb-run -a)\n");
    std::exit(2);
  }
  int damage_error = 0;
  if (!XDamageQueryExtension(x, &damage_event_, &damage_error)) {
    std::fprintf(stderr, "the X server has no damage extension\n");
    std::exit(2);
  }
  // Xlib keeps one error handler for the whole process, not one per display.
  XSetErrorHandler(ignore_gone);
  // Asking on the root window reports the mapping of its direct children, whichever client made
  // them.
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  display_ = x;
}

// An App uses this display in its own destructor, so every App must be destroyed before its
// Screen.
Screen::~Screen() {
  Display* x = dpy(display_);
  // The spare codes are given back, so the display's keyboard is as it was.
  for (const auto& [c, code] : bound_) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(x, code, 1, &none, 1);
  }
  XCloseDisplay(x);
}

void Screen::bind(const std::u32string& chars) {
  Display* x = dpy(display_);
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(x, &low, &high);
  // One flat array with `per` symbols for each code: with low 8 and per 7, code 10 owns entries 14
  // to 20.
  KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(low), high - low + 1, &per);
  int code = high;
  for (char32_t c : chars) {
    // From the top down: the highest codes are the ones no keyboard uses.
    while (code >= low && std::any_of(map + (code - low) * per, map + (code - low + 1) * per, [](KeySym s) { return s != NoSymbol; }))
      --code;
    if (code < low) {
      std::fprintf(stderr, "no spare key code for U+%04X\n", static_cast<unsigned>(c));
      std::abort();
    }
    // Keysyms for Unicode characters are the code point plus 0x1000000, so U+4E2D becomes
    // 0x1004E2D. It fills every column, so the character does not depend on Shift or another
    // modifier.
    std::vector<KeySym> syms(static_cast<std::size_t>(per), static_cast<KeySym>(0x1000000 | c));
    XChangeKeyboardMapping(x, code, per, syms.data(), 1);
    bound_.emplace_back(c, static_cast<unsigned char>(code));
    // `map` is a copy from before the changes and still shows this code as free; without the step
    // the next character would take it too.
    --code;
  }
  XFree(map);
  // Waits until the server has handled the new mappings, so an application started afterwards
  // finds them.
  XSync(x, False);
}

unsigned char Screen::code_of(char32_t c) const {
  for (const auto& [b, code] : bound_)
    if (b == c) return code;
  std::fprintf(stderr, "U+%04X was not bound to a key\n", static_cast<unsigned>(c));
  std::abort();
}

App::App(Screen& screen, const std::string& app, const fs::path& seed, const fs::path& run_root,
         const std::vector<std::string>& args)
    : screen_(screen) {
  // Whatever `run_root` held is lost, so it must be a folder used for nothing else.
  fs::remove_all(run_root);
  fs::create_directories(run_root / "home");
  fs::create_directories(run_root / "runtime");
  fs::permissions(run_root / "runtime", fs::perms::owner_all);
  fs::create_directories(run_root / "data");
  if (fs::exists(seed)) fs::copy(seed, run_root / "data", fs::copy_options::recursive);
  // The run's own values go in first and inherited ones of the same name are left out, so the
  // child sees one of each. An inherited QT_QPA_PLATFORM is dropped without a replacement.
  std::vector<std::string> env = {"TESSOMAR_ROOT=" + (run_root / "data").string(), "HOME=" + (run_root / "home").string(),
                                  "XDG_RUNTIME_DIR=" + (run_root / "runtime").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v = *e;
    if (!v.starts_with("TESSOMAR_ROOT=") && !v.starts_with("HOME=") && !v.starts_with("XDG_RUNTIME_DIR=") &&
        !v.starts_with("QT_QPA_PLATFORM=")) {
      env.emplace_back(v);
    }
  }
  // Pointers are taken only after `env` is complete: growing the vector moves its strings and
  // would leave earlier pointers dangling. `words` and `argv` below follow the same order.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {app};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Drop whatever earlier starts left queued.
  XSync(dpy(screen_.display()), True);
  // Read before the spawn, so the cost of creating the process is part of every time measured.
  t0_ = Clock::now();
  if (::posix_spawn(&pid_, app.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "could not start %s\n", app.c_str());
    std::abort();
  }
}

App::~App() {
  // If the window has already gone, its damage has too, and ignore_gone lets the resulting error
  // pass.
  if (damage_ != 0) XDamageDestroy(dpy(screen_.display()), damage_);
  ::kill(pid_, SIGTERM);
  // The wait reaps the child, so no zombie is left and the next start does not overlap this one.
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// Queued events are handled before the time is checked, so a call with `until` already past still
// empties the queue. Times are those of handling the event here, not the server's.
void App::pump_until(double until) {
  Display* x = dpy(screen_.display());
  for (;;) {
    while (XPending(x) > 0) {
      XEvent ev;
      XNextEvent(x, &ev);
      // Menus and tooltips map as override-redirect windows and are passed over; the first
      // ordinary window is kept for good.
      if (ev.type == MapNotify && !ev.xmap.override_redirect && window_ == 0) {
        mapped_ = now();
        window_ = ev.xmap.window;
        // Raw rectangles are reported one by one without the damage having to be subtracted first.
        damage_ = XDamageCreate(x, window_, XDamageReportRawRectangles);
        XSetInputFocus(x, window_, RevertToParent, CurrentTime);
        XFlush(x);
      } else if (damage_ != 0 && ev.type == screen_.damage_event() + XDamageNotify) {
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(ev);
        // One side over its bound is enough: a 2 by 20 caret is dropped, a 13 by 20 change is
        // kept.
        if (d.area.width > kCaretWidth || d.area.height > kCaretHeight) changes_.push_back(now());
      }
    }
    const double left = until - now();
    if (left <= 0) return;
    // At least 1 ms, because a remainder such as 0.0004 s would truncate to 0 and make the loop
    // spin; the return can therefore come slightly after `until`.
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    ::poll(&p, 1, std::max(1, static_cast<int>(left * 1e3)));
  }
}

double App::wait_mapped() {
  while (window_ == 0) {
    // The slice only bounds how late this loop notices the window; mapped_ was stamped when the
    // event was handled.
    pump_until(now() + 0.005);
    if (now() > 30) {
      std::fprintf(stderr, "no window mapped in 30 s\n");
      std::abort();
    }
  }
  return mapped_;
}

void App::press(unsigned char code, bool control) {
  Display* x = dpy(screen_.display());
  const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
  if (control) XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
  // Nothing here waits for a reply, so without the flush the keys would sit in Xlib's buffer until
  // a later call sent them.
  XFlush(x);
}

double App::send_key(unsigned long keysym, bool control) {
  // Taken before the press, so the sending counts towards the answer's time.
  const double t = now();
  press(XKeysymToKeycode(dpy(screen_.display()), keysym), control);
  return t;
}

double App::send_char(char32_t c) {
  const double t = now();
  press(screen_.code_of(c), false);
  return t;
}

double App::click(int x, int y) {
  Display* d = dpy(screen_.display());
  int root_x = 0, root_y = 0;
  Window child = 0;
  // XTest moves the pointer in root coordinates, so the window's own are translated first.
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
  // The move first, in a request of its own: the button then lands on the widget under the
  // pointer, as it does when a hand stops before it clicks.
  XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime);
  XFlush(d);
  const double t = now();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  return t;
}

std::string App::title() const {
  if (window_ == 0) return {};
  Display* d = dpy(screen_.display());
  XTextProperty text{};
  std::string out;
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  if (XGetTextProperty(d, window_, &text, net_name) != 0 && text.value != nullptr) {
    // The text is copied by its length, then Xlib's buffer is freed.
    out.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return out;
}

double App::first_change_after(double t, double limit) {
  for (;;) {
    // Binary search works because times are appended in order: with changes at 0.10, 0.25 and
    // 0.40, a `t` of 0.20 finds 0.25.
    const auto at = std::lower_bound(changes_.begin(), changes_.end(), t);
    if (at != changes_.end()) return *at;
    if (now() >= limit) return 0;
    pump_until(std::min(limit, now() + 0.002));
  }
}

double App::settled_after(double t, double quiet, double limit) {
  for (;;) {
    pump_until(std::min(limit, now() + 0.01));
    // Without a change since `t`, the quiet is counted from `t` itself. With t 1.0, quiet 0.5 and
    // changes at 1.1 and 1.3, the answer is 1.3, given once the clock reaches 1.8; with no change
    // by 1.5 it is 0.
    const double last = changes_.empty() || changes_.back() < t ? t : changes_.back();
    if (now() - last >= quiet) return last > t ? last : 0;
    if (now() >= limit) return 0;
  }
}

}  // namespace tsm_bench::x

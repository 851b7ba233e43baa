#pragma once
// What the real-window benchmarks share: the application's release build started as a whole
// process on the X display of $DISPLAY (Xvfb) with a data root and home of its own, keys sent by
// XTest as an author's keyboard would, and the window's changes as the X server's damage reports
// them, every time in seconds from the process's start. The X headers stay in x_window.cpp: their
// macros (Status, Bool, ...) would meet the headers of whoever includes this one.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tsm_bench::x {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// In MB (10^6 bytes), as the goals are written: `name` is a line of /proc/<pid>/status ("RssAnon:").
double status_mb(pid_t pid, const char* name);
// The bytes the process has handed to write() so far (`wchar` of /proc/<pid>/io), in MB.
double written_mb(pid_t pid);
// User and system seconds of the process so far.
double cpu_seconds_of(pid_t pid);
std::uintmax_t size_of(const fs::path& file);
// Registers the project at `root` under `title` in the library of the data root `seed` (made
// when missing); aborts when it cannot.
void register_project(const fs::path& seed, const fs::path& root, const std::string& title);

// `--pairs N --app PATH --against PATH` of a benchmark that starts the release window: by default
// 7 pairs and the application built beside the benchmark, against nothing.
struct StartArgs {
  int pairs = 7;
  std::string app;
  std::string against;
};
StartArgs start_args(int argc, char** argv);

// A connection to $DISPLAY that sees windows mapped on the root and damage reports.
class Screen {
 public:
  // Exits with a message when there is no display or no damage extension.
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  void* display() const { return display_; }
  int damage_event() const { return damage_event_; }
  // Maps each of `chars` (ideographs, full-width marks: no key of their own on the keyboard) to a
  // spare key code, as input tools for tests do. Call it before the application starts, so that
  // its keymap holds them from the first key.
  void bind(const std::u32string& chars);
  // The key code bound to `c`; aborts when it was not bound.
  unsigned char code_of(char32_t c) const;

 private:
  void* display_ = nullptr;
  int damage_event_ = 0;
  std::vector<std::pair<char32_t, unsigned char>> bound_;
};

// One start of the application. `run_root` is emptied, then gets the data root (a copy of
// `seed`), a home and a runtime folder of its own, so that every start is a first start.
class App {
 public:
  App(Screen& screen, const std::string& app, const fs::path& seed, const fs::path& run_root,
      const std::vector<std::string>& args);
  // Ends the process (SIGTERM) and waits for it.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  pid_t pid() const { return pid_; }
  double since_start(Clock::time_point t) const { return std::chrono::duration<double>(t - t0_).count(); }
  double now() const { return since_start(Clock::now()); }
  // Handles the X events until the window is mapped, then gives it the input focus (as a window
  // manager would) and watches its damage; aborts when nothing is mapped in 30 s. Returns the
  // seconds from the start to the MapNotify.
  double wait_mapped();
  // Handles the X events until `until` (seconds from the start), recording the damage reports.
  void pump_until(double until);
  // Sends a key press and release (with Control held when `control`), returns when it was sent.
  double send_key(unsigned long keysym, bool control = false);
  // Sends a character bound with Screen::bind.
  double send_char(char32_t c);
  // Moves the pointer to (`x`, `y`) in the window and clicks the left button there, as a mouse
  // would; returns when the click was sent.
  double click(int x, int y);
  // The window's title as the X server holds it (UTF-8); empty before the mapping.
  std::string title() const;
  // The seconds of the first damage report at or after `t`, waiting until `limit` for it; 0 when
  // none came. A caret's blink (a change a few pixels wide) is not a change of the window.
  double first_change_after(double t, double limit);
  // The seconds of the last damage report after `t` that is followed by `quiet` seconds without
  // one, waiting until `limit`; 0 when the window never went quiet.
  double settled_after(double t, double quiet, double limit);

 private:
  void press(unsigned char code, bool control);
  Screen& screen_;
  Clock::time_point t0_;
  pid_t pid_ = 0;
  unsigned long window_ = 0;
  unsigned long damage_ = 0;
  double mapped_ = 0;
  std::vector<double> changes_;  // seconds from the start of each damage report
};

}  // namespace tsm_bench::x

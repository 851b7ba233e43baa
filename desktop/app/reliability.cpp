/*
 * Records crashes and main-thread stalls in log files under the data root. `init` installs the
 * handlers for terminate, fatal signals and Qt messages, and starts a timer on the application's
 * event loop that stamps `g_beat`. A separate thread compares that beat with the time since start
 * through `watchdog_step` and logs the line it returns, if there is one. Shutdown sets a flag and
 * wakes that thread so that it leaves.
 */
#include "desktop/app/reliability.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/fill.h"
#include "common/fs.h"
#include "desktop/jobs/job_log.h"
#include "desktop/app/version.h"
#include "desktop/pool/own_threads.h"

namespace reliability {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::once_flag g_start_once;
Clock::time_point g_start;
// Set after `g_start` is written and read before it, so a thread that sees true also sees the
// finished start time.
std::atomic<bool> g_started{false};
// The last beat in milliseconds since the start; 0 means none yet, which is why `stamp_beat`
// stores at least 1.
std::atomic<std::uint64_t> g_beat{0};
std::atomic<bool> g_shutting_down{false};
std::mutex g_wake_mutex;
std::condition_variable g_wake;

// Preferred by `thread_name` to the system's name, which Linux limits to 15 characters;
// "tessomar-watchdog" has 17.
thread_local std::string t_label;

std::string thread_name() {
  if (!t_label.empty()) return t_label;
  char buf[32] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0 && buf[0] != '\0') return buf;
  return "<未命名线程>";
}

std::string local_time_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

std::string backtrace_text() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += tessomar_common::fill("  {}: {}\n", i, names != nullptr ? names[i] : "?");
  }
  // The strings lie in the same block as the array, so this one call frees them all; it does
  // nothing when `names` is null.
  std::free(names);
  return out;
}

void write_panic(std::string_view location, std::string_view message) {
  log_line("panics.log", panic_entry(location, thread_name(), message, backtrace_text()));
}

// An uncaught exception ends the process through std::terminate; the entry is written before the
// default behaviour (abort) goes on.
[[noreturn]] void on_terminate() {
  // Stays as the message when the thrown value is not a `std::exception`.
  std::string message = "<非文本 panic payload>";
  if (std::exception_ptr ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (const std::exception& e) {
      // An exception's text is made at run time and may carry the author's text or a link.
      message = tessomar_desktop::jobs::redact_dynamic(e.what());
    } catch (...) {
    }
  } else {
    message = "std::terminate";
  }
  write_panic("std::terminate:0:0", message);
  // Without this the abort would enter `on_fatal_signal` and write a second entry.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Best effort on a crashing thread: the entry is formatted and written, then the signal is raised
// again with its default action so the process ends as it would have.
void on_fatal_signal(int sig) {
  std::signal(sig, SIG_DFL);
  write_panic(tessomar_common::fill("{}:0:0", signal_name(sig)),
              tessomar_common::fill("致命信号 {}", signal_name(sig)));
  // The signal is blocked while its handler runs, so this one takes effect when the handler
  // returns.
  std::raise(sig);
}

void on_qt_message(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
  // The installed handler replaces Qt's own output, so messages that are not fatal have to be
  // printed here.
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return;
  }
  std::string location =
      tessomar_common::fill("{}:{}:0", ctx.file != nullptr ? ctx.file : "<qt>", ctx.line);
  write_panic(location, tessomar_desktop::jobs::redact_dynamic(text.toStdString()));
  // Qt aborts after a fatal message; that abort is the same panic, not a second one.
  std::signal(SIGABRT, SIG_DFL);
}

void install_panic_hook() {
  std::set_terminate(on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    // The default action is back as soon as the handler is entered.
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
  qInstallMessageHandler(on_qt_message);
}

void watchdog_loop() {
  set_thread_label("tessomar-watchdog");
  WatchState state;
  for (;;) {
    {
      // Held for the wait only, so that writing the log does not keep `set_shutting_down` waiting
      // for the mutex.
      std::unique_lock lock(g_wake_mutex);
      g_wake.wait_for(lock, std::chrono::milliseconds(kWatchdogPeriodMs),
                      [] { return g_shutting_down.load(); });
    }
    if (g_shutting_down.load()) return;
    if (std::optional<std::string> line = watchdog_step(state, since_start_ms(), g_beat.load())) {
      log_line("hangs.log", *line);
    }
  }
}

void spawn_watchdog() {
  try {
    // It watches for as long as the application runs, and leaves when the shutdown wakes it.
    tessomar_desktop::start_own_thread(watchdog_loop, tessomar_desktop::Lasts::as_long_as_its_source);
  } catch (const std::system_error&) {
    // Without the thread the application runs without hang detection.
  }
}

void spawn_heartbeat(QCoreApplication& app) {
  auto* timer = new QTimer(&app);
  timer->setInterval(static_cast<int>(kHeartbeatPeriodMs));
  // The timer fires only while the event loop turns, so a blocked main thread stops the beat.
  QObject::connect(timer, &QTimer::timeout, &app, [] { stamp_beat(); });
  timer->start();
}

void maybe_inject_hang(QCoreApplication& app) {
  const char* raw = std::getenv("TESSOMAR_INJECT_HANG_MS");
  std::optional<std::uint64_t> ms =
      parse_inject_hang(raw != nullptr ? std::optional<std::string_view>(raw) : std::nullopt);
  if (!ms) return;
  // The sleep runs on the application's thread and holds up the heartbeat too, so a long enough
  // value is seen as a real stall.
  QTimer::singleShot(3000, &app, [ms = *ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });
}

}  // namespace

void init(QCoreApplication& app) {
  // Done once, so that another `init` cannot move the origin from which earlier beats were
  // counted.
  std::call_once(g_start_once, [] {
    g_start = Clock::now();
    g_started = true;
  });
  install_panic_hook();
  spawn_watchdog();
  // The watchdog ignores a beat of 0; this first stamp lets it notice a block that comes before
  // the event loop runs.
  stamp_beat();
  spawn_heartbeat(app);
  maybe_inject_hang(app);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { set_shutting_down(); });
}

std::uint64_t since_start_ms() {
  if (!g_started.load()) return 0;
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start);
  return static_cast<std::uint64_t>(d.count());
}

void stamp_beat() { g_beat.store(std::max<std::uint64_t>(since_start_ms(), 1)); }
std::uint64_t beat() { return g_beat.load(); }
bool shutting_down() { return g_shutting_down.load(); }

void set_shutting_down() {
  {
    std::lock_guard lock(g_wake_mutex);
    // Set under the mutex: otherwise it could fall between the watchdog's check of the flag and
    // its going to sleep, and the wake-up would be missed until the period ends.
    g_shutting_down.store(true);
  }
  g_wake.notify_all();
}

void log_line(std::string_view file, std::string_view message) {
  std::error_code ec;
  fs::path dir = tessomar_common::root() / "logs";
  fs::create_directories(dir, ec);
  fs::path path = dir / std::string(file);
  struct stat st {};
  // Checked before the write, so a file can pass the limit by its last line. The rename replaces
  // an earlier ".1", so one older file is kept.
  if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kRotateBytes) {
    fs::path older = path;
    older += ".1";
    ::rename(path.c_str(), older.c_str());
  }
  tessomar_common::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return;
  std::string line =
      tessomar_common::fill("[{}] v{} {}\n", local_time_text(), tessomar_desktop::kAppVersion, message);
  ssize_t r;
  do {
    r = ::write(fd.get(), line.data(), line.size());
  } while (r < 0 && errno == EINTR);
}

// Reports only the changes of `state.stalled`: a stall gives one line when it is noticed and one
// when it is over, however many periods it lasts.
std::optional<std::string> watchdog_step(WatchState& state, std::uint64_t now, std::uint64_t beat) {
  if (beat == 0) return std::nullopt;
  // The beat may be stamped after `now` was taken; that counts as no lag, where the unsigned
  // subtraction would wrap to a huge one.
  std::uint64_t lag = now > beat ? now - beat : 0;
  if (!state.stalled) {
    if (lag < kStallMs) return std::nullopt;
    state.stalled = true;
    state.remembered_beat = beat;
    return tessomar_common::fill("主线程无响应已超 {}ms（阈值 {}ms）", lag, kStallMs);
  }
  if (lag >= kStallMs) return std::nullopt;
  // Measured from the last beat before the stall to the newest one seen: 10000 and then 17000 give
  // 7000. The newest may not be the first after the stall, so the figure is approximate.
  std::uint64_t duration = beat > state.remembered_beat ? beat - state.remembered_beat : 0;
  state.stalled = false;
  state.remembered_beat = beat;
  return tessomar_common::fill("主线程已恢复·本次卡顿约 {}ms", duration);
}

std::optional<std::uint64_t> parse_inject_hang(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  // `from_chars` accepts no leading plus, so one is dropped: "+250" gives 250, while "++5" fails
  // the digit check.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t n = 0;
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A number too large for 64 bits is refused through `err`, and 0 counts as no hang asked for.
  if (err != std::errc() || end != digits.data() + digits.size() || n == 0) return std::nullopt;
  return n;
}

std::string panic_entry(std::string_view location, std::string_view thread, std::string_view message,
                        std::string_view backtrace) {
  return tessomar_common::fill("panic 于 {}（线程 {}）：{}\n{}", location, thread, message, backtrace);
}

void set_thread_label(std::string label) { t_label = std::move(label); }

}  // namespace reliability

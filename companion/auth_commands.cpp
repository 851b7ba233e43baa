/*
 * Keeps one local account's sign-in state as plain files, and lets two separate runs of the
 * program settle a device sign-in through them. One run creates a locked record for a fresh code
 * and polls for an approval file; the other checks the typed code, finds that lock held, writes
 * the approval file and blocks on the lock. Whether the approval file is still there once the lock
 * is free tells the second run how the sign-in ended. The order of removing files and releasing
 * the lock therefore carries meaning and must be kept.
 */
#include "companion/auth_commands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/fs.h"
#include "common/ident.h"
#include "companion/commands.h"
#include "platform/fd.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using platform::Fd;
using tessomar_common::Result;

namespace {

// Consonants only, so a code never spells a word or mixes up 0 and O.
constexpr std::string_view kCodeLetters = "BCDFGHJKLMNPQRSTVWXZ";
constexpr std::size_t kCodeLength = 8;
constexpr std::uint64_t kDefaultLifetimeSeconds = 900;
constexpr std::uint64_t kMaxLifetimeSeconds = 86400;
// The longest pause between two looks for an approval, so a confirmed sign-in reacts within about
// a tenth of a second.
constexpr auto kLookEvery = std::chrono::milliseconds(100);
constexpr std::string_view kVerificationUri = "https://account.tessomar.invalid/device";

// Building these paths creates nothing on disk: start_waiting and auth_logout make the folders
// before they write into them.
fs::path account_dir() { return tessomar_common::root() / "account"; }
fs::path signed_out_marker() { return account_dir() / "signed-out"; }
fs::path device_dir() { return account_dir() / "device"; }
// The code becomes part of a file name. A typed code passes is_device_code first, so it cannot
// bring in a slash or a dot that would lead to another path.
fs::path pending_path(const std::string& code) { return device_dir() / (code + ".pending"); }
fs::path approved_path(const std::string& code) { return device_dir() / (code + ".approved"); }

Failure auth_store_failed(const tessomar_common::Error& e) {
  return Failure{"auth.store_failed", "账号记录读写失败：" + e.to_string()};
}
// Reads errno itself, so call it straight after the system call that failed, with nothing in
// between that could change errno.
Failure store_failed_errno(const fs::path& path) {
  return auth_store_failed(tessomar_common::Error::sys(errno).wrap(tessomar_common::shown_path(path)));
}
// For a code that has no record, or whose record no running sign-in holds. too_late is for a
// sign-in that was running when the approval was made but ended without taking it.
Failure not_waiting(const std::string& code) {
  return Failure{"auth.code_unknown", "没有等待确认的设备码 " + code + "：它可能已过期，或那次登录已取消。"};
}
Failure too_late(const std::string& code) {
  return Failure{"auth.code_expired", "设备码 " + code + " 的登录没有用上这次确认：它已经结束（过期、取消或出错）。"};
}

bool signed_out() { return tessomar_common::exists_nofollow(signed_out_marker()); }

// The form of a code: four letters, a hyphen, four letters, all from kCodeLetters.
bool is_device_code(std::string_view code) {
  if (code.size() != kCodeLength + 1) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // In BCDF-GHJK the hyphen sits at index 4. BCDE-GHJK fails at index 3, because E is not among
    // the letters. Lower case fails as well, so auth_approve raises the letters before it asks.
    const bool fits = i == kCodeLength / 2 ? code[i] == '-' : kCodeLetters.find(code[i]) != std::string_view::npos;
    if (!fits) return false;
  }
  return true;
}

// Each round draws 16 bytes for 8 letters, so one round is usually enough even though 16 of the
// 256 byte values are dropped; the outer loop draws again when it is not. A byte of 47 gives 47 %
// 20 = 7, the letter K.
std::string new_code() {
  std::string letters;
  while (letters.size() < kCodeLength) {
    for (unsigned char b : tessomar_common::random_bytes(2 * kCodeLength)) {
      // 240 is the largest multiple of the 20 letters a byte holds: bytes above it are dropped so
      // that every letter is as likely as the others.
      if (b < 240 && letters.size() < kCodeLength) letters += kCodeLetters[b % kCodeLetters.size()];
    }
  }
  return letters.substr(0, kCodeLength / 2) + "-" + letters.substr(kCodeLength / 2);
}

// Reads from index 2, past `auth` and the verb, and knows no switches or options, so a stray flag
// fails in read_words and a stray word fails here.
std::optional<Failure> no_operands(const Call& call, const char* verb) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return w.failure;
  if (!w.operands.empty()) return usage(std::string("auth ") + verb + " 不带参数。");
  return std::nullopt;
}

// When failure is set, seconds may hold a rejected or half-read value and must not be used.
struct Lifetime {
  std::uint64_t seconds = kDefaultLifetimeSeconds;
  std::optional<Failure> failure;
};

Lifetime code_lifetime() {
  Lifetime out;
  const char* text = std::getenv("TESSOMAR_STANDIN_DEVICE_CODE_SECONDS");
  if (!text) return out;
  const std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out.seconds);
  // The whole text has to be a number: 60s stops at the s, -1 has a sign that an unsigned read
  // does not accept, and 90000 is over the limit. 0 and 86400 both pass.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || out.seconds > kMaxLifetimeSeconds) {
    out.failure = Failure{"standin.bad_setting",
                          "TESSOMAR_STANDIN_DEVICE_CODE_SECONDS 应是 0 到 86400 之间的整秒数。", kExitInternal};
  }
  return out;
}

// A code waiting for its confirmation, with the lock that says its sign-in still runs.
struct Waiting {
  // While lock is held, auth_approve and sweep_abandoned take the record for one of a running
  // sign-in. Moving the struct hands that claim on with the code.
  std::string code;
  Fd lock;
};

// Records a new code. The record is locked before it gets its name, so nobody ever finds the record
// of a running sign-in unlocked.
Result<Waiting> start_waiting() {
  if (auto made = tessomar_common::make_private_dirs(device_dir()); !made) return made.error();
  // Draws again only when the rename failed and the pending name exists. Other errors end the loop
  // at once, and so does a ninth failure, when attempt is 8.
  for (int attempt = 0;; ++attempt) {
    Waiting w{new_code(), Fd()};
    const fs::path tmp = device_dir() / (w.code + "." + std::to_string(::getpid()) + ".tmp");
    // O_EXCL refuses a leftover file of the same name. O_CLOEXEC matters for the lock too: a flock
    // lasts as long as a descriptor of that open file does, so a child that inherited it would
    // keep the record looking alive.
    w.lock = Fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!w.lock.valid()) return tessomar_common::Error::sys(errno).wrap(tessomar_common::shown_path(tmp));
    if (::flock(w.lock.get(), LOCK_EX) != 0) {
      // The error is built before unlink, which may overwrite errno.
      auto e = tessomar_common::Error::sys(errno).wrap(tessomar_common::shown_path(tmp));
      ::unlink(tmp.c_str());
      return e;
    }
    // The lock belongs to the open file, not to its name, so it is still held after the rename.
    auto named = tessomar_common::rename_no_clobber(tmp, pending_path(w.code));
    if (named) return w;
    ::unlink(tmp.c_str());
    // Another sign-in drew the same code: draw again.
    if (!tessomar_common::exists_nofollow(pending_path(w.code)) || attempt == 8) return std::move(named).error();
  }
}

// Removes the records of sign-ins that ended without cleaning up (killed by a cancel).
void sweep_abandoned() {
  std::error_code ec;
  // With an error code passed in, a folder that does not exist yet gives an empty loop instead of
  // an exception, so this can run before start_waiting makes it.
  for (const auto& entry : fs::directory_iterator(device_dir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".pending")) continue;
    Fd fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Getting the lock without waiting is the proof that the sign-in is gone. A record that is
    // still held is left alone.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::string code = name.substr(0, name.size() - std::string_view(".pending").size());
    // The approval goes first. If it outlived its record, a later sign-in that drew the same code
    // would count as confirmed at once; if the sweep stops between the two removals, the record is
    // still there for the next sweep.
    fs::remove(approved_path(code), ec);
    fs::remove(entry.path(), ec);
  }
}

// Uses the stage form instead of the error object that fail() prints, so a reader of the sign-in's
// lines meets one shape throughout. The message goes to stderr in both modes.
void print_stage_error(const Call& call, const Failure& failure) {
  if (call.json) print_json({{"stage", "error"}, {"code", failure.code}, {"message", failure.message}});
  std::cerr << failure.message << '\n' << std::flush;
}

// The confirmed sign-in: the account is signed in before `done` is said, so a status asked right
// after it answers signed in. The approval is removed to tell its `auth approve` it was taken.
int finish_sign_in(const Call& call, Waiting waiting) {
  std::error_code ec;
  // A missing marker is not an error for remove, so signing in while already signed in succeeds.
  fs::remove(signed_out_marker(), ec);
  if (ec) {
    const Failure failure = auth_store_failed(tessomar_common::Error::sys(ec.value()).wrap(
        tessomar_common::shown_path(signed_out_marker())));
    // The approval file is left in place on purpose: the waiting auth_approve finds it once the
    // lock is gone and reports that the sign-in did not take it. The failure was built above,
    // before ec is reused here.
    fs::remove(pending_path(waiting.code), ec);
    print_stage_error(call, failure);
    return failure.exit_code;
  }
  // Has to happen before the lock is released, because auth_approve looks for this file as soon as
  // it gets the lock.
  fs::remove(approved_path(waiting.code), ec);
  fs::remove(pending_path(waiting.code), ec);
  // Let the waiting `auth approve` go before writing, so a reader that is slow to take the line
  // cannot hold it up.
  waiting.lock.reset();
  if (call.json) {
    print_json({{"stage", "done"}});
  } else {
    std::cout << "已登录：" << login_name() << "（本机账号）\n" << std::flush;
  }
  return 0;
}

int auth_login(const Call& call) {
  Words w = read_words(call.words, 2, {"--device"}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.has("--device") || !w.operands.empty()) return fail(usage("替身伴侣程序只有设备码登录：auth login --device。"));
  // The setting is checked before anything is written, so a bad value leaves no record behind.
  const Lifetime lifetime = code_lifetime();
  if (lifetime.failure) return fail(*lifetime.failure);
  sweep_abandoned();
  Result<Waiting> waiting = start_waiting();
  if (!waiting) {
    print_stage_error(call, auth_store_failed(waiting.error()));
    return kExitFailed;
  }
  const std::string code = waiting->code;
  const std::string complete = std::string(kVerificationUri) + "?user_code=" + code;
  if (call.json) {
    // Printed only once the record is named and locked, so a reader may approve the code the
    // moment it sees this line.
    print_json({{"stage", "pending"},
                {"user_code", code},
                {"verification_uri", kVerificationUri},
                {"verification_uri_complete", complete},
                {"expires_in", lifetime.seconds}});
  } else {
    std::cout << "设备码：" << code << "\n替身伴侣程序没有账号服务，请在本机运行 tessomar auth approve " << code
              << " 确认登录。\n"
              << std::flush;
  }
  // A steady clock keeps the lifetime right when the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime.seconds);
  for (;;) {
    // Looks before checking the deadline, so an approval that arrived during the last sleep still
    // counts, and a lifetime of 0 still gets one look.
    if (tessomar_common::exists_nofollow(approved_path(code))) return finish_sign_in(call, std::move(*waiting));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // The last sleep is cut to what remains: with 40 ms left it sleeps 40 ms, not 100.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLookEvery, deadline - now));
  }
  std::error_code ec;
  // The lock is held until this function returns. An approval made in these last moments is left
  // on disk, so its auth_approve finds it and reports the code as expired.
  fs::remove(pending_path(code), ec);
  const Failure expired{"auth.code_expired", "设备码 " + code + " 已过期，请重新登录。"};
  print_stage_error(call, expired);
  return expired.exit_code;
}

int auth_approve(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() != 1) return fail(usage("auth approve 要一个设备码，例如 auth approve BCDF-GHJK。"));
  std::string code = w.operands[0];
  // A person may type the code in lower case.
  std::transform(code.begin(), code.end(), code.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  if (!is_device_code(code))
    return fail(Failure{"auth.bad_code", "这不是设备码：设备码形如 BCDF-GHJK（四个字母、连字符、四个字母）。", kExitUsage});

  const fs::path pending = pending_path(code);
  Fd record(::open(pending.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!record.valid()) return fail(errno == ENOENT ? not_waiting(code) : store_failed_errno(pending));
  if (::flock(record.get(), LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds the record: its sign-in was killed.
    std::error_code ec;
    fs::remove(pending, ec);
    return fail(not_waiting(code));
  }
  // Being refused the lock is the good case here: it shows that a sign-in is still waiting for
  // this code.
  if (errno != EWOULDBLOCK) return fail(store_failed_errno(pending));
  const fs::path approved = approved_path(code);
  // The file stays empty, as its existence is the whole message. Without O_EXCL, a mark that is
  // already there is accepted.
  Fd mark(::open(approved.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!mark.valid()) return fail(store_failed_errno(approved));
  mark.reset();
  // Blocks until the sign-in ends, whatever its outcome. The open descriptor stays usable even
  // after the sign-in has removed the record's name. A signal only restarts the wait.
  while (::flock(record.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(store_failed_errno(pending));
  }
  if (tessomar_common::exists_nofollow(approved)) {
    std::error_code ec;
    fs::remove(approved, ec);
    return fail(too_late(code));
  }
  if (call.json) {
    print_json({{"approved", code}});
  } else {
    std::cout << "已确认设备码 " << code << "，登录完成。\n";
  }
  return 0;
}

int auth_status(const Call& call) {
  if (auto failure = no_operands(call, "status")) return fail(*failure);
  // Being signed out is an answer and not a failure, so it exits with 0 too.
  if (signed_out()) {
    if (call.json) {
      print_json({{"logged_in", false},
                  {"local", true},
                  {"message", "本机账号已退出登录：运行 tessomar auth login --device 重新登录。"}});
    } else {
      std::cout << "未登录（本机账号）。\n";
    }
    return 0;
  }
  const std::string name = login_name();
  if (call.json) {
    print_json({{"logged_in", true},
                {"email", local_account_email()},
                {"name", name},
                {"local", true},
                {"message", "本机账号：替身伴侣程序没有云服务，以当前系统用户登录。"}});
  } else {
    std::cout << "已登录：" << name << "（本机账号）\n";
  }
  return 0;
}

// Leaves waiting device sign-ins alone: one that is approved after this removes the marker again
// and signs the account in.
int auth_logout(const Call& call) {
  if (auto failure = no_operands(call, "logout")) return fail(*failure);
  if (auto made = tessomar_common::make_private_dirs(account_dir()); !made) return fail(auth_store_failed(made.error()));
  if (auto marked = tessomar_common::atomic_write(signed_out_marker(), ""); !marked)
    return fail(auth_store_failed(marked.error()));
  if (call.json) {
    print_json({{"logged_in", false}});
  } else {
    std::cout << "已退出登录（本机账号）。\n";
  }
  return 0;
}

}  // namespace

bool account_signed_in() { return !signed_out(); }

// Reads the verb with at(), which throws when there is no second word. Whatever is not matched
// above the last line goes to auth_approve, so a new verb needs its own line before it.
int auth_command(const Call& call) {
  const std::string& verb = call.words.at(1);
  if (verb == "status") return auth_status(call);
  if (verb == "login") return auth_login(call);
  if (verb == "logout") return auth_logout(call);
  return auth_approve(call);
}

}  // namespace tessomar_standin

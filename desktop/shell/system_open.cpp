/*
 * Opens files and addresses through an external opener program and shows items in the file manager
 * over D-Bus. `revealable` and `openable_inside` check a path and return the form to hand on;
 * `do_open` and `do_reveal` do no such check themselves, so callers run the matching one first.
 * `do_open_url` asks the link gate itself. Each of the three blocks until the opener or the bus
 * has answered.
 */
#include "desktop/shell/system_open.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

#include <system_error>
#include <vector>

#include "common/fs.h"
#include "common/link_gate.h"
#include "common/process.h"

namespace tessomar_desktop {

namespace proc = tessomar_common::process;
namespace fs = std::filesystem;

// One shared, changeable instance: a change made through the reference holds for later callers
// too.
SystemOpener& system_opener() {
  static SystemOpener how;
  return how;
}

QString file_uri(const fs::path& path) {
  const std::string& raw = path.native();
  return QString::fromLatin1(
      "file://" + QUrl::toPercentEncoding(QByteArray(raw.data(), static_cast<qsizetype>(raw.size())), "/"));
}

namespace {

bool run_opener(const SystemOpener& how, const QString& uri) {
  auto child = proc::spawn(how.opener, {uri.toStdString()}, proc::Stdin::null);
  if (!child) return false;
  proc::Child c = std::move(child).value();
  // Nobody reads what the opener prints; draining keeps it from blocking on a full pipe.
  proc::Drain out = proc::drain_thread(std::move(c.out), 65536);
  proc::Drain err = proc::drain_thread(std::move(c.err), 65536);
  // Waited for only once both drains run; a child stuck on a full pipe would not exit.
  auto status = proc::wait_blocking(c.pid);
  return status && status.value().success();
}

bool show_items(const QString& uri) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{uri} << QString();
  // Waits at most 5 s. An error reply, such as when no file manager offers the service, gives
  // false and lets `do_reveal` fall back.
  QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Compares whole path components, not text: `/a/b/c` is inside `/a/b`, while `/a/bc` is not. The
// folder itself does not count as inside.
bool is_inside(const fs::path& item, const fs::path& folder) {
  auto f = folder.begin();
  auto i = item.begin();
  for (; f != folder.end(); ++f, ++i) {
    if (f->empty()) continue;
    if (i == item.end() || *i != *f) return false;
  }
  return i != item.end();
}

}  // namespace

bool do_open(const SystemOpener& how, const fs::path& path) { return run_opener(how, file_uri(path)); }

bool do_open_url(const SystemOpener& how, const std::string& address, const std::vector<fs::path>& folders) {
  if (!tessomar_common::link_gate::may_open(address, folders)) return false;
  return run_opener(how, QString::fromStdString(address));
}

bool do_reveal(const SystemOpener& how, const fs::path& path) {
  if (how.use_dbus && show_items(file_uri(path))) return true;
  return run_opener(how, file_uri(path.parent_path()));
}

std::optional<fs::path> revealable(const std::string& path) {
  fs::path p(path);
  // Looks at the link itself, so a dangling link can still be revealed. The normalising below is
  // purely textual and follows no links either.
  if (path.empty() || !p.is_absolute() || !tessomar_common::exists_nofollow(p)) return std::nullopt;
  return p.lexically_normal();
}

std::optional<fs::path> openable_inside(const std::string& path, const std::vector<fs::path>& folders) {
  fs::path p(path);
  if (path.empty() || !p.is_absolute()) return std::nullopt;
  std::error_code ec;
  // Links are resolved on both sides before comparing, so a link inside a folder that points out
  // of it is refused. The resolved path is returned, so what is opened is what was checked.
  fs::path real = fs::canonical(p, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  for (const fs::path& folder : folders) {
    if (folder.empty()) continue;
    // A folder that is missing or cannot be resolved simply does not match; the others are still
    // tried.
    fs::path real_folder = fs::canonical(folder, ec);
    if (!ec && is_inside(real, real_folder)) return real;
  }
  return std::nullopt;
}

}  // namespace tessomar_desktop

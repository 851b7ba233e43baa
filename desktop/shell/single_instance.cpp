/*
 * Hands a launch's links, paths and activation token over a local socket to an instance that is
 * already running, and receives them there. The launch turns its arguments into URLs, joins them
 * into newline-ended lines and writes them in one connection, whose end marks the end of the
 * message. The server gathers the bytes until the peer disconnects, then decodes them and calls
 * the handler. Both sides share the limits on items and bytes, and both need the path from
 * `instance_socket_path`.
 */
#include "desktop/shell/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tessomar_desktop {

namespace {

// Bounds one wait, not the whole exchange: `forward_to_running` can wait three times (connect,
// write, disconnect), so up to about 3 s.
constexpr int kConnectWaitMs = 1000;

// The kernel supplies the peer's user id, so the peer cannot state it itself. A failed query
// counts as another user.
bool peer_is_same_user(qintptr fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace

std::optional<std::string> instance_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  std::string dir = std::string(runtime) + "/tessomar";
  ::mkdir(dir.c_str(), 0700);
  // The result of `mkdir` is not looked at, since the folder usually exists already; this check
  // decides instead. `lstat` does not follow links, so a symbolic link in the folder's place fails
  // `S_ISDIR`.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  // Narrows a folder that group or others can reach: mode 0755 masked with 077 gives 055, so it is
  // set to 0700, and a failure there yields no path.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir + "/instance.sock";
}

std::vector<std::string> args_as_urls(const std::vector<std::string>& args) {
  std::vector<std::string> urls;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    QString text = QString::fromStdString(arg);
    if (arg.find("://") != std::string::npos) {
      urls.push_back(arg);
      continue;
    }
    QString absolute = QFileInfo(text).absoluteFilePath();
    urls.push_back(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded).toStdString());
  }
  return urls;
}

std::string encode_forward(const std::vector<std::string>& items) {
  std::string out;
  std::size_t n = 0;
  for (const std::string& item : items) {
    if (n == kForwardMaxItems) break;
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    // A skipped item does not count towards the item limit.
    if (item.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) continue;
    // The 1 is the newline: an item of 65535 bytes just fits alone. Stopping here, rather than
    // skipping, also drops shorter items that follow.
    if (out.size() + item.size() + 1 > kForwardMaxBytes) break;
    out += item;
    out += '\n';
    ++n;
  }
  return out;
}

// Mirrors `encode_forward` but applies the limits again, as the bytes come from another process.
// `a\n\nb\nc` gives `a` and `b`: the empty line is skipped and `c` lacks its newline.
std::vector<std::string> decode_forward(std::string_view bytes) {
  std::vector<std::string> items;
  if (bytes.size() > kForwardMaxBytes) bytes = bytes.substr(0, kForwardMaxBytes);
  std::size_t start = 0;
  while (items.size() < kForwardMaxItems) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) break;  // an unterminated last piece was cut off
    std::string_view item = bytes.substr(start, end - start);
    if (!item.empty() && item.find('\0') == std::string_view::npos) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

bool forward_to_running(const std::string& socket_path, const std::vector<std::string>& urls,
                        const std::string& activation_token) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socket_path));
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  std::vector<std::string> items;
  // The token goes first because the receiver looks for it only there, and so the limits cut links
  // before it. It takes one of the 16 places, leaving 15 for URLs.
  if (!activation_token.empty()) items.push_back(std::string(kTokenMark) + activation_token);
  items.insert(items.end(), urls.begin(), urls.end());
  std::string wire = encode_forward(items);
  socket.write(wire.data(), static_cast<qint64>(wire.size()));
  socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectWaitMs);
  return true;
}

InstanceServer::InstanceServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] { accept_one(); });
}

bool InstanceServer::listen(const std::string& socket_path) {
  QString path = QString::fromStdString(socket_path);
  // The order matters: a socket file is removed only after listening has failed and a probe found
  // nobody answering. Removing it earlier would cut a live instance off from later launches.
  if (server_->listen(path)) return true;
  // A socket file nobody answers on is left over from an instance that ended without removing it.
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(kConnectWaitMs)) return false;
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

void InstanceServer::close() { server_->close(); }

void InstanceServer::accept_one() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    if (!peer_is_same_user(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    struct Received {
      std::string bytes;
      bool too_big = false;
    };
    // Shared by the two slots below, so it lives as long as either connection does.
    auto received = std::make_shared<Received>();
    auto take = [socket, received] {
      QByteArray chunk = socket->readAll();
      if (received->bytes.size() + static_cast<std::size_t>(chunk.size()) > kForwardMaxBytes) {
        // Set before `abort`, which can emit `disconnected` within the call; that slot then sees
        // the flag, neither reads again nor calls the handler.
        received->too_big = true;
        socket->abort();
        return;
      }
      received->bytes.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    };
    connect(socket, &QLocalSocket::readyRead, socket, take);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, received, take] {
      // Collects what arrived with the close and was not yet announced by `readyRead`.
      if (!received->too_big) take();
      // Deferred, because this slot runs inside a signal of the same socket.
      socket->deleteLater();
      if (received->too_big) return;
      std::vector<std::string> items = decode_forward(received->bytes);
      std::string token;
      if (!items.empty() && items.front().starts_with(kTokenMark)) {
        token = items.front().substr(kTokenMark.size());
        items.erase(items.begin());
      }
      handler_(items, token);
    });
  }
}

}  // namespace tessomar_desktop

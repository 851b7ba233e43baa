#pragma once
// One running application per user: a second launch hands its links and paths to the running one
// through a local socket and ends. The socket lives in a private folder ($XDG_RUNTIME_DIR/tessomar,
// mode 0700, owned by the user), and the running instance accepts only peers of its own user, a
// bounded number of items and bytes per connection.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;

namespace tessomar_desktop {

inline constexpr std::size_t kForwardMaxItems = 16;
inline constexpr std::size_t kForwardMaxBytes = 65536;

// The socket path, or nothing when $XDG_RUNTIME_DIR is unset or its private folder cannot be made
// or is not the user's own (the application then runs without forwarding).
std::optional<std::string> instance_socket_path();

// Command-line arguments as URL texts: URLs stay as they are, paths become absolute file:// URLs
// (resolved against the current folder).
std::vector<std::string> args_as_urls(const std::vector<std::string>& args);

// The wire form of handed-over items (one per line) and its reading; items holding a line break or
// a NUL, and items beyond the limits, are dropped.
std::string encode_forward(const std::vector<std::string>& items);
std::vector<std::string> decode_forward(std::string_view bytes);

// A launch's activation token travels as the first item, behind a mark no URL or path starts with.
inline constexpr std::string_view kTokenMark = "activation-token ";

// Hands `urls` and the launch's activation token (none when empty) to a running instance; true
// when one listened and took them.
bool forward_to_running(const std::string& socket_path, const std::vector<std::string>& urls,
                        const std::string& activation_token = {});

// The listening side in the running instance.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // The launch's items, and its activation token (empty when it had none).
  using Handler = std::function<void(const std::vector<std::string>& items, const std::string& activation_token)>;
  InstanceServer(Handler handler, QObject* parent = nullptr);
  // Listens at `socket_path`, replacing a stale socket nobody answers on. Every launch that hands
  // over reaches the handler, also one with nothing to hand over.
  bool listen(const std::string& socket_path);
  // Stops listening and removes the socket, so that a launch finds no instance to hand over to.
  void close();

 private:
  void accept_one();
  Handler handler_;
  QLocalServer* server_;
};

}  // namespace tessomar_desktop

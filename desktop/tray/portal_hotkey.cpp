#include "desktop/tray/portal_hotkey.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>

#include <utility>

#include "desktop/i18n/i18n.h"
#include "desktop/keys/key_tables.h"

namespace tessomar_desktop::tray {

QString portal_trigger(std::string_view keystroke) {
  const keys::KeystrokeParts parts = keys::split_keystroke(keystroke);
  QString trigger;
  if (parts.cmd) trigger += QStringLiteral("CTRL+");
  if (parts.ctrl) trigger += QStringLiteral("LOGO+");
  if (parts.alt) trigger += QStringLiteral("ALT+");
  if (parts.shift) trigger += QStringLiteral("SHIFT+");
  return trigger + QString::fromUtf8(parts.key.data(), static_cast<qsizetype>(parts.key.size()));
}

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.options;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.options;
  in.endStructure();
  return in;
}

void register_portal_types() {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcuts>();
}

namespace {

constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr unsigned kResponseSuccess = 0;

std::string text(std::string_view key) { return std::string(i18n::tr(key)); }

// A D-Bus value that arrived as its wire form, read as `T`.
template <typename T>
T read_as(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<T>(value.value<QDBusArgument>());
  return value.value<T>();
}

QString path_text(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

// Whether the error says there is no portal, or none that offers global shortcuts.
bool no_portal(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::Disconnected:
      return true;
    default:
      return false;
  }
}

class PortalHotkey : public QObject, public HotkeyBackend {
  Q_OBJECT

 public:
  explicit PortalHotkey(QDBusConnection bus) : bus_(std::move(bus)) { register_portal_types(); }

  ~PortalHotkey() override {
    // The portal would close the session when the connection goes; closing it now frees the key
    // as soon as the tray is gone.
    if (!session_.isEmpty()) {
      bus_.send(QDBusMessage::createMethodCall(kPortalService, session_, kSessionInterface, QStringLiteral("Close")));
    }
  }

  std::optional<Refusal> register_hotkey() override {
    if (!bus_.isConnected()) return Refusal{Failure::no_manager, text("tray.hotkey_no_portal")};
    // The portal names the session in the signals' first argument; whichever object path it sends
    // them from, only this session's shortcut counts.
    for (const char* signal : {"Activated", "Deactivated"}) {
      bus_.connect(kPortalService, QString(), kShortcutsInterface, QString::fromLatin1(signal), this,
                   SLOT(on_shortcut(QDBusMessage)));
    }
    const QString session_token = next_token();
    ask(Step::create, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), session_token}});
    return std::nullopt;
  }

  std::vector<bool> take_events() override { return std::exchange(events_, {}); }
  std::optional<Refusal> take_refusal() override { return std::exchange(refusal_, std::nullopt); }
  std::string take_activation_token() override { return std::exchange(activation_token_, {}); }

 private slots:
  void on_response(const QDBusMessage& message) {
    auto waiting = waiting_.find(message.path());
    if (waiting == waiting_.end()) return;
    const Step step = waiting.value();
    forget(message.path());
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args[0].toUInt() != kResponseSuccess) {
      fail(step == Step::create ? Failure::no_manager : Failure::taken, text("tray.hotkey_portal_refused"));
      return;
    }
    const QVariantMap results = read_as<QVariantMap>(args[1]);
    if (step == Step::create) {
      session_ = path_text(results.value(QStringLiteral("session_handle")));
      if (session_.isEmpty()) {
        fail(Failure::no_manager, text("tray.hotkey_portal_refused"));
        return;
      }
      const PortalShortcuts shortcuts = {
          {QString::fromLatin1(kPortalShortcutId),
           {{QStringLiteral("description"), QString::fromStdString(text("tray.quicknote"))},
            {QStringLiteral("preferred_trigger"), portal_trigger(keys::kQuickNoteKeystroke)}}}};
      ask(Step::bind, QStringLiteral("BindShortcuts"),
          {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {});
      return;
    }
    for (const PortalShortcut& bound : read_as<PortalShortcuts>(results.value(QStringLiteral("shortcuts")))) {
      if (bound.id == QLatin1String(kPortalShortcutId)) return;
    }
    // The desktop left the shortcut out: the author declined it, or the keys belong to another.
    fail(Failure::taken, text("tray.hotkey_portal_refused"));
  }

  void on_shortcut(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (session_.isEmpty() || args.size() < 2 || path_text(args[0]) != session_ ||
        args[1].toString() != QLatin1String(kPortalShortcutId)) {
      return;
    }
    const bool press = message.member() == QLatin1String("Activated");
    if (press && args.size() >= 4) {
      // The token lets the window that the key opens take the focus on Wayland.
      const QString token = read_as<QVariantMap>(args[3]).value(QStringLiteral("activation_token")).toString();
      if (!token.isEmpty()) activation_token_ = token.toStdString();
    }
    events_.push_back(press);
  }

 private:
  enum class Step { create, bind };

  QString next_token() { return QStringLiteral("tessomar_%1").arg(++tokens_); }

  // The path the portal answers a request with `token` under:
  // /org/freedesktop/portal/desktop/request/<caller's unique name, ':' left out and '.' as '_'>/<token>.
  QString request_path(const QString& token) const {
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/request/%2/%3").arg(QLatin1String(kPortalPath), sender, token);
  }

  void listen(const QString& path, Step step) {
    waiting_.insert(path, step);
    bus_.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(on_response(QDBusMessage)));
  }

  void forget(const QString& path) {
    waiting_.remove(path);
    bus_.disconnect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(on_response(QDBusMessage)));
  }

  // Calls `method` with `args` and the options, a fresh handle token among them. The answer comes
  // as the Response signal on the request's path, which can arrive before the call returns: the
  // subscription is made first, on the path the token gives.
  void ask(Step step, const QString& method, QList<QVariant> args, QVariantMap options) {
    const QString token = next_token();
    options.insert(QStringLiteral("handle_token"), token);
    args.push_back(options);
    const QString path = request_path(token);
    listen(path, step);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step, path](QDBusPendingCallWatcher* done) {
      done->deleteLater();
      const QDBusPendingReply<QDBusObjectPath> reply = *done;
      if (reply.isError()) {
        forget(path);
        fail(Failure::no_manager, no_portal(reply.error()) ? text("tray.hotkey_no_portal") : reply.error().message().toStdString());
        return;
      }
      // A portal older than the handle tokens answers under a path of its own choosing.
      const QString handle = reply.value().path();
      if (handle != path && waiting_.contains(path)) {
        forget(path);
        listen(handle, step);
      }
    });
  }

  // Gives up: the first refusal is the one said, and nothing more is asked.
  void fail(Failure failure, std::string reason) {
    for (const QString& path : waiting_.keys()) forget(path);
    if (failed_) return;
    failed_ = true;
    refusal_ = Refusal{failure, std::move(reason)};
  }

  QDBusConnection bus_;
  QHash<QString, Step> waiting_;
  QString session_;
  unsigned tokens_ = 0;
  bool failed_ = false;
  std::optional<Refusal> refusal_;
  std::vector<bool> events_;
  std::string activation_token_;
};

}  // namespace

std::unique_ptr<HotkeyBackend> portal_hotkey(QDBusConnection bus) { return std::make_unique<PortalHotkey>(std::move(bus)); }

}  // namespace tessomar_desktop::tray

#include "portal_hotkey.moc"

// The hotkey through the global-shortcuts portal, against a stand-in portal on a private session
// bus of the test's own (no desktop portal runs without a screen).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/i18n/i18n.h"
#include "desktop/tray/hotkey_fallback.h"
#include "desktop/tray/portal_hotkey.h"

namespace {

using namespace tessomar_desktop::tray;

// Runs the event loop until `done` holds; false when it still does not after a generous limit.
bool wait_until(const std::function<bool()>& done) {
  QDeadlineTimer limit(60000);
  while (!done()) {
    if (limit.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// What the stand-in does with the binding, and where it sends the key's signals from.
struct PortalPlay {
  unsigned create_response = 0;
  unsigned bind_response = 0;
  // Whether the bind's answer lists the shortcut asked for.
  bool bind_lists_shortcut = true;
  // The real portal sends Activated from its own object; some say the session's.
  bool signals_from_session = false;
};

// The portal's GlobalShortcuts interface as the stand-in plays it. It answers every request with
// the Response signal before the call's own reply, the order that loses a late subscriber.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

 public:
  FakePortal(QDBusConnection bus, PortalPlay play) : bus_(std::move(bus)), play_(play) {}

  PortalShortcuts asked;
  QString session;
  QString client;

  // Sends the key's press (Activated) or release (Deactivated) for `session_handle` and `id`.
  void send_key(bool press, const QString& session_handle, const QString& id, const QVariantMap& options = {}) {
    const QString from = play_.signals_from_session ? session_handle : QString::fromLatin1(kPortalPath);
    QDBusMessage signal = QDBusMessage::createTargetedSignal(client, from, QString::fromLatin1(kShortcutsInterface),
                                                             press ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
    signal << QVariant::fromValue(QDBusObjectPath(session_handle)) << id << qulonglong(7) << options;
    bus_.send(signal);
  }

 public slots:
  QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
    client = message.service();
    session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                  .arg(sender_part(), options.value(QStringLiteral("session_handle_token")).toString());
    return respond(options, play_.create_response, {{QStringLiteral("session_handle"), session}});
  }

  // The list's type spelled out in full: Qt D-Bus finds a slot's argument types by their names.
  QDBusObjectPath BindShortcuts(const QDBusObjectPath& session_handle,
                                const QList<tessomar_desktop::tray::PortalShortcut>& shortcuts, const QString&,
                                const QVariantMap& options, const QDBusMessage&) {
    asked = shortcuts;
    PortalShortcuts bound;
    if (play_.bind_lists_shortcut && session_handle.path() == session) bound = shortcuts;
    return respond(options, play_.bind_response, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
  }

 private:
  QString sender_part() const { return client.mid(1).replace(QLatin1Char('.'), QLatin1Char('_')); }

  QDBusObjectPath respond(const QVariantMap& options, unsigned response, const QVariantMap& results) {
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender_part(), options.value(QStringLiteral("handle_token")).toString());
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(client, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    bus_.send(signal);
    return QDBusObjectPath(path);
  }

  QDBusConnection bus_;
  PortalPlay play_;
};

// A session bus of the test's own, with the application's connection and the portal's.
struct PrivateBus : ::testing::Test {
  QTemporaryDir folder;
  QProcess daemon;
  QString address;
  std::unique_ptr<QDBusConnection> app_bus;
  std::unique_ptr<QDBusConnection> portal_bus;
  std::unique_ptr<FakePortal> portal;

  void SetUp() override {
    register_portal_types();
    // A bus that starts no services of the machine's: a portal installed here must not answer.
    ASSERT_TRUE(folder.isValid());
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                "</busconfig>\n")
                     .arg(folder.path())
                     .toUtf8());
    config.close();
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(60000));
    ASSERT_TRUE(wait_until([&] { return daemon.canReadLine() || daemon.state() == QProcess::NotRunning; }));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    app_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("app")));
    portal_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("portal")));
    ASSERT_TRUE(app_bus->isConnected());
    ASSERT_TRUE(portal_bus->isConnected());
  }

  void TearDown() override {
    app_bus.reset();
    portal_bus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    daemon.terminate();
    daemon.waitForFinished(60000);
  }

  void serve(PortalPlay play) {
    portal = std::make_unique<FakePortal>(*portal_bus, play);
    ASSERT_TRUE(portal_bus->registerObject(QString::fromLatin1(kPortalPath), portal.get(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portal_bus->registerService(QString::fromLatin1(kPortalService)));
  }
};

TEST_F(PrivateBus, TheBoundShortcutReportsPressesReleasesAndTheActivationToken) {
  for (const bool from_session : {false, true}) {
    SCOPED_TRACE(from_session ? "signals from the session" : "signals from the portal");
    TearDown();
    SetUp();
    serve({.signals_from_session = from_session});
    std::unique_ptr<HotkeyBackend> hotkey = portal_hotkey(*app_bus);
    EXPECT_EQ(hotkey->register_hotkey(), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !portal->asked.isEmpty(); }));
    ASSERT_EQ(portal->asked.size(), 1);
    EXPECT_EQ(portal->asked[0].id, QStringLiteral("quicknote"));
    EXPECT_EQ(portal->asked[0].options.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+ALT+n"));
    EXPECT_EQ(portal->asked[0].options.value(QStringLiteral("description")).toString().toStdString(),
              i18n::tr("tray.quicknote"));

    // Another session's key and another shortcut of this session are not ours.
    portal->send_key(true, QStringLiteral("/org/freedesktop/portal/desktop/session/1_99/other"), QStringLiteral("quicknote"));
    portal->send_key(true, portal->session, QStringLiteral("other"));
    portal->send_key(true, portal->session, QStringLiteral("quicknote"), {{QStringLiteral("activation_token"), QStringLiteral("tok-1")}});
    portal->send_key(false, portal->session, QStringLiteral("quicknote"));
    std::vector<bool> events;
    ASSERT_TRUE(wait_until([&] {
      for (bool e : hotkey->take_events()) events.push_back(e);
      return events.size() >= 2;
    }));
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_EQ(hotkey->take_activation_token(), "tok-1");
    EXPECT_EQ(hotkey->take_activation_token(), "");
    EXPECT_EQ(hotkey->take_refusal(), std::nullopt);
  }
}

TEST_F(PrivateBus, APortalThatIsAbsentOrRefusesIsSaidOnce) {
  const struct {
    const char* name;
    std::optional<PortalPlay> play;  // none: no portal on the bus
    HotkeyBackend::Failure failure;
    const char* reason;
  } cases[] = {
      {"no portal", std::nullopt, HotkeyBackend::Failure::no_manager, "tray.hotkey_no_portal"},
      {"the session refused", PortalPlay{.create_response = 2}, HotkeyBackend::Failure::no_manager, "tray.hotkey_portal_refused"},
      {"the author declined", PortalPlay{.bind_response = 1}, HotkeyBackend::Failure::taken, "tray.hotkey_portal_refused"},
      {"the shortcut left out", PortalPlay{.bind_lists_shortcut = false}, HotkeyBackend::Failure::taken,
       "tray.hotkey_portal_refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.play) serve(*c.play);
    std::unique_ptr<HotkeyBackend> hotkey = portal_hotkey(*app_bus);
    EXPECT_EQ(hotkey->register_hotkey(), std::nullopt);
    std::optional<HotkeyBackend::Refusal> refusal;
    ASSERT_TRUE(wait_until([&] { return (refusal = hotkey->take_refusal()).has_value(); }));
    EXPECT_EQ(refusal->failure, c.failure);
    EXPECT_EQ(refusal->reason, i18n::tr(c.reason));
    // Said once: nothing more comes, however long the loop runs on.
    QCoreApplication::processEvents();
    EXPECT_EQ(hotkey->take_refusal(), std::nullopt);
  }
  // Without a session bus at all, the registration refuses at once.
  std::unique_ptr<HotkeyBackend> unconnected = portal_hotkey(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
  const std::optional<HotkeyBackend::Refusal> refusal = unconnected->register_hotkey();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->reason, i18n::tr("tray.hotkey_no_portal"));
  QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// A way to the hotkey that answers as it is told: at once, or later.
struct ScriptedHotkey : HotkeyBackend {
  std::optional<Refusal> now;
  std::optional<Refusal> later;
  std::vector<bool> events;
  int asked = 0;
  std::optional<Refusal> register_hotkey() override {
    ++asked;
    return now;
  }
  std::vector<bool> take_events() override { return std::exchange(events, {}); }
  std::optional<Refusal> take_refusal() override { return std::exchange(later, std::nullopt); }
  std::function<void()> pressed;
  std::optional<std::uint32_t> time;
  void on_press(std::function<void()> told) override { pressed = std::move(told); }
  std::optional<std::uint32_t> take_press_time() override { return std::exchange(time, std::nullopt); }
};

// The portal where it takes the key; the second way (the X11 grab) when it refuses, at once or
// later; a refusal told only when no way has the key.
TEST(PortalElse, TheSecondWayTakesTheKeyOnlyWhenThePortalRefuses) {
  using Failure = HotkeyBackend::Failure;
  const HotkeyBackend::Refusal no_portal{Failure::no_manager, "no portal"};
  const HotkeyBackend::Refusal taken{Failure::taken, "BadAccess"};
  struct Case {
    const char* name;
    std::optional<HotkeyBackend::Refusal> portal_now, portal_later;
    bool second;
    std::optional<HotkeyBackend::Refusal> second_now;
    int second_asked;
    const char* told;  // the refusal's reason, or null for none
    bool from_second;
  };
  const Case cases[] = {
      {"the portal takes it", std::nullopt, std::nullopt, true, std::nullopt, 0, nullptr, false},
      {"no portal: the grab", no_portal, std::nullopt, true, std::nullopt, 1, nullptr, true},
      {"the portal declines later: the grab", std::nullopt, no_portal, true, std::nullopt, 1, nullptr, true},
      {"no portal, the grab is taken", no_portal, std::nullopt, true, taken, 1, "BadAccess", true},
      {"no portal and no grab", no_portal, std::nullopt, false, std::nullopt, 0, "no portal", false},
      {"a late refusal and no grab", std::nullopt, no_portal, false, std::nullopt, 0, "no portal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto portal = std::make_unique<ScriptedHotkey>();
    portal->now = c.portal_now;
    portal->later = c.portal_later;
    portal->events = {true, false};
    ScriptedHotkey* portal_seen = portal.get();
    ScriptedHotkey* second_seen = nullptr;
    std::unique_ptr<ScriptedHotkey> second;
    if (c.second) {
      second = std::make_unique<ScriptedHotkey>();
      second->now = c.second_now;
      second->events = {true};
      second_seen = second.get();
    }
    std::unique_ptr<HotkeyBackend> hotkey = portal_else(std::move(portal), std::move(second));
    std::optional<HotkeyBackend::Refusal> told = hotkey->register_hotkey();
    if (!told) told = hotkey->take_refusal();
    EXPECT_FALSE(hotkey->take_refusal()) << "said once";
    if (c.told == nullptr) {
      EXPECT_FALSE(told.has_value());
    } else {
      ASSERT_TRUE(told.has_value());
      EXPECT_EQ(told->reason, c.told);
    }
    if (second_seen != nullptr) {
      EXPECT_EQ(second_seen->asked, c.second_asked);
    }
    if (c.told == nullptr) {
      EXPECT_EQ(hotkey->take_events(), (c.from_second ? std::vector<bool>{true} : std::vector<bool>{true, false}));
      // The way in use tells of its press at once, with its time, not on the pump's next turn.
      int told_at_once = 0;
      hotkey->on_press([&] { ++told_at_once; });
      ScriptedHotkey* in_use = c.from_second ? second_seen : portal_seen;
      ASSERT_TRUE(in_use->pressed);
      in_use->time = 4242;
      in_use->pressed();
      EXPECT_EQ(told_at_once, 1);
      EXPECT_EQ(hotkey->take_press_time(), 4242u);
    }
  }
}

// The key grab is the second way on every X11 session, whether or not the session says its type.
TEST(PortalElse, TheGrabServesAnyX11SessionAndNoWaylandOne) {
  const struct {
    const char* display;
    const char* wayland;
    const char* type;
    bool x11;
  } cases[] = {
      {":0", nullptr, "x11", true},
      {":0", nullptr, nullptr, true},
      {":0", "", "tty", true},
      {":1", nullptr, "", true},
      {":0", "wayland-0", "wayland", false},
      {":0", "wayland-0", nullptr, false},
      {":0", nullptr, "wayland", false},
      {nullptr, nullptr, "x11", false},
      {"", nullptr, "x11", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(x11_session(c.display, c.wayland, c.type), c.x11)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.type ? c.type : "-");
  }
}

}  // namespace

#include "portal_hotkey_test.moc"

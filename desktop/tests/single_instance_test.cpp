/*
 * Checks how a second launch passes its arguments to the running application, and how the texts
 * that arrive are sorted. Arguments become URLs, the URLs travel over a socket in a private
 * folder, and the server's callback receives them together with an activation token. The callback
 * runs from the event loop, so the tests wait for its effect instead of reading it straight after
 * sending. Separate tests cover the token's removal from the environment and the bounded queue of
 * handed-over items.
 */
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "desktop/components/window_activation.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/single_instance.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::QtEnv;

// A newline ends each piece on the wire, so an item that contains one is left out whole rather
// than split in two, and an empty item is left out as well.
TEST(Forwarding, TheWireFormKeepsItemsWithinItsLimits) {
  std::vector<std::string> items = {"tessomar://join/abcdef", "file:///home/a/书", "bad\nline", ""};
  EXPECT_EQ(decode_forward(encode_forward(items)),
            (std::vector<std::string>{"tessomar://join/abcdef", "file:///home/a/书"}));
  std::vector<std::string> many(20, "file:///x");
  EXPECT_EQ(decode_forward(encode_forward(many)).size(), kForwardMaxItems);
  EXPECT_EQ(decode_forward("a\nb"), std::vector<std::string>{"a"});  // a cut-off last piece is dropped
}

TEST(Forwarding, ArgumentsBecomeUrls) {
  std::vector<std::string> urls = args_as_urls({"tessomar://join/x1", "/tmp/a b", "rel"});
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_EQ(urls[0], "tessomar://join/x1");
  EXPECT_EQ(urls[1], "file:///tmp/a%20b");
  // The relative argument comes out absolute, and only its two ends are compared because the
  // folder between them depends on where the test runs.
  EXPECT_TRUE(urls[2].starts_with("file:///")) << urls[2];
  EXPECT_TRUE(urls[2].ends_with("/rel")) << urls[2];
}

TEST(Forwarding, TheSocketFolderIsPrivate) {
  QtEnv env;
  std::optional<std::string> path = instance_socket_path();
  ASSERT_TRUE(path.has_value());
  struct stat st {};
  // The folder must already exist here, as a result of asking for the path above.
  ASSERT_EQ(::stat((env.tmp / "run/tessomar").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // With no runtime folder set there is no fallback path, so callers must test the optional before
  // using it.
  tsm_test::EnvScope unset{{"XDG_RUNTIME_DIR", std::nullopt}};
  EXPECT_FALSE(instance_socket_path().has_value());
}

TEST(Forwarding, ASecondLaunchHandsItsLinksToTheRunningOne) {
  QtEnv env;
  std::string path = *instance_socket_path();
  EXPECT_FALSE(forward_to_running(path, {"tessomar://join/abcdef"}));  // nobody listens yet

  std::vector<std::string> got;
  // Optional, to tell a callback that has not run from one that brought an empty token.
  std::optional<std::string> token;
  InstanceServer server([&](const std::vector<std::string>& items, const std::string& activation_token) {
    got = items;
    token = activation_token;
  });
  ASSERT_TRUE(server.listen(path));
  EXPECT_TRUE(forward_to_running(path, {"tessomar://join/abcdef", "file:///tmp/x"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !got.empty(); }, 20000));
  EXPECT_EQ(got, (std::vector<std::string>{"tessomar://join/abcdef", "file:///tmp/x"}));
  EXPECT_EQ(token, "");
  // The launch's activation token comes apart from its items, also when it has none to hand over.
  got.clear();
  token.reset();
  EXPECT_TRUE(forward_to_running(path, {"file:///tmp/x"}, "launcher-token"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return token.has_value(); }, 20000));
  EXPECT_EQ(got, (std::vector<std::string>{"file:///tmp/x"}));
  EXPECT_EQ(token, "launcher-token");
  token.reset();
  EXPECT_TRUE(forward_to_running(path, {}, "second"));
  // Waits on the token because this launch sends no items, so `got` would stay empty either way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return token.has_value(); }, 20000));
  EXPECT_EQ(got, std::vector<std::string>{});
  EXPECT_EQ(token, "second");
  // A relaunch closes the socket first: the new process then finds nobody to hand itself to, and
  // a relaunch that failed listens again.
  server.close();
  EXPECT_FALSE(forward_to_running(path, {"tessomar://join/abcdef"}));
  ASSERT_TRUE(server.listen(path));
  EXPECT_TRUE(forward_to_running(path, {"file:///tmp/y"}));
}

TEST(Forwarding, TheLaunchTokenLeavesTheEnvironmentOnceAndNoChildGetsIt) {
  QtEnv env;
  tsm_test::EnvScope launched{{"XDG_ACTIVATION_TOKEN", "from-the-launcher"}};
  EXPECT_EQ(ui::take_activation_token(), "from-the-launcher");
  EXPECT_EQ(ui::take_activation_token(), "");
  QWidget window;
  ui::activate_window(window, "from-the-portal");
  EXPECT_TRUE(window.isVisible());
  QProcess child;
  // The form without a colon prints "none" only for an unset variable; one set to an empty string
  // would print nothing.
  child.start("sh", {"-c", "printf %s \"${XDG_ACTIVATION_TOKEN-none}\""});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.readAllStandardOutput().toStdString(), "none");
}

TEST(OpenUrls, HandedOverTextsBecomePathsOrLinksAndOnlyTheNewestEightStay) {
  using open_urls::HandedItem;
  using K = HandedItem::Kind;
  std::vector<HandedItem> items = open_urls::classify(
      {"file:///tmp/a%20b/", "file://localhost/x/y", "file://host/z", "tessomar://join/abc",
       "tessomar://join/", "http://example.com/", "short", "file:///%zz", "file:///a%2Fb"});
  // A bad escape or an escaped slash is no file the file manager could have named.
  EXPECT_EQ(items, (std::vector<HandedItem>{{K::path, "/tmp/a b"}, {K::path, "/x/y"}, {K::link, "tessomar://join/abc"}}));
  // Ten single additions, /p0 to /p9, push out /p0 and /p1, so the limit holds across calls and
  // the oldest go first.
  for (int i = 0; i < 10; ++i) {
    open_urls::enqueue_handed({{K::path, "/p" + std::to_string(i)}});
  }
  std::vector<HandedItem> kept = open_urls::pending();
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.front().text, "/p2");
  EXPECT_EQ(kept.back().text, "/p9");
}

}  // namespace
}  // namespace tessomar_desktop

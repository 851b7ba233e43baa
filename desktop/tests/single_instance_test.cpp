#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "desktop/shell/open_urls.h"
#include "desktop/shell/single_instance.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::QtEnv;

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
  EXPECT_TRUE(urls[2].starts_with("file:///")) << urls[2];
  EXPECT_TRUE(urls[2].ends_with("/rel")) << urls[2];
}

TEST(Forwarding, TheSocketFolderIsPrivate) {
  QtEnv env;
  std::optional<std::string> path = instance_socket_path();
  ASSERT_TRUE(path.has_value());
  struct stat st {};
  ASSERT_EQ(::stat((env.tmp / "run/tessomar").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  tsm_test::EnvScope unset{{"XDG_RUNTIME_DIR", std::nullopt}};
  EXPECT_FALSE(instance_socket_path().has_value());
}

TEST(Forwarding, ASecondLaunchHandsItsLinksToTheRunningOne) {
  QtEnv env;
  std::string path = *instance_socket_path();
  EXPECT_FALSE(forward_to_running(path, {"tessomar://join/abcdef"}));  // nobody listens yet

  std::vector<std::string> got;
  InstanceServer server([&](const std::vector<std::string>& items) { got = items; });
  ASSERT_TRUE(server.listen(path));
  EXPECT_TRUE(forward_to_running(path, {"tessomar://join/abcdef", "file:///tmp/x"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !got.empty(); }, 20000));
  EXPECT_EQ(got, (std::vector<std::string>{"tessomar://join/abcdef", "file:///tmp/x"}));
  // A relaunch closes the socket first: the new process then finds nobody to hand itself to, and
  // a relaunch that failed listens again.
  server.close();
  EXPECT_FALSE(forward_to_running(path, {"tessomar://join/abcdef"}));
  ASSERT_TRUE(server.listen(path));
  EXPECT_TRUE(forward_to_running(path, {"file:///tmp/y"}));
}

TEST(OpenUrls, HandedOverTextsBecomePathsOrLinksAndOnlyTheNewestEightStay) {
  using open_urls::HandedItem;
  using K = HandedItem::Kind;
  std::vector<HandedItem> items = open_urls::classify(
      {"file:///tmp/a%20b/", "file://localhost/x/y", "file://host/z", "tessomar://join/abc",
       "tessomar://join/", "http://example.com/", "short", "file:///%zz"});
  EXPECT_EQ(items, (std::vector<HandedItem>{{K::path, "/tmp/a b"},
                                             {K::path, "/x/y"},
                                             {K::link, "tessomar://join/abc"},
                                             {K::path, "/%zz"}}));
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

#pragma once
// The studio with the small project open (甲, 卷一 (乙, 丙), 卷二 (丁)), toasts that never expire
// on their own but tell how long they were shown for, and ways to read the tree as titles.

#include <functional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "desktop/cards/tests/tree_fixture.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "project/card_trash.h"

namespace tsm_tree_test {

struct CardOpsTest : TreeTest {
  int toast_seconds = 0;

  void SetUp() override {
    TreeTest::SetUp();
    app.set_toast_timer([this](int seconds, std::function<void()>) { toast_seconds = seconds; });
    // The order the tests read: 甲, 卷一 (乙, 丙), 卷二 (丁).
    ASSERT_TRUE(app.session().project()->set_order(std::nullopt, {id("甲"), id("卷一"), id("卷二")}));
    ASSERT_TRUE(app.session().project()->set_order(id("卷一"), {id("乙"), id("丙")}));
    app.session().reload();
  }

  // The titles of the card list in tree order, a folder's cards indented by its depth.
  std::vector<std::string> outline() const {
    std::vector<std::string> out;
    for (const Card& c : app.session().state().list) out.push_back(std::string(c.depth * 2, ' ') + c.title);
    return out;
  }

  std::string toast() const { return app.toast().text.value_or("(none)"); }
  // Whether the toast is the text of `key` with `fills` and any error message as `{e}`.
  bool toast_is(std::string_view key, std::vector<std::pair<std::string, std::string>> fills = {}) const {
    fills.emplace_back("e", "\x01");
    std::string want(i18n::tr(key));
    for (const auto& [name, value] : fills) {
      const std::string slot = "{" + name + "}";
      for (std::size_t at = want.find(slot); at != std::string::npos; at = want.find(slot, at + value.size())) {
        want.replace(at, slot.size(), value);
      }
    }
    const std::string got = toast();
    const std::size_t hole = want.find('\x01');
    if (hole == std::string::npos) return got == want;
    const std::string tail = want.substr(hole + 1);
    return got.size() >= want.size() - 1 && got.compare(0, hole, want, 0, hole) == 0 &&
           got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
  }
  bool undo_offered() const { return app.toast().undo_offer != nullptr; }

  // Makes the next structural write find tree.yaml changed by someone else: a file operation then
  // lands on disk without its record.
  void touch_tree_yaml() {
    const fs::path tree = root / ".tessomar" / "tree.yaml";
    tsm_test::write_file(tree, tsm_test::read_file(tree) + "# 别处改过\n");
  }

  std::vector<std::string> trash_names() const {
    std::vector<std::string> out;
    for (const auto& item : tessomar_project::restore::list_trash(root)) out.push_back(item.name);
    return out;
  }
};

}  // namespace tsm_tree_test

#pragma once
// The studio on a private data root with the stand-in companion's calls logged, for the timeline's
// window tests: the log of the companion's calls and a wait for a condition on `App`.

#include <QTest>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "desktop/session/session.h"
#include "desktop/timeline/timeline.h"
#include "desktop/session/load.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_timeline_test {

using namespace tsm_studio_test;
using Json = nlohmann::json;

struct TimelineTest : StudioTest {
  tsm_test::EnvScope calls{{"TESSOMAR_STANDIN_LOG", (env.tmp / "calls.jsonl").string()}};
  tsm_test::EnvScope held_script;

  // Toasts stay until the test has read them, however slow the companion is on a busy machine.
  TimelineTest() {
    app.set_toast_timer([](int, std::function<void()>) {});
  }

  // The logged calls of `version <verb>`, each {"args": […], "stdin": text|null}, in order.
  std::vector<Json> logged(const std::string& verb) const {
    std::vector<Json> out;
    std::ifstream in(env.tmp / "calls.jsonl");
    for (std::string line; std::getline(in, line);) {
      Json call = Json::parse(line);
      const auto& a = call["args"];
      if (a.size() > 4 && a[3] == "version" && a[4] == verb) out.push_back(std::move(call));
    }
    return out;
  }

  // Has the stand-in hold its answer to a save of `root` until the returned file is written.
  fs::path hold_saves_of(const std::string& root) {
    const fs::path may_end = env.tmp / "save-may-end";
    tsm_test::write_file(env.tmp / "script.json",
                         Json::array({{{"match", {"--json", "--project", root, "version", "save"}},
                                       {"delay_until", may_end.string()},
                                       {"stdout", {R"({"outcome":"saved","skipped":[]})"}}}})
                             .dump());
    held_script.set("TESSOMAR_STANDIN_SCRIPT", (env.tmp / "script.json").string());
    return may_end;
  }

  std::string root_of_open() const { return tessomar_desktop::session::root_key(app.session().project()->root()); }

  // Waits for `done`, failing the test after 20 s.
  void wait_for(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, 20000)); }
  // Waits until no switch-on or save of the timeline is under way, no manual checkpoint waits for
  // its card's write, and no more answers are queued.
  void settle() {
    wait_for([&] {
      return app.timeline().state().saving.empty() && app.timeline().state().enabling.empty() &&
             app.timeline().state().landing.empty();
    });
    tsm_desktop_test::finish_background_work();
  }
  // Opens a book with its timeline on.
  void open_with_timeline(const fs::path& root) {
    open_and_wait(root.string());
    app.timeline().enable(false);
    wait_for([&] { return !app.timeline().enabling_now() && app.timeline().state().on == true; });
  }
};

}  // namespace tsm_timeline_test

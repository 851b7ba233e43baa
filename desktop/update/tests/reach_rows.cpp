// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

bool relaunched(ReachWindow&) {
  const std::vector<std::string>& log = update_fake().log;
  return !log.empty() && log.back() == "quit";
}

}  // namespace

std::vector<Row> update_rows() {
  return {
      // The self-update.
      {"check for updates", [](ReachWindow& w) { update_row(w, [](tessomar_desktop::UpdateState&) {}); },
       {.click = "update-check"}, [](ReachWindow& w) { return update_of(w).release.has_value(); }},
      {"download the update",
       [](ReachWindow& w) { update_row(w, [](auto& st) { st.release = tsm_update_test::FakeUpdate::release(); }); },
       {.click = "update-download"}, [](ReachWindow& w) { return update_of(w).ready.has_value(); }},
      {"install the update and restart",
       [](ReachWindow& w) {
         update_row(w, [](auto& st) {
           st.release = tsm_update_test::FakeUpdate::release();
           st.ready = "/staged/archive";
         });
       },
       {.click = "update-install"}, relaunched},
      {"restart to finish the update", [](ReachWindow& w) { update_row(w, [](auto& st) { st.installed = "0.9.0"; }); },
       {.click = "update-restart"}, relaunched},
  };
}

}  // namespace tsm_reach

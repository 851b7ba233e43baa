// Writes PNG pictures of the join dialog for a person to look at, in both languages: opened by
// hand, opened by hand with its details and a refused link, a handed-over link being read, its facts
// for the owner's own server, an official relay with the details open, an edited link, and a
// confirmation running. Not a test; run by hand:
//   join_shots <output folder>
// It runs offscreen on a temporary data root.

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/rooms/rooms.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  app.shell().navigate(Screen::home);
  RoomsState& st = tsm_desktop_test::state_of(app.rooms());
  const std::string link = "tessomar://join/3q2-7wAAAAAAAAAAAAAAAA/uQ-8jmE95QXZLqtc_LeDUw/"
                           "c2VjcmV0LXNlY3JldC1zZWNyZXQtc2VjcmV0LXNlY3JldA";
  for (bool en : {false, true}) {
    i18n::EN = en;
    const QString tag = en ? "en" : "zh";
    auto shoot = [&](const char* name) {
      app.dismiss_toast();
      app.notify();
      tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "-" + name + ".png");
    };
    auto from_link = [&](std::optional<rooms::LinkFacts> facts, bool reading) {
      st.join = JoinCollab{};
      st.join->link = link;
      st.join->from_link = true;
      st.join->reading = reading;
      st.join->facts = std::move(facts);
      app.inputs.join_link_input->set_text(link);
      app.inputs.join_title_input->clear();
    };

    app.rooms().join_from_home();
    shoot("by-hand");
    app.inputs.join_link_input->set_text("tessomar://join/3q2-7w");
    app.inputs.join_title_input->set_text(en ? "Rain at Night" : "\u96e8\u591c");
    st.join->details_open = true;
    st.join->problem = std::string(i18n::tr("join.err_truncated"));
    shoot("by-hand-refused");

    from_link(std::nullopt, true);
    shoot("link-reading");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "/srv/relay", true}, false);
    shoot("link-own-server");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "relay.example.org", false}, false);
    shoot("link-official");
    st.join->details_open = true;
    shoot("link-official-details");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "/srv/relay", std::nullopt}, false);
    app.inputs.join_link_input->set_text(link + "x");
    st.join->details_open = true;
    shoot("link-edited");
    from_link(std::nullopt, false);
    shoot("link-unreadable");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "/srv/relay", std::nullopt}, false);
    st.join->busy = true;
    shoot("checking");
    app.rooms().close_join();
  }
  return 0;
}

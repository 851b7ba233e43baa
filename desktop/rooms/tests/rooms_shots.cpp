// Writes PNG pictures of the shared rooms for a person to look at, in both languages, each at the
// large and the smallest window size. The share
// panel: reading the status, a failed read, sharing off, sharing on with the last sync's report, a
// live session with members present and the invite link offered for copying by hand, a session
// that is offline, one that stopped, and a join that waits for the owner with its cancel control.
// The join dialog: opened by hand, with its details and a refused link, a handed-over link being
// read, its facts for the owner's own server, an official relay with and without the details, an
// edited link, an unreadable one, and a confirmation running.
// Not a test; run by hand:
//   rooms_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QTest>

#include "common/channel.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/rooms/rooms.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

// A session record with no child behind it: the pictures only draw it.
CollabSession drawn_session() {
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  return CollabSession{jobs::JobHandle(std::move(sender), std::make_shared<jobs::ChildSlot>(),
                                       std::make_shared<tessomar_common::process::ReapLatch>()),
                       {}, std::nullopt, {}, 1, {}, true, true, false, false, collab::SessionPhase::online, {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 860));
  RoomsState& st = tsm_desktop_test::state_of(app.rooms());
  const std::string root = "/books/rain";
  const std::string key = rooms::root_key(root);
  for (bool en : {false, true}) {
    i18n::EN = en;
    app.relabel_for_language();
    const QString tag = en ? "en" : "zh";
    auto shoot = [&](const char* name) {
      // What was staged through `st` since counts as a change, so the panel builds its rows afresh.
      tsm_desktop_test::state_of(app.rooms());
      app.dismiss_toast();
      app.notify();
      for (const QSize size : {QSize(1240, 820), QSize(720, 480)}) {
        window.resize(size);
        tsm_desktop_test::settled_picture(window).save(out + "/" + tag + (size.width() < 1000 ? "-small-" : "-") + name + ".png");
      }
    };
    st = RoomsState{};
    st.share_target = root;
    st.collab_status[key].status = CollabEntry::Loading{};
    shoot("share-loading");
    st.collab_status[key].status = CollabEntry::Failed{i18n::Phrase(en ? "the companion did not answer" : "命令行没有回答")};
    shoot("share-failed");
    collab::CollabStatus off;
    st.collab_status[key].status = off;
    shoot("share-off");

    collab::CollabStatus on;
    on.enabled = true;
    on.online_action = collab::OnlineAction::host;
    on.collaborators = {"\u963f\u7c73", "Bo"};
    on.unnamed = 1;
    on.synced_text = i18n::Phrase::of("collab.synced_minutes", {i18n::Phrase::arg("n", "5")});
    st.collab_status[key].status = on;
    collab::SyncReport report;
    for (int i = 1; i <= 14; ++i) report.emptied.push_back("\u7b2c\u4e00\u7ae0/\u5361" + std::to_string(i) + ".md");
    report.trashed = {"\u65e7\u7a3f.md"};
    report.unknown = {"**\u574f**.md"};
    report.baseline_warning = en ? "disk full" : "磁盘满了";
    st.collab_status[key].last_sync = report;
    shoot("share-on-report");

    st.collab_status[key].last_sync = collab::SyncReport{{}, {"\u65e7\u7a3f.md"}, {}, std::nullopt};
    CollabSession live = drawn_session();
    live.online = {"AAAAAAAAAAAAAAAAAAAAAA", "QmFzZTY0dXJsSWRPZk1lbQ"};
    live.member_names["QmFzZTY0dXJsSWRPZk1lbQ"] = en ? "Bo" : "\u963f\u7c73";
    live.note = i18n::Phrase(en ? "Relay folder: /srv/relay" : "中继：/srv/relay");
    st.sessions.emplace(key, std::move(live));
    st.invite_links[key] = InviteLinkEntry{"tessomar://join/QmFzZTY0dXJsSWRPZk1lbQ#k=secret", true, false, true, "uQ-8jmE95QXZLqtc_LeDUw"};
    app.rooms().invite_link_field()->set_text(st.invite_links[key].link);
    shoot("share-session-link");

    st.invite_links[key] = InviteLinkEntry{"tessomar://join/x", false, true, false, "uQ-8jmE95QXZLqtc_LeDUw"};
    app.rooms().invite_link_field()->clear();
    CollabSession& drawn = st.sessions.begin()->second;
    drawn.phase = collab::SessionPhase::offline;
    drawn.online.clear();
    drawn.note = i18n::Phrase::of("said.relay_index_unreadable", {i18n::Phrase::arg("why", i18n::Phrase::of("said.index_incomplete"))});
    drawn.waiting = {{"\u96e8\u591c.md", i18n::Phrase::of("said.relay_text_pipe")}};
    shoot("share-session-offline");
    drawn.phase = collab::SessionPhase::stopped;
    shoot("share-session-stopped");

    // A join shell whose session waits for the owner.
    st.invite_links.clear();
    st.collab_status[key] = CollabEntry{};
    drawn.phase = collab::SessionPhase::connecting;
    drawn.awaiting_key = true;
    drawn.joined_with_link = true;
    drawn.waiting.clear();
    drawn.note = i18n::Phrase::of("join.host_absent");
    shoot("share-join-waiting");
    st.sessions.clear();
    st.share_target.reset();

    // The join dialog, over the home page.
    app.shell().navigate(Screen::home);
    const std::string link = "tessomar://join/3q2-7wAAAAAAAAAAAAAAAA/uQ-8jmE95QXZLqtc_LeDUw/"
                             "c2VjcmV0LXNlY3JldC1zZWNyZXQtc2VjcmV0LXNlY3JldA";
    auto from_link = [&](std::optional<rooms::LinkFacts> facts, bool reading) {
      st.join = JoinCollab{};
      st.join->link = link;
      st.join->from_link = true;
      st.join->reading = reading;
      st.join->facts = std::move(facts);
      app.rooms().join_link_input()->set_text(link);
      app.rooms().join_title_input()->clear();
    };
    app.rooms().join_from_home();
    shoot("join-by-hand");
    app.rooms().join_link_input()->set_text("tessomar://join/3q2-7w");
    app.rooms().join_title_input()->set_text(en ? "Rain at Night" : "\u96e8\u591c");
    st.join->details_open = true;
    st.join->problem = i18n::Phrase::of("join.err_truncated");
    shoot("join-by-hand-refused");
    from_link(std::nullopt, true);
    shoot("join-link-reading");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "/srv/relay", true}, false);
    shoot("join-link-own-server");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "relay.example.org", false}, false);
    shoot("join-link-official");
    st.join->details_open = true;
    shoot("join-link-official-details");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "/srv/relay", std::nullopt}, false);
    app.rooms().join_link_input()->set_text(link + "x");
    st.join->details_open = true;
    shoot("join-link-edited");
    from_link(std::nullopt, false);
    shoot("join-link-unreadable");
    from_link(rooms::LinkFacts{"3q2-7wAAAAAAAAAAAAAAAA", "/srv/relay", std::nullopt}, false);
    st.join->busy = true;
    shoot("join-checking");
    app.rooms().close_join();
  }
  return 0;
}

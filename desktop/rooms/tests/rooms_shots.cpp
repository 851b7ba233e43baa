// Writes PNG pictures of the share panel for a person to look at, in both languages: reading the
// status, a failed read, sharing off, sharing on with the last sync's report, a live session with
// members present and the invite link offered for copying by hand, and a session that stopped.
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
#include "desktop/tests/shots.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

// A session record with no child behind it: the pictures only draw it.
CollabSession drawn_session() {
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  return CollabSession{jobs::JobHandle(std::move(sender), std::make_shared<jobs::ChildSlot>(),
                                       std::make_shared<tessomar_common::process::ReapLatch>()),
                       {}, std::nullopt, {}, 1, {}, true, true, false, collab::SessionPhase::online};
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
    const QString tag = en ? "en" : "zh";
    auto shoot = [&](const char* name) {
      app.dismiss_toast();
      app.notify();
      tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "-" + name + ".png");
    };
    st = RoomsState{};
    st.share_target = root;
    st.collab_status[key].status = CollabEntry::Loading{};
    shoot("share-loading");
    st.collab_status[key].status = CollabEntry::Failed{en ? "the companion did not answer" : "命令行没有回答"};
    shoot("share-failed");
    collab::CollabStatus off;
    st.collab_status[key].status = off;
    shoot("share-off");

    collab::CollabStatus on;
    on.enabled = true;
    on.online_action = collab::OnlineAction::host;
    on.collaborators = {"\u963f\u7c73", "Bo"};
    on.unnamed = 1;
    on.synced_text = i18n::trf("collab.synced_minutes", {{"n", "5"}});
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
    live.note = en ? "Relay folder: /srv/relay" : "中继：/srv/relay";
    st.sessions.emplace(key, std::move(live));
    st.invite_links[key] = InviteLinkEntry{"tessomar://join/QmFzZTY0dXJsSWRPZk1lbQ#k=secret", true, false, true};
    app.inputs.invite_link_field->set_text(st.invite_links[key].link);
    shoot("share-session-link");

    st.invite_links[key] = InviteLinkEntry{"tessomar://join/x", false, true, false};
    app.inputs.invite_link_field->clear();
    st.sessions.begin()->second.phase = collab::SessionPhase::stopped;
    st.sessions.begin()->second.online.clear();
    shoot("share-session-stopped");
    st.sessions.clear();
  }
  return 0;
}

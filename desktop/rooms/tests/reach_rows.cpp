// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// Sharing's stages: the companion answers the book's `collab` calls from a script; a member is
// present in a live session that the status asks for.
constexpr const char* kMember = "BBBBBBBBBBBBBBBBBBBBBA";
// The scripted `invite` reply hands out this id and the scripted `revoke` reply repeats it, so a
// withdrawal answers for the same invitation that was made.
constexpr const char* kInvite = "uQ-8jmE95QXZLqtc_LeDUw";
tessomar_desktop::rooms::Rooms& rooms_of(ReachWindow& w) { return w.app.rooms(); }
void share_script(ReachWindow& w, const nlohmann::json& status, bool host_stays = true) {
  const auto on = [&w](std::vector<std::string> words, nlohmann::json out) {
    // Every entry begins with the same words, so `on({"status"}, ...)` matches `--json --project
    // <root> collab status`.
    std::vector<std::string> match = {"--json", "--project", w.root.string(), "collab"};
    match.insert(match.end(), words.begin(), words.end());
    return nlohmann::json{{"match", match}, {"stdout", {out.dump()}}};
  };
  nlohmann::json host = on({"host"}, {{"event", "phase"}, {"phase", "online"}});
  // A second output line follows the phase line: the member is reported present only after the
  // host is online.
  host["stdout"].push_back(nlohmann::json({{"event", "presence"}, {"member", kMember}, {"online", true}}).dump());
  if (host_stays) {
    host["hang"] = true;
  } else {
    // The run prints both lines and then exits with 1 instead of waiting, which ends the session.
    host["exit"] = 1;
  }
  // The words of plain `sync` are also the beginning of `sync --allow-empty`, so the longer entry
  // stands first. Only the plain reply names an emptied card; the row that records emptied cards
  // depends on that difference.
  const nlohmann::json entries = {on({"status"}, status),
                                  on({"sync", "--allow-empty"}, {{"synced", true}}),
                                  on({"sync"}, {{"synced", true}, {"emptied", {"\u7532.md"}}}),
                                  on({"enable"}, {{"enabled", true}}),
                                  on({"invite"}, {{"link", "tessomar://join/x"}, {"published", true}, {"invite", kInvite}}),
                                  on({"remove"}, {{"removed", kMember}}),
                                  on({"revoke"}, {{"revoked", kInvite}}),
                                  host};
  tsm_test::write_file(w.env.tmp / "script.json", entries.dump());
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", (w.env.tmp / "script.json").string());
}
// Waits up to 60 seconds, and returns as soon as the book has an entry whose status is no longer
// loading and no run is busy. The null test on the entry has to come first, because the entry may
// not exist yet.
bool share_settled(ReachWindow& w) {
  return QTest::qWaitFor([&w] {
    w.settle();
    const tessomar_desktop::CollabEntry* e = rooms_of(w).entry(w.root.string());
    return e && !std::holds_alternative<tessomar_desktop::CollabEntry::Loading>(e->status) && !rooms_of(w).busy(w.root.string());
  }, 60000);
}
// The script is in place before the panel opens, so the first status call already gets the
// scripted answer. A failed assertion leaves only this helper, not the stage that called it.
void share_open(ReachWindow& w, const nlohmann::json& status, bool host_stays = true) {
  share_script(w, status, host_stays);
  rooms_of(w).open_share(w.root.string());
  ASSERT_TRUE(share_settled(w));
}
void sharing_off(ReachWindow& w) { share_open(w, {{"enabled", false}}); }
void sharing_on(ReachWindow& w) { share_open(w, {{"enabled", true}}); }
// The reply has no `enabled` field, unlike those of the other stages; the row using this stage
// clicks the button that reads the status again.
void sharing_failed(ReachWindow& w) { share_open(w, {{"shared", true}}); }
// The host's session went online by itself and a member is present.
void sharing_hosted(ReachWindow& w) {
  share_open(w, {{"enabled", true}, {"online_action", "host"}});
  // A session alone is not enough: it can exist before the presence line has been read, and the
  // row that removes a member needs that member in `online`.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    const tessomar_desktop::CollabSession* s = rooms_of(w).session(w.root.string());
    return s && !s->online.empty();
  }, 60000));
}
// The host's session could not stay: the sharing-on body offers the invite.
void sharing_host_ended(ReachWindow& w) {
  share_open(w, {{"enabled", true}, {"online_action", "host"}}, false);
  // The session is also null before the host run begins, so the invite button must be shown as
  // well.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return !rooms_of(w).session(w.root.string()) && w.shown("collab-invite-more");
  }, 60000));
}
void sharing_link(ReachWindow& w) {
  sharing_on(w);
  rooms_of(w).invite_collab(w.root.string());
  // Waits for the run to finish as well as for the invitation, so the row's click does not land
  // while the book is still busy.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return rooms_of(w).invite(w.root.string()) != nullptr && !rooms_of(w).busy(w.root.string());
  }, 60000));
}
void sharing_link_copied(ReachWindow& w) {
  sharing_link(w);
  rooms_of(w).copy_invite_link(w.root.string());
  w.settle();
}
// Checks the state and the window both, so a panel still drawn after its target was cleared does
// not count as closed.
bool share_closed(ReachWindow& w) { return !rooms_of(w).state().share_target && !w.shown("share-box"); }
// `done` is asked only once the book is no longer busy, so it judges the result of the finished
// run. When `w.started` is false the answer is false at once, without waiting.
bool share_run_ended(ReachWindow& w, const std::function<bool()>& done) {
  return w.started && QTest::qWaitFor([&] {
    w.settle();
    return !rooms_of(w).busy(w.root.string()) && done();
  }, 60000);
}
// Joining a shared book: the home page of an empty library, and the join dialog over it with a
// link typed in; the companion accepts the link and its join stream waits.
void empty_home(ReachWindow& w) {
  w.app.session().unload();
  w.app.shell().navigate(Screen::home);
  w.settle();
  // The library lists the project the window opened; the home page of an empty one is wanted.
  auto& library = tsm_desktop_test::state_of(w.app.library());
  library.rows.clear();
  // Both flags are cleared along with the rows, so the library stands as empty rather than as
  // loading or failed.
  library.rows_loading = false;
  library.rows_failed = false;
  w.pass();
}
void join_dialog_typed(ReachWindow& w) {
  empty_home(w);
  const fs::path file = w.env.tmp / "script.json";
  // The join entry stops at `--project` because the folder of the new shell is not known
  // beforehand; `joining_shell` reads it later from the session's key.
  const nlohmann::json script = {
      {{"match", {"--json", "collab", "link-info", "-"}}, {"stdout", {R"({"room":"R","relay":"/r","self_hosted":true})"}}},
      {{"match", {"--json", "--project"}}, {"hang", true}}};
  tsm_test::write_file(file, script.dump());
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  // A loaded machine may take longer than the author's few seconds to start the companion.
  w.app.rooms().link_check_limit = std::chrono::seconds(60);
  w.app.rooms().join_from_home();
  w.app.rooms().join_link_input()->set_text("tessomar://join/a/b/c");
  w.settle();
}
bool join_closed(ReachWindow& w) { return !w.app.rooms().state().join.has_value(); }
// A join waits for the owner to let the author in; the share panel of its shell is open.
fs::path joining_shell(ReachWindow& w) {
  // Sessions are keyed by project folder. The first key is taken, and an empty path means no join
  // is running.
  const auto& sessions = w.app.rooms().state().sessions;
  return sessions.empty() ? fs::path() : fs::path(sessions.begin()->first);
}
void join_waiting(ReachWindow& w) {
  join_dialog_typed(w);
  w.app.rooms().confirm_join();
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    QCoreApplication::processEvents();
    return !joining_shell(w).empty();
  }, 60000));
  // The shell's status comes from the companion itself.
  const fs::path file = w.env.tmp / "script-after.json";
  // An empty script answers nothing. The earlier one holds an entry for `--json --project`, the
  // words a status call for the shell also begins with.
  tsm_test::write_file(file, "[]");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  w.app.rooms().open_share(joining_shell(w).string());
  w.settle();
}

}  // namespace

// Each row holds a name, the stage that prepares the window, the author's act (a click on a named
// item, at a point if given, or a key chord) and a check of the outcome. For example,
// `sharing_off` opens the panel, `share-done` is clicked and `share_closed` must hold.
std::vector<Row> rooms_rows() {
  return {
      // Sharing a book.
      {"open the share panel from the toolbar", card_in_editor, {.click = "share-btn"},
       [](ReachWindow& w) { return w.shown("share-box") && rooms_of(w).panel_open_for(w.root.string()); }},
      {"open the share panel from the project menu", [](ReachWindow& w) {
         w.app.shell().navigate(Screen::projects);
         w.settle();
         w.app.shell().open_project_menu(w.root.string(), 100, 100);
         w.settle();
       }, {.click = "mi-" + ui::trq("share.menu")},
       [](ReachWindow& w) { return w.shown("share-box") && rooms_of(w).panel_open_for(w.root.string()); }},
      {"close the share panel", sharing_off, {.click = "share-done"}, share_closed},
      {"close the share panel by the backdrop", sharing_off, {.click = "share-scrim", .at = QPoint(4, 4)}, share_closed},
      {"close the share panel by Escape", sharing_off, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)}, share_closed},
      {"read the collaboration status again", sharing_failed, {.click = "collab-retry-status"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).entry(w.root.string())->generation == 3; }); }},
      {"invite the first collaborator", sharing_off, {.click = "collab-invite-first"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).invite(w.root.string()) != nullptr; }); }},
      {"invite another collaborator", sharing_host_ended, {.click = "collab-invite-more"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).invite(w.root.string()) != nullptr; }); }},
      {"invite a collaborator while the book is live", sharing_hosted, {.click = "collab-invite-online"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).invite(w.root.string()) != nullptr; }); }},
      {"copy the invitation link", sharing_link, {.click = "collab-copy-link"},
       [](ReachWindow& w) { return rooms_of(w).invite(w.root.string())->copied; }},
      {"put the invitation link away", sharing_link_copied, {.click = "collab-invite-done"},
       [](ReachWindow& w) { return rooms_of(w).invite(w.root.string()) == nullptr; }},
      {"withdraw the invitation before it is used", sharing_link, {.click = "collab-withdraw-invite"},
       [](ReachWindow& w) {
         // Putting the link away also leaves no invitation, so the toast is what tells a
         // withdrawal apart.
         return share_run_ended(w, [&w] {
           return rooms_of(w).invite(w.root.string()) == nullptr && w.app.toast().text == std::string(i18n::tr("collab.invite_withdrawn"));
         });
       }},
      {"remove a member", sharing_hosted, {.click = QString("collab-remove-") + kMember},
       [](ReachWindow& w) {
         return share_run_ended(w, [&w] { return w.app.toast().text == std::string(i18n::tr("collab.removed")); });
       }},
      {"record the cards the author emptied", sharing_on, {.click = "collab-confirm-emptied"},
       [](ReachWindow& w) {
         // The stage's plain `sync` reply lists one emptied card, 甲.md, and the `--allow-empty`
         // reply lists none, so an empty list shows that the second answer has arrived.
         return share_run_ended(w, [&w] { return rooms_of(w).entry(w.root.string())->last_sync->emptied.empty(); });
       }},
      // Joining a shared book.
      {"open the join dialog from the home page", empty_home, {.click = "home-act-join-collab"},
       [](ReachWindow& w) { return w.shown("join-box"); }},
      {"join a shared book from the join dialog", join_dialog_typed, {.click = "jc-go"},
       [](ReachWindow& w) {
         const auto joining = [&w] {
           QCoreApplication::processEvents();
           return !w.app.rooms().state().sessions.empty();
         };
         // The result is kept before the sessions are stopped, since stopping them removes what
         // `joining` looks for. The scripted join hangs, so it has to be stopped here.
         const bool joined = w.started ? QTest::qWaitFor(joining, 60000) : joining();
         w.app.rooms().stop_all_sessions();
         return joined && join_closed(w);
       }},
      {"cancel joining from the share panel of the join shell", join_waiting, {.click = "collab-cancel-join"},
       [](ReachWindow& w) { return joining_shell(w).empty() && w.app.rooms().state().share_target.has_value(); }},
      {"show the details of the join link", join_dialog_typed, {.click = "jc-details"},
       [](ReachWindow& w) { return w.app.rooms().state().join->details_open && w.shown("join_title_input"); }},
      {"close the join dialog", join_dialog_typed, {.click = "jc-cancel"}, join_closed},
      {"close the join dialog from its scrim", join_dialog_typed, {.click = "jc-scrim", .at = QPoint(3, 3)}, join_closed},
      {"close the join dialog by key", join_dialog_typed, {.chord = QKeyCombination(Qt::Key_Escape)}, join_closed},
  };
}

}  // namespace tsm_reach

// Invites and members: a fresh invite link for a book, copying it, and removing a member.

#include <chrono>
#include <utility>

#include "desktop/app/app.h"
#include "desktop/app/clipboard.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"
#include "desktop/rooms/rooms.h"
#include "room/ids.h"

namespace tessomar_desktop::rooms {

using namespace std::chrono_literals;

// Turns sharing on first if needed, then asks for an invite that lasts 24 hours. The busy mark is
// set before the work starts and is the first thing the answer takes off, on success and failure
// alike; a path that skipped this would leave the book marked busy.
void Rooms::invite_collab(const std::string& root) {
  if (busy(root)) return;
  // Leaves before the busy mark is set, so there is nothing to undo.
  if (!write_editor_of(root)) return;
  // A status that has not been read yet counts as sharing off, so `enable` is then called as well.
  const CollabEntry* record = entry(root);
  const bool sharing_on = record && record->ready() && record->ready()->enabled;
  state_.collab_busy.insert(root_key(root));
  changed();
  app().run_in_background(
      [root, sharing_on]() -> Fallible<jobs::Value> {
        if (!sharing_on) {
          // A failed `enable` ends the work here, and its error is what the answer reports.
          auto enabled = jobs::call({"--json", "--project", root, "collab", "enable"}, {.limit = 300s});
          if (!enabled) return enabled;
        }
        auto out = jobs::call({"--json", "--project", root, "collab", "invite", "--expires", "24h"}, {.limit = 300s});
        // An invite made but not stored on the relay still carries its link in the error's answer.
        if (!out && jobs::code_of(out.error()) == jobs::Code::collab_invite_unpublished && out.error().raw) {
          // Returned as a value, not as an error, so the answer below takes its success path and
          // `read_invite` can pick out the link.
          jobs::Value answer = *out.error().raw;
          return answer;
        }
        return out;
      },
      [this, root](App& a, Fallible<jobs::Value> out) {
        state_.collab_busy.erase(root_key(root));
        if (!out) {
          // A link from an earlier invite is dropped too, so it does not stand beside the error.
          state_.invite_links.erase(root_key(root));
          a.flash_err(collab::collab_error_text(out.error()).text());
          changed();
          return;
        }
        if (std::optional<collab::InviteAnswer> made = collab::read_invite(out.value())) {
          // The panel may have closed or moved to another book during the call; the link is then
          // not kept. The session is started either way, unless one is already attached.
          if (panel_open_for(root)) state_.invite_links[root_key(root)] = InviteLinkEntry{.link = made->link, .published = made->published, .invite = made->invite};
          if (!session(root)) attach_session(root, StartKind::host, true);
        } else {
          a.flash_err(i18n::trf("collab.err_protocol", {{"what", "invite"}, {"e", std::string(i18n::tr("collab.invite_no_link"))}}));
        }
        // Read again because sharing may have been turned on by this very call.
        fetch_collab_status(root, true);
        changed();
      });
}

void Rooms::copy_invite_link(const std::string& root) {
  auto it = state_.invite_links.find(root_key(root));
  if (it == state_.invite_links.end()) return;
  InviteLinkEntry& link = it->second;
  const bool copied = copy_text_checked(link.link) == CopyOutcome::Copied;
  // Both flags are rewritten on each try, so a success clears an earlier failure and the reverse.
  link.copied = copied;
  link.copy_failed = !copied;
  if (copied) {
    invite_link_field_->clear();
    app().flash_outcome(i18n::tr("collab.link_copied"), false);
  } else {
    // The link is put in the text field when the clipboard did not take it, so it can still be
    // reached there.
    invite_link_field_->set_text(link.link);
    app().flash_outcome(i18n::tr("collab.link_copy_failed"), true);
  }
  changed();
}

void Rooms::done_with_invite(const std::string& root) {
  // Nothing erased means no link was held for this book, so no redraw is asked for.
  if (state_.invite_links.erase(root_key(root)) == 0) return;
  invite_link_field_->clear();
  changed();
}

void Rooms::withdraw_invite(const std::string& root) {
  const InviteLinkEntry* shown = invite(root);
  if (shown == nullptr || busy(root)) return;
  // Only a well-formed id goes to the companion, as one `--invite=` word.
  const std::string id = shown->invite;
  if (!tessomar_room::InviteId::parse(id)) return;
  state_.collab_busy.insert(root_key(root));
  changed();
  app().run_in_background(
      [root, id] {
        return jobs::call({"--json", "--project", root, "collab", "revoke", "--invite=" + id}, {.limit = 30s});
      },
      [this, root, id](App& a, Fallible<jobs::Value> out) {
        state_.collab_busy.erase(root_key(root));
        // Withdrawn now, or used or withdrawn before: either way the link lets nobody else in.
        const bool gone = out || jobs::code_of(out.error()) == jobs::Code::collab_no_invite;
        auto it = state_.invite_links.find(root_key(root));
        // The entry is looked up afresh, since `done_with_invite` may have erased it during the
        // call. Comparing ids keeps a link that belongs to another invite: if A was withdrawn and
        // the entry now holds B, B stays.
        if (gone && it != state_.invite_links.end() && it->second.invite == id) {
          state_.invite_links.erase(it);
          a.rooms().invite_link_field()->clear();
        }
        // An invite that was already gone has its link cleared above but still shows the error
        // text, because the call itself failed.
        if (out) {
          a.flash(i18n::tr("collab.invite_withdrawn"));
        } else {
          a.flash_err(collab::collab_error_text(out.error()).text());
        }
        changed();
      });
}

void Rooms::remove_member(const std::string& root, const std::string& member_id) {
  if (busy(root)) return;
  // Member ids come from the room's other members; only a well-formed one goes to the companion,
  // and as one `--member=` word, so that it can never be read as an option.
  if (!tessomar_room::MemberId::parse(member_id)) return;
  state_.collab_busy.insert(root_key(root));
  changed();
  app().run_in_background(
      [root, member_id] {
        return jobs::call({"--json", "--project", root, "collab", "remove", "--member=" + member_id}, {.limit = 30s});
      },
      [this, root, member_id](App& a, Fallible<jobs::Value> out) {
        state_.collab_busy.erase(root_key(root));
        if (out) {
          // The member leaves the online list at once, without waiting for the session to report
          // it. The session is searched for only now, as it may have ended during the call.
          auto it = state_.sessions.find(root_key(root));
          if (it != state_.sessions.end()) it->second.online.erase(member_id);
          a.flash(i18n::tr("collab.removed"));
        } else {
          a.flash_err(collab::collab_error_text(out.error()).text());
        }
        changed();
      });
}

}  // namespace tessomar_desktop::rooms

// Copying a search hit with the sentence, paragraph or card around it: the card's full text comes
// from the companion off the UI thread, is cut around the hit and lands on the clipboard.

#include <chrono>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/app/clipboard.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/hit_copy.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

namespace {

using tessomar_project::copy_scope::CopyScope;
using namespace std::chrono_literals;

// Passed to the companion call as its limit; a call that yields no answer ends in the
// "chat.copy_no_body" message.
constexpr auto kShowLimit = 20s;

std::string_view scope_label(CopyScope scope) {
  switch (scope) {
    case CopyScope::sentence:
      return i18n::tr("settings.copy_scope_sentence");
    case CopyScope::paragraph:
      return i18n::tr("settings.copy_scope_paragraph");
    case CopyScope::card:
      return i18n::tr("settings.copy_scope_card");
  }
  // Reached only with a value outside the three enumerators, since each case returns; without it
  // such a value would run off the end of the function.
  return i18n::tr("settings.copy_scope_card");
}

}  // namespace

void Studio::copy_hit(const std::string& root, const std::string& card_id, const std::string& snippet,
                      std::optional<std::size_t> match_start, const std::string& matched) {
  // Read once here and carried through both callbacks, so a change of the setting while the card
  // is fetched does not alter this copy.
  const CopyScope scope = app().shell().copy_scope();
  // None for an empty root or id. The background job then returns at once, and the failure reaches
  // the author the same way as a failed call.
  std::optional<jobs::Args> args = studio::show_card_args(root, card_id);
  app().run_in_background(
      [args = std::move(args)]() -> std::optional<std::string> {
        if (!args) return std::nullopt;
        const Fallible<std::string> answer = jobs::capture(*args, {.limit = kShowLimit});
        if (!answer) return std::nullopt;
        return studio::show_answer_text(*answer);
      },
      [this, snippet, match_start, matched, scope](App&, std::optional<std::string> body) {
        finish_copy_hit(body, snippet, match_start, matched, scope);
      });
}

// The second half of copy_hit, run with the job's answer. Each way out shows a message, and a
// blank cut leaves before the clipboard is touched.
void Studio::finish_copy_hit(const std::optional<std::string>& body, const std::string& snippet,
                             std::optional<std::size_t> match_start, const std::string& matched, CopyScope scope) {
  App& a = app();
  if (!body) {
    a.flash_err(i18n::tr("chat.copy_no_body"));
    return;
  }
  const std::optional<std::size_t> anchor = studio::hit_anchor(*body, snippet, match_start, matched);
  const tessomar_project::copy_scope::Cut cut = tessomar_project::copy_scope::cut_by_scope(*body, anchor, scope);
  if (tessomar_common::utf8::is_blank(cut.text)) {
    a.flash(i18n::tr("chat.copy_empty"));
    return;
  }
  switch (copy_text_checked(cut.text)) {
    case CopyOutcome::Copied:
      // Names the scope the cut reports, not the one asked for, so the message fits the copied
      // text should the two differ.
      a.flash(i18n::trf("chat.copied_scope", {{"scope", std::string(scope_label(cut.scope))}}));
      break;
    case CopyOutcome::NoClipboard:
      a.flash_err(i18n::tr("chat.copy_no_clipboard"));
      break;
    case CopyOutcome::Mismatch:
      a.flash_err(i18n::tr("chat.copy_mismatch"));
      break;
    case CopyOutcome::Empty:
      a.flash(i18n::tr("chat.copy_empty"));
      break;
  }
}

}  // namespace tessomar_desktop::studio

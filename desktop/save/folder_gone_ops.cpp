// The ways out when the open project's folder is gone while the editor holds unsaved text (a drive
// pulled out, the folder moved or renamed): no write into the project can succeed, so the text goes
// where the author says, or stays in the recovery journal until the folder is back.

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/folder.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/failure_text.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "project/names.h"
#include "workspace/journal.h"

namespace tessomar_desktop::save {

namespace {

namespace fs = std::filesystem;
namespace journal = tessomar_workspace::journal;

// A file already in the chosen folder is never written over: the copy takes the first of
// "name", "name (2)", … that is free.
constexpr int kMostNames = 100;

tessomar_common::Result<std::string> write_beside_others(const tessomar_common::Folder& dir, const fs::path& name,
                                                         const std::string& text) {
  tessomar_common::Status st = tessomar_common::Error::sys(EEXIST);
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string tried =
        n == 1 ? name.string() : name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string();
    st = dir.create_new(tried, text);
    if (st) return tried;
    if (st.error().errnum() != EEXIST) break;
  }
  return std::move(st).error();
}

}  // namespace

bool Save::journal_holds_editor_text() {
  if (!state_.editing_id || !state_.dirty) return true;
  std::optional<journal::CardRef> ref = journal_ref(*state_.editing_id);
  journal::Keeper* keeper = journal_keeper();
  if (!ref || keeper == nullptr) return false;
  // A journal still offered back is the author's to decide on: writing over it would lose it.
  for (const RecoveryOffer& offer : state_.recovery_offers) {
    if (offer.found.card == *ref) return false;
  }
  const std::string text = text_to_save();
  keeper->post(*ref, text);
  state_.journal_posted = std::pair{*state_.editing_id, *ref};
  keeper->flush();
  auto found = journal::read(journal::file_of(state_.journal_folder, *ref));
  return found && *found && (*found)->text == text;
}

void Save::save_elsewhere() {
  settle_background_save();
  if (!state_.editing_id) return;
  const std::string id = *state_.editing_id;
  std::optional<std::string> chosen = session().ask_folder(std::string(i18n::tr("save_elsewhere.prompt")));
  if (!chosen || state_.editing_id != id) return;
  fs::path name = fs::path(card_file(session().project(), id)).filename();
  if (name.empty()) {
    const Card* edited = session().card(id);
    name = tessomar_project::safe_file_name(edited ? edited->title : std::string("card")) + ".md";
  }
  const std::string text = text_to_save();
  auto dir = tessomar_common::Folder::open(*chosen);
  auto written = dir ? write_beside_others(*dir, name, text) : tessomar_common::Result<std::string>(std::move(dir).error());
  if (!written) {
    app().flash_err(i18n::trf("toast.save_elsewhere_failed", {{"e", i18n::error_text(written.error(), *chosen)}}));
    app().notify();
    return;
  }
  // The journal stays: when the folder comes back the card is offered the words it lacks.
  clear();
  app().flash(i18n::trf("toast.saved_elsewhere", {{"path", (fs::path(*chosen) / *written).string()}}));
  app().notify();
}

void Save::close_keeping_journal() {
  settle_background_save();
  if (!journal_holds_editor_text()) {
    app().flash_err(i18n::tr("toast.journal_not_holding"));
    app().notify();
    return;
  }
  clear();
  app().flash(i18n::tr("toast.kept_in_journal"));
  app().notify();
}

}  // namespace tessomar_desktop::save

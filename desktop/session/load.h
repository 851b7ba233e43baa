#pragma once
// Reading a project for the window, off the UI thread: the loaders an open runs and the stored tree
// state of a project. Nothing here touches `App`; every function may run on any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/shared_text.h"
#include "desktop/look/layout_prefs.h"
#include "desktop/session/open_types.h"

namespace tessomar_desktop::session {

namespace fs = std::filesystem;

// The key text of a project root in the per-project preferences: the root as the path writes it,
// not canonicalised, invalid UTF-8 replaced.
std::string root_key(const fs::path& root);

// The folded folder ids and whether the trash section is open, as stored for the root. A missing
// `tree_collapsed:<root>` folds every folder; a stored empty text folds nothing. The trash section
// is open only for the exact text "1".
struct TreeState {
  std::unordered_set<std::string> collapsed;
  bool trash_open = false;
};
TreeState load_tree_state(const PrefGet& prefs, const fs::path& root,
                          const std::vector<tessomar_project::model::Card>& cards);

// Prepares an opened project: registers it in the library (a failure is ignored), lists its cards
// without their texts, chooses the card to show (the remembered `last_card:<root>` when it is a
// file card, else the first file card), reads that card's text for the editor and the list,
// restores the tree state with the chosen card's ancestors unfolded, starts the watch over its
// folders and works out the list's lookups and where each card's text is read from. The other
// texts are read when they are shown (`data::CardTexts`), so the window never reads every card.
LoadedProject load_ready(tessomar_project::Project project, const PrefGet& prefs);

// Given, on the loading thread, the text of the card an open will most likely show, as soon as the
// project is read and before its cards are listed: the window can get ready to draw it meanwhile.
// Called at most once; a guess that the listing then overrules is not taken back.
using EarlyText = std::function<void(std::string text)>;

// Opens the folder as a writable project and prepares it; a failure gives its message. `early`,
// when given, hears the likely card's text ahead of the rest.
OpenOutcome load_folder(const fs::path& folder, const PrefGet& prefs, const EarlyText& early = {});

// The guide project's folder: the projects folder joined with the package name of its title.
fs::path demo_root();

// Opens the guide in the projects folder, or creates and fills it there; when the projects folder
// cannot hold it, in a folder private to this user. Sets up the other demo projects once per
// profile, then prepares the guide like any opened project.
OpenOutcome load_demo(const PrefGet& prefs);

}  // namespace tessomar_desktop::session

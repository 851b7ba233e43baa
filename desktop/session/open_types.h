#pragma once
// What an open of a project carries from its start to the step that installs it: what to do once
// the project is in (`AfterOpen`), the project made ready off the UI thread (`LoadedProject`) and
// the loader that makes it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "desktop/frame/requests.h"
#include "desktop/session/list_index.h"
#include "desktop/session/text_sources.h"
#include "platform/watch.h"
#include "project/project.h"

namespace tessomar_desktop {

struct AfterOpen {
  // stay: the screen does not change; studio: the studio is shown when the open starts; card: the
  // studio is shown, and once the project is installed the card is opened and the caret moved to
  // the first occurrence of the needle; card_file: as card, for the card whose file lies at
  // `card_path` (relative to the project's root).
  enum class Kind : std::uint8_t { stay, studio, card, card_file };
  Kind kind = Kind::stay;
  std::string card_id;
  std::string needle;
  std::string card_path;

  static AfterOpen stay() { return {}; }
  static AfterOpen studio() { return {Kind::studio, {}, {}, {}}; }
  static AfterOpen card(std::string id, std::string needle) { return {Kind::card, std::move(id), std::move(needle), {}}; }
  static AfterOpen card_file(std::string path) { return {Kind::card_file, {}, {}, std::move(path)}; }
};

// A project read and prepared on the background executor, moved whole into `App` when installed.
struct LoadedProject {
  tessomar_project::Project project;
  // The project's folder with every link resolved, as the library and the long actions name it;
  // resolved here since it asks the disk.
  std::string canonical_root;
  // Every card in tree order; only the card in `editing` has its text yet.
  std::vector<tessomar_project::model::Card> cards;
  // The text of the card in `editing`; empty when no card could be read.
  std::string body;
  std::optional<std::string> work_root;
  // The card to show in the tree, kept even when its text could not be read.
  std::optional<std::string> selected;
  // The card whose text is in `body`.
  std::optional<std::string> editing;
  // The folded folders, with every ancestor of `selected` unfolded.
  std::unordered_set<std::string> collapsed;
  bool trash_open = false;
  // The watch over the project's folder, started while the cards were listed; none when it could
  // not be made (the project then lives without one).
  std::optional<platform::FolderWatch> watch;
  // The lookups of `cards`, worked out here rather than in the pass that first shows them.
  data::ListIndex list_index;
  // Where `cards` get their texts from.
  TextSources text_sources;
  // Whether the library took the project's record. The project opens all the same; a failure is
  // told once it is in.
  tessomar_common::Status registered;
};

// A loaded project, or the failure, whose outermost sentence is what the author is shown.
using OpenOutcome = std::variant<LoadedProject, tessomar_common::Error>;

// Runs on the background executor; shares nothing with the UI thread.
using ProjectLoader = std::function<OpenOutcome()>;

}  // namespace tessomar_desktop

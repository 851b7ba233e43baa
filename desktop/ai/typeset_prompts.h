#pragma once
// The saved typesetting requests without Qt: the companion's arguments of a save, a delete and a
// listing, the slug and the automatic name of a new request, and the reading of the listing. All
// functions are pure and may run on any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strict_json.h"
#include "workspace/preference_list.h"

namespace tessomar_desktop::ai {

// One saved request as the companion lists it: its slug (deletes it, and names its chip's
// elements), the name on its chip, the request the chip puts into the box, and the run kinds it is
// meant for (empty: every kind).
using PromptRow = tessomar_workspace::preference_list::PromptRow;

// The slug of a request saved at `now`: "ts-", the whole seconds since the epoch, "-", the
// milliseconds within that second in three digits. Milliseconds, so that two saves in one second
// are told apart where the clock has no finer resolution; a clock before the epoch gives "ts-0-000".
std::string prompt_slug(std::chrono::system_clock::time_point now);

// The automatic name of a request: control characters and runs of white space become one space,
// leading dashes go; at most 14 characters stand as they are, a longer request is named "…" and its
// last 14 characters (only those after a punctuation mark among their first eight); nothing left
// gives the default name in the interface language ("排版要求", "Typesetting request").
std::string prompt_name(std::string_view request);

// The rows of a `prefs list prompt` answer meant for typesetting (no targets, or "typeset" among
// them), in the companion's order; nothing when the answer cannot be read, so that a malformed
// answer never empties the list on screen.
std::optional<std::vector<PromptRow>> pick_typeset_prompts(const tessomar_common::strict_json::Value& answer);

// The companion's arguments. The name goes joined to its flag, and the slug of a delete (which
// came back from the companion) after "--", so neither can become an option.
std::vector<std::string> save_prompt_args(const std::string& slug, const std::string& name);
std::vector<std::string> remove_prompt_args(const std::string& slug);
std::vector<std::string> list_prompt_args();

}  // namespace tessomar_desktop::ai

#pragma once
// The demo projects a new user finds in the projects folder: the guide project, filled right after
// it was created, and a poetry collection and a typeset paper, set up once per profile. All texts
// are compiled into the program.
//
// Seeding never stops the start-up: failures are one line on standard error, and the preference
// `demos_seeded_v2` stays unwritten so the next start completes what is missing.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_desktop::demos {

namespace fs = std::filesystem;

inline constexpr std::string_view kGuideTitle = "砚舟示例";
inline constexpr std::string_view kSeededPref = "demos_seeded_v2";

struct TitleBody {
  std::string title;
  std::string body;
  bool operator==(const TitleBody&) const = default;
};
// A card text is its title, a blank line, then its body: the title is the text before the first two
// line feeds, trimmed; the body is the rest without further leading line feeds (spaces stay). A text
// without a blank line is all title.
TitleBody split_card_text(std::string_view text);

struct CardSeen {
  std::string title;
  bool folder = false;
};

// The operations of an open project that seeding uses.
class DemoProject {
 public:
  virtual ~DemoProject() = default;
  virtual std::optional<std::string> author() const = 0;
  // The default card format as stored, none when the project records none.
  virtual std::optional<std::string> stored_card_format() const = 0;
  virtual tessomar_common::Status set_author(const std::string& author) = 0;
  virtual tessomar_common::Status set_default_card_format(std::string_view format) = 0;
  virtual std::vector<CardSeen> list_cards() const = 0;
  // Adds a card (or a folder) under `parent` (none: the top level); answers the new id.
  virtual tessomar_common::Result<std::string> add_card_fmt(const std::optional<std::string>& parent,
                                                            std::string_view title, std::string_view body,
                                                            bool folder, std::string_view format) = 0;
  virtual fs::path root() const = 0;
};

// What seeding needs of the profile: opening the demo projects, the project registry and the
// preferences.
class DemoHost {
 public:
  virtual ~DemoHost() = default;
  virtual tessomar_common::Result<std::unique_ptr<DemoProject>> open_or_create_demo(const fs::path& parent,
                                                                                    std::string_view name) = 0;
  virtual tessomar_common::Status corpus_register(const fs::path& root) = 0;
  virtual std::optional<std::string> pref_get(std::string_view key) = 0;
  virtual tessomar_common::Status pref_set(std::string_view key, std::string_view value) = 0;
};

// Fills the newly created guide project: one Markdown folder per chapter with its cards. A chapter
// or card that cannot be added is skipped.
void seed_demo(DemoProject& guide);

// Sets up the poetry and paper demos under `projects_dir` unless `demos_seeded_v2` has any value;
// a repeated run adds only what is missing.
void seed_extra_demos_once(const fs::path& projects_dir, DemoHost& host, std::ostream& err);

// The private folder for the guide project when the projects folder cannot hold it:
// `$XDG_RUNTIME_DIR/tessomar-demo` when that runtime folder is the user's own and closed to others,
// else `<data root>/tmp/tessomar-demo`; created with mode 0700. A symbolic link there, or a folder of
// another user, is refused.
tessomar_common::Result<fs::path> demo_fallback_dir();

// The built-in texts.
struct GuideChapter {
  std::string_view title;
  std::span<const std::string_view> cards;
};
std::span<const GuideChapter> guide_chapters();
// The foreword first, then the poems.
std::span<const std::string_view> poetry_texts();
extern const std::string_view kPoetryTitle;
extern const std::string_view kPoet;
extern const std::string_view kPaperTitle;
extern const std::string_view kPaperTypst;

}  // namespace tessomar_desktop::demos

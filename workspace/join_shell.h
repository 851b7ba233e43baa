#pragma once
// Join shells: the empty placeholder project that joining a shared book creates in the projects
// root before the room's book arrives. A shell is given up (moved to the projects-root trash) only
// while it provably is still the untouched placeholder: it carries its mark, nothing has arrived in
// it, the author has not named or renamed it, no room key has been received, and no other process
// holds its collaboration lock. Every doubt keeps the shell or ends in an error, never in trashing.
// All operations block; run them from background tasks.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_workspace::join_shell {

namespace fs = std::filesystem;
using tessomar_common::Result;

// The mark `<shell>/.tessomar/joining`, stored as compact JSON {"title":…,"named_by_author":…}.
struct Mark {
  std::string title;  // the project's title right after creation
  bool named_by_author = false;
};

std::string encode_mark(const Mark& mark);
// Both members required, others ignored; the error is the JSON reader's.
Result<Mark> decode_mark(std::string_view text);

// The outcome of giving up a shell.
struct Abandon {
  enum class Reason { NoMark, HasContent, Named, OutsideRoot, Busy, KeyReceived };

  static Abandon trashed_with(std::string title) { return {true, {}, std::move(title)}; }
  static Abandon kept_for(Reason reason, std::string text = {}) { return {false, reason, std::move(text)}; }

  bool trashed = false;
  Reason reason = Reason::NoMark;  // when kept
  // trashed: the project's title; kept with HasContent: what was found; with Busy: the lock error.
  std::string text;
};

// A marked blank project in `parent` (the projects root). A mark that cannot be written sends the
// new project to the trash at once: "入伙标记写不下——已把刚建的空项目收回", or, when that fails too,
// "入伙标记写不下，回收刚建的空项目也失败（{trash error}）·请手动删除 {path}".
Result<fs::path> create_join_shell(const fs::path& parent, std::string_view title, bool named_by_author);
// Whether the folder carries a mark; a mark that cannot be looked at counts as present.
bool is_join_shell(const fs::path& root);
// The library's projects that are join shells, in library order.
std::vector<fs::path> scan_join_shells();

Result<Abandon> abandon_join_shell(const fs::path& shell);
Result<Abandon> abandon_join_shell_at(const fs::path& data_root, const fs::path& shell);

// The smallest name (in byte order) at the shell's top level that an empty shell may not hold.
Result<std::optional<std::string>> unexpected_entry(const fs::path& shell);
// The first metadata place that already stores something (".git/packed-refs", ".tessomar/trash",
// ".tessomar/snapshots", ".git/refs/heads", ".git/refs/tags").
Result<std::optional<std::string>> stored_metadata(const fs::path& shell);

// One step of the start-up sweep: gives up the shell and answers the title of a trashed shell.
// An error is posted as one note (common/notice.h) and answers nothing; the sweep goes on.
std::optional<std::string> sweep_one(const fs::path& shell);

}  // namespace tessomar_workspace::join_shell

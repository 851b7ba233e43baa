// Checked body writes and body reads for the editor.

#include "project/body_write.h"

#include <cerrno>

#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "project/body.h"
#include "project/errors.h"
#include "project/project.h"

namespace tessomar_project {

using ops::BodyTarget;
using ops::BodyWriteOutcome;
using tessomar_common::Error;

namespace {

constexpr const char* kFolderHasNoBody = "目录节点无正文（正文在其 _.md）";

// The file's text for a conflict; empty when it cannot be had without downloading or decoding.
std::string text_for_conflict(const fs::path& path, const fs::path& root) {
  if (tessomar_common::is_cloud_placeholder(path)) return {};
  format::BodyRead read = format::read_body_result(path, root);
  if (auto* text = std::get_if<format::BodyRead::Text>(&read.v)) return std::move(text->text);
  return {};
}

}  // namespace

Result<BodyTarget> Project::body_target(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  if (r->second.is_dir) return Error::msg(kFolderHasNoBody);
  return BodyTarget{r->second.abs(root_.native()), root_, r->second.rel};
}

Result<BodyWriteOutcome> ops::write_body_checked_at(const BodyTarget& target, std::string_view text,
                                                    const std::optional<std::string>& baseline) {
  format::DiskState state = format::disk_state(target.abs, target.root);
  if (auto* present = std::get_if<format::DiskState::Present>(&state.v)) {
    if (!baseline || present->fingerprint != *baseline)
      return BodyWriteOutcome{BodyWriteOutcome::ChangedOnDisk{text_for_conflict(target.abs, target.root)}};
  } else if (std::holds_alternative<format::DiskState::Missing>(state.v)) {
    if (baseline) return BodyWriteOutcome{BodyWriteOutcome::DeletedOnDisk{}};
  } else {
    return BodyWriteOutcome{std::get<format::DiskState::Unreadable>(state.v)};
  }

  std::string canonical = format::canonical(text);
  BodyWriteOutcome::Written written{fingerprint_text(canonical), std::nullopt};
  // The write goes through the folders as they are opened from the project's root, so a folder
  // swapped for a link meanwhile fails it (the text stays in the editor) rather than carry it out.
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(target.root);
  if (!top) return std::move(top).error().wrap(tessomar_common::fill("原子写失败: {}", target.abs));
  if (!baseline) {
    // Rebuilding a deleted file: it may only appear where still no file is.
    Status st = top->create_new(target.rel, canonical);
    if (st) return BodyWriteOutcome{std::move(written)};
    if (st.error().errnum() == EEXIST)
      return BodyWriteOutcome{BodyWriteOutcome::ChangedOnDisk{text_for_conflict(target.abs, target.root)}};
    return std::move(st).error().wrap(tessomar_common::fill("原子写失败: {}", target.abs));
  }
  // The check above leaves a moment in which another program could still write; the exchange
  // checks the replaced file once more, after the new text has taken its name.
  auto unchanged = [&](const tessomar_common::Folder& dir, const std::string& old) {
    // Read in the very folder the exchange happens in, never by its path again.
    format::DiskState now = format::disk_state_in(dir.fd(), old, dir.path() / old, target.root);
    auto* present = std::get_if<format::DiskState::Present>(&now.v);
    return present && present->fingerprint == *baseline;
  };
  Result<bool> swapped = top->replace_if(target.rel, canonical, unchanged);
  if (!swapped) {
    if (swapped.error().errnum() == ENOENT) return BodyWriteOutcome{BodyWriteOutcome::DeletedOnDisk{}};
    return std::move(swapped).error().wrap(tessomar_common::fill("原子写失败: {}", target.abs));
  }
  if (!*swapped) return BodyWriteOutcome{BodyWriteOutcome::ChangedOnDisk{text_for_conflict(target.abs, target.root)}};
  return BodyWriteOutcome{std::move(written)};
}

Result<BodyWriteOutcome> Project::set_body_checked(const std::string& id, std::string_view text,
                                                   const std::optional<std::string>& baseline) {
  Result<BodyTarget> target = body_target(id);
  if (!target) return std::move(target).error();
  Result<BodyWriteOutcome> outcome = ops::write_body_checked_at(*target, text, baseline);
  if (outcome) {
    if (auto* written = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
      if (Status st = reload_local({target->rel}); !st) written->warning = st.error().message();
    }
  }
  return outcome;
}

Result<format::BodyRead> Project::read_body_for_edit(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  if (r->second.is_dir) return Error::msg(kFolderHasNoBody);
  return format::within_line_bound(format::read_body_result(r->second.abs(root_.native()), root_));
}

std::optional<format::BodyRead> Project::read_body_for_edit_if_local(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end() || r->second.is_dir) return std::nullopt;
  std::string path = r->second.abs(root_.native());
  if (tessomar_common::is_cloud_placeholder(path)) return std::nullopt;
  return format::within_line_bound(format::read_body_result(path, root_));
}

}  // namespace tessomar_project

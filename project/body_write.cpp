// Checked body writes and body reads for the editor.

#include "project/body_write.h"

#include "common/fs.h"
#include "project/body.h"
#include "project/errors.h"
#include "project/project.h"

namespace tessomar_project {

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

Result<BodyWriteOutcome> Project::set_body_checked(const std::string& id, std::string_view text,
                                                   const std::optional<std::string>& baseline) {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  if (r->second.is_dir) return Error::msg(kFolderHasNoBody);
  fs::path path = r->second.abs;
  std::string rel = r->second.rel;

  format::DiskState state = format::disk_state(path, root_);
  if (auto* present = std::get_if<format::DiskState::Present>(&state.v)) {
    if (!baseline || present->fingerprint != *baseline)
      return BodyWriteOutcome{BodyWriteOutcome::ChangedOnDisk{text_for_conflict(path, root_)}};
  } else if (std::holds_alternative<format::DiskState::Missing>(state.v)) {
    if (baseline) return BodyWriteOutcome{BodyWriteOutcome::DeletedOnDisk{}};
  } else {
    return BodyWriteOutcome{BodyWriteOutcome::Unreadable{std::get<format::DiskState::Unreadable>(state.v).reason}};
  }

  std::string canonical = format::canonical(text);
  // write_body flushes the text before it replaces the file: the author's words survive a crash.
  if (Status st = format::write_body(path, canonical); !st) return std::move(st).error();
  BodyWriteOutcome::Written written{fingerprint_text(canonical), std::nullopt};
  if (Status st = reload_local({rel}); !st) written.warning = st.error().message();
  return BodyWriteOutcome{std::move(written)};
}

Result<format::BodyRead> Project::read_body_for_edit(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  if (r->second.is_dir) return Error::msg(kFolderHasNoBody);
  return format::read_body_result(r->second.abs, root_);
}

std::optional<format::BodyRead> Project::read_body_for_edit_if_local(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end() || r->second.is_dir) return std::nullopt;
  if (tessomar_common::is_cloud_placeholder(r->second.abs)) return std::nullopt;
  return format::read_body_result(r->second.abs, root_);
}

}  // namespace tessomar_project

// A card write's record reconciled and written on the thread that wrote the card, installed on the
// project's thread.

#include "project/leaf_record.h"

#include <algorithm>

#include "project/project.h"

namespace tessomar_project {

void LeafRecord::run(std::optional<format::LeafScan> scan) {
  tree::LeafScans scans;
  if (scan) scans.emplace(rel_, std::move(*scan));
  std::vector<walk::FsNode> nodes = rescanned(std::move(nodes_), root_, {rel_}, {root_ / fs::path(rel_)});
  tree::Resolved resolved = tree::reconcile_into(root_, std::move(nodes), tree_, nullptr, scans, true, nullptr);
  tessomar_common::Result<std::optional<std::string>> written = std::optional<std::string>();
  if (resolved.changed && may_write_) {
    Result<std::string> fingerprint = write_tree_on_install(root_, tree_, fingerprint_);
    if (fingerprint) {
      written = std::optional(std::move(fingerprint).value());
    } else {
      written = std::move(fingerprint).error();
    }
  }
  std::lock_guard lock(mutex_);
  resolved_ = std::move(resolved);
  written_ = std::move(written);
  ran_ = true;
  done_ = true;
  finished_.notify_all();
}

void LeafRecord::skip() {
  std::lock_guard lock(mutex_);
  done_ = true;
  finished_.notify_all();
}

void LeafRecord::wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return done_; });
}

std::shared_ptr<LeafRecord> Project::start_leaf_record(const std::string& rel) {
  if (read_only_ || tree_unusable_ || !abs(root_, rel)) return nullptr;
  settle_leaf_record();
  auto record = std::make_shared<LeafRecord>();
  record->root_ = root_;
  record->rel_ = rel;
  record->tree_ = tree_;
  record->nodes_ = disk_nodes();
  record->fingerprint_ = tree_fingerprint_;
  record->revision_ = revision_;
  record->may_write_ = true;
  leaf_record_ = record;
  return record;
}

void Project::settle_leaf_record() {
  if (!leaf_record_) return;
  std::shared_ptr<LeafRecord> record = std::move(leaf_record_);
  leaf_record_.reset();
  record->wait();
  // No write of this handle came between the record's start and its write (each settles first),
  // so a tree.yaml it wrote is the one to go on from. The record itself is stale from here on and
  // is rescanned when it is finished.
  if (record->written_ && *record->written_) tree_fingerprint_ = **record->written_;
  ++revision_;
}

Status Project::finish_leaf_record(const std::shared_ptr<LeafRecord>& record) {
  if (leaf_record_ == record && record->revision_ != revision_) settle_leaf_record();
  if (leaf_record_ == record) leaf_record_.reset();
  record->wait();
  if (!record->ran_) return {};
  // Something changed the record meanwhile (a tree.yaml the record wrote was taken in when it was
  // settled): the card is rescanned into the record as it is now.
  if (record->revision_ != revision_) return reload_local({record->rel_});
  ++revision_;
  ++local_changes_;
  folder_body_cache_.clear();
  if (!record->written_) {
    // As an install that could not write: the record stays, the walk is the newest one.
    newer_walk_ = std::move(record->resolved_.nodes);
    return std::move(record->written_).error();
  }
  if (*record->written_) tree_fingerprint_ = std::move(**record->written_);
  tree_ = std::move(record->tree_);
  built_ = std::move(record->resolved_);
  newer_walk_.reset();
  std::erase_if(body_cache_, [&](const auto& entry) { return !built_.resolved.contains(entry.first); });
  return {};
}

}  // namespace tessomar_project

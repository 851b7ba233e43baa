#pragma once
// The record's side of a card write that runs on another thread. Taking a written card into the
// record means reconciling the walk with the record and writing tree.yaml; on a large project that
// is far more work than the card write itself. Here it runs beside the write: the project's thread
// hands over copies of the record and the walk, the other thread reconciles the written card into
// them and writes tree.yaml under the usual lock and fingerprint check, and the project's thread
// installs the result by moving it in, provided nothing changed the record meanwhile (otherwise it
// rescans the card itself, as before).

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "project/reconcile.h"
#include "project/records.h"
#include "project/walk.h"

namespace tessomar_project {

class Project;

class LeafRecord {
 public:
  // Reconciles the card file at `rel` (described by `scan` when it was read back after the write)
  // into the copies and writes tree.yaml when the record changed. Any thread; once per record.
  void run(std::optional<format::LeafScan> scan);
  // Marks the record as not needed: the card was not written. Any thread; once per record.
  void skip();

 private:
  friend class Project;
  // Waits until run or skip has finished.
  void wait();

  std::filesystem::path root_;
  std::string rel_;
  TreeFile tree_;
  std::vector<walk::FsNode> nodes_;
  std::optional<std::string> fingerprint_;  // of tree.yaml when the copies were taken
  std::uint64_t revision_ = 0;              // of the project's record when the copies were taken
  bool may_write_ = false;

  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  bool ran_ = false;
  tree::Resolved resolved_;
  tessomar_common::Result<std::optional<std::string>> written_ = std::optional<std::string>();  // the new fingerprint
};

}  // namespace tessomar_project

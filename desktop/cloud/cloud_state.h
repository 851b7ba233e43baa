#pragma once
// Cloud backup: the sync pane, the per-book backup dialog (the shelf) and the backup children still
// waiting to be reaped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/process.h"
#include "desktop/app/app_types.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

// Records of cloud backup; what they hold comes with cloud backup.
struct SyncPane {};
struct SyncDialog {};
enum class StatusWire : std::uint8_t { unknown };

// The per-project cloud-backup dialog with its job, as far as the quit gate reads it.
struct ShelfState {
  std::optional<jobs::JobHandle> job;
  bool running = false;
  Generation gen = 0;
  std::string path;
};

struct CloudState {
  std::optional<bool> backup_on;
  StatusWire sync_status = StatusWire::unknown;
  std::optional<SyncPane> sync_pane;
  std::optional<SyncDialog> sync_dialog;
  std::optional<std::tuple<std::string, bool, bool>> sync_error;
  std::optional<std::string> sync_notice;
  std::vector<std::string> enroll_queue;
  std::optional<std::tuple<std::string, bool, bool>> enroll_error;
  Generation sync_generation = 0;
  Generation catalog_generation = 0;
  bool sync_busy = false;
  bool backup_running = false;
  bool pull_running = false;
  DialogState restore_dialog;
  bool sync_stop_open = false;

  std::optional<ShelfState> shelf;
  Generation shelf_generation = 0;
  // Released backup jobs whose child has not been reaped yet, by project path.
  std::vector<std::pair<std::string, std::shared_ptr<tessomar_common::process::ReapLatch>>> shelf_reaps;
};

}  // namespace tessomar_desktop

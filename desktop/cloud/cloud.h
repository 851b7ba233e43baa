#pragma once
// Cloud backup: the sync pane (the backup guide of the settings page), the per-project backup
// dialog (the shelf) with its job, and the backup children still waiting to be reaped. The quit
// gate holds a quit back while a step of the shelf's job runs: it cancels the step once and waits
// for its child.

#include <memory>
#include <string>

#include "common/process.h"
#include "desktop/app/feature.h"
#include "desktop/cloud/cloud_state.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::cloud {

class Cloud : public Feature {
 public:
  explicit Cloud(App& app) : Feature(app) {}

  const CloudState& state() const { return state_; }

  // A step of the per-project backup dialog's job is running.
  bool backup_step_running() const;
  // Cancels the running step's child once; what the quit gate waits for: the step's generation and
  // the latch set once its child is reaped (none when the step has no job).
  struct StepWait {
    Generation gen = 0;
    std::shared_ptr<tessomar_common::process::ReapLatch> latch;
  };
  StepWait cancel_backup_step();
  // The wait for the step of generation `gen` is over: the step no longer runs and its job joins
  // those still to be reaped. Nothing when a newer step runs.
  void end_backup_step(Generation gen);
  // Files a released backup job among the jobs still waiting to be reaped.
  void release_backup_job(jobs::JobHandle job, const std::string& path);
  // A backup job of the per-project dialog, or one still being reaped, works on `path` (the
  // library's text, compared byte for byte).
  bool backup_works_on(const std::string& path) const;

  // Whether a dialog of cloud backup shows: the per-project dialog, the backup guide, the stop
  // confirmation or the restore dialog.
  bool shows_dialog() const;
  // Closes the stop confirmation; false when it was not open.
  bool close_stop_confirm();
  // Closes the restore dialog; false when it was not open.
  bool close_restore_dialog();
  // Leaving the settings page closes the backup guide, unless an upload it started is still
  // running.
  void leave_settings();

  // Another screen closes the stop confirmation; leaving the settings page, the backup guide too.
  void screen_changed(Screen from, Screen to) override;
  bool shows_window_dialog() const override { return shows_dialog(); }

  // A cloud-only book of the catalog is downloaded, the restore dialog opens, and the per-project
  // dialog opens on a project to switch its backup on; they come with cloud backup.
  void download_project(const std::string& lineage);
  void open_restore();
  void open_shelf_on(const std::string& root, const std::string& title);

 private:
  friend struct test_access::StateAccess;

  CloudState state_;
};

}  // namespace tessomar_desktop::cloud

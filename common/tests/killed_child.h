#pragma once
// A child process killed at a chosen change to the file system, for tests of what a killed writer
// leaves behind. The kill lands at a step of the work, not at a moment: the parent traces the
// child's system calls and kills it on entry to its n-th change (a write, a file created or
// truncated, a rename, a link, a removal, a new folder, a new size, mode or time), before that
// change is made. Killed at every n from 0 to the number of changes of a whole run, the work leaves
// the disk in every state a kill can leave it in, however busy the machine is.
//
// Every thread of the child is traced; where several change files at once, which change is the
// n-th can differ from run to run, but every kill still lands between two changes. Only the system
// calls that can change the disk stop the child, so the rest of its work runs at full speed. The
// work may not start other programs: they would not be traced, and their changes would fail.
//
// Some machines (containers with a strict system call policy, a ptrace scope that forbids it) refuse
// the tracing. A test first asks tracing_refused(); when refused, it runs what it can check without
// tracing (run_killed_as_work_returns) and then skips with the reason, so the run reports the kills
// as not done rather than passing as if they had been.

#include <functional>
#include <optional>
#include <string>

namespace tsm_test {

// Marks where the child's changes start to count (after it has opened what it works on); called
// once. Does nothing outside a child of run_killed_at_change.
void count_changes_from_here();

struct KilledRun {
  bool finished = false;  // the work returned true and the child exited by itself
  bool killed = false;    // the child reached the change asked for and was killed there
  int changes = 0;        // changes counted before the child ended or was killed
};

// Why this machine does not let a test stop its child at each change (empty when it does). Found
// once, by a traced child that makes one change.
const std::string& tracing_refused();

// Forks a child that runs `work` and exits with 0 when it returns true, else 1. From the child's
// call of count_changes_from_here() its changes are counted; with `kill_at`, the child is killed on
// entry to change number `kill_at` (from 0). A failure of the tracing itself fails the test.
KilledRun run_killed_at_change(const std::function<bool()>& work, std::optional<int> kill_at);

// Without tracing: forks a child that runs `work` and is killed the moment it returns, before any
// cleanup of an orderly exit. `finished` says the work returned true; `changes` stays 0.
KilledRun run_killed_as_work_returns(const std::function<bool()>& work);

}  // namespace tsm_test

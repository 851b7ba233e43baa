/*
 * Words a failed `sync` call for the window and says which remedy, if any, goes with it.
 * `sync_failure` gathers the answers of the three other functions, and each of those asks
 * `jobs::code_of` anew, so text and flags rest on the failure alone. A code needs a row in the
 * table only for its text; the two remedy checks compare codes directly.
 */
#include "desktop/library/sync_failure.h"

#include <string_view>
#include <utility>

#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"

namespace tessomar_desktop::sync_wire {

namespace {

// The backup's refusals the window words itself, and the key of each text.
constexpr std::pair<jobs::Code, std::string_view> kSyncTexts[] = {
    {jobs::Code::sync_already_enabled, "sync.err_already_enabled"},
    {jobs::Code::sync_book_disabled, "sync.err_book_disabled"},
    {jobs::Code::sync_cas_busy, "sync.err_cas_busy"},
    {jobs::Code::sync_hold_back, "sync.err_hold_back"},
    {jobs::Code::sync_intent_stale, "sync.err_intent_stale"},
    {jobs::Code::sync_needs_rebuild, "sync.err_needs_rebuild"},
    {jobs::Code::sync_no_login, "sync.err_no_login"},
    {jobs::Code::sync_not_enabled, "sync.err_not_enabled"},
    {jobs::Code::sync_on_in_flight, "sync.err_on_in_flight"},
    {jobs::Code::sync_room_mismatch, "sync.err_room_mismatch"},
    {jobs::Code::sync_room_tombed, "sync.err_room_tombed"},
    {jobs::Code::sync_session_active, "sync.err_session_active"},
    {jobs::Code::sync_busy_here, "sync.err_busy_here"},
    {jobs::Code::sync_passphrase_needed, "sync.err_passphrase_needed"},
    {jobs::Code::sync_passphrase_short, "sync.err_passphrase_short"},
    {jobs::Code::sync_wrong_passphrase, "sync.err_wrong_passphrase"},
    {jobs::Code::sync_no_escrow, "sync.err_no_escrow"},
    {jobs::Code::sync_unsafe_file, "sync.err_unsafe_file"},
    {jobs::Code::sync_catalog_rolled_back, "sync.err_catalog_rolled_back"},
    {jobs::Code::sync_key_changed, "sync.err_key_changed"},
    {jobs::Code::sync_key_unwrapped, "sync.err_key_unwrapped"},
    {jobs::Code::sync_key_damaged, "sync.err_key_damaged"},
    {jobs::Code::sync_passphrase_weak, "sync.err_passphrase_weak"},
};

}  // namespace

std::string sync_error_text(const Failure& failure) {
  if (const std::optional<jobs::Code> code = jobs::code_of(failure)) {
    for (const auto& [known, key] : kSyncTexts) {
      if (known == *code) return std::string(i18n::tr(key));
    }
  }
  // Reached both when the failure has no known code and when its code has no row above.
  return failure.message;
}

// An empty optional equals no code, so a failure without one answers false here and in the next
// function.
bool asks_rebuild(const Failure& failure) { return jobs::code_of(failure) == jobs::Code::sync_needs_rebuild; }

bool offers_keep_local(const Failure& failure) { return jobs::code_of(failure) == jobs::Code::sync_catalog_rolled_back; }

SyncFailure sync_failure(const Failure& failure) {
  // Filled by position: the two flags are both bool, so swapping them would still compile.
  return {sync_error_text(failure), asks_rebuild(failure), offers_keep_local(failure)};
}

}  // namespace tessomar_desktop::sync_wire

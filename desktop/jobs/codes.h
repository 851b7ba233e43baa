#pragma once
// The machine codes of the companion's error objects that the window tells apart, in one enum with
// one table of the companion's words. Code compares the enum; the words appear only here.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/word_table.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::jobs {

enum class Code : std::uint8_t {
  // The version timeline.
  version_not_enabled,
  version_needs_consent,
  version_history_refused,
  // The engine behind the chat's answers.
  busy,
  llm_failed,
  server_error,
  ai_need_login,
  ai_no_receipt,
  ai_unavailable,
  invalid_request,
  capability_disabled,
  // The typeset preview of the book.
  preview_scope_gone,
  // The cloud backup.
  sync_already_enabled,
  sync_book_disabled,
  sync_cas_busy,
  sync_hold_back,
  sync_intent_stale,
  sync_needs_rebuild,
  sync_no_login,
  sync_not_enabled,
  sync_on_in_flight,
  sync_room_mismatch,
  sync_room_tombed,
  sync_session_active,
  sync_catalog_identity_missing,
  sync_busy_here,
  sync_passphrase_needed,
  sync_passphrase_short,
  sync_wrong_passphrase,
  sync_no_escrow,
  sync_unsafe_file,
  sync_catalog_rolled_back,
  sync_key_changed,
  sync_key_unwrapped,
  sync_key_damaged,
  sync_passphrase_weak,
  sync_catalog_syncing,
  sync_rebuild_refused,
  sync_key_unopened,
  sync_key_file_missing,
  sync_blob_missing,
  sync_io,
  sync_passphrase_unusable,
  sync_book_in_doubt,
  // Sharing a book in a room.
  collab_locked,
  collab_lineage,
  collab_other_book,
  collab_self_merge,
  collab_not_project,
  collab_session_active,
  collab_invite_unpublished,
  collab_no_login,
  collab_no_invite,
  // The embedding model's download: the file whole but not the one the settings name, or a source
  // whose file is not the size they say.
  model_bad_checksum,
  model_size_mismatch,
};

inline constexpr std::pair<std::string_view, Code> kCodes[] = {
    {"version.not_enabled", Code::version_not_enabled},
    {"version.needs_consent", Code::version_needs_consent},
    {"version.history_refused", Code::version_history_refused},
    {"busy", Code::busy},
    {"llm_failed", Code::llm_failed},
    {"server_error", Code::server_error},
    {"ai.need_login", Code::ai_need_login},
    {"ai.no_receipt", Code::ai_no_receipt},
    {"ai_unavailable", Code::ai_unavailable},
    {"invalid_request", Code::invalid_request},
    {"capability_disabled", Code::capability_disabled},
    {"preview.scope_gone", Code::preview_scope_gone},
    {"sync.already_enabled", Code::sync_already_enabled},
    {"sync.book_disabled", Code::sync_book_disabled},
    {"sync.cas_busy", Code::sync_cas_busy},
    {"sync.hold_back", Code::sync_hold_back},
    {"sync.intent_stale", Code::sync_intent_stale},
    {"sync.needs_rebuild", Code::sync_needs_rebuild},
    {"sync.no_login", Code::sync_no_login},
    {"sync.not_enabled", Code::sync_not_enabled},
    {"sync.on_in_flight", Code::sync_on_in_flight},
    {"sync.room_mismatch", Code::sync_room_mismatch},
    {"sync.room_tombed", Code::sync_room_tombed},
    {"sync.session_active", Code::sync_session_active},
    {"sync.catalog_identity_missing", Code::sync_catalog_identity_missing},
    {"sync.busy_here", Code::sync_busy_here},
    {"sync.passphrase_needed", Code::sync_passphrase_needed},
    {"sync.passphrase_short", Code::sync_passphrase_short},
    {"sync.wrong_passphrase", Code::sync_wrong_passphrase},
    {"sync.no_escrow", Code::sync_no_escrow},
    {"sync.unsafe_file", Code::sync_unsafe_file},
    {"sync.catalog_rolled_back", Code::sync_catalog_rolled_back},
    {"sync.key_changed", Code::sync_key_changed},
    {"sync.key_unwrapped", Code::sync_key_unwrapped},
    {"sync.key_damaged", Code::sync_key_damaged},
    {"sync.passphrase_weak", Code::sync_passphrase_weak},
    {"sync.catalog_syncing", Code::sync_catalog_syncing},
    {"sync.rebuild_refused", Code::sync_rebuild_refused},
    {"sync.key_unopened", Code::sync_key_unopened},
    {"sync.key_file_missing", Code::sync_key_file_missing},
    {"sync.blob_missing", Code::sync_blob_missing},
    {"sync.io", Code::sync_io},
    {"sync.passphrase_unusable", Code::sync_passphrase_unusable},
    {"sync.book_in_doubt", Code::sync_book_in_doubt},
    {"collab.locked", Code::collab_locked},
    {"collab.lineage", Code::collab_lineage},
    {"collab.other_book", Code::collab_other_book},
    {"collab.self_merge", Code::collab_self_merge},
    {"collab.not_project", Code::collab_not_project},
    {"collab.session_active", Code::collab_session_active},
    {"collab.invite_unpublished", Code::collab_invite_unpublished},
    {"collab.no_login", Code::collab_no_login},
    {"collab.no_invite", Code::collab_no_invite},
    {"model.bad_checksum", Code::model_bad_checksum},
    {"model.size_mismatch", Code::model_size_mismatch},
};

// The failure's code, when the companion gave one this table holds.
inline std::optional<Code> code_of(const Failure& failure) { return code_kind(failure, kCodes); }
// The code a companion word names, when this table holds it (a code read off a stream line).
inline std::optional<Code> code_named(std::string_view word) { return tessomar_common::value_of_word(kCodes, word); }

}  // namespace tessomar_desktop::jobs

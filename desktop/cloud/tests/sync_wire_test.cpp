// The closing counts of enrolments and pulls, and the texts of `sync` failures.

#include <gtest/gtest.h>

#include "desktop/cloud/sync_wire.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::sync_wire {
namespace {

std::vector<jobs::Value> lines(std::string_view text) { return jobs::json_lines(text); }

TEST(SyncWire, ClosingCounts) {
  // The first closing line counts; a count that is not a non-negative integer is 0; a step in
  // another letter case is no closing line.
  EXPECT_EQ(on_all_receipt(lines("{\"step\":\"x\"}\n{\"step\":\"on_all_done\",\"on\":3,\"failed\":\"1\",\"stopped\":-1}\n"
                                 "{\"step\":\"on_all_done\",\"on\":9}\n")),
            (OnAllReceipt{3, 0, 0, 0}));
  EXPECT_FALSE(on_all_receipt(lines("{\"step\":\"ON_ALL_DONE\",\"on\":1}\n")));
  // A line that repeats a field is no closing line.
  EXPECT_EQ(on_all_receipt(lines("{\"step\":\"on_all_done\",\"on\":1,\"on\":2}\n{\"step\":\"on_all_done\",\"on\":4}\n")),
            (OnAllReceipt{4, 0, 0, 0}));
  EXPECT_EQ(pull_receipt(lines("{\"step\":\"pull_book\",\"status\":\"room_key_missing\"}\n"
                               "{\"step\":\"pull_done\",\"landed\":\"3\",\"updated\":2,\"failed\":1}\n"
                               "{\"step\":\"pull_done\",\"landed\":7}\n"
                               "{\"step\":\"pull_book\",\"status\":\"room_key_missing\"}\n"
                               "{\"step\":\"pull_book\",\"status\":\"landed\"}\n")),
            (PullReceipt{0, 2, 1, 2}));
  EXPECT_FALSE(pull_receipt(lines("{\"step\":\"pull_book\",\"status\":\"landed\"}\n")));
}

TEST(SyncWire, FailureTexts) {
  auto failure = [](std::optional<std::string> code) {
    return jobs::JobFailure{jobs::FailureKind::refused, "the companion's own words", std::move(code), std::nullopt};
  };
  // Each refusal the backup words itself has the text of the same name.
  for (std::string_view code : {"already_enabled", "book_disabled", "cas_busy", "hold_back", "intent_stale", "needs_rebuild",
                                "no_login", "not_enabled", "on_in_flight", "room_mismatch", "room_tombed", "session_active",
                                "unsafe_file"}) {
    EXPECT_EQ(sync_error_text(failure("sync." + std::string(code))), i18n::tr("sync.err_" + std::string(code))) << code;
  }
  EXPECT_EQ(sync_failure(failure("sync.needs_rebuild")), (SyncFailure{std::string(i18n::tr("sync.err_needs_rebuild")), true}));
  for (const char* other : {"sync.catalog_identity_missing", "sync.cas_busy2", "SYNC.cas_busy", "sync.", "collab.cas_busy"}) {
    EXPECT_EQ(sync_error_text(failure(other)), "the companion's own words") << other;
  }
  EXPECT_EQ(sync_error_text(failure(std::nullopt)), "the companion's own words");
  EXPECT_FALSE(sync_failure(failure("sync.cas_busy")).needs_rebuild);
}

}  // namespace
}  // namespace tessomar_desktop::sync_wire

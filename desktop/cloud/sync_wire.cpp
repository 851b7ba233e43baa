#include "desktop/cloud/sync_wire.h"

#include <string_view>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::sync_wire {

namespace {

using Kind = jobs::Value::Kind;

bool step_is(const jobs::Value& line, std::string_view step) {
  if (line.kind != Kind::object) return false;
  const jobs::Value* s = line.find("step");
  return s && s->is_string() && s->text == step;
}

std::uint64_t count_of(const jobs::Value& line, std::string_view key) {
  const jobs::Value* v = line.find(key);
  return v && v->kind == Kind::unsigned_integer ? v->unsigned_integer : 0;
}

constexpr std::string_view kKnownCodes[] = {
    "already_enabled", "book_disabled", "cas_busy",       "hold_back",   "intent_stale", "needs_rebuild",
    "no_login",        "not_enabled",   "on_in_flight",   "room_mismatch", "room_tombed", "session_active",
};

}  // namespace

std::optional<OnAllReceipt> on_all_receipt(const std::vector<jobs::Value>& lines) {
  for (const jobs::Value& line : lines) {
    if (!step_is(line, "on_all_done")) continue;
    return OnAllReceipt{count_of(line, "on"), count_of(line, "already"), count_of(line, "stopped"), count_of(line, "failed")};
  }
  return std::nullopt;
}

std::optional<PullReceipt> pull_receipt(const std::vector<jobs::Value>& lines) {
  std::optional<PullReceipt> receipt;
  for (const jobs::Value& line : lines) {
    if (step_is(line, "pull_done")) {
      receipt = PullReceipt{count_of(line, "landed"), count_of(line, "updated"), count_of(line, "failed"), 0};
      break;
    }
  }
  if (!receipt) return std::nullopt;
  for (const jobs::Value& line : lines) {
    if (!step_is(line, "pull_book")) continue;
    const jobs::Value* status = line.find("status");
    if (status && status->is_string() && status->text == "room_key_missing") receipt->room_key_missing += 1;
  }
  return receipt;
}

std::vector<jobs::Value> printed_lines(const jobs::JobFailure& failure) {
  if (failure.raw && failure.raw->kind == Kind::array) return failure.raw->items;
  return {};
}

std::string sync_error_text(const jobs::JobFailure& failure) {
  constexpr std::string_view prefix = "sync.";
  if (failure.code && failure.code->starts_with(prefix)) {
    const std::string_view rest = std::string_view(*failure.code).substr(prefix.size());
    for (std::string_view known : kKnownCodes) {
      if (rest == known) return std::string(i18n::tr("sync.err_" + std::string(known)));
    }
  }
  return failure.message;
}

bool asks_rebuild(const jobs::JobFailure& failure) { return failure.code == "sync.needs_rebuild"; }

SyncFailure sync_failure(const jobs::JobFailure& failure) { return {sync_error_text(failure), asks_rebuild(failure)}; }

}  // namespace tessomar_desktop::sync_wire

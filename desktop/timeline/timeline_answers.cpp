#include "desktop/timeline/timeline_answers.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::timeline {

namespace {

constexpr double kMiB = 1048576.0;

Args base(const std::string& root_text, std::initializer_list<std::string> rest) {
  Args args{"--json", "--project", root_text, "version"};
  args.insert(args.end(), rest);
  return args;
}

std::optional<bool> boolean(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A whole number within the signed 64-bit range; the reader keeps numbers above it as unsigned
// and fractions as floating point, both refused here.
std::optional<std::int64_t> whole_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

const Json* skipped_of(const Json& answer) {
  if (!answer.is_object()) return nullptr;
  auto it = answer.find("skipped");
  return it != answer.end() && it->is_array() ? &*it : nullptr;
}

std::string explain(const Json& item) {
  auto reason_it = item.find("reason");
  if (reason_it == item.end() || !reason_it->is_string()) return {};
  const std::string reason = reason_it->get<std::string>();
  if (reason == "ignored") return i18n::trf("skip.ignored", {{"by", text_of(item, "by")}});
  if (reason == "too_large") {
    std::string mib;
    auto bytes = item.find("bytes");
    if (bytes != item.end() && bytes->is_number_unsigned()) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes->get<std::uint64_t>()) / kMiB);
      mib = buf;
    }
    return i18n::trf("skip.too_large", {{"mib", mib}});
  }
  if (reason == "unreadable") return i18n::trf("skip.unreadable", {{"d", text_of(item, "detail")}});
  static constexpr std::pair<std::string_view, std::string_view> kPlain[] = {
      {"hard_link", "skip.hardlink"},      {"nested_repo", "skip.nested"},
      {"cloud_placeholder", "skip.cloud"}, {"rebuildable_cache", "skip.cache"},
      {"unrepresentable_name", "skip.badname"}, {"changed_while_reading", "skip.changed"},
      {"superseded_by_history", "skip.superseded"},
  };
  for (const auto& [word, key] : kPlain) {
    if (reason == word) return std::string(i18n::tr(key));
  }
  return reason;
}

}  // namespace

Args status_args(const std::string& root_text) { return base(root_text, {"status"}); }

Args log_args(const std::string& root_text, const std::optional<std::string>& card_path) {
  Args args = base(root_text, {"log", "--page-size", std::to_string(kPageSize)});
  if (card_path) args.push_back("--path=" + *card_path);
  return args;
}

Args enable_args(const std::string& root_text, bool accept_outer) {
  Args args = base(root_text, {"enable"});
  if (accept_outer) args.emplace_back("--accept-outer");
  return args;
}

Args restore_args(const std::string& root_text, const std::string& moment_id, const std::string& card_path) {
  return base(root_text, {"restore", "--at=" + moment_id, "--path=" + card_path});
}

Args save_args(const QueuedCheckpoint& checkpoint) {
  Args args = base(checkpoint.root_text, {"save", "-m=" + checkpoint.note});
  if (checkpoint.card_path) {
    args.insert(args.end(), {"--path=" + *checkpoint.card_path, "--stdin", "--auto"});
  }
  return args;
}

Args migrate_args(const std::string& root_text) { return base(root_text, {"migrate", "--drop-originals"}); }

StatusAnswer read_status(const Json& answer) {
  return {boolean(answer, "enabled"), boolean(answer, "needs_consent").value_or(false)};
}

LogAnswer read_log(const Json& answer) {
  LogAnswer out;
  out.truncated = boolean(answer, "truncated").value_or(false);
  if (!answer.is_object()) return out;
  auto items = answer.find("items");
  if (items == answer.end() || !items->is_array()) return out;
  for (const Json& item : *items) {
    if (!item.is_object()) continue;
    auto id = item.find("id");
    auto message = item.find("message");
    auto at = item.find("at");
    if (id == item.end() || !id->is_string() || message == item.end() || !message->is_string() || at == item.end()) {
      continue;
    }
    const std::optional<std::int64_t> seconds = whole_i64(*at);
    if (!seconds) continue;
    out.moments.push_back({id->get<std::string>(), message->get<std::string>(), *seconds,
                           boolean(item, "explicit").value_or(false)});
  }
  return out;
}

bool saved_new_moment(const Json& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("outcome");
  return it != answer.end() && it->is_string() && it->get<std::string>() == "saved";
}

std::vector<MilestoneSkip> parse_skips(const Json& answer) {
  std::vector<MilestoneSkip> rows;
  const Json* skipped = skipped_of(answer);
  if (skipped == nullptr) return rows;
  for (const Json& item : *skipped) {
    if (!item.is_object()) continue;
    auto path = item.find("path");
    if (path == item.end() || !path->is_string()) continue;
    std::string explanation = explain(item);
    if (boolean(item, "kept_previous") == true) explanation += i18n::tr("skip.kept_previous");
    rows.push_back({path->get<std::string>(), std::move(explanation)});
  }
  return rows;
}

std::string summarize_save(const Json& answer) {
  const Json* skipped = skipped_of(answer);
  const std::size_t n = skipped == nullptr ? 0 : skipped->size();
  const std::string count = std::to_string(n);
  if (saved_new_moment(answer)) {
    return n > 0 ? i18n::trf("timeline.saved_with_skips", {{"n", count}}) : std::string(i18n::tr("timeline.saved"));
  }
  return n > 0 ? i18n::trf("timeline.nothing_with_skips", {{"n", count}})
               : std::string(i18n::tr("timeline.already_there"));
}

bool migrated_any(const Json& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("migrated");
  if (it == answer.end()) return false;
  const std::optional<std::int64_t> n = whole_i64(*it);
  return n.has_value() && *n > 0;
}

std::string manual_note(std::string_view typed) {
  const std::string_view note = tessomar_common::utf8::trim(typed);
  return note.empty() ? std::string(i18n::tr("timeline.default_note")) : std::string(note);
}

std::string_view automatic_note(CheckpointReason reason) {
  switch (reason) {
    case CheckpointReason::paused_writing:
      return "写到这儿";
    case CheckpointReason::card_switch:
      return "换了一张卡";
    case CheckpointReason::book_closed:
      return "合上这本书";
    case CheckpointReason::before_ai_edit:
      return "AI 动手之前";
  }
  return {};
}

}  // namespace tessomar_desktop::timeline

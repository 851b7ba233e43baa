#include "desktop/timeline/timeline_answers.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/utf8.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::timeline {

namespace {

namespace strict_json = tessomar_common::strict_json;
using strict_json::Kind;

constexpr double kMiB = 1048576.0;

constexpr std::pair<std::string_view, SaveRefusal> kRefusals[] = {
    {"version.not_enabled", SaveRefusal::not_enabled},
    {"version.needs_consent", SaveRefusal::needs_consent},
};

// Why an item was left out of a moment, as the companion names it in `reason`.
enum class SkipReason : std::uint8_t {
  ignored,
  too_large,
  unreadable,
  hard_link,
  nested_repo,
  cloud_placeholder,
  rebuildable_cache,
  unrepresentable_name,
  changed_while_reading,
  superseded_by_history,
};

constexpr std::pair<std::string_view, SkipReason> kSkipReasons[] = {
    {"ignored", SkipReason::ignored},
    {"too_large", SkipReason::too_large},
    {"unreadable", SkipReason::unreadable},
    {"hard_link", SkipReason::hard_link},
    {"nested_repo", SkipReason::nested_repo},
    {"cloud_placeholder", SkipReason::cloud_placeholder},
    {"rebuildable_cache", SkipReason::rebuildable_cache},
    {"unrepresentable_name", SkipReason::unrepresentable_name},
    {"changed_while_reading", SkipReason::changed_while_reading},
    {"superseded_by_history", SkipReason::superseded_by_history},
};

// The outcome of a save that made a new moment.
constexpr std::string_view kSavedOutcome = "saved";

Args base(const std::string& root_text, std::initializer_list<std::string> rest) {
  Args args{"--json", "--project", root_text, "version"};
  args.insert(args.end(), rest);
  return args;
}

const Value* member(const Value& object, std::string_view key) {
  return object.kind == Kind::object ? object.find(key) : nullptr;
}

std::optional<bool> boolean(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (v == nullptr || v->kind != Kind::boolean) return std::nullopt;
  return v->boolean;
}

const std::string* text(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  return v != nullptr && v->is_string() ? &v->text : nullptr;
}

std::string text_of(const Value& object, std::string_view key) {
  const std::string* t = text(object, key);
  return t != nullptr ? *t : std::string();
}

// A whole number within the signed 64-bit range; numbers above it and fractions are refused.
std::optional<std::int64_t> whole_i64(const Value& value) {
  if (value.kind == Kind::unsigned_integer) {
    if (value.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value.unsigned_integer);
  }
  if (value.kind == Kind::integer) return value.integer;
  return std::nullopt;
}

std::string explain(const Value& item) {
  const std::string* reason = text(item, "reason");
  if (reason == nullptr) return {};
  const std::optional<SkipReason> known = tessomar_common::value_of_word(kSkipReasons, *reason);
  if (!known) return *reason;
  switch (*known) {
    case SkipReason::ignored: return i18n::trf("skip.ignored", {{"by", text_of(item, "by")}});
    case SkipReason::too_large: {
      std::string mib;
      if (const Value* bytes = member(item, "bytes"); bytes != nullptr && bytes->kind == Kind::unsigned_integer) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes->unsigned_integer) / kMiB);
        mib = buf;
      }
      return i18n::trf("skip.too_large", {{"mib", mib}});
    }
    case SkipReason::unreadable: return i18n::trf("skip.unreadable", {{"d", text_of(item, "detail")}});
    case SkipReason::hard_link: return std::string(i18n::tr("skip.hardlink"));
    case SkipReason::nested_repo: return std::string(i18n::tr("skip.nested"));
    case SkipReason::cloud_placeholder: return std::string(i18n::tr("skip.cloud"));
    case SkipReason::rebuildable_cache: return std::string(i18n::tr("skip.cache"));
    case SkipReason::unrepresentable_name: return std::string(i18n::tr("skip.badname"));
    case SkipReason::changed_while_reading: return std::string(i18n::tr("skip.changed"));
    case SkipReason::superseded_by_history: return std::string(i18n::tr("skip.superseded"));
  }
  return *reason;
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

StatusAnswer read_status(const Value& answer) {
  return {boolean(answer, "enabled"), boolean(answer, "needs_consent").value_or(false)};
}

LogAnswer read_log(const Value& answer) {
  LogAnswer out;
  out.truncated = boolean(answer, "truncated").value_or(false);
  const Value* items = member(answer, "items");
  if (items == nullptr || items->kind != Kind::array) return out;
  for (const Value& item : items->items) {
    const std::string* id = text(item, "id");
    const std::string* message = text(item, "message");
    const Value* at = member(item, "at");
    if (id == nullptr || message == nullptr || at == nullptr) continue;
    const std::optional<std::int64_t> seconds = whole_i64(*at);
    if (!seconds) continue;
    out.moments.push_back({*id, *message, *seconds, boolean(item, "explicit").value_or(false)});
  }
  return out;
}

SaveAnswer read_save(const Value& answer) {
  SaveAnswer out;
  const std::string* outcome = text(answer, "outcome");
  out.new_moment = outcome != nullptr && *outcome == kSavedOutcome;
  const Value* skipped = member(answer, "skipped");
  if (skipped == nullptr || skipped->kind != Kind::array) return out;
  out.skipped = skipped->items.size();
  for (const Value& item : skipped->items) {
    const std::string* path = text(item, "path");
    if (path == nullptr) continue;
    std::string explanation = explain(item);
    if (boolean(item, "kept_previous") == true) explanation += i18n::tr("skip.kept_previous");
    out.rows.push_back({*path, std::move(explanation)});
  }
  return out;
}

std::string summarize_save(const SaveAnswer& answer) {
  const std::size_t n = answer.skipped;
  const std::string count = std::to_string(n);
  if (answer.new_moment) {
    return n > 0 ? i18n::trf("timeline.saved_with_skips", {{"n", count}}) : std::string(i18n::tr("timeline.saved"));
  }
  return n > 0 ? i18n::trf("timeline.nothing_with_skips", {{"n", count}})
               : std::string(i18n::tr("timeline.already_there"));
}

std::optional<SaveRefusal> save_refusal(const jobs::JobFailure& failure) {
  return jobs::code_kind(failure, kRefusals);
}

bool migrated_any(const Value& answer) {
  const Value* migrated = member(answer, "migrated");
  if (migrated == nullptr) return false;
  const std::optional<std::int64_t> n = whole_i64(*migrated);
  return n.has_value() && *n > 0;
}

std::string manual_note(std::string_view typed) {
  const std::string_view note = tessomar_common::utf8::trim(typed);
  return note.empty() ? std::string(i18n::tr("timeline.default_note")) : std::string(note);
}

namespace {

// The notes checkpoints are stored with when the author wrote none, and their texts in the window.
struct StoredNote {
  std::string_view stored;
  std::string_view shown_key;
};
constexpr std::array<StoredNote, 6> kStoredNotes = {{
    {"写到这儿", "history.note_paused"},
    {"换了一张卡", "history.note_switch"},
    {"合上这本书", "history.note_closed"},
    {"AI 动手之前", "history.note_before_ai"},
    // The companion's own note on the text it keeps before a revert.
    {"还原前的文字", "history.note_before_revert"},
    {"留存此刻", "timeline.default_note"},
}};

}  // namespace

std::string_view automatic_note(CheckpointReason reason) {
  switch (reason) {
    case CheckpointReason::paused_writing:
      return kStoredNotes[0].stored;
    case CheckpointReason::card_switch:
      return kStoredNotes[1].stored;
    case CheckpointReason::book_closed:
      return kStoredNotes[2].stored;
    case CheckpointReason::before_ai_edit:
      return kStoredNotes[3].stored;
  }
  return {};
}

std::string shown_note(std::string_view stored) {
  for (const StoredNote& note : kStoredNotes) {
    if (note.stored == stored) return std::string(i18n::tr(note.shown_key));
  }
  return std::string(stored);
}

}  // namespace tessomar_desktop::timeline

/*
 * Builds the argument lists for the companion's `version` commands and turns its JSON answers into
 * plain structs and sentences in the interface language. An argument list goes out through
 * `jobs::call` in the timeline operations, and the answer comes back to the matching reader here.
 * Readers don't report malformed data: they fall back to an empty optional, false or an empty
 * list, so callers must treat those as "not told". Nothing is kept between calls; the shared data
 * is constant tables that tie companion words and stored notes to enum values and translation
 * keys.
 */
#include "desktop/timeline/timeline_answers.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/answer_record.h"
#include "common/utf8.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"

namespace tessomar_desktop::timeline {

namespace {

namespace strict_json = tessomar_common::strict_json;
using strict_json::Kind;

// Bytes are divided by this for the skipped-file text, so 1572864 bytes is shown as 1.5.
constexpr double kMiB = 1048576.0;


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

// The words must match the companion's spelling exactly. A word without a row here isn't lost:
// `explain` shows it as it was sent.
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

// The options for the whole companion come before `version`, the subcommand and its own flags
// after it. For the root `/b`, `status_args` gives `--json --project /b version status`.
Args base(const std::string& root_text, std::initializer_list<std::string> rest) {
  Args args{"--json", "--project", root_text, "version"};
  args.insert(args.end(), rest);
  return args;
}

using strict_json::Record;

// A whole number within the signed 64-bit range; numbers above it and fractions are refused.
std::optional<std::int64_t> whole_i64(const Value& value) {
  if (value.kind == Kind::unsigned_integer) {
    // The bound is checked while the number is still unsigned, because a cast first could turn it
    // negative. 9223372036854775807 passes and 9223372036854775808 gives none.
    if (value.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value.unsigned_integer);
  }
  if (value.kind == Kind::integer) return value.integer;
  return std::nullopt;
}

// Gives the text for one skipped item. Without a text `reason` it is empty, and a reason this
// window doesn't know is returned untranslated, so a newer companion word still reaches the
// author.
std::string explain(const Record& item) {
  const std::optional<std::string> reason = text_if(item, "reason");
  if (!reason) return {};
  const std::optional<SkipReason> known = tessomar_common::value_of_word(kSkipReasons, *reason);
  if (!known) return *reason;
  switch (*known) {
    case SkipReason::ignored: return i18n::trf("skip.ignored", {{"by", text_if(item, "by").value_or("")}});
    case SkipReason::too_large: {
      // Stays empty when `bytes` is missing or is no count; the sentence is still made, just
      // without a size.
      std::string mib;
      if (const std::optional<std::uint64_t> bytes = count_if(item, "bytes")) {
        // The largest 64-bit count divided by a MiB prints as 17592186044416.0, 16 characters, so
        // the buffer can't cut a size short.
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(*bytes) / kMiB);
        mib = buf;
      }
      return i18n::trf("skip.too_large", {{"mib", mib}});
    }
    case SkipReason::unreadable: return i18n::trf("skip.unreadable", {{"d", text_if(item, "detail").value_or("")}});
    case SkipReason::hard_link: return std::string(i18n::tr("skip.hardlink"));
    case SkipReason::nested_repo: return std::string(i18n::tr("skip.nested"));
    case SkipReason::cloud_placeholder: return std::string(i18n::tr("skip.cloud"));
    case SkipReason::rebuildable_cache: return std::string(i18n::tr("skip.cache"));
    case SkipReason::unrepresentable_name: return std::string(i18n::tr("skip.badname"));
    case SkipReason::changed_while_reading: return std::string(i18n::tr("skip.changed"));
    case SkipReason::superseded_by_history: return std::string(i18n::tr("skip.superseded"));
  }
  // The switch has no default, so a compiler can warn when a new reason lacks a case. This line
  // covers a value outside the enumerators.
  return *reason;
}

}  // namespace

Args status_args(const std::string& root_text) { return base(root_text, {"status"}); }

Args log_args(const std::string& root_text, const std::optional<std::string>& card_path) {
  Args args = base(root_text, {"log", "--page-size", std::to_string(kPageSize)});
  // Key and path are joined into one argument, so a path such as `-x.md` arrives as
  // `--path=-x.md`.
  if (card_path) args.push_back("--path=" + *card_path);
  return args;
}

Args enable_args(const std::string& root_text, bool accept_outer) {
  Args args = base(root_text, {"enable"});
  // Sent only on the author's consent; without it the flag is absent rather than set to a false
  // value.
  if (accept_outer) args.emplace_back("--accept-outer");
  return args;
}

Args restore_args(const std::string& root_text, const std::string& moment_id, const std::string& card_path) {
  return base(root_text, {"restore", "--at=" + moment_id, "--path=" + card_path});
}

Args save_args(const QueuedCheckpoint& checkpoint) {
  Args args = base(checkpoint.root_text, {"save", "-m=" + checkpoint.note});
  // The three flags go together and hang on `card_path` alone. With `--stdin` in the list, the
  // caller has to supply the card's text as the command's input.
  if (checkpoint.card_path) {
    args.insert(args.end(), {"--path=" + *checkpoint.card_path, "--stdin", "--auto"});
  }
  return args;
}

// `--drop-originals` makes this command destructive. `merge_snapshots` therefore sends it only
// after checking that the snapshot folder is a real directory and not a link.
Args migrate_args(const std::string& root_text) { return base(root_text, {"migrate", "--drop-originals"}); }

StatusAnswer read_status(const Value& answer) {
  const tessomar_common::Result<Record> status = answer_record(answer, "timeline status", {"enabled", "needs_consent"});
  // An unreadable answer leaves `enabled` empty, which is different from a timeline that said it
  // is off.
  if (!status) return {std::nullopt, false};
  return {flag_if(*status, "enabled"), flag_if(*status, "needs_consent").value_or(false)};
}

LogAnswer read_log(const Value& answer) {
  LogAnswer out;
  const tessomar_common::Result<Record> log = answer_record(answer, "timeline log", {"truncated", "items"});
  if (!log) return out;
  out.truncated = flag_if(*log, "truncated").value_or(false);
  const Value* items = array_if(*log, "items");
  if (items == nullptr) return out;
  for (const Value& value : items->items) {
    const tessomar_common::Result<Record> item = answer_record(value, "moment", {"id", "message", "at", "explicit"});
    // A bad element is passed over by itself; the moments before and after it are kept in the
    // order they came.
    if (!item) continue;
    std::optional<std::string> id = text_if(*item, "id");
    std::optional<std::string> message = text_if(*item, "message");
    const Value* at = item->get("at");
    if (!id || !message || at == nullptr) continue;
    const std::optional<std::int64_t> seconds = whole_i64(*at);
    if (!seconds) continue;
    out.moments.push_back({std::move(*id), std::move(*message), *seconds, flag_if(*item, "explicit").value_or(false)});
  }
  return out;
}

SaveAnswer read_save(const Value& answer) {
  SaveAnswer out;
  const tessomar_common::Result<Record> save = answer_record(answer, "timeline save", {"outcome", "skipped"});
  if (!save) return out;
  // A missing `outcome` compares unequal to the word, so it counts as no new moment.
  out.new_moment = text_if(*save, "outcome") == kSavedOutcome;
  const Value* skipped = array_if(*save, "skipped");
  if (skipped == nullptr) return out;
  // Counted before the rows are filtered: with three elements, one of them without a path,
  // `skipped` is 3 while `rows` holds 2.
  out.skipped = skipped->items.size();
  for (const Value& value : skipped->items) {
    const tessomar_common::Result<Record> item =
        answer_record(value, "skipped item", {"path", "reason", "by", "bytes", "detail", "kept_previous"});
    std::optional<std::string> path = item ? text_if(*item, "path") : std::nullopt;
    if (!path) continue;
    std::string explanation = explain(*item);
    // Only a boolean true adds the suffix; a missing flag doesn't. The suffix is added even when
    // the explanation itself is empty.
    if (flag_if(*item, "kept_previous") == true) explanation += i18n::tr("skip.kept_previous");
    out.rows.push_back({std::move(*path), std::move(explanation)});
  }
  return out;
}

std::string summarize_save(const SaveAnswer& answer) {
  // The count is taken from `skipped`, not from the number of rows, so items without a readable
  // path are still told.
  const std::size_t n = answer.skipped;
  const std::string count = std::to_string(n);
  if (answer.new_moment) {
    return n > 0 ? i18n::trf("timeline.saved_with_skips", {{"n", count}}) : std::string(i18n::tr("timeline.saved"));
  }
  return n > 0 ? i18n::trf("timeline.nothing_with_skips", {{"n", count}})
               : std::string(i18n::tr("timeline.already_there"));
}

std::optional<SaveRefusal> save_refusal(const Failure& failure) {
  const std::optional<jobs::Code> code = jobs::code_of(failure);
  // A failure without a known code leaves `code` empty, which equals neither value and falls
  // through to none.
  if (code == jobs::Code::version_not_enabled) return SaveRefusal::not_enabled;
  if (code == jobs::Code::version_needs_consent) return SaveRefusal::needs_consent;
  return std::nullopt;
}

std::optional<std::string> set_aside_of(const Value& answer) {
  const tessomar_common::Result<Record> any = answer_record(answer, "timeline answer", {"set_aside"});
  const Value* set_aside = any ? object_if(*any, "set_aside") : nullptr;
  if (set_aside == nullptr) return std::nullopt;
  const tessomar_common::Result<Record> where = answer_record(*set_aside, "set-aside history", {"moved_to", "why"});
  std::optional<std::string> moved_to = where ? text_if(*where, "moved_to") : std::nullopt;
  // An empty `moved_to` counts as none, since the toast would have no place to name.
  if (!moved_to || moved_to->empty()) return std::nullopt;
  return moved_to;
}

std::optional<std::string> set_aside_of(const Fallible<Value>& answer) {
  if (answer) return set_aside_of(*answer);
  // A failed command can still have set the history aside, so the raw answer kept with the failure
  // is read too.
  return answer.error().raw ? set_aside_of(*answer.error().raw) : std::nullopt;
}

std::string tell_set_aside(const std::string& moved_to) { return i18n::trf("timeline.set_aside", {{"p", moved_to}}); }

std::optional<HistoryRefusal> refusal_of(const Fallible<Value>& answer) {
  // The test of `answer` must come first: the error may be looked at only when there is no answer.
  if (answer || jobs::code_of(answer.error()) != jobs::Code::version_history_refused || !answer.error().raw) return std::nullopt;
  const tessomar_common::Result<Record> any = answer_record(*answer.error().raw, "timeline answer", {"error", "refused", "set_aside"});
  const Value* refused = any ? object_if(*any, "refused") : nullptr;
  if (refused == nullptr) return std::nullopt;
  const tessomar_common::Result<Record> fields = answer_record(*refused, "refused history", {"path", "why", "reason"});
  if (!fields) return std::nullopt;
  constexpr std::pair<std::string_view, HistoryRefusal::Why> kWhys[] = {
      {"link", HistoryRefusal::Why::link},
      {"not_folder", HistoryRefusal::Why::not_folder},
      {"system", HistoryRefusal::Why::system},
  };
  std::optional<std::string> path = text_if(*fields, "path");
  const std::optional<std::string> why_word = text_if(*fields, "why");
  const std::optional<HistoryRefusal::Why> why = why_word ? tessomar_common::value_of_word(kWhys, *why_word) : std::nullopt;
  // Path and cause are both required, but the path may be empty, which stands for the book's
  // folder itself. The reason is optional.
  if (!path || !why) return std::nullopt;
  const Value* reason = fields->get("reason");
  return HistoryRefusal{std::move(*path), *why, reason != nullptr ? i18n::read_phrase(*reason) : std::nullopt};
}

std::string tell_refused(const HistoryRefusal& refused, const std::string& root_text) {
  // With the root `/b`, the path `x/y` gives `/b/x/y` and an empty path gives `/b`, without a
  // trailing slash.
  const std::string place = refused.path.empty() ? root_text : root_text + "/" + refused.path;
  switch (refused.why) {
    case HistoryRefusal::Why::link: return i18n::trf("timeline.refused_link", {{"p", place}});
    case HistoryRefusal::Why::not_folder: return i18n::trf("timeline.refused_not_folder", {{"p", place}});
    // Leaves the switch for the shared return below, which puts in an empty text when no reason
    // could be read.
    case HistoryRefusal::Why::system: break;
  }
  return i18n::trf("timeline.refused_system", {{"p", place}, {"e", refused.reason ? refused.reason->text() : std::string()}});
}

bool migrated_any(const Value& answer) {
  const tessomar_common::Result<Record> migration = answer_record(answer, "migration", {"migrated"});
  const Value* migrated = migration ? migration->get("migrated") : nullptr;
  if (migrated == nullptr) return false;
  const std::optional<std::int64_t> n = whole_i64(*migrated);
  // Zero, a negative number or an unreadable count all mean nothing moved, and `merge_snapshots`
  // then skips its refresh.
  return n.has_value() && *n > 0;
}

std::string manual_note(std::string_view typed) {
  const std::string_view note = tessomar_common::utf8::trim(typed);
  // `note` is a view into the caller's text, so it is copied into a string before it is returned.
  return note.empty() ? std::string(i18n::tr("timeline.default_note")) : std::string(note);
}

namespace {

// The notes checkpoints are stored with when the author wrote none, and their texts in the window.
struct StoredNote {
  // The exact text kept in the timeline. Changing one would make moments already stored with the
  // old text appear untranslated.
  std::string_view stored;
  std::string_view shown_key;
};
// The order matters: `automatic_note` takes the first four rows by index. New rows belong after
// them.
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

// The returned view points at a constant literal, so it stays valid for the whole run. A value
// outside the enumerators gives an empty view.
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
    // The match is on the whole text, so a note the author typed that equals a stored one is shown
    // translated too.
    if (note.stored == stored) return std::string(i18n::tr(note.shown_key));
  }
  return std::string(stored);
}

}  // namespace tessomar_desktop::timeline

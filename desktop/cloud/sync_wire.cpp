/*
 * Turns the companion's parsed `sync` answers and failures into the structs and phrases the window
 * shows. A progress line goes through `progress`, which makes a record of it, then `step_of`, by
 * which each reader picks its lines and passes over the others. The receipt readers need the
 * gathered lines of a run, while `pull_progress` takes one line at a time and gets its own last
 * result back from the caller. Failed calls and the errors of single books in a pull share
 * `sync_error_phrase`, so both are worded alike.
 */
#include "desktop/cloud/sync_wire.h"

#include <algorithm>
#include <string_view>

#include "common/answer_record.h"
#include "common/utf8.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"

namespace tessomar_desktop::sync_wire {

namespace {

using Kind = jobs::Value::Kind;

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
    {jobs::Code::sync_catalog_syncing, "sync.err_catalog_syncing"},
    {jobs::Code::sync_rebuild_refused, "sync.err_rebuild_refused"},
    {jobs::Code::sync_key_unopened, "sync.err_key_unopened"},
    {jobs::Code::sync_key_file_missing, "sync.err_key_file_missing"},
    {jobs::Code::sync_blob_missing, "sync.err_blob_missing"},
    {jobs::Code::sync_io, "sync.err_io"},
    {jobs::Code::sync_passphrase_unusable, "sync.err_passphrase_unusable"},
    {jobs::Code::sync_book_in_doubt, "sync.err_book_in_doubt"},
};

// The shortest recovery passphrase the companion takes, in characters.
constexpr std::size_t kMinPassphraseChars = 8;
using tessomar_common::strict_json::Record;

// The steps of a `sync` run's progress lines that close a run or report a book.
enum class Step : std::uint8_t { on_all_done, pull_begin, pull_done, pull_book };

// A step word that is not listed here gives none in `step_of`, so its line is passed over and not
// treated as an error.
constexpr std::pair<std::string_view, Step> kSteps[] = {
    {"on_all_done", Step::on_all_done},
    {"pull_begin", Step::pull_begin},
    {"pull_done", Step::pull_done},
    {"pull_book", Step::pull_book},
};

// What a pulled book's `status` may say of it.
enum class BookStatus : std::uint8_t { room_key_missing, turned_off_elsewhere };

// Only the words `pull_receipt` acts on. Others are no error: "landed", for one, is compared
// directly in `pulled_books`.
constexpr std::pair<std::string_view, BookStatus> kBookStatuses[] = {
    {"room_key_missing", BookStatus::room_key_missing},
    {"turned_off_elsewhere", BookStatus::turned_off_elsewhere},
};

// One progress line: an object, no field repeated.
tessomar_common::Result<Record> progress(const jobs::Value& line) {
  return answer_record(line, "sync progress",
                        {"step", "on", "already", "stopped", "failed", "landed", "updated", "status", "title", "conflicts",
                         "damaged", "error", "books", "bytes", "path"});
}

// A step comes back only when `line` holds a record. Callers rely on this: after a match they use
// `*line` without a test of their own.
std::optional<Step> step_of(const tessomar_common::Result<Record>& line) {
  const std::optional<std::string> word = line ? text_if(*line, "step") : std::nullopt;
  return word ? tessomar_common::value_of_word(kSteps, *word) : std::nullopt;
}

// A count that is absent or unreadable becomes 0, so one bad field does not cost the whole
// receipt.
std::uint64_t count_of(const Record& line, std::string_view key) { return count_if(line, key).value_or(0); }

// The items of `conflicts`, each {card, beside} with the book's title from `title` of the item or,
// when it has none, `book`.
void add_both_kept(const Record& record, const std::string& book, std::vector<BothKept>& out) {
  // Without the array nothing is added, and an item that cannot be read is skipped while the rest
  // are kept. `out` is appended to, so `pull_receipt` can gather the items of many lines in one
  // list.
  const jobs::Value* items = array_if(record, "conflicts");
  if (!items) return;
  for (const jobs::Value& item : items->items) {
    const auto r = answer_record(item, "kept twice", {"title", "card", "beside", "mine_beside", "kept_elsewhere"});
    if (!r) continue;
    const std::optional<std::string> card = text_if(*r, "card"), beside = text_if(*r, "beside");
    // Both paths are required; the rest has defaults. With `book` "Atlas", an item holding only
    // card "a" and beside "b" becomes {"Atlas", "a", "b", false, false}.
    if (card && beside)
      out.push_back(BothKept{text_if(*r, "title").value_or(book), *card, *beside, flag_if(*r, "mine_beside").value_or(false),
                             flag_if(*r, "kept_elsewhere").value_or(false)});
  }
}

}  // namespace

// The code decides, not the message: a failure with no code, or with one that has no entry in the
// table, falls through to its own text.
i18n::Phrase sync_error_phrase(const Failure& failure) {
  if (const std::optional<jobs::Code> code = jobs::code_of(failure)) {
    for (const auto& [known, key] : kSyncTexts) {
      if (known == *code) return i18n::Phrase::of(key);
    }
  }
  return failure.shown();
}

std::string sync_error_text(const Failure& failure) { return sync_error_phrase(failure).text(); }

bool asks_rebuild(const Failure& failure) { return jobs::code_of(failure) == jobs::Code::sync_needs_rebuild; }

bool offers_keep_local(const Failure& failure) { return jobs::code_of(failure) == jobs::Code::sync_catalog_rolled_back; }

// The values are given by position, in the order `SyncFailure` declares them: text, rebuild, keep
// local. Both flags are bools, so swapping them would still compile.
SyncFailure sync_failure(const Failure& failure) {
  return {sync_error_phrase(failure), asks_rebuild(failure), offers_keep_local(failure)};
}

std::optional<OnAllReceipt> on_all_receipt(const std::vector<jobs::Value>& lines) {
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    // This test also drops unreadable lines, so `*line` below is sure to hold a record.
    if (step_of(line) != Step::on_all_done) continue;
    return OnAllReceipt{count_of(*line, "on"), count_of(*line, "already"), count_of(*line, "stopped"),
                        count_of(*line, "failed")};
  }
  return std::nullopt;
}

// Goes over the lines twice. The first pass looks for the closing line, without which there is no
// receipt however many books were reported; the second reads the book lines, wherever they stand
// in the run.
std::optional<PullReceipt> pull_receipt(const std::vector<jobs::Value>& lines) {
  std::optional<PullReceipt> receipt;
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    if (step_of(line) == Step::pull_done) {
      // The 0 and the empty lists are filled by the second pass. `failed` is the closing line's
      // own count, not the size of `failed_books`, so the two can differ.
      receipt = PullReceipt{
          count_of(*line, "landed"), count_of(*line, "updated"), count_of(*line, "failed"), 0, {}, {}, {}, {}};
      break;
    }
  }
  if (!receipt) return std::nullopt;
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    if (step_of(line) != Step::pull_book) continue;
    const std::optional<std::string> status = text_if(*line, "status");
    const std::optional<BookStatus> said = status ? tessomar_common::value_of_word(kBookStatuses, *status) : std::nullopt;
    if (said == BookStatus::room_key_missing) receipt->room_key_missing += 1;
    const std::string book = text_if(*line, "title").value_or("");
    // A title is listed once, even when several lines report it.
    if (said == BookStatus::turned_off_elsewhere &&
        std::find(receipt->turned_off_elsewhere.begin(), receipt->turned_off_elsewhere.end(), book) ==
            receipt->turned_off_elsewhere.end())
      receipt->turned_off_elsewhere.push_back(book);
    add_both_kept(*line, book, receipt->both_kept);
    if (const jobs::Value* files = array_if(*line, "damaged")) {
      DamagedBook damaged{book, {}};
      // Entries that are not strings are dropped. A book is added only if a file name remains,
      // because `complete` takes any entry in `damaged` as a sign that something is missing.
      for (const jobs::Value& f : files->items)
        if (f.is_string()) damaged.files.push_back(f.text);
      if (!damaged.files.empty()) receipt->damaged.push_back(std::move(damaged));
    }
    // A book that failed says why in its line; a line without a readable reason still names it.
    if (object_if(*line, "error") != nullptr) {
      // Read from the raw `value`, not from the record. If it gives nothing, `why` has an empty
      // message and the book is still listed.
      const std::optional<jobs::ErrorObject> error = jobs::read_error_object(value);
      Failure why = Failure::of(FailureKind::failed, error && error->message ? *error->message : std::string());
      if (error) {
        // The code has to be carried over for the table lookup to work: with `sync_io` the book's
        // reason becomes the text "sync.err_io".
        why.code = error->code;
        why.text = error->text;
      }
      i18n::Phrase said = sync_error_phrase(why);
      // An empty reason would leave the title standing alone, so a general text takes its place.
      if (said.empty()) said = i18n::Phrase::of("catalog.download_incomplete");
      receipt->failed_books.push_back({book, std::move(said)});
    }
  }
  return receipt;
}

// Needs no closing line, so it also tells what a broken-off run had reached. A book line without a
// path is skipped; with one, its folder is listed whatever the status, and `landed` takes only
// those with that very word.
PulledBooks pulled_books(const std::vector<jobs::Value>& lines) {
  PulledBooks out;
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    if (step_of(line) != Step::pull_book) continue;
    const std::optional<std::string> path = text_if(*line, "path");
    if (!path || path->empty()) continue;
    out.folders.push_back(*path);
    if (text_if(*line, "status") == "landed") out.landed.emplace_back(text_if(*line, "title").value_or(""), *path);
  }
  return out;
}

// A `pull_begin` line starts the counts anew, even if `now` already had some. Book lines before it
// change nothing, as there is no total to measure them against.
std::optional<PullProgress> pull_progress(const jobs::Value& value, std::optional<PullProgress> now) {
  const tessomar_common::Result<Record> line = progress(value);
  const std::optional<Step> step = step_of(line);
  if (step == Step::pull_begin) return PullProgress{count_of(*line, "books"), count_of(*line, "bytes"), 0, 0};
  // A book the run covers names its bytes; a line about a book turned off elsewhere does not.
  const std::optional<std::uint64_t> bytes = step == Step::pull_book ? count_if(*line, "bytes") : std::nullopt;
  if (bytes && now) {
    // Both counts are held at their totals. With 3 books and 1000 bytes, a book of 400 gives 1 and
    // 400; a next one of 700 gives 2 and 1000, not 1100.
    now->books_done = std::min(now->books, now->books_done + 1);
    now->bytes_done = std::min(now->bytes, now->bytes_done + *bytes);
  }
  return now;
}

// This answer has no book title of its own, so an item without `title` gets an empty one. An
// answer that cannot be read gives an empty list, which `note_both_kept` ignores.
std::vector<BothKept> both_kept(const jobs::Value& answer) {
  std::vector<BothKept> out;
  if (const auto r = answer_record(answer, "sync answer", {"conflicts"})) add_both_kept(*r, "", out);
  return out;
}

std::vector<std::string> turned_off_elsewhere(const jobs::Value& answer) {
  std::vector<std::string> out;
  const auto r = answer_record(answer, "sync answer", {"turned_off_elsewhere"});
  const jobs::Value* items = r ? array_if(*r, "turned_off_elsewhere") : nullptr;
  if (!items) return out;
  for (const jobs::Value& item : items->items) {
    const auto book = answer_record(item, "book turned off elsewhere", {"title", "path"});
    // An item without a readable title is skipped, since the title is all the caller gets to show.
    if (const std::optional<std::string> title = book ? text_if(*book, "title") : std::nullopt) out.push_back(*title);
  }
  return out;
}

// Length is tested first, so a short passphrase that also differs from its repeat is reported as
// short. Characters are counted, not bytes: seven letters of two bytes each make 14 bytes and are
// still too few.
std::optional<std::string_view> passphrase_problem(std::string_view passphrase, std::string_view again) {
  if (tessomar_common::utf8::count_chars(passphrase) < kMinPassphraseChars) return "sync.err_passphrase_short";
  if (passphrase != again) return "guide.passphrase_mismatch";
  return std::nullopt;
}

// Lets the receipt readers work on a failed run as well. Raw output that is absent or not an array
// gives an empty list, from which they report no receipt.
std::vector<jobs::Value> printed_lines(const Failure& failure) {
  if (failure.raw && failure.raw->kind == Kind::array) return failure.raw->items;
  return {};
}

}  // namespace tessomar_desktop::sync_wire

// Moving older preference assets (custom_styles, lexicon) into the preference table, inside the
// store's open. The older tables are only read; the ledger decides what is still due.

#include "common/clock.h"
#include "common/fill.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using preferences::Preference;
using preferences::sanitize;
using preferences_migrate::LedgerEntry;
using preferences_migrate::LedgerState;
using tessomar_common::fill;

namespace {

// Copies custom styles and the word list into the preference table and keeps a JSON ledger, held
// as one value in prefs, of what became of each item. migrate_preferences looks for due items,
// opens a transaction and hands over to migrate_items, which looks again, stores each item through
// put_one and try_put, and rewrites the ledger last. An item counts as handled by key plus content
// digest, so an edited style comes up again. post_open_hints then reads the ledger and the pending
// rows to tell the user what needs attention.
constexpr const char* kLedgerKey = "sys.preferences_migrated_rows";

// A value of another type is an error naming the column, so a badly typed row stops the run
// instead of being converted silently.
Result<std::string> text_at(sql::Stmt& s, int col, std::string_view name) {
  if (!s.column_is_text(col)) return Error::msg(fill("Invalid column type at index: {}, name: {}", col, name));
  // SQLite keeps whatever bytes an older version stored, valid UTF-8 or not.
  return tessomar_common::utf8::lossy(s.column_text(col));
}

Result<std::int64_t> int_at(sql::Stmt& s, int col, std::string_view name) {
  if (!s.column_is_integer(col)) return Error::msg(fill("Invalid column type at index: {}, name: {}", col, name));
  return s.column_int(col);
}

// An item is settled only when an entry matches both key and digest and is not blocked. A style
// recorded with digest A and later edited to digest B is due again; a blocked one stays due on
// every open until a place is free.
bool due(const std::vector<LedgerEntry>& ledger, std::string_view key, std::string_view digest) {
  for (const LedgerEntry& e : ledger)
    if (e.key == key && e.digest == digest && e.state != LedgerState::blocked) return false;
  return true;
}

// The view points into p, so p must outlive the statement it is bound to. No reason becomes the
// empty string, which the pending column uses for a preference in normal use.
std::string_view pending_of(const Preference& p) { return p.pending ? std::string_view(*p.pending) : ""; }

}  // namespace

// A missing key means nothing has been recorded yet and gives an empty ledger, while a read or
// parse failure is an error. Taking a failure for an empty ledger would make every older item due
// and bring back preferences the user has since deleted.
Result<std::vector<LedgerEntry>> Store::migration_ledger() {
  Result<std::optional<std::string>> raw = get_pref_checked(kLedgerKey);
  if (!raw) return std::move(raw).error();
  if (!*raw) return std::vector<LedgerEntry>();
  Result<std::vector<LedgerEntry>> ledger = preferences_migrate::ledger_from_json(**raw);
  if (!ledger)
    return std::move(ledger).error().wrap(
        fill("迁移账读不出来（{}）——本次不迁，以免把你删掉的偏好灌回来", kLedgerKey));
  // Keys must be unique, because due accepts a match from any entry and two entries for one key
  // could disagree. Each entry is compared with those before it, so every pair is checked once.
  for (std::size_t i = 0; i < ledger->size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if ((*ledger)[j].key == (*ledger)[i].key)
        return Error::msg(fill("迁移账里「{}」记了两遍——本次不迁，先修它", sanitize((*ledger)[i].key)));
  return ledger;
}

// Gives one item per due style, oldest first, then at most one for the whole lexicon. It writes
// nothing, so it can run both before and inside the transaction.
Result<std::vector<PendingItem>> Store::pending_items() {
  Result<std::vector<LedgerEntry>> ledger = migration_ledger();
  if (!ledger) return std::move(ledger).error();
  std::vector<PendingItem> items;
  {
    Result<sql::Stmt> s =
        db_.prepare("SELECT key,name,preamble,created_ms,updated_ms FROM custom_styles ORDER BY created_ms");
    if (!s) return std::move(s).error();
    for (;;) {
      Result<bool> row = s->step();
      if (!row) return std::move(row).error();
      if (!*row) break;
      Result<std::string> key = text_at(*s, 0, "key");
      Result<std::string> name = text_at(*s, 1, "name");
      Result<std::string> preamble = text_at(*s, 2, "preamble");
      if (!key) return std::move(key).error();
      if (!name) return std::move(name).error();
      Result<std::int64_t> created = int_at(*s, 3, "created_ms");
      Result<std::int64_t> updated = int_at(*s, 4, "updated_ms");
      if (!preamble) return std::move(preamble).error();
      if (!created) return std::move(created).error();
      if (!updated) return std::move(updated).error();
      // The digest covers name and preamble only; a change of updated_ms alone does not make a
      // style due again.
      StyleRow r{*key, *name, *preamble, *created, *updated, preferences::content_digest({*name, *preamble})};
      // The "style:" prefix must match the key built in migrate_items, or the recorded entry would
      // never be found and the style would stay due.
      if (due(*ledger, "style:" + r.key, r.digest)) items.push_back(std::move(r));
    }
  }
  Result<sql::Stmt> s = db_.prepare("SELECT word,note FROM lexicon ORDER BY created_ms");
  if (!s) return std::move(s).error();
  std::vector<std::string> parts;
  std::string text;
  for (;;) {
    Result<bool> row = s->step();
    if (!row) return std::move(row).error();
    if (!*row) break;
    Result<std::string> word = text_at(*s, 0, "word");
    Result<std::string> note = text_at(*s, 1, "note");
    if (!word) return std::move(word).error();
    if (!note) return std::move(note).error();
    // Tests parts and not text, since a first row with an empty word and note leaves text empty
    // but still needs its line break.
    if (!parts.empty()) text += '\n';
    // Rows ("a", "") and ("b", "x") give the lines "a" and "b：x", while parts holds a, "", b, x
    // for the digest.
    text += note->empty() ? *word : *word + "：" + *note;
    parts.push_back(*word);
    parts.push_back(*note);
  }
  if (!parts.empty()) {
    // The views are made only after the loop, because a growing vector moves its strings and could
    // leave earlier views dangling.
    std::vector<std::string_view> views(parts.begin(), parts.end());
    WordList list{text, preferences::content_digest(views)};
    if (due(*ledger, "lexicon", list.digest)) items.push_back(std::move(list));
  }
  return items;
}

// Tries to insert p and, if its (kind, scope_work, slug) is already taken, reports whether the row
// there says the same thing. An existing row is never overwritten, so a preference the user has
// edited survives.
Result<PutResult> Store::try_put(const Preference& p, std::uint64_t created_ms) {
  std::string_view scope = p.scope_work ? std::string_view(*p.scope_work) : "";
  Result<sql::Stmt> ins = db_.prepare(
      "INSERT OR IGNORE INTO preference(kind,scope_work,slug,name,targets,origin,content,why,created_ms,updated_ms,"
      "pending) VALUES(?1,?2,?3,?4,'',?5,?6,?7,?8,?9,?10)");
  if (!ins) return std::move(ins).error();
  ins->bind(1, p.kind.name())
      .bind(2, scope)
      .bind(3, p.slug)
      .bind(4, p.name)
      .bind(5, p.origin)
      .bind(6, p.content)
      .bind(7, p.why)
      .bind(8, static_cast<std::int64_t>(created_ms))
      .bind(9, static_cast<std::int64_t>(p.updated_ms))
      .bind(10, pending_of(p));
  Status st = ins->run();
  if (!st) return std::move(st).error();
  // OR IGNORE turns a key conflict into zero changed rows, so this count must be read before
  // another write runs on the connection.
  if (db_.changes() > 0) return PutResult::inserted;

  std::string targets;
  for (const std::string& t : p.targets) targets += (targets.empty() ? "" : ",") + t;
  // The timestamps are left out of the comparison: the word list is stored with the current time,
  // and a later run would otherwise never find it identical.
  Result<sql::Stmt> same = db_.prepare(
      "SELECT name=?4 AND targets=?5 AND origin=?6 AND content=?7 AND why=?8 AND pending=?9 FROM preference "
      "WHERE kind=?1 AND scope_work=?2 AND slug=?3");
  if (!same) return PutResult::different;
  same->bind(1, p.kind.name())
      .bind(2, scope)
      .bind(3, p.slug)
      .bind(4, p.name)
      .bind(5, targets)
      .bind(6, p.origin)
      .bind(7, p.content)
      .bind(8, p.why)
      .bind(9, pending_of(p));
  Result<bool> row = same->step();
  if (!row || !*row) return PutResult::different;
  return same->column_int(0) != 0 ? PutResult::identical : PutResult::different;
}

// Stores p under its own slug or, if a different preference holds that slug, under the first
// usable slug from "-2" to "-9". Returns the number of rows added, 0 or 1, with the ledger entry
// for the caller to record. Only a database error fails the call; running out of slugs is a
// blocked entry.
Result<std::pair<int, LedgerEntry>> Store::put_one(const Preference& p, std::uint64_t created_ms, std::string_view key,
                                             std::string_view digest, std::string_view label) {
  LedgerEntry entry{std::string(key), std::string(digest), LedgerState::migrated, ""};
  Result<PutResult> put = try_put(p, created_ms);
  if (!put) return std::move(put).error();
  if (*put == PutResult::inserted) {
    if (p.pending) entry.note = fill("{}「{}」已存下但先不启用（{}）", label, sanitize(p.slug), *p.pending);
    return std::pair{1, entry};
  }
  // Reached, for example, when a style goes from X to Y and back to X: the ledger holds only the
  // digest of Y, so X is due again and meets its own earlier row.
  if (*put == PutResult::identical) return std::pair{0, entry};
  // A copy's slug keeps to the 32-character rule: a long base gives up its end to make room for "-n".
  const std::string_view base = tessomar_common::utf8::take_chars(p.slug, 30);
  for (int n = 2; n <= 9; ++n) {
    Preference copy = p;
    copy.slug = fill("{}-{}", base, n);
    // Every copy is pending, so it is not used beside the row it differs from. The text depends on
    // p alone, which lets a later run build the same copy and find it identical.
    copy.pending = p.pending ? fill("旧版里的一份，且内容过不了检查：{}", *p.pending)
                             : fill("旧版里改过或新增的一份，与你现在的「{}」不同——先存着没启用，确认后再用", sanitize(p.slug));
    Result<PutResult> again = try_put(copy, created_ms);
    if (!again) return std::move(again).error();
    if (*again == PutResult::inserted) {
      entry.note = fill("{}「{}」在旧版里有一份不一样的，存成了「{}」（没启用）", label, sanitize(p.slug), sanitize(copy.slug));
      return std::pair{1, entry};
    }
    if (*again == PutResult::identical) {
      entry.note = fill("{}「{}」在旧版里的那一份，之前已经存成「{}」了", label, sanitize(p.slug), sanitize(copy.slug));
      return std::pair{0, entry};
    }
  }
  // Blocked is the one state due ignores, so the item is tried again on the next open.
  entry.state = LedgerState::blocked;
  entry.note = fill("{}「{}」没放下（到 -9 的标识都被占了）——原数据仍在旧表里，腾一个位置出来就会自动搬", label, sanitize(p.slug));
  return std::pair{0, entry};
}

Result<std::vector<std::string>> Store::migration_leftovers() {
  Result<std::vector<LedgerEntry>> ledger = migration_ledger();
  if (!ledger) return std::move(ledger).error();
  std::vector<std::string> notes;
  for (const LedgerEntry& e : *ledger)
    if (!e.note.empty()) notes.push_back(e.note);
  return notes;
}

// Joins two sources: rows stored but not in use, and older items that never reached the table.
Result<std::vector<PreferenceTodo>> Store::preference_todos() {
  std::vector<PreferenceTodo> out;
  {
    Result<sql::Stmt> s = db_.prepare("SELECT kind,slug,pending FROM preference WHERE pending<>'' ORDER BY kind,slug");
    if (!s) return std::move(s).error();
    for (;;) {
      Result<bool> row = s->step();
      if (!row) return std::move(row).error();
      if (!*row) break;
      Result<std::string> kind = text_at(*s, 0, "kind");
      Result<std::string> slug = text_at(*s, 1, "slug");
      Result<std::string> reason = text_at(*s, 2, "pending");
      if (!kind) return std::move(kind).error();
      if (!slug) return std::move(slug).error();
      if (!reason) return std::move(reason).error();
      out.push_back({*kind, *slug, *reason});
    }
  }
  Result<std::vector<LedgerEntry>> ledger = migration_ledger();
  if (!ledger) return std::move(ledger).error();
  // Migrated entries are skipped even with a note, since their row was stored and, if still
  // pending, is already listed above.
  for (const LedgerEntry& e : *ledger)
    if (e.state != LedgerState::migrated && !e.note.empty()) out.push_back({"(未入库)", e.key, e.note});
  return out;
}

// Runs inside the transaction of migrate_preferences. Any error returns before the ledger is
// written, and the caller's rollback then removes the rows added so far.
Status Store::migrate_items(std::uint64_t now) {
  Result<std::vector<PendingItem>> items = pending_items();
  if (!items) return std::move(items).error();
  // Another process may have moved everything between the first look and the lock.
  if (items->empty()) return {};
  std::vector<LedgerEntry> fresh;
  for (const PendingItem& item : *items) {
    if (const StyleRow* style = std::get_if<StyleRow>(&item)) {
      std::string key = "style:" + style->key;
      if (!preferences::check_slug(style->key)) {
        // Skipped counts as settled, so a style with an unfit slug is not tried again until its
        // name or preamble changes.
        fresh.push_back({key, style->digest, LedgerState::skipped,
                         fill("标识「{}」不合规，没迁过来（原样式仍在旧表里）", sanitize(style->key))});
        continue;
      }
      Preference p;
      p.kind = preferences::Kind::style;
      p.slug = style->key;
      p.name = style->name;
      p.origin = "migrated";
      p.content = style->preamble;
      p.updated_ms = static_cast<std::uint64_t>(style->updated_ms);
      Result<std::pair<int, LedgerEntry>> put = put_one(preferences_migrate::mark_pending(std::move(p)),
                                                 static_cast<std::uint64_t>(style->created_ms), key, style->digest, "样式");
      if (!put) return std::move(put).error();
      fresh.push_back(std::move(put->second));
    } else {
      const WordList& list = std::get<WordList>(item);
      Preference p = preferences_migrate::mark_pending(preferences_migrate::term_list("terms", list.text, now));
      Result<std::pair<int, LedgerEntry>> put = put_one(p, now, "lexicon", list.digest, "用词表");
      if (!put) return std::move(put).error();
      fresh.push_back(std::move(put->second));
    }
  }
  Result<std::vector<LedgerEntry>> ledger = migration_ledger();
  if (!ledger) return std::move(ledger).error();
  // A new entry replaces the old one of the same key, which keeps the keys unique as
  // migration_ledger demands; entries for items that were not due stay as they are.
  for (LedgerEntry& e : fresh) {
    std::erase_if(*ledger, [&](const LedgerEntry& old) { return old.key == e.key; });
    ledger->push_back(std::move(e));
  }
  return set_pref(kLedgerKey, preferences_migrate::ledger_to_json(*ledger));
}

Status Store::migrate_preferences() {
  // This first look takes no write lock, so an open with nothing to move does not wait for other
  // writers.
  Result<std::vector<PendingItem>> items = pending_items();
  if (!items) return std::move(items).error();
  if (items->empty()) return {};
  std::uint64_t now = tessomar_common::now_ms();
  // The write lock is taken before anything is read again, so two processes opening the store at
  // once move each older asset at most once.
  Result<sql::Tx> tx = sql::Tx::begin(db_, true);
  if (!tx) return std::move(tx).error();
  Status st = migrate_items(now);
  // Rolled back by hand so that a failing rollback is reported together with the first error.
  if (!st) {
    Status rolled = tx->rollback();
    if (rolled) return st;
    return std::move(st).error().wrap(fill("（且事务回滚也失败：{}）", rolled.error().message()));
  }
  Status committed = tx->commit();
  if (committed) return {};
  // SQLite can leave the transaction open when COMMIT fails, for instance on a busy database, so
  // it is ended here.
  Status rolled = tx->rollback();
  if (rolled) return std::move(committed).error().wrap("提交失败");
  return std::move(committed).error().wrap(fill("提交失败（且回滚也失败：{}）", rolled.error().message()));
}

// Must run after the migration, whose result it takes and whose ledger it reads. Notes stay in the
// ledger, so they are posted again in each process until their entry is replaced.
void Store::post_open_hints(const Status& migration) {
  using tessomar_common::notice::post;
  if (!first_open_) return;
  if (!migration) {
    post(fill("提示：旧样式/用词表这次没迁成偏好（{}）——原数据没动，下次启动会再试。", migration.error().message()));
    return;
  }
  Result<std::vector<std::string>> notes = migration_leftovers();
  if (!notes) {
    post(fill("提示：迁移记录这次读不出来（{}）——有资产没搬成的话看不到了。", notes.error().to_string()));
  } else {
    for (const std::string& note : *notes) post(fill("提示：{}", note));
  }
  Result<std::vector<PreferenceTodo>> todo = preference_todos();
  if (!todo) {
    post(fill("提示：没能查出偏好有没有要处理的（{}）。", todo.error().to_string()));
  } else if (!todo->empty()) {
    post(fill("提示：偏好里有 {} 样要处理一下（没启用、或还没搬过来）——`tessomar prefs list` 看是哪几样。",
              todo->size()));
  }
}

}  // namespace tessomar_workspace

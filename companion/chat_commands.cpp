/*
 * Records conversations in the profile's database: a chat row, its numbered turns, and the answer
 * added to a turn later. Each command checks its words and input first and then opens the store.
 * Adding a turn, recording an answer and deleting run in a write transaction, and their result is
 * printed only after the commit, so an id or count that a caller sees is already stored. Adding
 * and answering also move the chat's update time, which is what the listing sorts by.
 */
#include "companion/chat_commands.h"

#include <charconv>
#include <cstdint>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "workspace/store.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
using tessomar_common::Result;
using tessomar_common::Status;
namespace sql = tessomar_workspace::sql;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr std::size_t kTitleChars = 40;

Failure chat_store_failed(const tessomar_common::Error& e) { return Failure{"chat.store_failed", e.to_string()}; }
// `what` carries its own measure word, since it follows 没有这 directly: 次对话 gives 没有这次对话.
Failure not_found(const std::string& what, const std::string& id) {
  return Failure{"chat.not_found", "没有这" + what + "：" + id};
}

Result<tessomar_workspace::Store> open_chat_store() { return tessomar_workspace::open_active_at(tessomar_common::root()); }

std::int64_t now() { return static_cast<std::int64_t>(tessomar_common::now_ms()); }

// Takes the text only as a whole: an empty text, 12x, -1 and a number beyond 64 bits all give
// nullopt. 0 is a valid count here, so a caller that needs a positive number checks for it.
std::optional<std::uint64_t> read_count(const std::string& text) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A chat is named after its first question: the first line that is not blank, cut short.
std::string title_from(std::string_view ask) {
  for (std::string_view line : utf8::lines(ask)) {
    std::string_view t = utf8::trim(line);
    if (!t.empty()) return std::string(utf8::take_chars(t, kTitleChars));
  }
  // A question of blank lines only leaves the title empty, which chat_add reads as not yet named,
  // so a later turn can still name the chat.
  return {};
}

// The one id operand of `show` and `rm`.
std::optional<Failure> one_id(const Words& w, const char* verb, std::string& id) {
  // `id` is written only on success; an empty operand is refused like a missing one.
  if (w.operands.size() != 1 || w.operands[0].empty())
    return usage(std::string("chat ") + verb + " 要一个对话编号（写在 -- 之后）。");
  id = w.operands[0];
  return std::nullopt;
}

// The answer holds only as long as nobody else can write, so chat_add asks inside its write
// transaction.
Result<bool> session_exists(sql::Db& db, const std::string& id) {
  Result<sql::Stmt> st = db.prepare("SELECT 1 FROM chat_session WHERE id = ?1");
  if (!st) return std::move(st).error();
  st->bind(1, id);
  return st->step();
}

// The chat starts with an empty title and no turns; the first chat_add that has a usable line of
// text names it.
int chat_new(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--book"});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage("chat new 只认 --book=<范围>。"));
  Result<tessomar_workspace::Store> store = open_chat_store();
  if (!store) return fail(chat_store_failed(store.error()));
  const std::string id = tessomar_common::uuid_v4();
  Result<sql::Stmt> st = store->db().prepare(
      "INSERT INTO chat_session (id, title, scope, created_ms, updated_ms) VALUES (?1, '', ?2, ?3, ?3)");
  if (!st) return fail(chat_store_failed(st.error()));
  // Parameter 3 fills both time columns, so a new chat's created and updated times are equal.
  st->bind(1, id).bind(2, w.value("--book").value_or("")).bind(3, now());
  if (Status s = st->run(); !s) return fail(chat_store_failed(s.error()));
  print_json({{"id", id}});
  return 0;
}

int chat_add(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--session", "--ask", "--said"});
  if (w.failure) return fail(*w.failure);
  const auto session = w.value("--session");
  const auto ask = w.value("--ask");
  // Only a missing option is refused. `--ask=` with nothing after it counts as given and is stored
  // as an empty question.
  if (!session || !ask || !w.operands.empty())
    return fail(usage("chat add 要 --session=<对话编号> --ask=<问题> [--said=<开场白>]，命中放在标准输入。"));
  const std::string hits = call.input.value_or("[]");
  // accept() goes first because parse() throws on text that is not JSON. The check does not alter
  // the text: what gets stored is the input as it came, not a rewritten form.
  if (!Json::accept(hits) || !Json::parse(hits).is_array())
    return fail(usage("chat add 的标准输入应是命中列表（JSON 数组）。"));
  Result<tessomar_workspace::Store> store = open_chat_store();
  if (!store) return fail(chat_store_failed(store.error()));
  sql::Db& db = store->db();
  // The next seq is read and taken under one write lock, so two adds never share a seq.
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return fail(chat_store_failed(tx.error()));
  // Asked under the write lock, so the chat cannot be deleted between this check and the insert
  // below.
  Result<bool> exists = session_exists(db, *session);
  if (!exists) return fail(chat_store_failed(exists.error()));
  if (!*exists) return fail(not_found("次对话", *session));
  std::int64_t seq = 1;
  {
    // MAX over no rows is NULL, which COALESCE turns into 0, so the first turn gets 1. With turns
    // 1, 2 and 5 the next one is 6: numbers follow the highest, and gaps are not filled.
    Result<sql::Stmt> st = db.prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM chat_turn WHERE session_id = ?1");
    if (!st) return fail(chat_store_failed(st.error()));
    st->bind(1, *session);
    Result<bool> row = st->step();
    if (!row) return fail(chat_store_failed(row.error()));
    if (*row) seq = st->column_int(0);
  }
  const std::string turn = tessomar_common::uuid_v4();
  // One reading of the clock serves both statements, so the chat's update time equals the creation
  // time of its newest turn.
  const std::int64_t at = now();
  {
    Result<sql::Stmt> st = db.prepare(
        "INSERT INTO chat_turn (id, session_id, seq, ask, said, hits_json, created_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!st) return fail(chat_store_failed(st.error()));
    st->bind(1, turn).bind(2, *session).bind(3, seq).bind(4, *ask).bind(5, w.value("--said").value_or(""))
        .bind(6, hits).bind(7, at);
    if (Status s = st->run(); !s) return fail(chat_store_failed(s.error()));
  }
  {
    // The title is set only while it is still empty. The first question names the chat, and later
    // ones change nothing but the time, although the new title is bound on every call.
    Result<sql::Stmt> st = db.prepare(
        "UPDATE chat_session SET updated_ms = ?2, title = CASE WHEN title = '' THEN ?3 ELSE title END WHERE id = ?1");
    if (!st) return fail(chat_store_failed(st.error()));
    st->bind(1, *session).bind(2, at).bind(3, title_from(*ask));
    if (Status s = st->run(); !s) return fail(chat_store_failed(s.error()));
  }
  // The turn and the change to its chat become visible together here; the returns above leave
  // before the commit.
  if (Status s = tx->commit(); !s) return fail(chat_store_failed(s.error()));
  print_json({{"turn", turn}, {"session", *session}, {"seq", seq}});
  return 0;
}

// Sources as the application writes them: an array of [number, project path, card id].
bool sources_well_formed(const std::string& text) {
  // [] and [[1,"a/b","c"]] pass. [[-1,"a/b","c"]] fails because -1 is not unsigned, and
  // [[1,"a/b"]] because an entry must have exactly three parts.
  if (!Json::accept(text)) return false;
  const Json v = Json::parse(text);
  if (!v.is_array()) return false;
  for (const Json& e : v) {
    // The size is tested before the elements are read, since indexing a const Json array past its
    // end is undefined.
    if (!e.is_array() || e.size() != 3 || !e[0].is_number_unsigned() || !e[1].is_string() || !e[2].is_string())
      return false;
  }
  return true;
}

// Fills in a turn that chat_add has stored. Answering the same turn again replaces both the answer
// and its sources, so the two always come from one call.
int chat_answer(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--turn", "--cites"});
  if (w.failure) return fail(*w.failure);
  const auto turn = w.value("--turn");
  if (!turn || !w.operands.empty())
    return fail(usage("chat answer 要 --turn=<这一轮的编号> [--cites=<出处>]，回答放在标准输入。"));
  // Without --cites the answer is stored with an empty list, so the column holds a JSON array
  // either way.
  const std::string cites = w.value("--cites").value_or("[]");
  if (!sources_well_formed(cites))
    return fail(usage("--cites 应是出处列表：每一项是 [编号, 项目路径, 卡片编号]。"));
  Result<tessomar_workspace::Store> store = open_chat_store();
  if (!store) return fail(chat_store_failed(store.error()));
  sql::Db& db = store->db();
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return fail(chat_store_failed(tx.error()));
  Result<sql::Stmt> st = db.prepare("UPDATE chat_turn SET answer = ?2, cites_json = ?3 WHERE id = ?1");
  if (!st) return fail(chat_store_failed(st.error()));
  st->bind(1, *turn).bind(2, call.input.value_or("")).bind(3, cites);
  if (Status s = st->run(); !s) return fail(chat_store_failed(s.error()));
  // Has to be read before the next statement runs, because changes() speaks of the latest one.
  // Zero means that no turn has this id.
  if (db.changes() == 0) return fail(not_found("一轮问答", *turn));
  // The caller names only the turn, so the chat is looked up through it. The new time moves the
  // chat to the top of chat_ls.
  Result<sql::Stmt> touch = db.prepare(
      "UPDATE chat_session SET updated_ms = ?2 WHERE id = (SELECT session_id FROM chat_turn WHERE id = ?1)");
  if (!touch) return fail(chat_store_failed(touch.error()));
  touch->bind(1, *turn).bind(2, now());
  if (Status s = touch->run(); !s) return fail(chat_store_failed(s.error()));
  if (Status s = tx->commit(); !s) return fail(chat_store_failed(s.error()));
  print_json({{"turn", *turn}, {"recorded", true}});
  return 0;
}

// The chats whose title, or the question or answer of one of whose turns, holds ?1 (all when ?1
// is empty), as a condition on chat_session `s`. instr() finds the text literally: no character of
// the query is a pattern.
constexpr const char* kMatches =
    "(?1 = '' OR instr(lower(s.title), lower(?1)) > 0 OR EXISTS (SELECT 1 FROM chat_turn t "
    "WHERE t.session_id = s.id AND (instr(lower(t.ask), lower(?1)) > 0 OR instr(lower(t.answer), lower(?1)) > 0)))";

// Runs two queries with the same condition, one for the number of matches and one for the page.
// With 45 matches, a limit of 30 and an offset of 30, it prints 15 chats and a total of 45.
int chat_ls(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--limit", "--offset", "--q"});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage("chat ls 的搜索词请写成 --q=<文字>。"));
  std::uint64_t limit = kChatPageDefault, offset = 0;
  if (auto v = w.value("--limit")) {
    auto n = read_count(*v);
    // Zero is refused for the limit, as such a page could hold nothing, while an offset of 0 is
    // simply the start.
    if (!n || *n == 0) return fail(usage("--limit 的取值应是正整数，而不是「" + *v + "」。"));
    limit = *n;
  }
  if (auto v = w.value("--offset")) {
    auto n = read_count(*v);
    if (!n) return fail(usage("--offset 的取值应是非负整数，而不是「" + *v + "」。"));
    offset = *n;
  }
  const std::string q = w.value("--q").value_or("");
  Result<tessomar_workspace::Store> store = open_chat_store();
  if (!store) return fail(chat_store_failed(store.error()));
  sql::Db& db = store->db();
  std::int64_t total = 0;
  {
    // Both queries are built from kMatches, so a change to the search rule reaches the total and
    // the page alike.
    static const std::string count_sql = std::string("SELECT COUNT(*) FROM chat_session s WHERE ") + kMatches;
    Result<sql::Stmt> st = db.prepare(count_sql.c_str());
    if (!st) return fail(chat_store_failed(st.error()));
    st->bind(1, q);
    Result<bool> row = st->step();
    if (!row) return fail(chat_store_failed(row.error()));
    if (*row) total = st->column_int(0);
  }
  // Parameter 1 is the search text in kMatches too, so the limit and offset have to stay 2 and 3.
  // The id at the end of the order settles equal times; without it such chats could swap places
  // between pages and be shown twice or not at all.
  static const std::string page_sql =
      std::string("SELECT s.id, s.title, s.scope, s.created_ms, s.updated_ms, "
                  "(SELECT COUNT(*) FROM chat_turn t WHERE t.session_id = s.id) FROM chat_session s WHERE ") +
      kMatches + " ORDER BY s.updated_ms DESC, s.created_ms DESC, s.id LIMIT ?2 OFFSET ?3";
  Result<sql::Stmt> st = db.prepare(page_sql.c_str());
  if (!st) return fail(chat_store_failed(st.error()));
  // read_count accepts values that a signed 64-bit parameter cannot hold. Cast directly,
  // 18446744073709551615 would become -1; here it becomes the largest signed value.
  const auto clamp = [](std::uint64_t n) { return static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX)); };
  st->bind(1, q).bind(2, clamp(limit)).bind(3, clamp(offset));
  Json sessions = Json::array();
  for (;;) {
    // A step has three outcomes: an error, a row to read, or false once the rows are used up.
    Result<bool> row = st->step();
    if (!row) return fail(chat_store_failed(row.error()));
    if (!*row) break;
    // Columns are read by position, so this list and the SELECT in page_sql have to change
    // together.
    sessions.push_back({{"id", st->column_text(0)},
                        {"title", st->column_text(1)},
                        {"scope", st->column_text(2)},
                        {"created_ms", st->column_int(3)},
                        {"updated_ms", st->column_int(4)},
                        {"turns", st->column_int(5)}});
  }
  if (call.json) {
    print_json({{"total", total}, {"offset", offset}, {"sessions", std::move(sessions)}});
  } else {
    // The plain form gives one chat per line, id and title with a tab between them, and leaves out
    // the total.
    for (const Json& s : sessions) std::cout << s["id"].get<std::string>() << '\t' << s["title"].get<std::string>() << '\n';
  }
  return 0;
}

int chat_show(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  std::string id;
  if (auto failure = one_id(w, "show", id)) return fail(*failure);
  Result<tessomar_workspace::Store> store = open_chat_store();
  if (!store) return fail(chat_store_failed(store.error()));
  sql::Db& db = store->db();
  // Tells an unknown chat, which fails, from a chat without turns, which prints an empty array.
  Result<bool> exists = session_exists(db, id);
  if (!exists) return fail(chat_store_failed(exists.error()));
  if (!*exists) return fail(not_found("次对话", id));
  Result<sql::Stmt> st = db.prepare(
      "SELECT id, session_id, seq, ask, said, hits_json, created_ms, answer, cites_json FROM chat_turn "
      "WHERE session_id = ?1 ORDER BY seq, created_ms, id");
  if (!st) return fail(chat_store_failed(st.error()));
  st->bind(1, id);
  Json turns = Json::array();
  for (;;) {
    Result<bool> row = st->step();
    if (!row) return fail(chat_store_failed(row.error()));
    if (!*row) break;
    // The positions follow the SELECT above. hits_json and cites_json go out as strings that hold
    // JSON, so a reader has to parse them a second time.
    turns.push_back({{"id", st->column_text(0)},
                     {"session_id", st->column_text(1)},
                     {"seq", st->column_int(2)},
                     {"ask", st->column_text(3)},
                     {"said", st->column_text(4)},
                     {"hits_json", st->column_text(5)},
                     {"created_ms", st->column_int(6)},
                     {"answer", st->column_text(7)},
                     {"cites_json", st->column_text(8)}});
  }
  print_json(turns);
  return 0;
}

// Serves both the preview and the real deletion in chat_rm. Only the second call runs under the
// write lock, so only that number is sure to be the one deleted.
Result<std::int64_t> count_sessions(sql::Db& db) {
  Result<sql::Stmt> st = db.prepare("SELECT COUNT(*) FROM chat_session");
  if (!st) return std::move(st).error();
  Result<bool> row = st->step();
  if (!row) return std::move(row).error();
  return *row ? st->column_int(0) : 0;
}

// Takes one of three ways: a single chat by id, a count that deletes nothing (--all), or the
// deletion of everything (--all --yes --expect N). A mix of flags that fits none of them is
// refused before anything is deleted.
int chat_rm(const Call& call) {
  Words w = read_words(call.words, 2, {"--all", "--yes"}, {"--expect"});
  if (w.failure) return fail(*w.failure);
  Result<tessomar_workspace::Store> store = open_chat_store();
  if (!store) return fail(chat_store_failed(store.error()));
  sql::Db& db = store->db();
  if (!w.has("--all")) {
    // Refused instead of ignored: a caller who passes these flags without --all may have meant to
    // clear everything.
    if (w.has("--yes") || w.value("--expect")) return fail(usage("--yes 和 --expect 只跟 --all 一起用。"));
    std::string id;
    if (auto failure = one_id(w, "rm", id)) return fail(*failure);
    Result<sql::Tx> tx = sql::Tx::begin(db, true);
    if (!tx) return fail(chat_store_failed(tx.error()));
    // The chat goes before its turns, so that the change count tells whether the id exists.
    Result<sql::Stmt> gone = db.prepare("DELETE FROM chat_session WHERE id = ?1");
    if (!gone) return fail(chat_store_failed(gone.error()));
    gone->bind(1, id);
    if (Status s = gone->run(); !s) return fail(chat_store_failed(s.error()));
    // Checked before the turns are deleted. Afterwards the count would be that of the turns, and a
    // chat that never had any would look like an unknown one.
    if (db.changes() == 0) return fail(not_found("次对话", id));
    Result<sql::Stmt> turns = db.prepare("DELETE FROM chat_turn WHERE session_id = ?1");
    if (!turns) return fail(chat_store_failed(turns.error()));
    turns->bind(1, id);
    if (Status s = turns->run(); !s) return fail(chat_store_failed(s.error()));
    if (Status s = tx->commit(); !s) return fail(chat_store_failed(s.error()));
    print_json({{"removed", 1}, {"id", id}});
    return 0;
  }
  if (!w.operands.empty()) return fail(usage("chat rm --all 不带对话编号。"));
  if (!w.has("--yes")) {
    if (w.value("--expect")) return fail(usage("--expect 只跟 --yes 一起用。"));
    Result<std::int64_t> n = count_sessions(db);
    if (!n) return fail(chat_store_failed(n.error()));
    print_json({{"would_remove", *n}});
    return 0;
  }
  const auto expect_text = w.value("--expect");
  // The number makes the caller say how many chats it believes it is deleting, normally the
  // would_remove of an earlier call.
  if (!expect_text) return fail(usage("清空全部对话要带 --expect <数目>：先数一遍，数目对得上才删。"));
  const auto expect = read_count(*expect_text);
  if (!expect) return fail(usage("--expect 的取值应是非负整数，而不是「" + *expect_text + "」。"));
  // Count, compare and delete under one write lock, so no chat begun meanwhile is deleted unseen.
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return fail(chat_store_failed(tx.error()));
  Result<std::int64_t> n = count_sessions(db);
  if (!n) return fail(chat_store_failed(n.error()));
  // A different count is reported but is no failure. If the caller expects 3 and a fourth chat has
  // been added, the output is changed true, would_remove 4 and removed 0 with exit 0, and the
  // caller can ask again with 4.
  if (static_cast<std::uint64_t>(*n) != *expect) {
    print_json({{"changed", true}, {"would_remove", *n}, {"removed", 0}});
    return 0;
  }
  // Both tables are emptied in the same transaction, so an error at the second statement returns
  // before the first is committed.
  for (const char* stmt : {"DELETE FROM chat_turn", "DELETE FROM chat_session"}) {
    if (Status s = db.exec(stmt); !s) return fail(chat_store_failed(s.error()));
  }
  if (Status s = tx->commit(); !s) return fail(chat_store_failed(s.error()));
  print_json({{"changed", false}, {"would_remove", *n}, {"removed", *n}});
  return 0;
}

}  // namespace

int chat_command(const Call& call) {
  const auto& w = call.words;
  // A bare `chat` gives an empty verb, which matches nothing below and ends in the usage failure.
  const std::string verb = w.size() >= 2 ? w[1] : "";
  if (verb == "new") return chat_new(call);
  if (verb == "add") return chat_add(call);
  if (verb == "answer") return chat_answer(call);
  if (verb == "ls") return chat_ls(call);
  if (verb == "show") return chat_show(call);
  if (verb == "rm") return chat_rm(call);
  return fail(usage("chat 只认 new、add、answer、ls、show、rm。"));
}

}  // namespace tessomar_standin

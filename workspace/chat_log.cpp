/*
 * Reads the companion's chat history from parsed JSON into pages of sessions and lists of turns.
 * Each list goes through a reader for one element, and one bad element fails the list. The stored
 * hits and sources of a turn stay JSON text here, so their content is not checked at this stage; a
 * caller has to parse them separately.
 */
#include "workspace/chat_log.h"

namespace tessomar_workspace::chat_log {

namespace sj = tessomar_common::strict_json;
using tessomar_common::Result;

namespace {

// A signed 64-bit whole number that must be present.
Result<std::int64_t> required_i64(const sj::Record& r, std::string_view key) {
  // i64_or would put its fallback 0 in place of an absent key, so presence is tested first. A 0
  // sent explicitly is still accepted.
  if (!r.get(key)) return r.missing(key);
  return r.i64_or(key, 0);
}

Result<ChatSession> read_session(const sj::Value& value) {
  Result<sj::Record> r = sj::Record::read(value, "ChatSession",
                                          {"id", "title", "scope", "created_ms", "updated_ms", "turns"},
                                          sj::Unknown::skip);
  if (!r) return std::move(r).error();
  ChatSession s;
  for (auto [key, out] : {std::pair{"id", &s.id}, {"title", &s.title}, {"scope", &s.scope}}) {
    Result<std::string> t = r->required_string(key);
    if (!t) return std::move(t).error();
    *out = std::move(*t);
  }
  // These are signed, so a negative time or count is not refused here.
  for (auto [key, out] : {std::pair{"created_ms", &s.created_ms}, {"updated_ms", &s.updated_ms}, {"turns", &s.turns}}) {
    Result<std::int64_t> n = required_i64(*r, key);
    if (!n) return std::move(n).error();
    *out = *n;
  }
  return s;
}

Result<ChatTurn> read_turn(const sj::Value& value) {
  Result<sj::Record> r = sj::Record::read(
      value, "ChatTurn", {"id", "session_id", "seq", "ask", "said", "hits_json", "created_ms", "answer", "cites_json"},
      sj::Unknown::skip);
  if (!r) return std::move(r).error();
  ChatTurn t;
  // hits_json must be present and be a string; an array in its place fails, even though the text
  // is meant to hold one.
  for (auto [key, out] : {std::pair{"id", &t.id}, {"session_id", &t.session_id}, {"ask", &t.ask}, {"said", &t.said},
                          {"hits_json", &t.hits_json}}) {
    Result<std::string> s = r->required_string(key);
    if (!s) return std::move(s).error();
    *out = std::move(*s);
  }
  for (auto [key, out] : {std::pair{"seq", &t.seq}, {"created_ms", &t.created_ms}}) {
    Result<std::int64_t> n = required_i64(*r, key);
    if (!n) return std::move(n).error();
    *out = *n;
  }
  // Answer and sources may be absent: the turn then gets an empty answer and the text [], which
  // still parses as a list without entries.
  Result<std::string> answer = r->string_or("answer", "");
  if (!answer) return std::move(answer).error();
  t.answer = std::move(*answer);
  Result<std::string> cites = r->string_or("cites_json", empty_array());
  if (!cites) return std::move(cites).error();
  t.cites_json = std::move(*cites);
  return t;
}

}  // namespace

std::string empty_array() { return "[]"; }

Result<HistoryPage> read_page(const sj::Value& value) {
  Result<sj::Record> r = sj::Record::read(value, "\xe5\x8e\x86\xe5\x8f\xb2\xe9\xa1\xb5", {"total", "offset", "sessions"},
                                          sj::Unknown::skip);  // 历史页
  if (!r) return std::move(r).error();
  HistoryPage page;
  Result<std::uint64_t> total = r->required_u64("total");
  if (!total) return std::move(total).error();
  page.total = *total;
  // A page without an offset counts as starting at 0, while the total and the sessions are
  // required.
  Result<std::uint64_t> offset = r->u64_or("offset", 0);
  if (!offset) return std::move(offset).error();
  page.offset = *offset;
  const sj::Value* sessions = r->get("sessions");
  if (!sessions) return r->missing("sessions");
  auto list = sj::read_list(*sessions, read_session);
  // An error in one session is reported under the key that holds the list.
  if (!list) return tessomar_common::within("sessions", std::move(list).error());
  page.sessions = std::move(*list);
  return page;
}

Result<std::vector<ChatTurn>> read_turns(const sj::Value& value) { return sj::read_list(value, read_turn); }

}  // namespace tessomar_workspace::chat_log

/*
 * Runs the companion's commands for the chat page and turns each JSON answer into a typed value, a
 * failure or an empty optional. Two local wrappers carry every call but the answer stream: `call`
 * turns an error object in the answer into a failure, while `call_until` hands it back as an
 * ordinary value, so the code after it has to tell the two apart. No state is kept between calls;
 * a chat's or turn's id travels from one to the next through the caller.
 */
#include "desktop/chat/chat_calls.h"

#include <memory>

#include "common/answer_record.h"
#include "common/fd.h"
#include "common/utf8.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/pool/own_threads.h"

namespace tessomar_desktop::chat::calls {

namespace sj = tessomar_common::strict_json;
using namespace std::chrono_literals;

namespace {

// The same 60 seconds as `kCallLimit` in chat.h, but a separate constant: a change to one does not
// reach the other.
constexpr auto kLimit = 60s;

// A call's answer, with an error object in it taken as the failure it is.
Fallible<jobs::Value> checked(Fallible<jobs::Value> result) {
  // Success is tested first, since a failed result has no value to inspect.
  if (result && jobs::read_error_object(result.value()))
    return jobs::error_object_failure(result.value(), false);
  return result;
}

Fallible<jobs::Value> call(const jobs::Args& args, const std::optional<std::string>& input = std::nullopt,
                                  const jobs::CancelFlag& cancel = nullptr) {
  return checked(jobs::call(args, {.limit = kLimit, .input = input, .feed = jobs::Feed::exact, .cancel = cancel}));
}

// Skips `checked`, so a successful result may still hold the companion's error object.
Fallible<jobs::Value> call_until(const jobs::Args& args) { return jobs::call(args, {.limit = kLimit, .read = jobs::Read::whole}); }

}  // namespace

// An error object without a message still gives a text, so an empty optional means that `value`
// holds no error object.
std::optional<std::string> refusal(const jobs::Value& value) {
  std::optional<jobs::ErrorObject> error = jobs::read_error_object(value);
  if (!error) return std::nullopt;
  return error->message.value_or(std::string(i18n::tr("chat.answer_failed")));
}

Fallible<Found> search(const std::string& question, const jobs::CancelFlag& cancel) {
  Fallible<jobs::Value> v =
      call({"--json", "ask", "--all", "--limit", "20", "--ai", "--", question}, std::nullopt, cancel);
  if (!v) return v.error();
  auto read = tessomar_workspace::ask::read_result(v.value());
  if (!read) {
    return Failure::of(FailureKind::unreadable, i18n::trf("chat.ask_unreadable", {{"why", i18n::error_text(read.error())}}));
  }
  Found found{std::move(read).value(), {}, {}};
  const auto phrase_at = [](const jobs::Value* v) { return v ? i18n::read_phrase(*v) : std::nullopt; };
  found.said = phrase_at(v.value().find("said_text")).value_or(i18n::Phrase(found.result.said));
  // Phrases are matched to errors by position. With three errors and two entries in `error_texts`,
  // the third error keeps its plain text from the result; so does one whose entry is no readable
  // phrase, and all do when the field is absent or no array.
  const jobs::Value* texts = v.value().find("error_texts");
  for (std::size_t i = 0; i < found.result.errors.size(); ++i) {
    const jobs::Value* text =
        texts && texts->kind == tessomar_common::strict_json::Kind::array && i < texts->items.size() ? &texts->items[i] : nullptr;
    found.errors.push_back(phrase_at(text).value_or(i18n::Phrase(found.result.errors[i])));
  }
  return found;
}

Recorded record_turn(const QueuedRecord& record, const std::optional<std::string>& session) {
  std::string id;
  if (session) {
    id = *session;
  } else {
    jobs::Args args{"--json", "chat", "new"};
    // A blank scope counts as none, so the new chat is made without a book.
    if (record.scope && !tessomar_common::utf8::is_blank(*record.scope)) args.push_back("--book=" + *record.scope);
    Fallible<jobs::Value> made = call(args);
    if (!made) {
      return Failure::of(FailureKind::failed, i18n::trf("chat.new_failed", {{"why", made.error().message}}));
    }
    tessomar_common::Result<sj::Record> chat = sj::answer_record(made.value(), "new chat", {"id"});
    std::optional<std::string> given = chat ? text_if(*chat, "id") : std::nullopt;
    if (!given)
      return Failure::of(FailureKind::unreadable, std::string(i18n::tr("chat.new_no_id")));
    id = std::move(*given);
  }
  Fallible<jobs::Value> added = call(
      {"--json", "chat", "add", "--session=" + id, "--ask=" + record.question, "--said=" + record.said}, record.hits);
  if (!added) return std::move(added).error();
  tessomar_common::Result<sj::Record> turn = sj::answer_record(added.value(), "added turn", {"turn"});
  // The add call has succeeded by now, so an answer without a readable turn id is no failure: the
  // id just comes back empty.
  return std::pair{id, turn ? text_if(*turn, "turn").value_or("") : std::string()};
}

std::optional<AnswerStream> start_answer(const std::string& question, const std::vector<AskHit>& hits,
                                         jobs::EventSender events) {
  const jobs::Args args{"--json", "answer", "--stream", "--", question};
  std::string input = tessomar_workspace::ask::write_hits(hits);
  // Input exactly at the limit still goes this way, handed to the job whole.
  if (input.size() <= jobs::kStreamInputLimit) {
    Fallible<jobs::StreamJob> job = jobs::stream(args, {.input = input}, std::move(events));
    if (!job) return std::nullopt;
    return AnswerStream{std::move(job->job)};
  }
  // Hits beyond what the job writes itself go in from a thread of their own, which the companion
  // reads before it answers.
  Fallible<jobs::StreamJob> job = jobs::stream(args, {.feed = jobs::Feed::held}, std::move(events));
  if (!job) return std::nullopt;
  // The thread owns both the descriptor and the text, because this function returns while the
  // write may still be waiting for the companion to read.
  start_own_thread([fd = std::make_shared<jobs::Fd>(std::move(*job->input)), input = std::move(input)] {
    (void)tessomar_common::write_all(fd->get(), input);
    // Giving up the descriptor ends the input; held open, it would leave the companion waiting for
    // more hits.
    fd->reset();
  });
  return AnswerStream{std::move(job->job)};
}

Fallible<jobs::Value> record_answer(const AnswerRecord& record) {
  return call({"--json", "chat", "answer", "--turn=" + record.turn_id, "--cites=" + record.sources}, record.text);
}

Fallible<tessomar_workspace::chat_log::HistoryPage> history_page(const std::string& query, std::uint64_t offset) {
  jobs::Args args{"--json", "chat", "ls", "--limit", std::to_string(kHistoryPage), "--offset", std::to_string(offset)};
  if (!query.empty()) args.push_back("--q=" + query);
  Fallible<jobs::Value> v = call_until(args);
  // A failed call and an error object both become the same general message, without the
  // companion's own words; only a page that cannot be read keeps its reason.
  if (!v || refusal(*v))
    return Failure::of(FailureKind::failed, std::string(i18n::tr("chat.list_failed")));
  auto page = tessomar_workspace::chat_log::read_page(*v);
  if (!page) return Failure::of(FailureKind::unreadable, page.error().to_string());
  return std::move(page).value();
}

std::optional<std::vector<tessomar_workspace::chat_log::ChatTurn>> open(const std::string& id) {
  Fallible<jobs::Value> v = call_until({"--json", "chat", "show", "--", id});
  if (!v) return std::nullopt;
  auto turns = tessomar_workspace::chat_log::read_turns(*v);
  if (!turns) return std::nullopt;
  return std::move(turns).value();
}

// A refusal arrives here as a successful value, so the caller has to pass the answer to `refusal`
// before taking the chat as deleted.
Fallible<jobs::Value> remove(const std::string& id) { return call_until({"--json", "chat", "rm", "--", id}); }

// `clear` sends this same command with `--yes` and `--expect`. Here neither may be added: the call
// is meant to report `would_remove` and delete nothing.
std::optional<std::uint64_t> count() {
  Fallible<jobs::Value> v = call_until({"--json", "chat", "rm", "--all"});
  if (!v) return std::nullopt;
  tessomar_common::Result<sj::Record> counted = sj::answer_record(*v, "chat count", {"would_remove"});
  if (!counted) return std::nullopt;
  return count_if(*counted, "would_remove");
}

std::optional<Cleared> read_cleared(const jobs::Value& value) {
  // The refusal is read before the fields, which would otherwise fall to their defaults and hide
  // it. An answer with `changed` true and `would_remove` 12 gives just those two; `removed` stays
  // absent, which is distinct from 0.
  if (std::optional<std::string> refused = refusal(value)) return Cleared{std::move(refused), false, 0, std::nullopt};
  tessomar_common::Result<sj::Record> read = sj::answer_record(value, "cleared chats", {"changed", "would_remove", "removed"});
  if (!read) return std::nullopt;
  return Cleared{std::nullopt, flag_if(*read, "changed").value_or(false), count_if(*read, "would_remove").value_or(0),
                 count_if(*read, "removed")};
}

std::optional<Cleared> clear(std::uint64_t expected) {
  Fallible<jobs::Value> v = call_until({"--json", "chat", "rm", "--all", "--yes", "--expect", std::to_string(expected)});
  if (!v) return std::nullopt;
  return read_cleared(*v);
}

}  // namespace tessomar_desktop::chat::calls

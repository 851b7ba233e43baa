/*
 * Turns the companion's JSON into the plain values a long-card run works with, and looks after the
 * file that carries the card's text. A capabilities answer becomes limits, a plan answer becomes a
 * confirmation that holds the exact body, and each streamed line becomes a StreamLine. JSON is
 * read through small helpers that give nothing for an absent or wrongly typed value, so each
 * reader chooses between refusing the answer and falling back. The remaining functions time the
 * wait for a finished run, name and write its private file, and sweep old ones. No state lives
 * here: the set of retiring runs is the caller's.
 */
#include "desktop/ai/long_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "common/fd.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::ai {

namespace fs = std::filesystem;
using Kind = tessomar_common::strict_json::Kind;
using tessomar_common::Error;
using tessomar_common::Fd;
using tessomar_common::Status;

namespace {

// The position matters: parse_caps fills input_max[i] from entry i, and long_road_limit reads it
// back at the numeric value of the AiTab, so this order must follow the enum.
constexpr std::array<std::string_view, kTabCount> kCapsTabs = {"check", "coach", "analyze", "typeset"};
// long_run_file builds names from these two and sweep_stale_files recognises them by the same
// pair; files written under an earlier pair would no longer be swept.
constexpr std::string_view kFilePrefix = "ai-long-";
constexpr std::string_view kFileSuffix = ".txt";

// A word absent from this table reads as ignored, so an event the run does not know is passed over
// instead of ending it.
constexpr std::pair<std::string_view, StreamLine::Kind> kEvents[] = {
    {"plan", StreamLine::Kind::plan},           {"step_completed", StreamLine::Kind::step},
    {"completed", StreamLine::Kind::completed}, {"failed", StreamLine::Kind::failed},
    {"cancelled", StreamLine::Kind::cancelled},
};

enum class StreamCode : std::uint8_t { plan_mismatch };
constexpr std::pair<std::string_view, StreamCode> kStreamCodes[] = {
    {"ai.plan_mismatch", StreamCode::plan_mismatch},
};

// Answers nullptr for a value that is not an object, so callers can look a key up without checking
// the kind first.
const Json* member(const Json& object, std::string_view key) {
  return object.kind == Kind::object ? object.find(key) : nullptr;
}

// The value at the object path `keys` below `object`, or nullptr.
const Json* at(const Json& object, std::initializer_list<std::string_view> keys) {
  const Json* v = &object;
  for (std::string_view key : keys) {
    v = member(*v, key);
    if (v == nullptr) return nullptr;
  }
  return v;
}

// Digits inside a string, or a number the parser filed under another kind, give nothing rather
// than a converted value.
std::optional<std::uint64_t> count_of(const Json* v) {
  if (v == nullptr || v->kind != Kind::unsigned_integer) return std::nullopt;
  return v->unsigned_integer;
}

std::optional<std::string> text_of(const Json* v) {
  if (v == nullptr || v->kind != Kind::string) return std::nullopt;
  return v->text;
}

}  // namespace

std::optional<AiCaps> parse_caps(const Json& answer) {
  // A missing version is an empty optional, which differs from 1, so it is refused just like a
  // wrong one.
  if (count_of(member(answer, "version")) != 1u) return std::nullopt;
  const Json* tabs = member(answer, "capabilities");
  if (tabs == nullptr) return std::nullopt;
  AiCaps caps;
  for (std::size_t i = 0; i < kTabCount; ++i) {
    const Json* entry = member(*tabs, kCapsTabs[i]);
    const std::optional<std::uint64_t> max = entry ? count_of(member(*entry, "inputMax")) : std::nullopt;
    // One unreadable limit refuses the whole answer; a zero left in its place would read as a
    // limit of no code points.
    if (!max) return std::nullopt;
    caps.input_max[i] = *max;
  }
  const std::optional<std::uint64_t> hint = count_of(at(*tabs, {"typeset", "hintMax"}));
  // A reported 0 is treated like an absent one: no limit on the request.
  if (hint && *hint > 0) caps.hint_max = hint;
  return caps;
}

std::uint64_t long_road_limit(AiTab tab, const std::optional<AiCaps>& caps) {
  return caps ? caps->input_max[static_cast<std::size_t>(tab)] : body_limit(tab);
}

std::uint64_t cloud_steps(const Json* steps) {
  if (steps == nullptr || steps->kind != Kind::array) return 0;
  std::uint64_t n = 0;
  for (const Json& step : steps->items) {
    const std::optional<std::string> kind = text_of(member(step, "kind"));
    if (kind != "rhythm_local") ++n;
  }
  return n;
}

bool AiConfirm::matches_target(const std::optional<std::string>& open_card, std::string_view text) const {
  return target_card && open_card && *target_card == *open_card && text == body;
}

std::optional<AiConfirm> read_plan_answer(const Json& answer, const std::optional<std::string>& card,
                                          std::string body) {
  AiConfirm c;
  c.steps = cloud_steps(member(answer, "steps"));
  // The token estimate wins whenever it is readable, even as 0; the character estimate is then not
  // consulted and the check below refuses the plan.
  if (const auto tokens = count_of(member(answer, "estMaxBillableTokens"))) {
    c.est_tokens = *tokens;
  } else if (const auto chars = count_of(member(answer, "estMaxBillableChars"))) {
    // Dividing the maximum first keeps the product from wrapping round to a small estimate. 1500
    // characters give 6000 tokens; a count too large to multiply gives the maximum.
    c.est_tokens = *chars > std::numeric_limits<std::uint64_t>::max() / 4 ? std::numeric_limits<std::uint64_t>::max()
                                                                          : *chars * 4;
  }
  c.plan_fp = text_of(member(answer, "planFingerprint")).value_or("");
  // Empty and 0 stand for "not given" here: every field the answer lacked has kept that value.
  if (c.plan_fp.empty() || c.steps == 0 || c.est_tokens == 0) return std::nullopt;
  c.target_card = card;
  // Counted before the body is moved away on the next line.
  c.chars = tessomar_common::utf8::count_chars(body);
  c.body = std::move(body);
  return c;
}

namespace {

// The message of the error object of `v`, as a phrase where the companion sent one.
i18n::Phrase said_of(const Json& v) {
  // The ready phrase is preferred to the bare message; with neither, the phrase is empty.
  std::optional<jobs::ErrorObject> error = jobs::read_error_object(v);
  if (!error) return {};
  if (error->text) return *error->text;
  return i18n::Phrase(error->message.value_or(""));
}

}  // namespace

StreamLine read_stream_line(std::string_view line) {
  StreamLine out;
  auto parsed = tessomar_common::strict_json::parse(line);
  if (!parsed || parsed->kind != Kind::object) return out;
  // Moved into the result before anything is looked up: the pointers below lead into out.value,
  // which has to stay put until they have been used.
  out.value = std::move(*parsed);
  const Json& v = out.value;
  const Json* event = member(v, "event");
  // The error object is looked for only when there is no `event` at all, so a line with both is
  // read as an event.
  if (event == nullptr) {
    const Json* error = member(v, "error");
    if (error == nullptr || error->kind != Kind::object) return out;
    out.kind = StreamLine::Kind::failure;
    const std::optional<std::string> code = text_of(member(*error, "code"));
    out.plan_mismatch = code && tessomar_common::value_of_word(kStreamCodes, *code) == StreamCode::plan_mismatch;
    out.message = said_of(v);
    return out;
  }
  const std::optional<std::string> name = text_of(event);
  out.kind = name ? tessomar_common::value_of_word(kEvents, *name).value_or(StreamLine::Kind::ignored)
                  : StreamLine::Kind::ignored;
  switch (out.kind) {
    case StreamLine::Kind::plan: {
      out.plan_fp = text_of(member(v, "planFingerprint")).value_or("");
      const Json* steps = member(v, "steps");
      // Left unset when `steps` is no array, so the run keeps the count from the confirmation; an
      // empty array does set it, to 0.
      if (steps != nullptr && steps->kind == Kind::array) out.planned = cloud_steps(steps);
      break;
    }
    case StreamLine::Kind::step: {
      out.billed = count_of(member(v, "billedTokens"));
      const Json* snapshot = member(v, "snapshot");
      if (snapshot != nullptr && snapshot->kind == Kind::object) out.snapshot = *snapshot;
      break;
    }
    case StreamLine::Kind::failed: out.message = said_of(v); break;
    default: break;
  }
  return out;
}

// [[0,40],[40,90]] gives 90. [[0,40],[50,90]] gives nothing, not 40: one gap discards the whole
// claim.
std::optional<std::uint64_t> covered_prefix(const Json* ranges) {
  if (ranges == nullptr || ranges->kind != Kind::array) return std::nullopt;
  std::uint64_t end = 0;
  for (const Json& range : ranges->items) {
    if (range.kind != Kind::array || range.items.size() < 2) return std::nullopt;
    const auto from = count_of(&range.items[0]);
    const auto to = count_of(&range.items[1]);
    if (!from || !to || *from != end) return std::nullopt;
    end = *to;
  }
  if (end == 0) return std::nullopt;
  return end;
}

std::string join_note(std::string_view lead, std::string_view details) {
  std::string out(lead);
  // In UTF-8 the last byte of a character outside ASCII is 0x80 or more; the full stop "。" ends in
  // 0x82, so no space follows it.
  if (!lead.empty() && !details.empty() && static_cast<unsigned char>(lead.back()) < 0x80) out.push_back(' ');
  out += details;
  return out;
}

PartialNote partial_note(std::string_view cause, const Json& event) {
  std::vector<std::string> details;
  const Json* missing = at(event, {"envelope", "artifacts", "imagery", "missingRanges"});
  if (missing != nullptr && missing->kind == Kind::array && !missing->items.empty()) {
    // The number told is how many ranges are missing, not how many characters they span.
    details.push_back(i18n::trf("ai.partial_imagery", {{"n", std::to_string(missing->items.size())}}));
  }
  if (text_of(at(event, {"envelope", "artifacts", "summary", "status"})) == "missing") {
    details.emplace_back(i18n::tr("ai.partial_summary"));
  }
  if (const auto covered = covered_prefix(at(event, {"envelope", "artifacts", "spans", "coveredRanges"}))) {
    details.push_back(i18n::trf("ai.partial_covered", {{"x", std::to_string(*covered)}}));
  }
  PartialNote out{std::string(cause), {}};
  for (std::size_t i = 0; i < details.size(); ++i) {
    if (i > 0) out.details += "\u00b7";
    out.details += details[i];
  }
  return out;
}

bool has_completed_step(const Json& event) {
  const Json* steps = at(event, {"envelope", "steps"});
  if (steps == nullptr || steps->kind != Kind::array) return false;
  for (const Json& step : steps->items) {
    if (text_of(member(step, "status")) == "completed") return true;
  }
  return false;
}

// Gives 200 ms for 0, 1600 for 3, 25600 for 7, and for 8 the doubled 51200 cut to 30000. The loop
// stops once the cap is passed, so a large `n` cannot overflow the wait.
std::chrono::milliseconds release_wait(std::size_t n) {
  constexpr std::chrono::milliseconds kFirst{200};
  constexpr std::chrono::milliseconds kMost{30000};
  std::chrono::milliseconds wait = kFirst;
  for (std::size_t i = 0; i < n && wait < kMost; ++i) wait *= 2;
  return std::min(wait, kMost);
}

// A generation no longer in the set counts as released, which is how polling ends after
// force_release has emptied it. A missing latch means not yet reaped.
bool release_reaped_run(std::set<std::uint64_t>& retiring, std::uint64_t gen,
                        const std::shared_ptr<tessomar_common::process::ReapLatch>& latch) {
  if (!retiring.contains(gen)) return true;
  if (!latch || !latch->is_set()) return false;
  retiring.erase(gen);
  return true;
}

// Process and generation together keep apart two windows' runs and two runs of one window: process
// 412, run 7 gives "ai-long-412-7.txt".
fs::path long_run_file(const fs::path& tmp_dir, long pid, std::uint64_t gen) {
  return tmp_dir / (std::string(kFilePrefix) + std::to_string(pid) + "-" + std::to_string(gen) +
                    std::string(kFileSuffix));
}

Status write_private_file(const fs::path& file, std::string_view body) {
  const fs::path dir = file.parent_path();
  if (auto made = tessomar_common::make_private_dirs(dir); !made) return made;
  // The folder must be ours and a real folder: a link put there would send the text elsewhere.
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and report on its target.
  if (::lstat(dir.c_str(), &st) != 0) return Error::sys(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return Error::sys(ENOTDIR);
  // A folder that existed already may have had wider permissions.
  if (::chmod(dir.c_str(), 0700) != 0) return Error::sys(errno);
  // O_EXCL below refuses an existing name, so a leftover has to go first; finding none is the
  // usual case and no error.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return Error::sys(errno);
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return Error::sys(errno);
  // The umask may only take bits away; the mode is made exact all the same.
  if (::fchmod(fd.get(), 0600) != 0) return Error::sys(errno);
  if (auto written = tessomar_common::write_all(fd.get(), body); !written) return written;
  // Closing can report a write that failed late, so its status is the function's. A failure after
  // the file was created can leave part of the text on disk, which the caller removes.
  return tessomar_common::close_checked(fd);
}

void sweep_stale_files(const fs::path& tmp_dir, fs::file_time_type now) {
  std::error_code ec;
  fs::directory_iterator it(tmp_dir, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!tessomar_common::utf8::is_valid(name) || !name.starts_with(kFilePrefix) || !name.ends_with(kFileSuffix))
      continue;
    std::error_code time_ec;
    const fs::file_time_type modified = fs::last_write_time(entry.path(), time_ec);
    // A time later than `now` gives no usable age, so the file stays.
    if (time_ec || modified > now) continue;
    // The name does not show whether its run is still going, so age alone decides: 23 hours old
    // stays, 25 hours old goes.
    if (now - modified > kStaleAfter) fs::remove(entry.path(), time_ec);
  }
}

}  // namespace tessomar_desktop::ai

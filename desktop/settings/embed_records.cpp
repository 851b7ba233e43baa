/*
 * Turns the companion's JSON about the embedding model into small records, and those records into
 * the buttons, ids and sentences of the settings group. read_model_state and read_download_line
 * report no errors of their own: an answer they cannot make out becomes the unreachable state, or
 * a line of kind other. The ModelState then goes to buttons_for, download_total and state_line,
 * the first and last of which also take the running download into account. Nothing is kept between
 * calls here, so the caller holds the last state and the download counts.
 */
#include "desktop/settings/embed_records.h"

#include "common/answer_record.h"
#include "common/strict_json.h"
#include "common/wire_words.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"
#include "desktop/settings/engine_records.h"

namespace tessomar_desktop::embed {

namespace sj = tessomar_common::strict_json;
namespace wire = tessomar_common::wire;
using Kind = jobs::Value::Kind;

namespace {

// Calls itself for nested values and appends everything to the one string. An object holds its
// keys and values in two parallel vectors, so keys[i] must name items[i] and both must stay the
// same length.
void put_value(std::string& out, const jobs::Value& v) {
  switch (v.kind) {
    case Kind::null: out += "null"; break;
    case Kind::boolean: out += v.boolean ? "true" : "false"; break;
    case Kind::integer: out += std::to_string(v.integer); break;
    case Kind::unsigned_integer: out += std::to_string(v.unsigned_integer); break;
    // These two kinds are written from their stored text, so no digits are lost by going through a
    // number type here.
    case Kind::wide_integer:
    case Kind::floating: out += v.text; break;
    case Kind::string: sj::append_quoted(out, v.text); break;
    case Kind::array:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        put_value(out, v.items[i]);
      }
      out += ']';
      break;
    case Kind::object:
      out += '{';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        sj::append_quoted(out, v.keys[i]);
        out += ':';
        put_value(out, v.items[i]);
      }
      out += '}';
      break;
  }
}

// A missing field, a string, a fraction or any other kind counts as 0, which the texts below treat
// as "size not known" and not as an empty file.
std::uint64_t count_or_zero(const jobs::Value* v) {
  return v != nullptr && v->kind == Kind::unsigned_integer ? v->unsigned_integer : 0;
}


}  // namespace

std::string compact_json(const jobs::Value& value) {
  std::string out;
  put_value(out, value);
  return out;
}

ModelState read_model_state(const jobs::Value& value) {
  // The kind is tested before the lookup, so an answer that is no object at all simply falls
  // through to the last return.
  const jobs::Value* state = value.kind == Kind::object ? value.find("state") : nullptr;
  if (state != nullptr && state->is_string()) {
    if (state->text == wire::kModelReady) return {ModelState::Kind::ready, 0, 0, {}};
    if (state->text == wire::kModelMissing) return {ModelState::Kind::missing, 0, count_or_zero(value.find(wire::kBytesTotal)), {}};
    if (state->text == wire::kModelBroken) {
      // Both forms of the reason are kept: state_line prefers the phrase and falls back to the
      // plain text, which is left empty when it is absent or not a string.
      const jobs::Value* why = value.find(wire::kWhy);
      const jobs::Value* phrased = value.find("why_text");
      return {ModelState::Kind::broken, 0, 0, why != nullptr && why->is_string() ? why->text : std::string(),
              phrased != nullptr ? i18n::read_phrase(*phrased) : std::nullopt};
    }
    if (state->text == wire::kModelPartial) {
      return {ModelState::Kind::partial, count_or_zero(value.find(wire::kBytesPresent)), count_or_zero(value.find(wire::kBytesTotal)), {}};
    }
  }
  // Reached for an unknown state word as well as for an answer of the wrong shape. The whole
  // answer goes along as text because state_line shows it as the reason.
  return {ModelState::Kind::unreachable, 0, 0, compact_json(value)};
}

// A line that does not parse, or is not an object, keeps the default kind other. For example
// {"event":"progress","got":5} gives progress with got 5 and total 0.
DownloadLine read_download_line(std::string_view line) {
  tessomar_common::Result<jobs::Value> parsed = sj::parse(line);
  DownloadLine out;
  if (!parsed || parsed->kind != Kind::object) return out;
  // The error test comes before the event test, so an error with a code wins whatever else the
  // line holds. An error object without a code is not taken as an error here.
  if (const std::optional<jobs::ErrorObject> error = jobs::read_error_object(*parsed); error && error->code) {
    out.kind = DownloadLine::Kind::error;
    out.code = *error->code;
    return out;
  }
  const jobs::Value* event = parsed->find("event");
  if (event != nullptr && event->is_string() && event->text == "progress") {
    out.kind = DownloadLine::Kind::progress;
    out.got = count_or_zero(parsed->find("got"));
    out.total = count_or_zero(parsed->find("total"));
  }
  return out;
}

i18n::Phrase download_failed_text(const std::optional<std::string>& code) {
  Failure failure;
  failure.code = code;
  // The code is wrapped in a Failure so that jobs::code_of does the mapping. With no result, each
  // comparison below is false and the general sentence at the end is used.
  const std::optional<jobs::Code> said = jobs::code_of(failure);
  if (said == jobs::Code::ai_need_login) return i18n::Phrase::of("embed.download_needs_login");
  if (said == jobs::Code::model_bad_checksum) return i18n::Phrase::of("embed.download_bad_file");
  if (said == jobs::Code::model_size_mismatch) return i18n::Phrase::of("embed.download_wrong_size");
  return i18n::Phrase::of("embed.download_failed");
}

std::uint64_t download_total(const ModelState& state) {
  return state.kind == ModelState::Kind::partial || state.kind == ModelState::Kind::missing ? state.total : 0;
}

std::vector<Button> buttons_for(const ModelState& state, bool downloading) {
  // A running download overrides the state, which may still be the one read before the download
  // began.
  if (downloading) return {Button::cancel};
  switch (state.kind) {
    case ModelState::Kind::unknown: return {};
    case ModelState::Kind::missing:
    case ModelState::Kind::unreachable: return {Button::download};
    case ModelState::Kind::partial: return {Button::resume, Button::remove};
    case ModelState::Kind::ready: return {Button::remove};
    case ModelState::Kind::broken: return {Button::redownload, Button::remove};
  }
  // The switch covers every kind, so this is reached only by a value outside the enum.
  return {};
}

const char* button_id(Button button) {
  switch (button) {
    case Button::download: return "embed-download";
    case Button::resume: return "embed-resume";
    case Button::redownload: return "embed-redownload";
    case Button::cancel: return "embed-cancel";
    case Button::remove: return "embed-remove";
  }
  return "";
}

const char* button_label_key(Button button) {
  switch (button) {
    case Button::download: return "embed.download";
    case Button::resume: return "embed.resume";
    case Button::redownload: return "embed.redownload";
    case Button::cancel: return "embed.cancel";
    case Button::remove: return "embed.remove";
  }
  return "";
}

std::string state_line(const ModelState& state, const std::optional<std::pair<std::uint64_t, std::uint64_t>>& download) {
  using engines::size_text;
  // The counts choose the sentence: {0, 0} is "starting", {3145728, 0} tells only the 3.0 MB that
  // came, and {3145728, 10485760} gives 3.0 MB of 10.0 MB.
  if (download) {
    const auto [got, total] = *download;
    if (total > 0) return i18n::trf("embed.downloading", {{"got", size_text(got)}, {"total", size_text(total)}});
    if (got > 0) return i18n::trf("embed.downloading_so_far", {{"got", size_text(got)}});
    return std::string(i18n::tr("embed.downloading_starting"));
  }
  switch (state.kind) {
    case ModelState::Kind::unknown: return std::string(i18n::tr("embed.state_unknown"));
    case ModelState::Kind::missing:
      if (state.total == 0) return std::string(i18n::tr("embed.state_missing_unsized"));
      return i18n::trf("embed.state_missing", {{"size", size_text(state.total)}});
    case ModelState::Kind::partial:
      // A total of 0 means the companion gave no usable count, so the sentence without a total is
      // used.
      if (state.total == 0) return i18n::trf("embed.state_partial_unsized", {{"got", size_text(state.got)}});
      return i18n::trf("embed.state_partial", {{"got", size_text(state.got)}, {"total", size_text(state.total)}});
    case ModelState::Kind::ready: return std::string(i18n::tr("embed.state_ready"));
    // The phrase is turned into words at this point, not when the answer was read.
    case ModelState::Kind::broken: return i18n::trf("embed.state_broken", {{"why", state.why ? state.why->text() : state.text}});
    case ModelState::Kind::unreachable: return i18n::trf("embed.state_unreachable", {{"why", state.text}});
  }
  return {};
}

jobs::Args status_args() { return {"--json", "model", "status"}; }
jobs::Args download_args() { return {"--json", "model", "download"}; }
jobs::Args remove_args() { return {"--json", "model", "remove"}; }
jobs::Args rebuild_all_args() { return {"--json", "index", "--ai", "--all"}; }

}  // namespace tessomar_desktop::embed

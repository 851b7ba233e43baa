/*
 * Holds the engine panel's rules without sending anything: the readers check the companion's JSON
 * field by field, the panel functions move an EnginePanel from one situation to the next, and the
 * rest builds command arguments and short texts. A switch passes from engine_clicked through
 * switch_clicked to finish_switch, and a test starts in begin_test, with a probe's answer stored
 * by file_probe. The panel's generation counters tie these together: raising one marks the
 * requests sent under the old number as stale, and the caller must compare numbers before applying
 * an answer.
 */
#include "desktop/settings/engine_records.h"

#include <cmath>
#include <cstdio>

#include "common/answer_record.h"
#include "common/utf8.h"
#include "common/wire_words.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::engines {

namespace sj = tessomar_common::strict_json;
namespace wire = tessomar_common::wire;
using tessomar_common::Error;
using tessomar_common::Result;

namespace {

// A measurement: any JSON number as a 32-bit float; absent and null read as none.
Result<std::optional<float>> optional_number(const sj::Record& record, std::string_view field) {
  const jobs::Value* v = record.get(field);
  if (v == nullptr || v->kind == jobs::Value::Kind::null) return std::optional<float>();
  const std::optional<double> n = sj::number_if(record, field);
  // A value that is present but yields no number, such as a string, fails the record instead of
  // passing as "not measured".
  if (!n) return record.type_error(field, *v, "a number");
  return std::optional<float>(static_cast<float>(*n));
}

}  // namespace

// Only which is required. The first field of a wrong type ends the reading with its error, which
// file_probe then shows as the reason.
Result<Probe> read_probe(const jobs::Value& value) {
  Result<sj::Record> record = sj::answer_record(value, "Probe", {"which", "url", "model", "latency_ms", "why"});
  if (!record) return std::move(record).error();
  Probe probe;
  Result<std::string> which = record->required_string("which");
  if (!which) return std::move(which).error();
  probe.which = std::move(*which);
  // Pairs each field name with the member it fills, so the three optional texts share one reading
  // loop.
  const std::pair<const char*, std::optional<std::string>*> texts[] = {
      {"url", &probe.url}, {"model", &probe.model}, {"why", &probe.why}};
  for (const auto& [field, slot] : texts) {
    Result<std::optional<std::string>> text = record->optional_string(field);
    if (!text) return std::move(text).error();
    *slot = std::move(*text);
  }
  Result<std::optional<std::uint64_t>> latency = record->optional_u64("latency_ms");
  if (!latency) return std::move(latency).error();
  probe.latency_ms = *latency;
  return probe;
}

// job and installed are required in each entry, while the model and both measurements may be
// absent. A job that was never timed therefore reads well, and speed_text gives an empty string
// for it.
Result<std::vector<Ability>> read_abilities(const jobs::Value& value) {
  return sj::read_list(value, [](const jobs::Value& item) -> Result<Ability> {
    Result<sj::Record> record = sj::answer_record(item, "Ability", {wire::kJob, wire::kModel, wire::kInstalled, wire::kTokensPerSecond, wire::kMsPerPiece});
    if (!record) return std::move(record).error();
    Ability ability;
    Result<std::string> job = record->required_string(wire::kJob);
    if (!job) return std::move(job).error();
    ability.job = std::move(*job);
    Result<std::optional<std::string>> model = record->optional_string(wire::kModel);
    if (!model) return std::move(model).error();
    ability.model = std::move(*model);
    Result<bool> installed = record->required_bool(wire::kInstalled);
    if (!installed) return std::move(installed).error();
    ability.installed = *installed;
    Result<std::optional<float>> tps = optional_number(*record, wire::kTokensPerSecond);
    if (!tps) return std::move(tps).error();
    ability.tokens_per_second = *tps;
    Result<std::optional<float>> ms = optional_number(*record, wire::kMsPerPiece);
    if (!ms) return std::move(ms).error();
    ability.ms_per_segment = *ms;
    return ability;
  });
}

// Gives a situation only when the answer is complete for its state: a running application must
// come with its address, and an unknown state word gives nothing.
std::optional<LocalSituation> read_local_situation(const jobs::Value& value) {
  Result<sj::Record> record = sj::answer_record(value, "LocalSituation", {"state", wire::kVersion, wire::kAddress});
  if (!record) return std::nullopt;
  const std::optional<std::string> state = sj::text_if(*record, "state");
  Result<std::optional<std::string>> version = record->optional_string(wire::kVersion);
  if (!state || !version) return std::nullopt;
  LocalSituation out;
  // Relies on a new LocalSituation standing for "not installed"; a version sent along with this
  // state is dropped.
  if (*state == wire::kNotInstalled) return out;
  out.version = std::move(*version);
  if (*state == wire::kInstalledNotRunning) {
    out.state = LocalSituation::State::installed_not_running;
    return out;
  }
  if (*state != wire::kRunning) return std::nullopt;
  std::optional<std::string> address = sj::text_if(*record, wire::kAddress);
  if (!address) return std::nullopt;
  out.state = LocalSituation::State::running;
  out.address = std::move(*address);
  return out;
}

// Records the choice that waits for confirmation and returns whether a redraw is needed. With
// local in use and cloud waiting, a click on local withdraws cloud and returns true; another click
// on local returns false.
bool engine_clicked(EnginePanel& panel, const std::string& engine) {
  if (panel.current_engine == engine) {
    const bool had = panel.pending_choice.has_value();
    panel.pending_choice.reset();
    return had;
  }
  panel.pending_choice = engine;
  return true;
}

std::optional<Generation> switch_clicked(EnginePanel& panel, const std::string& engine) {
  // Answers still on their way describe the panel before the switch, so all four kinds of request
  // are made stale at once. Their callbacks will now return early, which is why the loading and
  // testing marks must be cleared here.
  panel.status_generation += 1;
  panel.local_generation += 1;
  panel.abilities_generation += 1;
  panel.test_generation += 1;
  panel.status_loading = false;
  panel.testing = false;
  panel.speed_job.reset();
  panel.status_error.reset();
  panel.probe_results.clear();
  // Only the newest click is remembered: cloud and then local during one running switch leaves
  // just local queued. No number is given out, which tells the caller to send nothing yet.
  if (panel.switching) {
    panel.queued_target = engine;
    panel.switch_target = engine;
    return std::nullopt;
  }
  panel.switch_generation += 1;
  panel.switching = true;
  panel.switch_target = engine;
  return panel.switch_generation;
}

std::optional<SwitchEnd> finish_switch(EnginePanel& panel, const std::string& engine, Generation generation,
                                       bool ok) {
  // Only the answer to the newest switch may end it; for any other the panel stays untouched.
  if (panel.switch_generation != generation) return std::nullopt;
  SwitchEnd end;
  panel.switching = false;
  panel.switch_target.reset();
  // current_engine changes only here, after the companion agreed. A failed switch leaves the
  // engine that was in use.
  if (ok) {
    panel.current_engine = engine;
    if (engine == kLocal) {
      end.read_abilities = true;
    } else {
      panel.local_abilities.clear();
      end.empty_abilities = true;
    }
  } else {
    panel.test_generation += 1;
    panel.testing = false;
    panel.speed_job.reset();
  }
  // The queued engine starts whether or not the finished switch succeeded. switching is turned on
  // again under a new number, and the caller must send next with exactly that number.
  if (std::optional<std::string> queued = std::exchange(panel.queued_target, std::nullopt)) {
    panel.switch_generation += 1;
    panel.switching = true;
    panel.switch_target = *queued;
    end.next = std::pair{std::move(*queued), panel.switch_generation};
    return end;
  }
  // Not reached when another switch follows, so read_local stays at its default in that case.
  end.read_local = ok && panel.current_engine == kLocal;
  return end;
}

// Picks the engine to highlight, the strongest evidence first: a running switch's target, then
// nothing if the status failed, then the engine in use, then nothing while loading, and last a
// guess from the probes.
std::optional<std::string> lit_engine(const EnginePanel& panel) {
  if (panel.switching && panel.switch_target) return panel.switch_target;
  if (panel.status_error) return std::nullopt;
  if (panel.current_engine) return panel.current_engine;
  if (panel.status_loading) return std::nullopt;
  std::optional<std::string> reached;
  int count = 0;
  for (const auto& [name, probe] : panel.probe_results) {
    // Only a probe with a latency counts as reached. If just local has one, local is lit; if both
    // engines or neither have one, the choice falls to cloud.
    if (name.empty() || !probe.latency_ms) continue;
    reached = name;
    count += 1;
  }
  if (count == 1) return reached;
  return std::string(kCloud);
}

// Clears the old results and raises the counter even when it returns false, so a refused test
// still voids an earlier one and the caller has to redraw.
bool begin_test(EnginePanel& panel) {
  panel.speed_job.reset();
  panel.test_generation += 1;
  panel.probe_results.clear();
  panel.testing = !panel.switching;
  return panel.testing;
}

void apply_status(EnginePanel& panel, const Fallible<jobs::Value>& answer) {
  // The engine known so far is kept on failure, though lit_engine highlights none while the error
  // stands.
  if (!answer) {
    panel.status_error = answer.error().shown();
    return;
  }
  const jobs::Value& value = answer.value();
  const jobs::Value* engine = value.kind == jobs::Value::Kind::object ? value.find("default") : nullptr;
  if (engine != nullptr && engine->is_string()) {
    panel.current_engine = engine->text;
    panel.status_error.reset();
  } else if (engine != nullptr && engine->kind == jobs::Value::Kind::null) {
    panel.current_engine.reset();
    panel.status_error.reset();
  } else {
    panel.status_error = i18n::Phrase::of("engine.status_unreadable");
  }
}

void file_probe(EnginePanel& panel, const std::string& asked, const Fallible<jobs::Value>& answer) {
  Probe probe;
  std::string under = asked;
  if (answer) {
    Result<Probe> read = read_probe(answer.value());
    if (read) {
      probe = std::move(*read);
      // The name in the answer wins over the one asked for, so the result is stored under the
      // engine the companion says it tried.
      if (!probe.which.empty()) under = probe.which;
    } else {
      probe.why = i18n::trf("engine.probe_unreadable", {{"e", read.error().message()}});
    }
  } else if (!tessomar_common::utf8::trim(answer.error().message).empty()) {
    probe.why = answer.error().message;
  }
  // emplace does not replace an existing entry, so the old result has to be removed first.
  panel.probe_results.erase(under);
  panel.probe_results.emplace(std::move(under), std::move(probe));
}

std::vector<Ability> abilities_of(const Fallible<jobs::Value>& answer) {
  if (!answer) return {};
  Result<std::vector<Ability>> list = read_abilities(answer.value());
  if (!list) return {};
  return std::move(*list);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> install_measure(const Fallible<jobs::Value>& answer) {
  if (!answer) return std::nullopt;
  Result<sj::Record> record = sj::answer_record(answer.value(), "InstallCheck", {"part_bytes", "bytes"});
  if (!record) return std::nullopt;
  const std::optional<std::uint64_t> part = sj::count_if(*record, "part_bytes");
  const std::optional<std::uint64_t> bytes = sj::count_if(*record, "bytes");
  // Both counts are needed, or the caller keeps its last ones. The pair has the order of
  // download_progress: what has come, then the whole size.
  if (!part || !bytes) return std::nullopt;
  return std::pair{*part, *bytes};
}

Fallible<void> install_failure(const Fallible<std::vector<jobs::Value>>& answer) {
  if (!answer) return answer.error();
  const std::vector<jobs::Value>& lines = answer.value();
  // Searches from the end for the last object with an event, and that one alone decides. Lines
  // without an event are skipped, so output after the final event does no harm.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->kind != jobs::Value::Kind::object) continue;
    const jobs::Value* event = it->find("event");
    if (event == nullptr) continue;
    if (event->is_string() && event->text == "completed") return {};
    const jobs::Value* why = it->find("why");
    if (why != nullptr && why->is_string()) return Failure::of(FailureKind::failed, why->text);
    // The deciding event gave no reason in words, so the general sentence below is used instead of
    // one from an earlier line.
    break;
  }
  return Failure::of(FailureKind::failed, i18n::Phrase::of("engine.install_no_reason"));
}

jobs::Args status_args() { return {"--json", "engine", "status"}; }
jobs::Args local_args() { return {"--json", "engine", "local"}; }
jobs::Args probe_args(const std::string& engine) { return {"--json", "engine", "probe", "--which", engine}; }
jobs::Args abilities_args() { return {"--json", "engine", "abilities"}; }
// The job comes from the companion's own list, as the value of `--only`, so it never reads as a flag.
jobs::Args speed_args(const std::string& job) { return {"--json", "engine", "abilities", "--speed", "--only", job}; }
jobs::Args use_args(const std::string& engine) { return {"--json", "engine", "use", engine}; }
jobs::Args install_check_args() { return {"--json", "engine", "install", "--check"}; }
jobs::Args install_args() { return {"--json", "engine", "install", "--ndjson"}; }

std::string size_text(std::uint64_t bytes) {
  // Wide enough for the largest 64-bit count, which prints as 17592186044416.0 MB.
  char out[32];
  // Kilobytes are cut off, not rounded: 1023 bytes give 0 KB and 1048575 give 1023 KB. From
  // 1048576 on, one decimal is shown, so 1572864 gives 1.5 MB.
  if (bytes < 1048576) {
    std::snprintf(out, sizeof out, "%llu KB", static_cast<unsigned long long>(bytes / 1024));
  } else {
    std::snprintf(out, sizeof out, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  }
  return out;
}

std::string speed_text(const Ability& ability) {
  const auto whole = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
  // A token speed is preferred over a time per segment when both are present. For 32.1 the text
  // gets t as 32 and c as 30, since 32.1 / 1.07 is 30.
  if (ability.tokens_per_second) {
    const double tps = *ability.tokens_per_second;
    return i18n::trf("engine.speed_tokens", {{"t", whole(tps)}, {"c", whole(tps / 1.07)}});
  }
  if (ability.ms_per_segment) return i18n::trf("engine.speed_segment", {{"ms", whole(*ability.ms_per_segment)}});
  return {};
}

}  // namespace tessomar_desktop::engines

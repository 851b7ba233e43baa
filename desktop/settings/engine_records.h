#pragma once
// The AI engine as the companion reports it, without Qt: the records of its `engine` answers, the
// rules that turn each answer (or failure) into the engine panel's state, and the panel's own state
// changes (an engine clicked, a switch asked for and ended, which engine lights up). The companion
// alone keeps which engine is in use; the window keeps nothing of it on disk.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::engines {

using namespace std::chrono_literals;

inline constexpr std::string_view kLocal = "local";
inline constexpr std::string_view kCloud = "cloud";

// The answer of a probe: the engine it is about, where it was reached, the model that answered, how
// long it took (present only when it answered) and why it did not.
struct Probe {
  std::string which;
  std::optional<std::string> url;
  std::optional<std::string> model;
  std::optional<std::uint64_t> latency_ms;
  std::optional<std::string> why;
};

// One job the local engine does, with its model and its measured speeds.
struct Ability {
  std::string job;
  std::optional<std::string> model;
  bool installed = false;
  std::optional<float> tokens_per_second;
  std::optional<float> ms_per_segment;
  bool operator==(const Ability&) const = default;
};

// Whether the local model application is installed and running, its version and where it serves.
struct LocalSituation {
  enum class State : std::uint8_t { not_installed, installed_not_running, running };
  State state = State::not_installed;
  std::optional<std::string> version;
  std::string address;  // only when running
  bool operator==(const LocalSituation&) const = default;
};

// Strict readers: one field of the wrong kind (or a negative or fractional latency) makes the
// record unreadable, with the reader's description of the problem.
tessomar_common::Result<Probe> read_probe(const jobs::Value& value);
tessomar_common::Result<std::vector<Ability>> read_abilities(const jobs::Value& value);
// None when `state` is missing or unknown, or a running engine names no address.
std::optional<LocalSituation> read_local_situation(const jobs::Value& value);

// The engine panel of the settings page's AI category; memory only.
struct EnginePanel {
  // The installer download runs: bytes received and its full size.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> download_progress;
  std::vector<Ability> local_abilities;
  std::optional<std::string> current_engine;
  std::optional<i18n::Phrase> status_error;
  std::optional<std::string> pending_choice;
  std::optional<std::string> speed_job;
  std::optional<i18n::Phrase> install_error;
  // A switch asked for while another runs; one slot, the last request wins.
  std::optional<std::string> queued_target;
  std::optional<std::string> switch_target;
  std::optional<LocalSituation> local_situation;
  // The last probe per engine; at most one entry, since each probe or speed test empties it.
  std::map<std::string, Probe> probe_results;
  // Each request of a kind takes the next number; only the answer carrying the newest is applied.
  // Probes and speed tests share one counter.
  Generation switch_generation = 0;
  Generation test_generation = 0;
  Generation status_generation = 0;
  Generation local_generation = 0;
  Generation abilities_generation = 0;
  // Each installer download takes the next number, so a poll left from an earlier download never
  // runs beside the new one's.
  Generation install_generation = 0;
  bool status_loading = false;
  bool switching = false;
  bool testing = false;
};

// An engine card is clicked: the engine in use withdraws the question asked, another engine is
// asked about. True when the panel changed.
bool engine_clicked(EnginePanel& panel, const std::string& engine);
// A switch is asked for: every answer under way but the switch's own is made to miss. The switch's
// generation to send with, or none when it waits behind the running one.
std::optional<Generation> switch_clicked(EnginePanel& panel, const std::string& engine);
// What the end of a switch leaves to do: a queued switch to send (with its generation), and which
// reads to start.
struct SwitchEnd {
  std::optional<std::pair<std::string, Generation>> next;
  bool read_abilities = false;
  bool read_local = false;
  bool empty_abilities = false;
};
// The switch to `engine` ended (`ok` when the companion took it); the answer of an older switch
// changes nothing (none).
std::optional<SwitchEnd> finish_switch(EnginePanel& panel, const std::string& engine, Generation generation,
                                       bool ok);
// The engine whose card lights up: a switch's target, none beside a status error, the engine in
// use, none while the status is read, else the one engine a probe reached, else "cloud".
std::optional<std::string> lit_engine(const EnginePanel& panel);
// Starts a probe or speed test: the older one's answer will miss and the probes shown go. False
// while a switch runs: nothing is sent then, and the cards do not wait on an answer that never comes.
bool begin_test(EnginePanel& panel);

// The status answer: the engine in use (null: none) or the error shown.
void apply_status(EnginePanel& panel, const Fallible<jobs::Value>& answer);
// The probe's answer, filed under its own engine when it names one, else under the one asked.
void file_probe(EnginePanel& panel, const std::string& asked, const Fallible<jobs::Value>& answer);
// The abilities answer as a list; empty for anything else.
std::vector<Ability> abilities_of(const Fallible<jobs::Value>& answer);
// The installer check's measurement: received and full bytes when both are counts.
std::optional<std::pair<std::uint64_t, std::uint64_t>> install_measure(const Fallible<jobs::Value>& answer);
// Done when the installer's last event line says it completed; else why the download failed (the
// call's own failure, the line's `why`, or that it gave none).
Fallible<void> install_failure(const Fallible<std::vector<jobs::Value>>& answer);

// The companion's argument vectors and time limits.
jobs::Args status_args();
jobs::Args local_args();
jobs::Args probe_args(const std::string& engine);
jobs::Args abilities_args();
jobs::Args speed_args(const std::string& job);
jobs::Args use_args(const std::string& engine);
jobs::Args install_check_args();
jobs::Args install_args();
inline constexpr std::chrono::seconds kShortLimit = 15s;
inline constexpr std::chrono::seconds kSpeedLimit = 90s;
inline constexpr std::chrono::seconds kCheckLimit = 30s;
inline constexpr std::chrono::seconds kInstallLimit = 900s;
// How often the installer download's progress is measured.
inline constexpr std::chrono::milliseconds kInstallPoll = 600ms;

// Texts of the engine section: a size ("500 KB", "286.1 MB"), a speed ("43 t/s（≈40 字/秒）" or
// "12 毫秒/段"; empty without a measurement).
std::string size_text(std::uint64_t bytes);
std::string speed_text(const Ability& ability);

}  // namespace tessomar_desktop::engines

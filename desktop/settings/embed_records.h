#pragma once
// The embedding model behind AI search as the companion reports it, without Qt: its state, the
// lines of its download stream, the texts of a failed download and the buttons each state offers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/jobs/jobs.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_desktop::embed {

using namespace std::chrono_literals;

// What the companion last said of the model. `got` belongs to a partial download and `total` to a
// partial or missing model (its size; 0 where the companion gave no count); `text` is a broken
// file's reason or, when the state cannot be read, what was answered (as compact JSON) or that
// nothing was.
struct ModelState {
  enum class Kind : std::uint8_t { unknown, missing, partial, ready, broken, unreachable };
  Kind kind = Kind::unknown;
  std::uint64_t got = 0;
  std::uint64_t total = 0;
  std::string text;
  // Why the file is broken, as the companion's phrase when it sent one (worded when shown).
  std::optional<i18n::Phrase> why = std::nullopt;
  bool operator==(const ModelState&) const = default;
};

// The state answer read: 没下载 (with 共), 下了一半 (with 已有字节 and 共), 就绪 and 坏了 (with
// 为什么, and why_text, its phrase); anything else is unreachable with the answer itself as its text.
ModelState read_model_state(const jobs::Value& value);
// A value printed as compact JSON, its keys in the order they came.
std::string compact_json(const jobs::Value& value);

// One line of the download stream: progress with its counts, an error with its code, or anything
// else (ignored).
struct DownloadLine {
  enum class Kind : std::uint8_t { progress, error, other };
  Kind kind = Kind::other;
  std::uint64_t got = 0;
  std::uint64_t total = 0;
  std::string code;
};
DownloadLine read_download_line(std::string_view line);
// What the note says after a download that did not end well: sign in first when the companion
// said the account was missing; that the file did not match when it came whole but was not the
// one the settings name, or when the source's file is not the size they say; else that what was
// downloaded is kept.
i18n::Phrase download_failed_text(const std::optional<std::string>& code);
// The size of the model's file to download, as far as it is known: a partial or missing model's
// total; 0 when unknown.
std::uint64_t download_total(const ModelState& state);

// The buttons of the embedding-model group, in the order shown.
enum class Button : std::uint8_t { download, resume, redownload, cancel, remove };
// A running download offers only Cancel; otherwise by state: none before the first answer, Download
// when missing or unreadable, Resume and Delete when partial, Delete when ready, Re-download and
// Delete when broken.
std::vector<Button> buttons_for(const ModelState& state, bool downloading);
// The element id and label key of a button.
const char* button_id(Button button);
const char* button_label_key(Button button);

// The state line: the download's progress while it runs (what has come so far, and of how much
// once the size is known), else the state's text. Sizes are written by `engines::size_text`.
std::string state_line(const ModelState& state, const std::optional<std::pair<std::uint64_t, std::uint64_t>>& download);

jobs::Args status_args();
jobs::Args download_args();
jobs::Args remove_args();
jobs::Args rebuild_all_args();
inline constexpr std::chrono::seconds kStatusLimit = 20s;
inline constexpr std::chrono::seconds kRemoveLimit = 30s;
inline constexpr std::chrono::seconds kRebuildLimit = 1800s;

}  // namespace tessomar_desktop::embed

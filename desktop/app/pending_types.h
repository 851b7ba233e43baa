#pragma once
// Records that `App` holds for features not built yet. Each is declared with the least content the
// window core needs; the feature that owns a record replaces its declaration here with its own
// header when it is built.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessomar_desktop {

// Records of the library, search and trash.
struct CorpusHit {};
struct ProjectMeta {};
struct TrashedProject {};
struct TrashedCard {};
struct ImportItem {};
// The projects page state; its sort order: recently edited 0, by name 1, most words 2.
struct ProjectBrowser {
  std::uint8_t sort = 0;
};
enum class TrashScope : std::uint8_t { none };
struct TrashMenuState {};
struct InitConfirm {};
struct BatchReceipt {};

// Records of the studio.
struct CaretPos {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};
struct ProjectWatcher {};
struct Moment {};
struct StatsState {};
struct Report {};

// Records of the AI panel, chat, engines, styles and preferences.
struct AiPanelState {};
struct AiCaps {};
struct PromptRow {};
struct ChatTurn {};
struct ChatSession {};
struct StyleRow {};
struct FontRow {};
template <class T>
struct ListOrFailure {
  std::vector<T> rows;
  std::optional<std::string> failure;
};
struct EmbedModelState {};
struct EnginePanel {};
struct PreferenceGroup {};
struct PendingDelete {};
enum class SettingsCategory : std::uint8_t {};

// Records of the account, cloud backup, rooms and self-update.
// The device code a sign-in waits on, as the companion reported it.
struct LoginPending {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
};
struct ChildProcess {};
struct SyncPane {};
enum class StatusWire : std::uint8_t { unknown };
struct SyncDialog {};
struct RoomStatus {};
struct RoomSession {};
struct JoinCollab {};
struct Release {};

// A record shown by a view that its feature defines (notice, history loading state, card marker).
struct PendingRecord {};

}  // namespace tessomar_desktop

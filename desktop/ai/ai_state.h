#pragma once
// The AI assistant panel of the card in the editor and its runs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

// One job's panel (check, polish, analysis, typeset); what it holds comes with the AI panel.
struct AiPanelState {};
// What the configured engine can do.
struct AiCaps {};
// One stored typesetting prompt.
struct PromptRow {};

struct AiState {
  bool panel_open = false;
  bool panel_opened = false;
  std::optional<AiPanelState> current;
  // The kept panel of each of the four jobs.
  std::array<std::optional<AiPanelState>, 4> panel_slots;
  std::unordered_map<std::string, std::string> run_tokens;
  std::optional<AiCaps> caps;
  std::uint32_t long_counter = 0;
  bool long_stopping = false;
  std::optional<std::vector<PromptRow>> typeset_prompts;
  Generation typeset_prompts_generation = 0;
  bool typeset_prompts_loading = false;
  bool typeset_prompts_loaded = false;
  bool typeset_prompt_saving = false;
};

}  // namespace tessomar_desktop

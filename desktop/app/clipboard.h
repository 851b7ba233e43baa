#pragma once
// Copying a text to the system clipboard and confirming it arrived by reading it back.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessomar_desktop {

enum class CopyOutcome : std::uint8_t { Copied = 0, NoClipboard = 1, Mismatch = 2, Empty = 3 };

// Writes `text` as one plain-text item, reads the clipboard back and compares byte for byte. An
// empty text leaves the clipboard untouched. UI thread only.
CopyOutcome copy_text_checked(std::string_view text);

// The clipboard the copy uses; tests put a fake one here. Absent members mean the system's.
struct ClipboardAccess {
  std::function<void(const QString&)> write;
  // Nothing when the clipboard holds no text or cannot be read.
  std::function<std::optional<QString>()> read;
};
ClipboardAccess& clipboard_access();

}  // namespace tessomar_desktop

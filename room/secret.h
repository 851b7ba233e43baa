#pragma once
// The room key: 32 bytes wiped when dropped or moved from, never printed. The wiping containers it
// sits beside come from common/secret.h.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/secret.h"

namespace tessomar_room {

using tessomar_common::SecretBytes;
using tessomar_common::SecretText;
using tessomar_common::wipe;
using tessomar_common::wipe_text;
using tessomar_common::WipingAllocator;

// A 32-byte symmetric room key, wiped when dropped. Move-only: a move copies the bytes and wipes
// the source.
class SymKey {
 public:
  static constexpr std::size_t size = 32;
  SymKey() { bytes_.fill(0); }
  explicit SymKey(const unsigned char* from);
  SymKey(SymKey&& other) noexcept;
  SymKey& operator=(SymKey&& other) noexcept;
  SymKey(const SymKey&) = delete;
  SymKey& operator=(const SymKey&) = delete;
  ~SymKey();

  const std::array<std::uint8_t, size>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, size> bytes_;
};

}  // namespace tessomar_room

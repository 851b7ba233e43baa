/*
 * Keeps a room key in one place at a time by wiping the source of a move and the key itself on
 * destruction.
 */
#include "room/secret.h"

#include <cstring>

namespace tessomar_room {

// `from` must point to 32 readable bytes; they are copied, and wiping the source stays with the
// caller.
SymKey::SymKey(const unsigned char* from) { std::memcpy(bytes_.data(), from, size); }

SymKey::SymKey(SymKey&& other) noexcept : bytes_(other.bytes_) { wipe(other.bytes_.data(), size); }

SymKey& SymKey::operator=(SymKey&& other) noexcept {
  // Without this test a self-move would wipe the key it was meant to keep.
  if (this != &other) {
    bytes_ = other.bytes_;
    wipe(other.bytes_.data(), size);
  }
  return *this;
}

SymKey::~SymKey() { wipe(bytes_.data(), size); }

}  // namespace tessomar_room

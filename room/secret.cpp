#include "room/secret.h"

#include <openssl/crypto.h>

#include <cstring>

namespace tessomar_room {

void wipe(void* p, std::size_t n) {
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

void wipe_text(SecretText& text) {
  wipe(text.data(), text.size());
  text.clear();
}

void wipe_text(std::string& text) {
  wipe(text.data(), text.size());
  text.clear();
}

SymKey::SymKey(const unsigned char* from) { std::memcpy(bytes_.data(), from, size); }

SymKey::SymKey(SymKey&& other) noexcept : bytes_(other.bytes_) { wipe(other.bytes_.data(), size); }

SymKey& SymKey::operator=(SymKey&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    wipe(other.bytes_.data(), size);
  }
  return *this;
}

SymKey::~SymKey() { wipe(bytes_.data(), size); }

}  // namespace tessomar_room

#pragma once
// Sealing what goes to the backup folder: every blob, record and key written there is compressed
// with zstd and encrypted with AES-256-GCM, so the folder standing for the cloud holds nothing an
// outsider can read, and nothing changed there opens without the key noticing it.
//
// A sealed text is "TSMS" + a 12-byte random nonce + the 16-byte tag + the ciphertext of the
// zstd-compressed bytes. `context` is bound to it as associated data: a blob moved under another
// name, or a record of one account or generation copied over another's, does not open.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace tessomar_standin::cloud {

inline constexpr std::size_t kKeyBytes = 32;

// A 32-byte key, wiped when dropped.
class Key {
 public:
  Key() = default;
  // The first kKeyBytes bytes of `bytes` (which must hold that many).
  explicit Key(std::string_view bytes);
  static Key random();
  // A key of its own for one purpose (`label`), derived so that no two purposes share a key.
  Key derive(std::string_view label) const;
  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }
  bool empty() const { return bytes_.empty(); }

 private:
  tessomar_common::SecretBytes bytes_;
};

// The sealed form of `plain`.
std::string seal(const Key& key, std::string_view plain, std::string_view context);
// The bytes sealed by `seal` with the same key and context; none when the text was changed, is
// cut short, or was sealed with another key or context.
std::optional<std::string> open(const Key& key, std::string_view sealed, std::string_view context);

// The settings of the memory-hard derivation of a key from a passphrase (scrypt), kept beside what
// the key seals so that a later reader derives the same key.
struct PassphraseKdf {
  std::uint64_t n = 0;  // the cost: a power of two
  std::uint32_t r = 0;
  std::uint32_t p = 0;
  std::string salt;     // random bytes
};
// Settings for a new derivation: a fresh salt, and a cost of 32 MiB of memory.
PassphraseKdf fresh_kdf();
// Whether settings read from a file are ones this program derives with: a cost that is a power of
// two, memory and work within bounds (a file someone else wrote must not make it run for ever).
bool kdf_bounded(const PassphraseKdf& kdf);
// The key derived from `passphrase` with scrypt under `kdf`; none when the derivation fails.
std::optional<Key> key_from_passphrase(std::string_view passphrase, const PassphraseKdf& kdf);

// HMAC-SHA-256 of `data` under `key`, in lowercase hex: the name a blob is stored under, so equal
// contents share one blob without the name telling anything about them.
std::string mac_hex(const Key& key, std::string_view data);

// Standard base64 with padding, and its strict reader (none for anything else).
std::string base64(std::string_view bytes);
std::optional<std::string> unbase64(std::string_view text);

}  // namespace tessomar_standin::cloud

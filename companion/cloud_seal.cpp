/*
 * Turns bytes into compressed, authenticated ciphertext and back, and supplies the keys, keyed
 * content names and base64 text used around that. A key is random, derived from another key by
 * label, or stretched from a passphrase with scrypt, and any of them can serve seal and open. seal
 * compresses and then encrypts; open undoes this in reverse, so both must agree on the byte layout
 * and the context. The functions that read outside input answer bad input with an empty optional.
 */
#include "companion/cloud_seal.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/hmac.h>
#include <zstd.h>

#include <cstdlib>
#include <memory>

#include "common/ident.h"

namespace tessomar_standin::cloud {

namespace {

constexpr std::string_view kMagic = "TSMS";
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;
constexpr int kZstdLevel = 3;
// What a sealed text may claim to unpack to: the largest attachment the backup takes, with room.
constexpr unsigned long long kMaxPlain = 1ull << 31;

// scrypt at N = 2^18, r = 8 (age's cost): 256 MiB and about a second per derivation on one core
// of a small machine, so a list of common passwords tried against a copied cloud folder costs an
// attacker that second per guess. Each key file keeps its own cost, so keys wrapped earlier at a
// lower one still open.
constexpr std::uint64_t kScryptN = 1u << 18;
constexpr std::uint32_t kScryptR = 8;
constexpr std::uint32_t kScryptP = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::uint64_t kMaxScryptN = 1u << 20;
constexpr std::uint32_t kMaxScryptR = 32;
constexpr std::uint32_t kMaxScryptP = 16;
// Equals 128 * 2^18 * 8 bytes, so the default cost sits exactly at this limit, and kMaxScryptN
// passes only with r of 1 or 2.
constexpr std::uint64_t kMaxScryptMemory = 256ull << 20;

struct KdfFree {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

// Frees the cipher context on every path, including the early returns in open.
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
// Points into the string's own buffer, so the string must have its final size before the pointer
// is taken, as seal does with `out`.
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

std::string compress(std::string_view plain) {
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), kZstdLevel);
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

std::optional<std::string> decompress(std::string_view packed) {
  // ZSTD_compress writes the content size into the frame header, so a frame without one did not
  // come from compress. The claimed size is checked before it decides the allocation below.
  const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxPlain) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  const std::size_t n = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
  if (ZSTD_isError(n) || n != out.size()) return std::nullopt;
  return out;
}

}  // namespace

Key::Key(std::string_view bytes) : bytes_(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kKeyBytes)) {}

Key Key::random() {
  std::string fresh = tessomar_common::random_bytes(kKeyBytes);
  Key key(fresh);
  tessomar_common::wipe_text(fresh);
  return key;
}

// HMAC-SHA-256 yields 32 bytes, exactly the kKeyBytes the Key constructor reads. The same key and
// label give the same result again, so a derived key need not be stored.
Key Key::derive(std::string_view label) const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), bytes_.data(), static_cast<int>(bytes_.size()), u(label), label.size(), out, &len);
  Key key(std::string_view(reinterpret_cast<const char*>(out), len));
  tessomar_common::wipe(out, sizeof out);
  return key;
}

std::string seal(const Key& key, std::string_view plain, std::string_view context) {
  std::string packed = compress(plain);
  std::string out(kMagic);
  out += tessomar_common::random_bytes(kNonce);
  out.append(kTag, '\0');
  // The ciphertext starts at 4 + 12 + 16 = 32: magic at 0, nonce at 4, tag at 16. The tag's place
  // is filled with zeros until encryption has finished.
  const std::size_t body = out.size();
  out.resize(body + packed.size());
  Cipher c(EVP_CIPHER_CTX_new());
  int len = 0;
  EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  // The nonce length has to be set after the cipher is chosen and before the nonce is given, hence
  // the two init calls.
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr);
  EVP_EncryptInit_ex(c.get(), nullptr, nullptr, u(key.bytes()), u(out) + kMagic.size());
  // A null output buffer makes this associated data: authenticated but not stored. It must come
  // before the text, and open must feed the same bytes.
  EVP_EncryptUpdate(c.get(), nullptr, &len, u(context), static_cast<int>(context.size()));
  EVP_EncryptUpdate(c.get(), u(out) + body, &len, u(packed), static_cast<int>(packed.size()));
  EVP_EncryptFinal_ex(c.get(), u(out) + body + len, &len);
  // The tag exists only after the final call; GCM adds no bytes there, so the ciphertext is as
  // long as `packed`.
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTag, u(out) + kMagic.size() + kNonce);
  return out;
}

std::optional<std::string> open(const Key& key, std::string_view sealed, std::string_view context) {
  const std::size_t body = kMagic.size() + kNonce + kTag;
  // The length check also keeps the subtraction below from wrapping around. A text of exactly 32
  // bytes passes, with an empty ciphertext.
  if (key.empty() || sealed.size() < body || sealed.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  std::string packed(sealed.size() - body, '\0');
  std::string tag(sealed.substr(kMagic.size() + kNonce, kTag));
  Cipher c(EVP_CIPHER_CTX_new());
  int len = 0;
  EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr);
  EVP_DecryptInit_ex(c.get(), nullptr, nullptr, u(key.bytes()), u(sealed) + kMagic.size());
  EVP_DecryptUpdate(c.get(), nullptr, &len, u(context), static_cast<int>(context.size()));
  if (EVP_DecryptUpdate(c.get(), u(packed), &len, u(sealed) + body, static_cast<int>(packed.size())) != 1)
    return std::nullopt;
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data());
  int tail = 0;
  // Here the tag is compared. Until this succeeds the decrypted bytes are unverified, so
  // decompress must not see them earlier.
  if (EVP_DecryptFinal_ex(c.get(), u(packed) + len, &tail) != 1) return std::nullopt;
  return decompress(packed);
}

PassphraseKdf fresh_kdf() {
  std::uint64_t n = kScryptN;
#ifdef TSM_TEST_SEAMS
  // Builds with tests let the tests wrap keys at a low cost ($TESSOMAR_STANDIN_SCRYPT_LOG_N, 1 to
  // 18), so they do not pay a second per derivation; a release build has no such knob.
  if (const char* log_n = std::getenv("TESSOMAR_STANDIN_SCRYPT_LOG_N")) {
    // Text that is no number reads as 0 and keeps the default; "10" gives n = 1024.
    const int bits = std::atoi(log_n);
    if (bits >= 1 && bits <= 18) n = std::uint64_t{1} << bits;
  }
#endif
  return PassphraseKdf{n, kScryptR, kScryptP, tessomar_common::random_bytes(kSaltBytes)};
}

bool kdf_bounded(const PassphraseKdf& kdf) {
  // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8. Zero would
  // pass that test too, hence the lower bound.
  const bool power_of_two = kdf.n >= 2 && (kdf.n & (kdf.n - 1)) == 0;
  // The limits on n and r are tested before the product, which then reaches at most 2^32 and
  // cannot overflow 64 bits.
  return power_of_two && kdf.n <= kMaxScryptN && kdf.r >= 1 && kdf.r <= kMaxScryptR && kdf.p >= 1 && kdf.p <= kMaxScryptP &&
         128 * kdf.n * kdf.r <= kMaxScryptMemory && kdf.salt.size() >= kSaltBytes && kdf.salt.size() <= 64;
}

std::optional<Key> key_from_passphrase(std::string_view passphrase, const PassphraseKdf& kdf) {
  if (!kdf_bounded(kdf)) return std::nullopt;
  std::unique_ptr<EVP_KDF, KdfFree> algorithm(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr));
  if (!algorithm) return std::nullopt;
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(algorithm.get()));
  if (!ctx) return std::nullopt;
  std::uint64_t n = kdf.n;
  std::uint32_t r = kdf.r, p = kdf.p;
  // OpenSSL counts its working blocks as well as the main 128 * n * r table, so settings at the
  // limit need this extra 1 MiB to be accepted.
  std::uint64_t maxmem = kMaxScryptMemory + (1u << 20);
  // OSSL_PARAM takes non-const pointers; the derivation only reads them.
  std::string pass(passphrase);
  std::string salt(kdf.salt);
  // The entries hold pointers to the locals above, which must stay alive and unwiped until the
  // derivation has run.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, pass.data(), pass.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
      OSSL_PARAM_construct_end()};
  unsigned char out[kKeyBytes];
  const bool ok = EVP_KDF_derive(ctx.get(), out, sizeof out, params) == 1;
  tessomar_common::wipe_text(pass);
  std::optional<Key> key;
  if (ok) key.emplace(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
  tessomar_common::wipe(out, sizeof out);
  return key;
}

// seal gives different bytes each time because of its random nonce, so a repeatable name has to
// come from a MAC over the data instead.
std::string mac_hex(const Key& key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.bytes().data(), static_cast<int>(key.bytes().size()), u(data), data.size(), out, &len);
  return tessomar_common::hex_of(out, len);
}

std::string base64(std::string_view bytes) {
  // Every started group of 3 bytes takes 4 characters: 5 bytes give 8. EVP_EncodeBlock also writes
  // a closing zero, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(u(out), u(bytes), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock skips surrounding white space by itself; this loop refuses it first.
  for (char ch : text) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' ||
                    ch == '/' || ch == '=';
    if (!ok) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(u(out), u(text), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (!text.empty() && text.back() == '=') --size;
  // "QQ==" decodes to 3 bytes, and the two padding signs cut that to 1, the letter A.
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

}  // namespace tessomar_standin::cloud

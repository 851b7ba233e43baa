#include "common/ident.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fd.h"
#include "common/notice.h"
#include "common/prefault.h"

namespace tessomar_common {

namespace {

// OpenSSL frees its tables from an exit handler, which can run while a worker thread is still
// hashing or drawing random bytes; that thread then rebuilds half a table and loses it, or reads a
// freed one. Asking for no exit handler before the first use keeps the tables for the whole life of
// the process, and the system takes them back with it.
[[maybe_unused]] const bool crypto_kept_until_exit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

void append_hex(std::string& out, const unsigned char* bytes, std::size_t len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t at = out.size();
  out.resize(at + 2 * len);
  for (std::size_t i = 0; i < len; ++i) {
    out[at + 2 * i] = kHex[bytes[i] >> 4];
    out[at + 2 * i + 1] = kHex[bytes[i] & 0xF];
  }
}

std::string hex_of(const unsigned char* bytes, std::size_t len) {
  std::string out;
  append_hex(out, bytes, len);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  const std::array<unsigned char, 32> digest = sha256_digest(bytes);
  return hex_of(digest.data(), digest.size());
}

namespace {

// EVP_sha256() names the algorithm only: every digest made with it looks the implementation up
// again under a lock all threads share, which took half the time of hashing a card and made
// threads hashing at once wait on each other. Looked up once, it is kept for the process's life
// (like the rest of OpenSSL's tables, see above).
const EVP_MD* sha256_algorithm() {
  static const EVP_MD* const md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return md;
}

}  // namespace

std::array<unsigned char, 32> sha256_digest(std::string_view bytes) {
  // One context per thread, set up again for each digest: making and freeing one per card cost
  // two allocations apiece.
  struct FreeCtx {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  thread_local const std::unique_ptr<EVP_MD_CTX, FreeCtx> ctx(EVP_MD_CTX_new());
  std::array<unsigned char, 32> digest;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256_algorithm(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr) != 1)
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
  return digest;
}

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), sha256_algorithm(), nullptr); }

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

void Sha256::add_number(std::uint64_t n) {
  unsigned char le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(n >> (8 * i));
  EVP_DigestUpdate(ctx_.get(), le, sizeof le);
}

void Sha256::add_sized(std::string_view bytes) {
  add_number(bytes.size());
  add(bytes);
}

std::array<unsigned char, 32> Sha256::digest() {
  std::array<unsigned char, 32> out{};
  EVP_DigestFinal_ex(ctx_.get(), out.data(), nullptr);
  return out;
}

std::string Sha256::hex() {
  const std::array<unsigned char, 32> out = digest();
  return hex_of(out.data(), out.size());
}

Result<std::string> sha256_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Error::sys(errno);
  Sha256 hash;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::sys(errno);
    if (n == 0) break;
    hash.add(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  return hash.hex();
}

namespace {

void fill_random(unsigned char* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) {
    // Without a working random source no identifier can be trusted to be unique.
    notice::post("fatal: the system's random source failed");
    std::abort();
  }
}

}  // namespace

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  fill_random(reinterpret_cast<unsigned char*>(out.data()), n);
  return out;
}

namespace {

std::string uuid_of(const char* b) {
  static const char* hex = "0123456789abcdef";
  char out[36];
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
    auto c = static_cast<unsigned char>(b[i]);
    if (i == 6) c = (c & 0x0F) | 0x40;
    if (i == 8) c = (c & 0x3F) | 0x80;
    out[at++] = hex[c >> 4];
    out[at++] = hex[c & 0xF];
  }
  return std::string(out, sizeof out);
}

}  // namespace

std::string uuid_v4() { return uuid_of(random_bytes(16).data()); }

void uuids_v4_in_order(std::size_t n, const std::function<void(std::size_t draw, std::string id)>& take) {
  // One draw of the source per few hundred ids: asking it for each id costs a system call
  // apiece, and one draw for all would pass every byte through a block as large as the draws.
  // An id's text orders as its bytes with the version and variant set, so the draws are sorted
  // as 16 bytes apiece instead of as 36-character texts.
  struct Draw {
    std::array<unsigned char, 16> bytes;
    std::uint32_t index;
  };
  std::vector<Draw> draws;
  draws.reserve(n);
  prefault(draws.data(), n * sizeof(Draw));
  constexpr std::size_t kPerDraw = 256;
  std::array<unsigned char, 16 * kPerDraw> bytes;
  for (std::size_t at = 0; at < n; at += kPerDraw) {
    const std::size_t count = std::min(kPerDraw, n - at);
    fill_random(bytes.data(), 16 * count);
    for (std::size_t i = 0; i < count; ++i) {
      Draw& d = draws.emplace_back();
      std::memcpy(d.bytes.data(), bytes.data() + 16 * i, 16);
      d.bytes[6] = (d.bytes[6] & 0x0F) | 0x40;
      d.bytes[8] = (d.bytes[8] & 0x3F) | 0x80;
      d.index = static_cast<std::uint32_t>(at + i);
    }
  }
  std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.bytes < b.bytes; });
  for (const Draw& d : draws) take(d.index, uuid_of(reinterpret_cast<const char*>(d.bytes.data())));
}

}  // namespace tessomar_common

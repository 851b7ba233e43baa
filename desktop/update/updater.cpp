/*
 * Reads an update manifest, decides whether it names a newer build for this platform, and brings
 * that build's archive into a staging folder. check() turns the manifest into a Release, which
 * download_and_verify() takes: it streams the archive to a temporary file while hashing it, then
 * compares size, checksum and signature before the file gets its final name. The network is
 * reached through the Net passed in, and failures come back as values. The only state kept between
 * calls is the replaceable release key, guarded by a mutex.
 */
#include "desktop/update/updater.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/failures.h"

namespace tessomar_desktop::updater {

namespace fs = std::filesystem;
namespace utf8 = tessomar_common::utf8;

namespace {

// Time limit for small text bodies: the manifest and the checksum file.
constexpr std::chrono::seconds kTextLimit{15};
constexpr std::chrono::seconds kDownloadLimit{300};
// 10 << 20 is 10485760 bytes, the most that is read of a text body.
constexpr std::size_t kMaxText = std::size_t{10} << 20;

// The public half of the release signing key.
constexpr unsigned char kReleaseKey[32] = {0x2a, 0x25, 0x99, 0x25, 0x25, 0x4e, 0x57, 0x27, 0xab, 0x8a, 0x9e,
                                           0xdc, 0xf2, 0xb1, 0x7e, 0xa7, 0x57, 0x70, 0x3c, 0x08, 0x98, 0x53,
                                           0x35, 0xe3, 0x24, 0x8c, 0x0b, 0x79, 0x9f, 0xd3, 0x39, 0xc3};

// Guards `g_test_key`, which may be set while another thread verifies.
std::mutex g_key_mutex;
std::string g_test_key;

// Returns a copy, so the caller works on without the lock. The length is given explicitly because
// raw key bytes need not end at a zero.
std::string release_key() {
  std::lock_guard lock(g_key_mutex);
  if (!g_test_key.empty()) return g_test_key;
  return std::string(reinterpret_cast<const char*>(kReleaseKey), sizeof kReleaseKey);
}

// One part of a version. "+7" gives 7; "+" alone is empty and "++7" fails at its second sign.
std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow before it is refused.
    // 4294967295 passes and 4294967296 does not.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Decodes hex digits of either case: "2aF0" gives the two bytes 0x2a and 0xf0. An odd length or a
// foreign character gives nothing, while an empty text gives an empty string, so callers check the
// length.
std::optional<std::string> hex_bytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]);
    const int lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// The first word of `text` (words end at Unicode white space), ASCII letters lowercased.
std::string first_word_lower(std::string_view text) {
  std::string word;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = utf8::next(text, pos);
    if (utf8::is_white_space(c)) {
      // White space before the word is skipped, and the first one after it ends the word: "AB12
      // name.tar" gives "ab12", which suits a checksum file that also names its archive.
      if (!word.empty()) break;
      continue;
    }
    word.append(text.substr(start, pos - start));
  }
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

}  // namespace

// Takes the text apart from the left, one part per round: "v1.+2.3" gives {1, 2, 3}. A suffix such
// as in "1.2.3-beta" makes the last part fail.
std::optional<Version> parse_ver(std::string_view text) {
  text = utf8::trim(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  Version out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    const std::optional<std::uint32_t> part = parse_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    out[i] = *part;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return out;
}

// Only a request that failed as such is reported as `err_request`. A reading error or a body above
// kMaxText counts as an answer that cannot be decoded.
Fallible<std::string> http_get_string(Net& net, const std::string& url) {
  Fetched got = net.get(url, kTextLimit, kMaxText);
  switch (got.failure) {
    case Fetched::Failure::none:
      break;
    case Fetched::Failure::request:
      return fail(FailureKind::failed, "update.err_request", got.detail);
    case Fetched::Failure::read:
    case Fetched::Failure::too_big:
    case Fetched::Failure::kept:
      return fail(FailureKind::unreadable, "update.err_decode", got.detail);
  }
  if (!utf8::is_valid(got.body)) return fail(FailureKind::unreadable, "update.err_decode", "invalid UTF-8");
  return std::move(got.body);
}

// Judges the version first and the platform entry after it, so a broken entry does not matter to a
// build that is already current. `server` must not end in a slash, as kManifestPath begins with
// one.
Fallible<CheckOutcome> check(Net& net, const std::string& server, std::string_view running) {
  Fallible<std::string> text = http_get_string(net, server + std::string(kManifestPath));
  if (!text) return std::move(text).error();
  // With exceptions off, invalid JSON comes back as a discarded value, which the next test turns
  // into a failure.
  const nlohmann::json manifest = nlohmann::json::parse(*text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return fail(FailureKind::unreadable, "update.err_manifest");
  const auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) return fail(FailureKind::unreadable, "update.err_manifest");
  const std::string& written = version->get_ref<const std::string&>();
  const std::optional<Version> newest = parse_ver(written);
  if (!newest) return fail(FailureKind::unreadable, "update.err_manifest");
  const std::optional<Version> current = parse_ver(running);
  // Arrays compare part by part as numbers, so 1.10.0 is newer than 1.9.9. An equal or older
  // manifest version is up to date. If `running` is no version, `current` is empty and the
  // manifest's version is taken as newer.
  if (current && !(*newest > *current)) return CheckOutcome{UpToDate{}};
  const auto entry = manifest.find(std::string(kPlatformKey));
  // A missing entry means the build is still to come; an entry of the wrong shape below is a
  // manifest failure.
  if (entry == manifest.end()) return CheckOutcome{PendingPlatform{written}};
  if (!entry->is_object()) return fail(FailureKind::unreadable, "update.err_manifest");
  const auto desktop = entry->find("desktop");
  if (desktop == entry->end() || !desktop->is_string() || desktop->get_ref<const std::string&>().empty()) {
    return fail(FailureKind::unreadable, "update.err_manifest");
  }
  Release release;
  release.version = written;
  release.url = desktop->get<std::string>();
  const auto sha = entry->find("desktop_sha256");
  // A blank checksum counts as none, which sends download_and_verify() to the separate checksum
  // file.
  if (sha != entry->end() && sha->is_string() && !utf8::is_blank(sha->get_ref<const std::string&>())) {
    release.sha256 = sha->get<std::string>();
  }
  const auto signature = entry->find("desktop_sig");
  // A missing signature does not fail the check; download_and_verify() refuses the release later.
  if (signature != entry->end() && signature->is_string()) release.signature = signature->get<std::string>();
  if (const auto size = entry->find("desktop_size"); size != entry->end()) {
    // The size sets the read limit and decides whether the author is asked, so a negative,
    // fractional or quoted one fails the manifest instead of passing as unnamed.
    if (!size->is_number_unsigned()) return fail(FailureKind::unreadable, "update.err_manifest");
    release.size = size->get<std::uint64_t>();
  }
  if (release.url.size() < 8 || release.url.compare(0, 8, "https://") != 0) {
    return fail(FailureKind::not_trusted, "update.err_insecure_url");
  }
  return CheckOutcome{Available{std::move(release)}};
}

// Each field is written as its byte length, a colon, the text and a line break: version "1.2.3"
// becomes "5:1.2.3". The signer must build identical bytes, so a change to the heading, the order
// or the spelling makes existing signatures fail.
std::string signed_message(std::string_view platform, const Release& release, std::string_view sha256_hex) {
  std::string out = "tessomar-update-entry\n";
  for (std::string_view field : {platform, std::string_view(release.version), std::string_view(release.url), sha256_hex}) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
    out += '\n';
  }
  return out;
}

// Returns false for malformed hex, a wrong length, an unusable key and a mismatch alike; the
// caller cannot tell them apart.
bool signature_ok(std::string_view signature_hex, std::string_view message) {
  const std::optional<std::string> signature = hex_bytes(signature_hex);
  // An Ed25519 signature is 64 bytes, so 128 hex digits.
  if (!signature || signature->size() != 64) return false;
  const std::string key = release_key();
  // The OpenSSL objects are held with their own free functions, so the early returns below release
  // them.
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here and the
  // whole message in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means verified: a mismatch gives 0, and other errors may give a negative value, which
  // would count as true in a plain test.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

void set_release_key_for_tests(std::string raw_public_key) {
  std::lock_guard lock(g_key_mutex);
  g_test_key = std::move(raw_public_key);
}

// Builds the name from the version and the ending of the address. With version "1.3.0" and a last
// path part "app.tar.gz?x=1", the query is cut off, the last dot leaves ".gz", and the name is
// "tessomar-update-1.3.0.gz".
StagingNames staging_names(const Release& release) {
  std::string_view last = release.url;
  if (const std::size_t slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  last = last.substr(0, last.find_first_of("?#"));
  std::string ext;
  if (const std::size_t dot = last.rfind('.'); dot != std::string_view::npos) {
    const std::size_t n = last.size() - dot - 1;
    // An ending of more than 12 characters, or a dot with nothing after it, is left out of the
    // name.
    if (n >= 1 && n <= 12) ext = std::string(last.substr(dot));
  }
  StagingNames names;
  // clear_staging() finds files by this prefix, so both must change together.
  names.final_name = "tessomar-update-" + release.version + ext;
  return names;
}

void clear_staging(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // Advancing with an error code makes a folder that stops being readable end the loop rather than
  // throw.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = utf8::lossy(it->path().filename().string());
    if (name.starts_with("tessomar-update-") || name.starts_with(".tessomar-update-")) {
      // Kept apart from `ec` and ignored: an entry that cannot be deleted does not hold up the
      // others.
      std::error_code remove_ec;
      fs::remove_all(it->path(), remove_ec);
    }
  }
}

// The bound itself still goes through: 268435456 bytes are fetched automatically, one byte more
// waits.
bool needs_authors_word(const Release& release) { return !release.size || *release.size > kAskAbove; }

// Works in a fixed order: folder, size limit, temporary file, stream, size, checksum, signature,
// publication. Each step returns at its first failure, and nothing stands under the final name
// until commit().
Fallible<fs::path> download_and_verify(Net& net, const Release& release, const fs::path& dir, std::size_t cap) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(FailureKind::not_written, "update.err_mkdir", errno_text(ec.value()));
  if (release.size && *release.size > cap) return fail(FailureKind::output_too_big, "update.err_too_big");
  // The named size has passed the test against `cap`, so it fits the cast. With a size of 5000 no
  // more than 5000 bytes are asked for, and without one `cap` is the limit.
  const std::size_t limit = release.size ? static_cast<std::size_t>(*release.size) : cap;
  const StagingNames names = staging_names(release);
  const fs::path target = dir / names.final_name;
  // The archive goes to a temporary file beside its final name, which it takes only once verified;
  // whatever refuses it before then takes the temporary file with it.
  tessomar_common::Result<tessomar_common::Folder> folder = tessomar_common::Folder::open(dir);
  // A folder that did not open hands its error on to `part`, so the one test below covers both
  // failures.
  tessomar_common::Result<tessomar_common::AtomicWriter> part =
      folder ? folder->begin_write(names.final_name) : tessomar_common::Result<tessomar_common::AtomicWriter>(folder.error());
  if (!part) return fail(FailureKind::not_written, "update.err_write", errno_text(part.error().errnum()));

  tessomar_common::Sha256 hash;
  i18n::Phrase write_error;
  Fetched got = net.stream(release.url, kDownloadLimit, limit, [&](std::string_view piece) {
    // Returning false stops the stream, which then reports `kept`. The cause is known only here,
    // so it is saved for that message.
    if (tessomar_common::Status wrote = part->append(piece); !wrote.ok()) {
      write_error = errno_text(wrote.error().errnum());
      return false;
    }
    hash.add(piece);
    return true;
  });
  switch (got.failure) {
    case Fetched::Failure::none:
      break;
    case Fetched::Failure::request:
      return fail(FailureKind::failed, "update.err_download", got.detail);
    case Fetched::Failure::read:
      return fail(FailureKind::failed, "update.err_read", got.detail);
    case Fetched::Failure::too_big:
      return fail(FailureKind::output_too_big, "update.err_too_big");
    case Fetched::Failure::kept:
      return fail(FailureKind::not_written, "update.err_write", write_error);
  }
  if (got.bytes > cap) return fail(FailureKind::output_too_big, "update.err_too_big");
  // The limit only stops a longer archive; one that ended early is caught here.
  if (release.size && got.bytes != *release.size) {
    return fail(FailureKind::not_trusted, "update.err_size",
                "want " + std::to_string(*release.size) + ", got " + std::to_string(got.bytes));
  }
  std::string expected_text;
  if (release.sha256) {
    expected_text = *release.sha256;
  } else {
    // Used only when the manifest names no checksum. The text may hold more than the checksum,
    // hence the first word below.
    Fallible<std::string> sidecar = http_get_string(net, release.url + ".sha256");
    if (!sidecar) return fail(FailureKind::not_trusted, "update.err_no_sha256");
    expected_text = std::move(*sidecar);
  }
  const std::string expected = first_word_lower(expected_text);
  if (expected.empty()) return fail(FailureKind::not_trusted, "update.err_empty_sha");
  // Computed from the pieces as they were written. It serves both the comparison and the signed
  // message, so the signature is checked against the archive that arrived.
  const std::string actual = hash.hex();
  if (expected != actual) return fail(FailureKind::not_trusted, "update.err_verify", "want " + expected + ", got " + actual);
  // The checksum may come from beside the archive; the signature over the whole entry is what ties
  // this archive to this version, this address and this platform.
  if (!release.signature || !signature_ok(*release.signature, signed_message(kPlatformKey, release, actual))) {
    return fail(FailureKind::not_trusted, "update.err_signature");
  }
  // The last step, since it gives the file its final name. `durable` has the data flushed to the
  // disk first, so the name does not stand for a half-written archive.
  if (tessomar_common::Status published = part->commit(/*durable=*/true); !published) {
    return fail(FailureKind::not_written, "update.err_finalize", errno_text(published.error().errnum()));
  }
  return target;
}

}  // namespace tessomar_desktop::updater

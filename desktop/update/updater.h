#pragma once
// The self-update's check and download, without Qt: the manifest read and judged against the
// running version, and the build archive downloaded, checked against its SHA-256 and the release
// signature, and published in the staging folder. Every failure comes back as a `Failure` whose text
// is in the interface language. All calls block and run off the UI thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/failure/failure.h"
#include "desktop/update/net.h"

namespace tessomar_desktop::updater {

// The manifest's key for the build of this platform.
#if defined(__x86_64__)
inline constexpr std::string_view kPlatformKey = "linux_x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kPlatformKey = "linux_aarch64";
#else
#error "no update platform key for this architecture"
#endif

// Where the manifest lives below the configured update server address.
inline constexpr std::string_view kManifestPath = "/tessomar/version.json";

// The largest build archive accepted (1 GiB).
inline constexpr std::size_t kMaxDownload = std::size_t{1} << 30;
// The largest build archive the automatic loop downloads without the author's word (256 MiB); a
// larger one, or one whose size the manifest does not name, waits for the author's download.
inline constexpr std::uint64_t kAskAbove = std::uint64_t{256} << 20;

using Version = std::array<std::uint32_t, 3>;

// major.minor.patch after trimming white space and any leading lowercase 'v's; each part one or more
// ASCII digits after an optional '+', within 32 bits. Nothing when the text is not such a version.
std::optional<Version> parse_ver(std::string_view text);

// The manifest's entry for this platform.
struct Release {
  // The manifest's `version` exactly as written.
  std::string version;
  // The archive's address; always begins with "https://".
  std::string url;
  // The expected SHA-256 as the manifest wrote it; none when absent or blank.
  std::optional<std::string> sha256;
  // The release signature (128 hex digits) as the manifest wrote it; none when absent.
  std::optional<std::string> signature;
  // The archive's size in bytes as the manifest names it (`desktop_size`); none when absent.
  std::optional<std::uint64_t> size;
};

// Whether the automatic loop leaves this release to the author: its size is unnamed or above
// kAskAbove.
bool needs_authors_word(const Release& release);

struct UpToDate {};
struct Available {
  Release release;
};
struct PendingPlatform {
  std::string version;
};
using CheckOutcome = std::variant<UpToDate, Available, PendingPlatform>;

// GET of a text body with a 15 s limit; failures become `update.err_request` / `update.err_decode`.
Fallible<std::string> http_get_string(Net& net, const std::string& url);

// Reads the manifest at `server` + kManifestPath and compares it with `running` (a version text).
Fallible<CheckOutcome> check(Net& net, const std::string& server, std::string_view running);

// The bytes the release signature covers: the platform key, the version as written, the address and
// the expected checksum (lowercase hex), each with its length so no field can run into the next.
std::string signed_message(std::string_view platform, const Release& release, std::string_view sha256_hex);

// Verifies an Ed25519 signature (hex) over `message` with the release key.
bool signature_ok(std::string_view signature_hex, std::string_view message);

// The release key built into the program (32 raw bytes). Tests sign with a key of their own and put
// its public half here; an empty text goes back to the built-in key.
void set_release_key_for_tests(std::string raw_public_key);

// The update file of the staging folder: the final archive's name (its temporary file while it
// downloads begins with the same words).
struct StagingNames {
  std::string final_name;
};
StagingNames staging_names(const Release& release);

// Deletes every entry of `dir` whose name begins with "tessomar-update-" or ".tessomar-update-";
// a missing folder and failed deletions are passed over silently.
void clear_staging(const std::filesystem::path& dir);

// Downloads the release's archive into `dir`, verifies it (its size against the manifest's, the
// checksum from the manifest or from `url + ".sha256"`, then the signature over the entry) and
// publishes it under its final name. The archive goes to a temporary file beside that name as it
// arrives (common/fs.h's AtomicWriter), hashed on the way, and is never held in memory; it is flushed
// to the disk before it takes the name. A size the manifest names above `cap` is refused before
// anything is fetched, and no more than the named size (else `cap`) is ever read. Every refusal
// removes the temporary file. The path of the verified archive. `cap` is the size limit (tests
// lower it).
Fallible<std::filesystem::path> download_and_verify(Net& net, const Release& release, const std::filesystem::path& dir,
                                                    std::size_t cap = kMaxDownload);

}  // namespace tessomar_desktop::updater

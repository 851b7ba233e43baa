// The manifest check and the download with its verification, over a network answering from a table.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/tests/release_fixture.h"
#include "desktop/update/tests/texts.h"

namespace tsm_update_test {
namespace {

// Tests version parsing, the manifest check, the staging names and the verified download without a
// real network. A `TableNet` holds the answers by address; a test fills it, calls `check` or
// `download_and_verify`, and compares the outcome or the failure's text in the current language.
// The download tests start from `served`, which gives a correctly signed release together with its
// answers, and then change one thing about it. Most of them also look at the folder afterwards,
// since a refusal must leave no archive and no partial file there.
const std::string kServer = "https://updates.example";
const std::string kManifest = kServer + std::string(kManifestPath);

// White space around the text is dropped, the wide space U+3000 included, then any number of small
// v's, but not a capital V. There must be exactly three parts, and each may carry one plus sign. A
// part has to fit 32 bits: 4294967295 is read, 4294967296 gives no version.
TEST(UpdateVersion, ParseVer) {
  struct Case {
    std::string text;
    std::optional<Version> want;
  };
  const Case cases[] = {
      {"0.4.18", Version{0, 4, 18}},
      {" 1.2.3\n", Version{1, 2, 3}},
      {"\u3000vv1.2.3", Version{1, 2, 3}},
      {"+1.+0.+9", Version{1, 0, 9}},
      {"4294967295.0.0", Version{4294967295u, 0, 0}},
      {"4294967296.0.0", std::nullopt},
      {"V1.2.3", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1.2a.3", std::nullopt},
      {"1..3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ver(c.text), c.want) << c.text;
}

TEST(UpdateCheck, OutcomesAndFailures) {
  const std::string platform(kPlatformKey);
  // The leading comma lets the entry follow the version field directly. The body is raw JSON, so a
  // case can also put a number or a string where an object belongs.
  auto entry = [&](std::string body) { return ",\"" + platform + "\":" + body; };
  struct Case {
    std::string manifest;
    std::string want;  // "up", "pending:<v>", "available", or the failure text
  };
  // The running version is 0.4.18 throughout. The version is judged first, so an equal or older
  // one is "up" even with a plain http address in its entry. A newer one without an entry for this
  // platform is pending, and only then do the address and size count. The https prefix is matched
  // in small letters only.
  const Case cases[] = {
      {"{\"version\":\"0.4.18\"}", "up"},
      {"{\"version\":\"0.4.9\"" + entry("7") + "}", "up"},  // parts compare as numbers; the entry is not read
      {"{\"version\":\"0.4.18\"" + entry("{\"desktop\":\"http://x\"}") + "}", "up"},
      {"{\"version\":\"v0.4.19\"}", "pending:v0.4.19"},
      {"{\"version\":\"1.0.0\",\"mac_x86_64\":{\"desktop\":\"https://x/a\"}}", "pending:1.0.0"},
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"https://x/a.tar.gz\"}") + "}", "available"},
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"http://x/a.tar.gz\"}") + "}", tr("update.err_insecure_url")},
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"HTTPS://x/a.tar.gz\"}") + "}", tr("update.err_insecure_url")},
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"\"}") + "}", tr("update.err_manifest")},
      {"{\"version\":\"0.5.0\"" + entry("\"https://x\"") + "}", tr("update.err_manifest")},
      {"{\"version\":\"V0.5.0\"}", tr("update.err_manifest")},
      {"{\"version\":0.5}", tr("update.err_manifest")},
      {"[\"0.5.0\"]", tr("update.err_manifest")},
      {"\"0.5.0\"", tr("update.err_manifest")},
      {"{\"version\":", tr("update.err_manifest")},
      // A size that is no count of bytes.
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"https://x/a\",\"desktop_size\":\"12\"}") + "}", tr("update.err_manifest")},
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"https://x/a\",\"desktop_size\":-1}") + "}", tr("update.err_manifest")},
      {"{\"version\":\"0.5.0\"" + entry("{\"desktop\":\"https://x/a\",\"desktop_size\":1.5}") + "}", tr("update.err_manifest")},
  };
  for (const Case& c : cases) {
    TableNet net;
    net.serve(kManifest, c.manifest);
    Fallible<CheckOutcome> got = check(net, kServer, "0.4.18");
    // Stays empty if the outcome is none of the three kinds, which matches no expected text and so
    // fails the case.
    std::string seen;
    if (!got) {
      seen = got.error().message;
    } else {
      const CheckOutcome& outcome = got.value();
      if (std::holds_alternative<UpToDate>(outcome)) seen = "up";
      if (auto* p = std::get_if<PendingPlatform>(&outcome)) seen = "pending:" + p->version;
      if (std::holds_alternative<Available>(outcome)) seen = "available";
    }
    EXPECT_EQ(seen, c.want) << c.manifest;
  }
}

TEST(UpdateCheck, ReleaseFieldsAsWritten) {
  TableNet net;
  net.serve(kManifest, "{\"version\":\" v1.0.0\",\"" + std::string(kPlatformKey) +
                           "\":{\"desktop\":\"https://x/b.tgz\",\"desktop_sha256\":\"  AB \",\"desktop_sig\":\"ff\","
                           "\"desktop_size\":1234}}");
  // The release is taken by value because the outcome it comes from is a temporary that ends with
  // this statement.
  const Release r = std::get<Available>(check(net, kServer, "0.4.18").value()).release;
  // The version and checksum keep their white space here; trimming is left to the code that uses
  // them, as the padded checksum in VerifiedArchiveIsPublished shows.
  EXPECT_EQ(r.version, " v1.0.0");
  EXPECT_EQ(r.url, "https://x/b.tgz");
  EXPECT_EQ(r.sha256, "  AB ");
  EXPECT_EQ(r.signature, "ff");
  EXPECT_EQ(r.size, 1234u);
  // A checksum of only white space counts as none.
  net.serve(kManifest, "{\"version\":\"1.0.0\",\"" + std::string(kPlatformKey) +
                           "\":{\"desktop\":\"https://x/b\",\"desktop_sha256\":\" \\t\"}}");
  EXPECT_FALSE(std::get<Available>(check(net, kServer, "0.4.18").value()).release.sha256);
}

TEST(UpdateCheck, RequestAndDecodeFailures) {
  TableNet net;
  // Nothing has been served yet, so the table answers with a 404, which counts as a failed request
  // and not as a bad manifest.
  Fallible<CheckOutcome> missing = check(net, kServer, "0.4.18");
  EXPECT_EQ(missing.error().message,
            i18n::trf("update.err_request", {{"e", "The requested URL returned error: 404"}}));
  // The byte 0xff never occurs in valid UTF-8. The text is refused before it is parsed, hence the
  // decode message instead of the manifest one.
  net.serve(kManifest, "{\"version\":\"\xff\"}");
  EXPECT_EQ(check(net, kServer, "0.4.18").error().message, i18n::trf("update.err_decode", {{"e", "invalid UTF-8"}}));
  // An answer that breaks off while being read is reported as a decode failure, unlike a request
  // that fails outright.
  net.answers[kManifest] = {Fetched::Failure::read, "", "cut"};
  EXPECT_EQ(check(net, kServer, "0.4.18").error().message, i18n::trf("update.err_decode", {{"e", "cut"}}));
}

TEST(UpdateDownload, FileNames) {
  struct Case {
    std::string version;
    std::string url;
    std::string want;
  };
  // The ending comes from the last part of the path, with query and fragment cut off, and is what
  // follows the last dot: tessomar.tar.gz gives .gz. Twelve characters are still accepted,
  // thirteen are dropped, and a dot with nothing after it counts as no ending. The version goes in
  // as written, with its v.
  const Case cases[] = {
      {"1.0.0", "https://x/a/tessomar.dmg?sig=1#frag", "tessomar-update-1.0.0.dmg"},
      {"1.0.0", "https://x/a/tessomar.tar.gz", "tessomar-update-1.0.0.gz"},
      {"v1.0.0", "https://x/a/", "tessomar-update-v1.0.0"},
      {"1.0.0", "https://x/a/build", "tessomar-update-1.0.0"},
      {"1.0.0", "https://x/a/build.", "tessomar-update-1.0.0"},
      {"1.0.0", "https://x/a/build.abcdefghijkl", "tessomar-update-1.0.0.abcdefghijkl"},
      {"1.0.0", "https://x/a/build.abcdefghijklm", "tessomar-update-1.0.0"},
  };
  for (const Case& c : cases) {
    const StagingNames names = staging_names(Release{c.version, c.url, {}, {}, {}});
    EXPECT_EQ(names.final_name, c.want) << c.url;
  }
}

// The bytes of the plain files in `dir`: what a download in progress has put on the disk.
std::uintmax_t bytes_in(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    // The size is asked of the file system, so bytes still waiting in a writer's buffer do not
    // count.
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

// A release of `body` at `url`, signed by `key` with the checksum in the manifest or beside it.
struct Served {
  TableNet net;
  Release release;
  // Some tests below repeat this text to work out the expected checksum and content, so a change
  // here has to be made there too.
  std::string body = "the build archive";
};

Served served(const SigningKey& key, bool checksum_in_manifest) {
  Served s;
  s.release = Release{"1.2.0", "https://x/dl/tessomar.tar.gz", std::nullopt, std::nullopt, std::nullopt};
  s.net.serve(s.release.url, s.body);
  const std::string sum = tessomar_common::sha256_hex(s.body);
  if (checksum_in_manifest) {
    s.release.sha256 = sum;
  } else {
    // The checksum, two spaces and the file name: the line form that sha256sum writes. The
    // download has to take the first word only.
    s.net.serve(s.release.url + ".sha256", sum + "  tessomar.tar.gz\n");
  }
  // Signed last, because the signature covers the version and the address: changing either
  // afterwards makes the download refuse the release.
  s.release.signature = key.sign_entry(s.release, s.body);
  return s;
}

TEST(UpdateDownload, VerifiedArchiveIsPublished) {
  SigningKey key;
  for (bool in_manifest : {true, false}) {
    tsm_test::TempDir dir;
    Served s = served(key, in_manifest);
    // The padding is added after signing and must upset neither the checksum comparison nor the
    // signature.
    if (in_manifest) s.release.sha256 = "  " + tessomar_common::sha256_hex(s.body) + " \n";
    Fallible<fs::path> got = download_and_verify(s.net, s.release, dir / "updates");
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got.value(), dir / "updates" / "tessomar-update-1.2.0.gz");
    EXPECT_EQ(tsm_test::read_file(got.value()), s.body);
    // The archive is the only file left, so the partial file has not stayed beside it. The folder
    // did not exist before; the download made it.
    EXPECT_EQ(tsm_test::list_dir(dir / "updates"), std::vector<std::string>{"tessomar-update-1.2.0.gz"});
  }
}

TEST(UpdateDownload, UppercaseChecksumFileVerifies) {
  SigningKey key;
  tsm_test::TempDir dir;
  Served s = served(key, false);
  std::string upper = tessomar_common::sha256_hex(s.body);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The blank line and space before the checksum are skipped, and capital hex digits count as
  // equal to small ones.
  s.net.serve(s.release.url + ".sha256", "\n " + upper + "  tessomar.tar.gz\n");
  EXPECT_TRUE((download_and_verify(s.net, s.release, dir.path())).ok());
}

TEST(UpdateDownload, RefusalsLeaveNoFinalFile) {
  SigningKey key;
  const std::string good_sum = tessomar_common::sha256_hex("the build archive");
  struct Case {
    std::string what;
    // Runs after the release was signed, with the checksum served beside the archive. A case that
    // sets `sha256` therefore also shows that the manifest's checksum wins over that file.
    std::function<void(Served&)> spoil;
    std::string want;
  };
  const Case cases[] = {
      {"bad hash", [](Served& s) { s.release.sha256 = std::string(64, 'a'); },
       i18n::trf("update.err_verify", {{"e", "want " + std::string(64, 'a') + ", got " + good_sum}})},
      {"no checksum file", [](Served& s) { s.net.answers.erase(s.release.url + ".sha256"); }, tr("update.err_no_sha256")},
      {"blank checksum file", [](Served& s) { s.net.serve(s.release.url + ".sha256", " \n\t"); }, tr("update.err_empty_sha")},
      {"no signature", [](Served& s) { s.release.signature.reset(); }, tr("update.err_signature")},
      {"signature not hex", [](Served& s) { s.release.signature = std::string(128, 'z'); }, tr("update.err_signature")},
      // An older signed build offered under a newer manifest version.
      {"signed for another version", [](Served& s) { s.release.version = "9.9.9"; }, tr("update.err_signature")},
      {"signed for another address", [&](Served& s) {
         s.release.url = "https://x/dl/other.tar.gz";
         // The archive and its checksum are served at the new address too, so that the signature
         // is the only thing left to refuse.
         s.net.serve(s.release.url, s.body);
         s.net.serve(s.release.url + ".sha256", good_sum);
       }, tr("update.err_signature")},
      {"signed by another key", [](Served& s) {
         const SigningKey other(false);
         // The signature itself is well made for this very release and body; only the key differs.
         s.release.signature = other.sign_entry(s.release, s.body);
       }, tr("update.err_signature")},
      {"request failed", [](Served& s) { s.net.answers[s.release.url] = {Fetched::Failure::request, "", "refused"}; },
       i18n::trf("update.err_download", {{"e", "refused"}})},
      {"interrupted", [](Served& s) { s.net.answers[s.release.url] = {Fetched::Failure::read, "", "partial"}; },
       i18n::trf("update.err_read", {{"e", "partial"}})},
  };
  for (const Case& c : cases) {
    tsm_test::TempDir dir;
    Served s = served(key, false);
    c.spoil(s);
    Fallible<fs::path> got = download_and_verify(s.net, s.release, dir.path());
    ASSERT_TRUE(!got.ok()) << c.what;
    EXPECT_EQ(got.error().message, c.want) << c.what;
    EXPECT_TRUE(tsm_test::list_dir(dir.path()).empty()) << c.what;
  }
}

TEST(UpdateDownload, SizeCap) {
  SigningKey key;
  tsm_test::TempDir dir;
  Served s = served(key, true);
  // The limit is inclusive: the body has 17 bytes, so a cap of 17 passes and 16 is refused.
  EXPECT_TRUE((download_and_verify(s.net, s.release, dir.path(), s.body.size())).ok());
  // A folder of its own, because the first download has left its archive in `dir`.
  Fallible<fs::path> over = download_and_verify(s.net, s.release, dir / "b", s.body.size() - 1);
  EXPECT_EQ(over.error().message, tr("update.err_too_big"));
  EXPECT_TRUE(tsm_test::list_dir(dir / "b").empty());
}

// The archive goes to the partial file as it arrives, and no more than the manifest's size is read.
TEST(UpdateDownload, TheArchiveIsWrittenAsItArrivesAndHeldToTheNamedSize) {
  SigningKey key;
  const std::string body = "the build archive";
  struct Case {
    std::string what;
    std::optional<std::uint64_t> size;
    std::size_t cap;
    std::string want;  // empty: published
    bool asked;        // the archive was asked for
  };
  // With a body of 17 bytes, a named size of 13 is refused as too big although the cap is far
  // higher, while 21 is noticed at the end as "want 21, got 17". A release that names no size is
  // held to the cap alone.
  const Case cases[] = {
      {"named and matching", body.size(), kMaxDownload, "", true},
      {"not named", std::nullopt, kMaxDownload, "", true},
      {"longer than named", body.size() - 4, kMaxDownload, tr("update.err_too_big"), true},
      {"shorter than named", body.size() + 4, kMaxDownload,
       i18n::trf("update.err_size", {{"e", "want " + std::to_string(body.size() + 4) + ", got " + std::to_string(body.size())}}),
       true},
      // Named above the limit: refused before anything is fetched.
      {"named above the cap", std::uint64_t{1} << 31, kMaxDownload, tr("update.err_too_big"), false},
  };
  for (const Case& c : cases) {
    tsm_test::TempDir dir;
    Served s = served(key, true);
    s.release.size = c.size;
    std::vector<std::pair<std::size_t, std::uintmax_t>> seen;
    // Notes, after each piece, how much was delivered and how much the folder holds. The folder is
    // new for each case, so its total is the partial file alone.
    s.net.after_piece = [&](std::size_t delivered) { seen.emplace_back(delivered, bytes_in(dir.path())); };
    Fallible<fs::path> got = download_and_verify(s.net, s.release, dir.path(), c.cap);
    if (c.want.empty()) {
      ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().message;
      EXPECT_EQ(tsm_test::read_file(got.value()), body) << c.what;
    } else {
      ASSERT_TRUE(!got.ok()) << c.what;
      EXPECT_EQ(got.error().message, c.want) << c.what;
      EXPECT_TRUE(tsm_test::list_dir(dir.path()).empty()) << c.what;
    }
    // Counts requests for the archive's own address: one when it was fetched, none when the named
    // size already ruled it out.
    EXPECT_EQ(std::count(s.net.asked.begin(), s.net.asked.end(), s.release.url), c.asked ? 1 : 0) << c.what;
    // Every piece was on disk before the next one came.
    for (const auto& [delivered, on_disk] : seen) EXPECT_EQ(on_disk, delivered) << c.what;
    // The loop above passes on an empty list, so a fetched archive must also have reported at
    // least one piece.
    if (c.asked) {
      EXPECT_FALSE(seen.empty()) << c.what;
    }
  }
}

TEST(UpdateDownload, TheLoopLeavesLargeOrUnsizedArchivesToTheAuthor) {
  const struct {
    std::optional<std::uint64_t> size;
    bool ask;
  } cases[] = {{std::nullopt, true}, {0, false}, {kAskAbove, false}, {kAskAbove + 1, true}, {std::uint64_t{3} << 29, true}};
  // The limit itself still downloads without asking, one byte more asks. A named size of 0 does
  // not ask, but an unnamed one does, so the two must not be confused.
  for (const auto& c : cases) {
    Release r{"1.0.0", "https://x/a.tar.gz", std::nullopt, std::nullopt, c.size};
    EXPECT_EQ(needs_authors_word(r), c.ask) << (c.size ? std::to_string(*c.size) : "unnamed");
  }
}

TEST(UpdateDownload, FolderAndFinalizeFailures) {
  SigningKey key;
  tsm_test::TempDir dir;
  Served s = served(key, true);
  tsm_test::write_file(dir / "file", "x");
  // A plain file stands where the parent folder should be, so the staging folder cannot be made.
  const std::string mkdir_failure = download_and_verify(s.net, s.release, dir / "file" / "updates").error().message;
  // What the system says differs between platforms, so only the text before it is compared;
  // filling in an empty reason yields that beginning.
  EXPECT_TRUE(mkdir_failure.starts_with(i18n::trf("update.err_mkdir", {{"e", ""}}))) << mkdir_failure;
  // A folder with something in it under the final name: the archive cannot take the name, and its
  // temporary file goes with the refusal.
  const fs::path staging = dir / "updates";
  fs::create_directories(staging / "tessomar-update-1.2.0.gz" / "x");
  // A file that is not the update's own; it has to survive both the refused download and the
  // clearing.
  tsm_test::write_file(staging / "notes.txt", "mine");
  const std::string finalize_failure = download_and_verify(s.net, s.release, staging).error().message;
  EXPECT_TRUE(finalize_failure.starts_with(i18n::trf("update.err_finalize", {{"e", ""}}))) << finalize_failure;
  EXPECT_EQ(tsm_test::list_dir(staging), (std::vector<std::string>{"notes.txt", "tessomar-update-1.2.0.gz"}));
  // What an earlier download left, under either form of name, goes with the clearing.
  tsm_test::write_file(staging / ".tessomar-update-1.2.0.gz.part", "half");
  // Removes what bears an update name even when it is a folder with content, here the one that
  // blocked the archive.
  clear_staging(staging);
  EXPECT_EQ(tsm_test::list_dir(staging), std::vector<std::string>{"notes.txt"});
  // A staging folder that does not exist yet is no error.
  clear_staging(dir / "missing");
  // A temporary file that cannot be made (its name would be too long for the folder): nothing is
  // fetched into memory instead.
  s.release.version = std::string(250, 'v') + "1.2.0";
  // The earlier downloads in this test left their requests in the list, and the last check needs
  // it to hold this attempt alone.
  s.net.asked.clear();
  // The changed version no longer fits the signature either, but the write failure comes first
  // because the temporary file is made before anything is requested.
  const Fallible<fs::path> unwritable = download_and_verify(s.net, s.release, staging);
  ASSERT_FALSE(unwritable.ok());
  const std::string write_failure = unwritable.error().message;
  EXPECT_TRUE(write_failure.starts_with(i18n::trf("update.err_write", {{"e", ""}}))) << write_failure;
  // The kind sets a disk that could not be written apart from other failures, so it is checked
  // along with the text.
  EXPECT_EQ(unwritable.error().kind, FailureKind::not_written);
  EXPECT_TRUE(s.net.asked.empty());
}

}  // namespace
}  // namespace tsm_update_test

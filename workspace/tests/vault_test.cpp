/*
 * Checks how ensure_vault_at picks, records and repeats a projects root, using real folders and
 * stores under a temporary directory. A Fixture supplies a fresh data root and base folder;
 * vault() runs the allocation, and store_of() opens a profile's store so that a test can plant or
 * read back projects_dir. The order of calls inside a test matters, since an allocation leaves
 * folders and records that later ones see.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "common/tests/support.h"
#include "workspace/profile.h"
#include "workspace/store.h"
#include "workspace/vault.h"

using namespace tessomar_workspace;
using tsm_test::list_dir;
using tsm_test::TempDir;
using tsm_test::write_file;

namespace {

struct Fixture {
  TempDir dir;
  fs::path root = dir / "data";
  fs::path base = dir / "home/tessomar";

  fs::path vault(const char* profile) {
    // A failed allocation is reported here and turned into an empty path, so the caller's
    // comparison fails too instead of dereferencing an error.
    Result<fs::path> got = vault::ensure_vault_at(root, profile, base);
    if (!got) ADD_FAILURE() << got.error().to_string();
    return got ? *got : fs::path();
  }
  Store store_of(const char* profile) { return std::move(Store::open(root / "profiles" / profile / "tessomar.sqlite")).value(); }
};

}  // namespace

TEST(Vault, AllocatesOncePerAccountAndNeverReusesARecordedName) {
  Fixture f;
  EXPECT_EQ(f.vault("default"), f.base);
  EXPECT_FALSE(fs::exists(f.root / "profiles"));  // nothing opened for default

  EXPECT_EQ(f.vault("one"), f.base / "vault001");
  EXPECT_TRUE(fs::is_directory(f.base / "vault001"));
  EXPECT_EQ(f.vault("one"), f.base / "vault001");
  // The listed profile default had no store: its folder is made, no store is created.
  EXPECT_TRUE(fs::is_directory(f.root / "profiles/default"));
  EXPECT_FALSE(fs::exists(f.root / "profiles/default/tessomar.sqlite"));

  // Only the folder goes: profile one still has vault001 recorded in its store, so two must get
  // vault002.
  fs::remove(f.base / "vault001");
  EXPECT_EQ(f.vault("two"), f.base / "vault002");

  // A recorded value is answered trimmed; an account with projects settles on the base folder.
  ASSERT_TRUE(f.store_of("two").set_pref("projects_dir", "  /x/y \n"));
  EXPECT_EQ(f.vault("two"), fs::path("/x/y"));
  ASSERT_TRUE(profile::path_at(f.root, "three"));
  ASSERT_TRUE(f.store_of("three").register_project("/some/book", "书", ""));
  EXPECT_EQ(f.vault("three"), f.base);
  EXPECT_EQ(*f.store_of("three").get_pref_checked("projects_dir"), std::optional<std::string>(f.base.string()));
}

TEST(Vault, SkipsNamesInTheWayAndGrowsPastThreeDigits) {
  Fixture f;
  write_file(f.base / "vault001", "a file, not a vault");
  // Another account's vault under some other parent does not take its name here.
  ASSERT_TRUE(profile::path_at(f.root, "other"));
  ASSERT_TRUE(f.store_of("other").set_pref("projects_dir", (f.dir / "elsewhere/vault002").string()));
  EXPECT_EQ(f.vault("a"), f.base / "vault002");

  Fixture g;
  // Files occupy vault001 to vault999, so the first free candidate has four digits.
  for (int i = 1; i <= 999; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "vault%03d", i);
    write_file(g.base / name, "");
  }
  EXPECT_EQ(g.vault("b"), g.base / "vault1000");
}

TEST(Vault, UnreadableOtherAccountStopsTheAllocation) {
  Fixture f;
  ASSERT_TRUE(profile::path_at(f.root, "broken"));
  write_file(f.root / "profiles/broken/tessomar.sqlite", std::string(4096, 'b'));
  Result<fs::path> got = vault::ensure_vault_at(f.root, "mine", f.base);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "读不开另一个账号的库：broken");
  // Other profiles are read before the base folder is created, so the failure leaves nothing
  // behind there.
  EXPECT_FALSE(fs::exists(f.base));
}

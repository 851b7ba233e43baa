// The cloud catalog, which names folders the window then opens: a catalog is trusted only whole.
// Whatever the bytes, an accepted catalog belongs to the account asked for, gives every book its own
// non-blank lineage and lets no folder belong to two books.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "desktop/cloud/catalog_reader.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace library = tessomar_desktop::library;
  using tsm_fuzz::require;
  tsm_fuzz::Input in(data, size);
  // The first piece names the account the window expects; an empty one expects none.
  const std::string_view account = in.text();
  const std::optional<std::string> expected = account.empty() ? std::nullopt : std::optional<std::string>(account);
  const std::optional<library::Catalog> catalog = tessomar_desktop::cloud::read_catalog(in.rest(), expected);
  if (!catalog) return 0;
  require(!tessomar_common::utf8::trim(catalog->account).empty(), "an accepted catalog names its account");
  if (expected) require(catalog->account == *expected, "an accepted catalog is the expected account's");
  std::set<std::string_view> lineages;
  std::map<std::string_view, std::string_view> owners;
  for (const library::CloudBook& book : catalog->books) {
    require(!tessomar_common::utf8::trim(book.lineage).empty(), "a book has a lineage");
    require(lineages.insert(book.lineage).second, "no two books share a lineage");
    for (const std::string& path : book.local_paths) {
      auto [at, fresh] = owners.emplace(path, book.lineage);
      require(fresh || at->second == book.lineage, "no folder belongs to two books");
    }
  }
  return 0;
}

/*
 * Walks the interface's text tables and fails for an entry whose Chinese or English text is empty.
 */
#include <gtest/gtest.h>

#include "desktop/i18n/table.h"

namespace {

TEST(Tables, EveryKeyHasBothTexts) {
  for (const i18n::Table& table : i18n::tables_in_lookup_order()) {
    for (const i18n::Entry& e : table.entries) {
      EXPECT_FALSE(e.zh.empty()) << table.name << " " << e.key;
      EXPECT_FALSE(e.en.empty()) << table.name << " " << e.key;
    }
  }
}

}  // namespace

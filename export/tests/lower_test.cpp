// Markdown lowered to Typst: each block and inline kind, the escapes, footnotes, math and the tidy.

#include <gtest/gtest.h>

#include "export/lower.h"

namespace exporter {
namespace {

const std::string Z = "\u200B";

std::string lowered(std::string_view body) {
  LoweringLedger ledger;
  return lower_body_into(body, ledger);
}

TEST(Lowering, Placeholder) { EXPECT_EQ(lowered(""), ""); }

}  // namespace
}  // namespace exporter

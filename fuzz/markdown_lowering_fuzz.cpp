// The lowering of a card's Markdown to Typst, and the LaTeX math conversion inside it: any bytes
// give some Typst and never a crash, and what comes back is UTF-8.

#include <string>

#include "common/utf8.h"
#include "export/combine.h"
#include "export/lower.h"
#include "export/math/latex_to_typst.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace utf8 = tessomar_common::utf8;
using tsm_fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (bool lossless : {false, true}) {
    exporter::LoweringLedger ledger;
    ledger.lossless = lossless;
    ledger.anchors = exporter::linked_heading_anchors(body, "p1-");
    ledger.shared_footnotes = {{"a", "[^a]: shared[^b]\n"}, {"b", "[^b]: nested\n"}};
    require(utf8::is_valid(exporter::lower_body_into(body, ledger)), "the Typst is UTF-8");
  }
  const std::string valid = utf8::lossy(body);
  std::string fused = "x-", apart = "x-";
  exporter::push_escaped(fused, valid);
  exporter::push_text(apart, exporter::esc(valid));
  require(fused == apart, "escaped text is pushed as push_text pushes it");
  if (auto math = exporter::math::latex_to_typst_math(valid)) {
    require(utf8::is_valid(*math), "converted math is UTF-8");
  } else {
    require(utf8::is_valid(math.error().message()), "a refusal is UTF-8");
  }
  namespace combine = exporter::combine;
  const auto joined = combine::combine_by_direction(
      {{"甲", valid, combine::CardFormat::txt}, {"乙", valid, combine::CardFormat::md}, {"", "t", combine::CardFormat::typ}});
  require(utf8::is_valid(joined.text), "a combined card is UTF-8");
  return 0;
}

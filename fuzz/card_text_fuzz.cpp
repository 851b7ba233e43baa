// Card bytes as they come from a project folder: decoding into text, and every UTF-8 walk over
// text that may not be valid (cut messages, damaged stores), which must stay inside the buffer
// and agree with the replacement-character reading of the same bytes.

#include <string>

#include "common/text_clean.h"
#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "project/body.h"

namespace {

namespace format = tessomar_project::format;
namespace utf8 = tessomar_common::utf8;
using tsm_fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (std::optional<std::string> text = format::decode_text(bytes)) {
    require(utf8::is_valid(*text), "decoded card text is UTF-8");
    std::string canon = format::canonical(*text);
    require(format::canonical(canon) == canon, "the canonical form is stable");
    for (const auto f : {tessomar_common::CardFormat::md, tessomar_common::CardFormat::typ})
      (void)format::count_of(std::string_view(*text), f);
  }
  (void)format::count_chars_bytes(bytes, tessomar_common::CardFormat::md);

  std::string lossy = utf8::lossy(bytes);
  require(utf8::is_valid(lossy), "the lossy reading is UTF-8");
  std::u32string chars = utf8::to_u32(bytes);
  require(utf8::from_u32(chars) == lossy, "decoding agrees with the lossy reading");
  require(utf8::count_chars(bytes) == chars.size(), "the character count agrees with decoding");
  require(utf8::to_u16(bytes).size() == utf8::char_to_utf16(bytes, chars.size()), "UTF-16 length");
  for (std::size_t n : {std::size_t{0}, chars.size() / 2, chars.size() + 1}) {
    std::size_t at = utf8::char_to_byte(bytes, n);
    require(at <= bytes.size(), "a character offset stays inside the text");
    require(utf8::utf16_to_byte(bytes, utf8::char_to_utf16(bytes, n)) == at, "offsets convert both ways");
  }
  for (std::string_view piece : {utf8::trim(bytes), utf8::cut_to_bytes(bytes, size / 2)})
    require(piece.data() >= bytes.data() && piece.data() + piece.size() <= bytes.data() + size, "views stay inside");
  (void)utf8::lines(bytes);
  (void)utf8::to_lower(bytes);
  for (const std::string& shown :
       {tessomar_common::clean_label(bytes), tessomar_common::displayable(bytes), tessomar_common::in_quotes(bytes)})
    require(utf8::is_valid(shown), "text cleaned for a label is UTF-8");
  return 0;
}

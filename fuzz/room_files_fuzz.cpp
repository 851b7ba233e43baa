// Room files and identifiers, which arrive from other people's machines through a shared room.
// Reading must end in a room or an error; the strict base64url has exactly one text per value.

#include <string>

#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "room/ids.h"
#include "room/stored.h"

namespace {

namespace room = tessomar_room;
namespace utf8 = tessomar_common::utf8;
using tsm_fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view whole(reinterpret_cast<const char*>(data), size);
  // The first 22 bytes name the room the file should belong to; the rest is the file.
  std::string_view id_text = whole.substr(0, 22);
  auto expected = room::RoomId::parse(id_text);
  if (expected) {
    require(expected->text() == id_text, "an id reads back as its own text");
  } else {
    require(utf8::is_valid(expected.error().message()), "an id error is UTF-8");
  }
  auto stored = room::parse_stored(whole.substr(id_text.size()), expected ? *expected : room::RoomId(), "room.json");
  if (!stored) require(utf8::is_valid(stored.error().message()), "a room file error is UTF-8");

  tsm_fuzz::Input in(data, size);
  std::string_view text = in.text();
  room::SecretBytes raw;
  if (room::base64url::decode(text, raw)) {
    require(room::base64url::encode(std::string_view(raw.data(), raw.size())) == text, "one text per value");
  }
  require(utf8::is_valid(room::echo(text)), "an echo of outside text is UTF-8");
  return 0;
}

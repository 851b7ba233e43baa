#pragma once
// What every fuzz target shares: cutting one input into the several values a target needs, and a
// check that stops the run the way a sanitizer does, so the fuzzer keeps the input that broke it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tsm_fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

  // The bytes up to the next NUL (which is dropped), or all that is left.
  std::string_view text() {
    std::size_t nul = rest_.find('\0');
    std::string_view out = rest_.substr(0, nul);
    rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
    return out;
  }

  // The next byte, 0 once the input is used up.
  unsigned byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<unsigned char>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }

  // The next (up to) eight bytes as a number.
  std::uint64_t number() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8 && !rest_.empty(); ++i) v = (v << 8) | byte();
    return v;
  }

 private:
  std::string_view rest_;
};

// Ends the run with a message when a property the code promises does not hold.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace tsm_fuzz

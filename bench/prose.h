#pragma once
// Fixtures and process times shared by the benchmarks.

#include <sys/resource.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace tsm_bench {

// Random Chinese prose: clauses of twelve common ideographs ended by a comma or a full stop, with a
// paragraph break now and then. The same seed gives the same text.
class Prose {
 public:
  explicit Prose(unsigned seed) : rng_(seed) {
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) chars_.push_back(utf8_of(c));
  }

  // At least `bytes` bytes (one clause more at most), ending in a line feed.
  std::string text(std::size_t bytes) {
    static const std::string comma = utf8_of(0xFF0C), stop = utf8_of(0x3002);
    std::string out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
      for (int i = 0; i < 12; ++i) out += chars_[rng_() % chars_.size()];
      out += rng_() % 3 ? comma : stop;
      if (rng_() % 8 == 0) out += "\n\n";
    }
    out += "\n";
    return out;
  }

 private:
  // A character of the Basic Multilingual Plane from U+0800 on (three bytes of UTF-8).
  static std::string utf8_of(char32_t c) {
    std::string s;
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
  }

  std::mt19937 rng_;
  std::vector<std::string> chars_;
};

// User and system time of a finished process, in seconds.
inline double cpu_seconds(const struct rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace tsm_bench

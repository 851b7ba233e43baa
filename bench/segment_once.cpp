// One whole-process run of the segmentation benchmark:
//   segment_once tag IN OUT   tags every line of IN with the shared segmenter and writes one
//                             "word<TAB>tag" line per word to OUT, as the two references do;
//   segment_once ready        builds the shared segmenter (its dictionary and both models) and
//                             prints how long that took in milliseconds, on the monotonic clock and
//                             in the thread's own processor time, and how much the resident memory
//                             grew (KiB).

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "segment/segmenter.h"

namespace {

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int tag(const char* in_path, const char* out_path) {
  std::ifstream in(in_path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const tessomar_segment::Segmenter& segmenter = tessomar_segment::segmenter();
  std::string out;
  out.reserve(text.size() * 2);
  std::string_view rest = text;
  for (;;) {
    const std::size_t lf = rest.find('\n');
    for (const auto& w : segmenter.tag(rest.substr(0, lf))) {
      out.append(w.text).append(1, '\t').append(w.tag).append(1, '\n');
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  std::ofstream(out_path, std::ios::binary) << out;
  return 0;
}

int ready() {
  const long before = resident_kib();
  const double cpu0 = thread_cpu_ms();
  const auto t0 = std::chrono::steady_clock::now();
  tessomar_segment::segmenter();
  const auto t1 = std::chrono::steady_clock::now();
  const double cpu1 = thread_cpu_ms();
  const long after = resident_kib();
  std::printf("%.3f %.3f %ld\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0,
              after - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "tag") return tag(argv[2], argv[3]);
  if (argc == 2 && std::string_view(argv[1]) == "ready") return ready();
  std::fprintf(stderr, "usage: segment_once tag IN OUT | segment_once ready\n");
  return 2;
}

#include "platform/heap.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>

namespace platform {

namespace {

constexpr const char* kSetting = "glibc.malloc.hugetlb=1";

// Whether the kernel hands out transparent huge pages to memory that asks for them.
bool huge_pages_offered() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(in, modes);
  return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

}  // namespace

std::optional<std::string> tunables_with_huge_pages(const char* current) {
  if (current == nullptr || *current == '\0') return std::string(kSetting);
  std::string value(current);
  if (value.find("glibc.malloc.hugetlb=") != std::string::npos) return std::nullopt;
  return value + ":" + kSetting;
}

void restart_with_huge_page_heap(char** argv) {
  std::optional<std::string> tunables = tunables_with_huge_pages(::getenv("GLIBC_TUNABLES"));
  if (!tunables || !huge_pages_offered()) return;
  // Set even when the restart fails, so that no child tries again.
  if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
}

}  // namespace platform

#pragma once
// Backing the heap with transparent huge pages. Opening a large project builds a few hundred
// thousand small records at once; with 4 KiB pages most of that time goes to page faults and heap
// growth. glibc's allocator asks the kernel for huge pages for its heap only when told so before
// the program starts (the tunable glibc.malloc.hugetlb), so the program restarts itself once with
// the tunable set.

#include <optional>
#include <string>

namespace platform {

// The GLIBC_TUNABLES value that adds the huge-page setting to `current` (none: the variable is
// unset); none when `current` already says anything about it, which is then left as it is.
std::optional<std::string> tunables_with_huge_pages(const char* current);

// Restarts this program in place (same arguments) with the huge-page setting, unless the setting
// is already there or the kernel offers no huge pages. Call first thing in main, before any
// thread or open file that must survive. When the restart fails the program just goes on.
void restart_with_huge_page_heap(char** argv);

}  // namespace platform

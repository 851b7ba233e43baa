// The restart setting for a heap of huge pages.

#include "platform/heap.h"

#include <gtest/gtest.h>

namespace {

TEST(HugePageHeap, AddsTheSettingOnceAndKeepsTheCallersOwn) {
  EXPECT_EQ(platform::tunables_with_huge_pages(nullptr), "glibc.malloc.hugetlb=1");
  EXPECT_EQ(platform::tunables_with_huge_pages(""), "glibc.malloc.hugetlb=1");
  EXPECT_EQ(platform::tunables_with_huge_pages("glibc.malloc.check=3"),
            "glibc.malloc.check=3:glibc.malloc.hugetlb=1");
  // Already set, by an earlier start or by the person running it: left alone, so no second restart.
  EXPECT_EQ(platform::tunables_with_huge_pages("glibc.malloc.hugetlb=1"), std::nullopt);
  EXPECT_EQ(platform::tunables_with_huge_pages("glibc.malloc.check=3:glibc.malloc.hugetlb=0"), std::nullopt);
}

}  // namespace

#pragma once
// The CPU time a benchmark helper reports about its own phases.

#include <sys/resource.h>

// User and system seconds of this process so far, all threads.
inline double cpu_seconds_now() {
  struct rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

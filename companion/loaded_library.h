#pragma once
// A shared library the companion loads on first use instead of linking (libgit2, libcurl): opened
// by the exact name of the library its headers were built against, which fixes its interface, and
// its functions looked up one by one into a table of pointers. A failure names the library and
// what the author cannot do without it.

#include <string_view>

#include "common/result.h"

namespace tessomar_standin {

class LoadedLibrary {
 public:
  // `library` is how the author's message names it ("libcurl"); `without` what cannot be done
  // while it is missing ("连不上本机 AI 引擎").
  LoadedLibrary(std::string_view library, std::string_view without) : library_(library), without_(without) {}

  tessomar_common::Status open(const char* soname);
  // Fills `slot` with the function `name`; an error when the library has no such function.
  template <class F>
  tessomar_common::Status resolve(const char* name, F*& slot) {
    void* found = nullptr;
    tessomar_common::Status status = lookup(name, found);
    if (status) slot = reinterpret_cast<F*>(found);
    return status;
  }

 private:
  tessomar_common::Status lookup(const char* name, void*& found);

  std::string_view library_;
  std::string_view without_;
  void* handle_ = nullptr;
};

}  // namespace tessomar_standin

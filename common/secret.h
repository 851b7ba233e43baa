#pragma once
// Memory that may hold key material. Every block these types free is overwritten with zeros first,
// so no copy of a secret outlives its owner. None of these types can be printed or formatted:
// secrets never reach a log or a message.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace tessomar_common {

// Overwrites `n` bytes at `p` with zeros in a way the compiler cannot drop.
void wipe(void* p, std::size_t n);

// An allocator whose freed blocks are wiped: containers built on it leave nothing behind when
// they grow, shrink or go away.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// Bytes that may be secret (file texts holding keys, decoded key material, sealed keys). A vector
// has no inline buffer, so a move hands over the one block and leaves no copy behind.
using SecretBytes = std::vector<char, WipingAllocator<char>>;
// Text that may be secret. Short texts live inside the object itself; owners wipe those bytes
// explicitly before they let go (see `wipe_text`).
using SecretText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Wipes the text's current bytes in place and empties it.
void wipe_text(SecretText& text);
void wipe_text(std::string& text);

}  // namespace tessomar_common

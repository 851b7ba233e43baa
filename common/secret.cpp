/*
 * Clears secrets through OpenSSL; both text overloads wipe before clear, since clear sets the size
 * to zero.
 */
#include "common/secret.h"

#include <openssl/crypto.h>

namespace tessomar_common {

void wipe(void* p, std::size_t n) {
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

void wipe_text(SecretText& text) {
  wipe(text.data(), text.size());
  text.clear();
}

void wipe_text(std::string& text) {
  wipe(text.data(), text.size());
  text.clear();
}

}  // namespace tessomar_common

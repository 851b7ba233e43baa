/*
 * Decides whether an address may be opened, by its scheme and, for a file, by what is on disk at
 * that moment. The address is first split into a lowercase scheme and the rest; web and mail
 * addresses are then judged on their text alone. A file address is turned into a path, resolved
 * through its links, and accepted only as a plain, non-executable file below one of the caller's
 * folders. Whatever cannot be parsed or resolved is refused, and no state is kept between calls.
 */
#include "common/link_gate.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "common/ident.h"
#include "common/utf8.h"

namespace tessomar_common::link_gate {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A "%" with fewer than two characters after it counts as malformed, like a bad digit; "%41"
    // gives 4 * 16 + 1 = 65, "A".
    const int high = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

namespace {

// The host of "//host/..." after a web scheme: what lies before the first "/", "?" or "#", without
// a user part.
std::string_view web_host(std::string_view rest) {
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  // Cutting here first keeps an "@" in the path or query from being taken for the end of a user
  // part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

// Compares whole pieces, so "/a/bc" is not inside "/a/b"; the folder itself is not inside itself
// either.
bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return f != file.end();
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result, which the caller must free.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::filesystem::path(real.get());
}

}  // namespace

std::optional<std::string> scheme_of(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_letter(address[0])) return std::nullopt;
  std::string scheme;
  for (char c : address.substr(0, colon)) {
    // A "/" before the colon ends up here, so "notes/a:b" has no scheme.
    if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme;
}

std::optional<std::filesystem::path> file_path(std::string_view address) {
  if (scheme_of(address) != "file") return std::nullopt;
  std::string_view rest = address.substr(5);
  if (rest.empty()) return std::nullopt;
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string host = utf8::to_lower(rest.substr(2, slash - 2));
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with("/") || rest.starts_with("//")) return std::nullopt;
  const std::string lowered = utf8::to_lower(rest);
  // Decoded, these would become separators the address did not show as such.
  if (lowered.find("%2f") != std::string::npos || lowered.find("%5c") != std::string::npos) return std::nullopt;
  // A query or fragment is no part of a file's name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::optional<std::string> decoded = percent_decoded(rest);
  // A NUL would end the path early once it is passed on as a C string.
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(*decoded);
}

bool may_open(std::string_view address, const std::vector<std::filesystem::path>& folders) {
  const std::optional<std::string> scheme = scheme_of(address);
  if (!scheme) return false;
  // Lowercasing keeps the length, so the scheme's size also fits the address as written.
  const std::string_view rest = address.substr(scheme->size() + 1);
  if (*scheme == "http" || *scheme == "https") return !web_host(rest).empty();
  if (*scheme == "mailto") return !rest.empty();
  if (*scheme != "file") return false;
  const std::optional<std::filesystem::path> path = file_path(address);
  if (!path) return false;
  const std::optional<std::filesystem::path> real = resolved(*path);
  if (!real) return false;
  struct stat st{};
  if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
    return false;
  if (utf8::to_lower(real->extension().string()) == ".desktop") return false;
  for (const std::filesystem::path& folder : folders) {
    // Both sides are resolved, so links cannot skew the comparison; a folder that does not resolve
    // is passed over.
    if (const std::optional<std::filesystem::path> top = resolved(folder); top && inside(*real, *top)) return true;
  }
  return false;
}

}  // namespace tessomar_common::link_gate

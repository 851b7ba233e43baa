#pragma once
// fill("原子写失败: {}", path): each "{}" takes the next argument in turn; extra "{}" stay as they
// are. Arguments are strings, string views, C strings, paths or integers.

#include <concepts>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessomar_common {

namespace detail {
inline std::string fill_piece(std::string_view s) { return std::string(s); }
inline std::string fill_piece(const std::string& s) { return s; }
inline std::string fill_piece(const char* s) { return s; }
inline std::string fill_piece(const std::filesystem::path& p) { return p.string(); }
inline std::string fill_piece(char c) { return std::string(1, c); }
template <std::integral I>
  requires(!std::same_as<I, char> && !std::same_as<I, bool>)
std::string fill_piece(I v) { return std::to_string(v); }
inline std::string fill_piece(bool b) { return b ? "true" : "false"; }

void fill_one(std::string& out, std::string_view& rest, const std::string& piece);
}  // namespace detail

template <class... Args>
std::string fill(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 16 * sizeof...(Args));
  std::string_view rest = pattern;
  (detail::fill_one(out, rest, detail::fill_piece(args)), ...);
  out += rest;
  return out;
}

}  // namespace tessomar_common

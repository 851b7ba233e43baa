#pragma once
// Which addresses from typeset pages and card text may be handed to the system's opener: web pages
// with a host, mail addresses, and local files that exist, are regular, are not executable and lie
// inside the folders the caller allows (the project, the export folder). Anything else, scripts and
// launchers first, is refused: the opener would run them. Any thread; reads the file system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_common::link_gate {

// The scheme in ASCII lower case: the text before the first ":" when it is a well-formed scheme
// (an ASCII letter, then letters, digits, "+", "-" or "."); none otherwise.
std::optional<std::string> scheme_of(std::string_view address);

// The bytes of a text with each "%" and two hexadecimal digits decoded; none when a "%" is not
// followed by two of them.
std::optional<std::string> percent_decoded(std::string_view text);

// The local path a "file:" address names, percent-decoded: "file:/p", "file:///p" or
// "file://localhost/p". None for another host, a relative path, "//" at the path's start, an
// escaped slash or backslash, a bad escape or a NUL byte.
std::optional<std::filesystem::path> file_path(std::string_view address);

// Whether the address may be opened: "http" or "https" with a host, "mailto" with an address, or a
// "file:" address whose path, with ".." and symbolic links resolved, is an existing regular file
// without any execute bit and not a desktop launcher, inside one of `folders`.
bool may_open(std::string_view address, const std::vector<std::filesystem::path>& folders);

}  // namespace tessomar_common::link_gate

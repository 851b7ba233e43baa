#pragma once
// Screening of an author's typesetting style (a piece of Typst markup) before it is stored. Such
// text is often copied from the web, so it must look like layout rules (at least one `#set`), be
// lexically closed, and use nothing that reads files, runs code, loads plugins or modules, queries
// the system, loops, or multiplies into huge repetitions. Pure functions; thread-safe.
//
// The screening is a first gate for the author's benefit. It reads the text the way Typst does,
// telling markup from code, so that a quotation mark in running text cannot hide a call behind it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace exporter::style_hygiene {

// Success, or one finished Chinese sentence naming the line and what to do.
tessomar_common::Status screen_style(std::string_view style);
// The byte position of the first whole-word occurrence of `word` (a word starting with "#" needs
// no boundary before it; bytes of non-ASCII characters count as boundaries), or none.
std::optional<std::size_t> word_hit_at(std::string_view text, std::string_view word);
// Line `n` (from 1) of the text, trimmed, cut to 60 characters plus "…"; empty past the end.
std::string nth_line(std::string_view text, std::size_t n);

}  // namespace exporter::style_hygiene

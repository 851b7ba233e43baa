#pragma once
// A library error as the author reads it. The libraries word their errors in Chinese, the language
// the project's texts are written in; an English window tells the error by its kind instead, with
// the system's own words for a failed system call and the file it concerns.

#include <string>
#include <string_view>

#include "common/error.h"
#include "desktop/i18n/phrase.h"

namespace i18n {

// `e` in the interface language: the library's words in Chinese; in English the sentence of its
// kind, the system's words of a failed call after it, and `path` (when given) in brackets.
std::string error_text(const tessomar_common::Error& e, std::string_view path = {});

// The system's words for the error number, as a failed system call reports them.
std::string system_words(int errnum);

// `e` told by its kind, with the system's words of a failed call after it, as a phrase: for texts
// another process words in the author's language later (the companion sends them so).
Phrase error_phrase(const tessomar_common::Error& e);

}  // namespace i18n

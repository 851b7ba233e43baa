#pragma once
// A library error as the author reads it. The libraries word their errors in Chinese, the language
// the project's texts are written in; an English window tells the error by its kind instead, with
// the reason of a failed system call and the file it concerns, and a stored record's fault by what
// its reader found (the field, what it should be and is, the line and column). A failed system call is told by its
// reason in both languages (its error number read as a kind: missing, not a folder, disk full…),
// never in the system's own English words.

#include <string>
#include <string_view>

#include "common/error.h"
#include "desktop/i18n/phrase.h"

namespace i18n {

// `e` in the interface language: the library's words in Chinese; in English the sentence of its
// kind, the reason of a failed call after it, and `path` (when given) in brackets.
std::string error_text(const tessomar_common::Error& e, std::string_view path = {});

// The reason of a failed system call with the error number `errnum`, in the interface language;
// as a phrase, worded where it is shown.
std::string system_reason(int errnum);
Phrase system_reason_phrase(int errnum);

// `e` by its kind (and the reason of a failed system call), or by its record fault, as a phrase
// worded where it is shown:
// for errors a program words for the window in the window's language.
Phrase error_phrase(const tessomar_common::Error& e);

}  // namespace i18n

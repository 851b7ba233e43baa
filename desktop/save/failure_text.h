#pragma once
// Why a card's text could not be read or written, in the author's language, naming the card's file.

#include <optional>
#include <string>
#include <string_view>

#include "project/body.h"
#include "project/project.h"

namespace tessomar_desktop {

// The reason the card file at `path` (relative to the project) cannot be shown: the library's own
// words in Chinese, the sentence of its kind in English.
std::string unreadable_text(const tessomar_project::format::BodyRead::Unreadable& u, std::string_view path);

// The card's file relative to the project, to name it in a failure; empty when unknown.
std::string card_file(const tessomar_project::Project* project, const std::string& id);

}  // namespace tessomar_desktop

#pragma once
// The built-in templates' names and blurbs in the interface language. The templates themselves
// carry their Chinese texts, which the companion prints.

#include <string>

#include "workspace/templates.h"

namespace tessomar_desktop::library {

// The template's name, also the title a project made from it takes when none is given; a template
// the window does not know keeps its own name.
std::string template_name(const tessomar_workspace::Template& t);
// The template's one-line description, in the same way.
std::string template_blurb(const tessomar_workspace::Template& t);

}  // namespace tessomar_desktop::library

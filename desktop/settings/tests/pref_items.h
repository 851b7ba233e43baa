#pragma once
// Assets of the companion's listing, made in one line for the tests and picture programs.

#include <string>
#include <utility>

#include "workspace/preference_list.h"

namespace tsm_prefs_test {

using tessomar_workspace::preference_list::PreferenceItem;

inline PreferenceItem pref_item(std::string kind, std::string slug, std::string name, std::string content,
                                std::string why = "") {
  PreferenceItem i;
  i.kind = std::move(kind);
  i.slug = std::move(slug);
  i.name = std::move(name);
  i.content = std::move(content);
  i.why = std::move(why);
  return i;
}

}  // namespace tsm_prefs_test

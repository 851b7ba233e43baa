/*
 * Pure functions that turn a wanted scope and what is open into a companion call and a key naming
 * that search. The scope goes through fall_back first; search_args and owner_key then take its
 * result, so call and key agree.
 */
#include "desktop/search/corpus_search.h"

namespace tessomar_desktop::corpus_search {

std::string_view scope_word(Scope scope) {
  switch (scope) {
    case Scope::library:
      return "全库";
    case Scope::work:
      return "本作品";
    case Scope::chapter:
      return "本章";
  }
  return "本作品";
}

Scope scope_from_index(std::uint8_t index) { return index <= 2 ? static_cast<Scope>(index) : Scope::work; }

Scope fall_back(Scope wanted, const Context& context) {
  // The chapter check comes first so its result meets the next one: a chapter with neither folder
  // nor project becomes work, then library.
  if (wanted == Scope::chapter && !context.chapter_id) wanted = Scope::work;
  if (wanted != Scope::library && !context.root) wanted = Scope::library;
  return wanted;
}

jobs::Args search_args(SearchSlot slot, Scope scope, const Context& context, const std::string& query) {
  jobs::Args args{"--json"};
  if (scope == Scope::library) {
    args.insert(args.end(), {"corpus", "find"});
  } else {
    // Dereferenced unchecked: fall_back leaves work or chapter only when the root is set, and
    // chapter only with a chapter_id.
    args.insert(args.end(), {"--project", *context.root, "find"});
    if (scope == Scope::chapter) args.push_back("--scope=" + *context.chapter_id);
  }
  // The chat slot adds neither flag, leaving the count to the companion.
  if (slot == SearchSlot::palette) {
    args.insert(args.end(), {"--limit", std::to_string(kPaletteHits)});
  } else if (slot == SearchSlot::find) {
    args.push_back("--all");
  }
  args.insert(args.end(), {"--", query});
  return args;
}

std::string owner_key(const std::string& query, Scope scope, const Context& context) {
  std::string value;
  if (scope != Scope::library && context.root) value = *context.root;
  if (scope == Scope::chapter && context.chapter_id) value += '\x02' + *context.chapter_id;
  return std::string(scope_word(scope)) + '\x01' + value + '\x01' + query;
}

}  // namespace tessomar_desktop::corpus_search

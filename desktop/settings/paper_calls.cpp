/*
 * Turns the companion's JSON answers into rows, builds the argument lists for calls to it, and
 * derives the labels and hints shown from those rows. The readers refuse a whole list when a
 * required field is missing or of the wrong kind, so a caller gets either complete rows or none.
 * The argument builders check style keys and put free text where it can't be read as a flag. The
 * label functions take their lists as pointers, where null stands for a list that isn't held, and
 * then fall back to the raw key or family.
 */
#include "desktop/settings/paper_calls.h"

#include <algorithm>

#include "common/answer_record.h"
#include "desktop/i18n/i18n.h"
#include "workspace/preferences.h"

namespace tessomar_desktop::paper {

namespace {

namespace strict_json = tessomar_common::strict_json;
using strict_json::Kind;

// The field's text; none when it is absent or of another kind, and `bad` set when present but not
// a text.
std::optional<std::string> strict_text(const strict_json::Record& record, const jobs::Value& whole, std::string_view field,
                                       bool& bad) {
  // Presence and kind are tested on the raw value, which tells an absent field from a wrongly
  // typed one; the caller needs that difference for optional fields. `bad` is set but never
  // cleared here, so one flag can gather the result of several fields.
  const jobs::Value* v = whole.find(field);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return strict_json::text_if(record, field);
}

}  // namespace

bool is_base_layout(std::string_view key) {
  for (const Layout& l : kBaseLayouts) {
    if (l.key == key) return true;
  }
  return false;
}

std::optional<std::vector<StyleRow>> pick_styles(const jobs::Value& answer) {
  auto top = strict_json::answer_record(answer, "style listing", {"kinds"});
  if (!top) return std::nullopt;
  const jobs::Value* kinds = strict_json::array_if(*top, "kinds");
  if (kinds == nullptr) return std::nullopt;
  // The first readable group of kind "style" decides the result. Groups of another kind or shape
  // are skipped, but once the style group is found, a single bad item refuses the whole listing.
  // An empty items array gives an empty list, not none.
  for (const jobs::Value& group : kinds->items) {
    auto read = strict_json::answer_record(group, "kind group", {"kind", "items"});
    if (!read || strict_json::text_if(*read, "kind") != std::optional<std::string>("style")) continue;
    const jobs::Value* items = strict_json::array_if(*read, "items");
    if (items == nullptr) return std::nullopt;
    std::vector<StyleRow> rows;
    for (const jobs::Value& item : items->items) {
      auto row = strict_json::answer_record(item, "style", {"slug", "name", "content", "范围"});
      if (!row) return std::nullopt;
      bool bad = false;
      std::optional<std::string> slug = strict_text(*row, item, "slug", bad);
      std::optional<std::string> name = strict_text(*row, item, "name", bad);
      // Slug and name are required. The content and the book go through text_if alone, so trouble
      // with them never costs the row.
      if (bad || !slug || !name) return std::nullopt;
      rows.push_back({std::move(*slug), std::move(*name), strict_json::text_if(*row, "content").value_or(""),
                      strict_json::text_if(*row, "范围")});
    }
    return rows;
  }
  return std::nullopt;
}

std::optional<std::vector<FontRow>> read_fonts(const jobs::Value& answer) {
  if (answer.kind != Kind::array) return std::nullopt;
  std::vector<FontRow> rows;
  for (const jobs::Value& item : answer.items) {
    auto row = strict_json::answer_record(item, "font", {"id", "name", "family", "category", "installed"});
    if (!row) return std::nullopt;
    bool bad = false;
    std::optional<std::string> id = strict_text(*row, item, "id", bad);
    std::optional<std::string> name = strict_text(*row, item, "name", bad);
    std::optional<std::string> family = strict_text(*row, item, "family", bad);
    std::optional<std::string> category = strict_text(*row, item, "category", bad);
    const jobs::Value* installed = item.find("installed");
    // An absent family passes and becomes an empty text, which pickable_fonts later leaves out; a
    // family that is present but not a text sets `bad` and refuses the whole list.
    if (bad || !id || !name || installed == nullptr || installed->kind != Kind::boolean) return std::nullopt;
    rows.push_back({std::move(*id), std::move(*name), family.value_or(""), category.value_or(""), installed->boolean});
  }
  return rows;
}

AiStyleAnswer read_ai_style(const jobs::Value& answer) {
  AiStyleAnswer out;
  auto read = strict_json::answer_record(answer, "AI style", {"fallback", "name"});
  // An unreadable answer comes back as the defaults, no fallback and an empty name, so the caller
  // can't tell it from an answer that lacks both fields.
  if (!read) return out;
  out.fallback = strict_json::flag_if(*read, "fallback").value_or(false);
  out.name = strict_json::text_if(*read, "name").value_or("");
  return out;
}

jobs::Args list_styles_args() { return {"--json", "prefs", "list", "style"}; }

std::optional<jobs::Args> add_style_args(std::string_view key, std::string_view name) {
  if (!tessomar_workspace::preferences::check_slug(key)) return std::nullopt;
  // The name shares one argument with its flag, so a name such as "--json" arrives as
  // "--name=--json" and stays a name.
  return jobs::Args{"--json", "prefs", "add", "--name=" + std::string(name), "--", "style", std::string(key)};
}

std::optional<jobs::Args> remove_style_args(std::string_view key) {
  if (!tessomar_workspace::preferences::check_slug(key)) return std::nullopt;
  return jobs::Args{"--json", "prefs", "remove", "--", "style", std::string(key)};
}

jobs::Args ai_style_args(std::string_view description, const std::optional<std::string>& base) {
  jobs::Args args{"--json", "prefs", "ai"};
  // A base outside the four layouts is dropped without an error and the call goes ahead without
  // it. One that passes equals a fixed key, so it needs no further check. With base "book" the
  // list is --json prefs ai --based-on book -- and then the description.
  if (base && is_base_layout(*base)) {
    args.push_back("--based-on");
    args.push_back(*base);
  }
  args.push_back("--");
  args.emplace_back(description);
  return args;
}

jobs::Args list_fonts_args() { return {"--json", "font", "list"}; }

jobs::Args download_fonts_args(bool force) {
  jobs::Args args{"--json", "font", "download", "--all"};
  if (force) args.push_back("--force");
  return args;
}

std::string layout_name(std::string_view layout, const std::vector<StyleRow>* styles) {
  // "follow-editor" is not in kBaseLayouts and needs its own test. Built-in keys are tried before
  // the author's styles, so a style whose slug is "book" would show the built-in name.
  if (layout == "follow-editor") return std::string(i18n::tr("paper.tmpl_follow"));
  for (const Layout& l : kBaseLayouts) {
    if (l.key == layout) return std::string(i18n::tr(l.name_key));
  }
  if (styles != nullptr) {
    for (const StyleRow& row : *styles) {
      if (row.slug == layout) return row.name;
    }
  }
  return std::string(layout);
}

std::string prose_font_label(const std::optional<std::string>& chosen, const std::vector<FontRow>* fonts) {
  // An empty stored family counts as no choice. Otherwise the match is on the family while the
  // label is the font's name, and the first font of that family wins.
  if (!chosen || chosen->empty()) return std::string(i18n::tr("settings.prose_font_default"));
  if (fonts != nullptr) {
    for (const FontRow& row : *fonts) {
      if (row.family == *chosen) return row.name;
    }
  }
  return *chosen;
}

std::vector<FontRow> pickable_fonts(const std::vector<FontRow>& fonts) {
  std::vector<FontRow> out;
  for (const FontRow& row : fonts) {
    if (row.installed && !row.family.empty()) out.push_back(row);
  }
  return out;
}

std::optional<std::string_view> prose_font_hint(FontListRead read, const std::vector<FontRow>& fonts) {
  switch (read) {
    case FontListRead::absent: return std::nullopt;
    case FontListRead::failed: return "settings.prose_font_unknown";
    case FontListRead::loaded: break;
  }
  // Only a loaded list gets this far. One font with a family "A" but not installed gives
  // "settings.prose_font_none"; one installed with an empty family gives
  // "settings.prose_font_stale_cli".
  if (!pickable_fonts(fonts).empty()) return std::nullopt;
  const bool any_installed = std::any_of(fonts.begin(), fonts.end(), [](const FontRow& row) { return row.installed; });
  return any_installed ? "settings.prose_font_stale_cli" : "settings.prose_font_none";
}

}  // namespace tessomar_desktop::paper

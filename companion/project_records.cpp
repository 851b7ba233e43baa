/*
 * Opens the project given on the command line, reads from it and prints either its size figures or
 * one card's text, as JSON or as plain text. Both commands check their words first, then open the
 * project through one shared helper, and leave by `fail` as soon as a step does not succeed. A
 * separate helper takes a card listing already in hand and finds out why some of its texts came
 * back empty.
 */
#include "companion/project_records.h"

#include <iostream>
#include <variant>

#include "common/fill.h"
#include "project/project.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_project::Project;

// Callers print `failure`, not the error inside the result. It is filled on both failing paths and
// left alone on success, so it means something only once the result has tested false.
Result<Project> open_named(const Call& call, std::string_view command, Failure& failure) {
  std::optional<fs::path> root = call.project ? operand_path(*call.project) : std::nullopt;
  if (!root) {
    failure = Failure{"usage.missing_project", fill("{} 需要用 --project 指明项目。", command), kExitUsage};
    return tessomar_common::Error::msg(failure.message);
  }
  Result<Project> project = Project::open_impl(*root, true);
  if (!project) failure = Failure{"project.unreadable", project.error().to_string()};
  return project;
}

std::vector<RefusedCard> refused_cards(const Project& project, const std::vector<tessomar_project::model::Card>& cards) {
  std::vector<RefusedCard> out;
  for (const tessomar_project::model::Card& card : cards) {
    // A listing gives an empty text for a file it cannot read; only those are read again.
    if (!card.body.empty()) continue;
    // An empty card that reads without error is no refusal and is dropped here: of three empty
    // bodies with one unreadable file, one entry comes out.
    if (Result<std::string> body = project.strict_body(card.id); !body)
      out.push_back({card.id, card.title, body.error().to_string()});
  }
  return out;
}

int projects_stats_command(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(Failure{"usage.bad_arguments", "projects stats 不带参数。", kExitUsage});
  Failure failure;
  Result<Project> project = open_named(call, "projects stats", failure);
  if (!project) return fail(failure);
  const tessomar_project::MetaStats s =
      tessomar_project::with_unreadable(project->meta_stats(), project->uncounted_files(), project->root());
  if (call.json) {
    print_json({{"chars", s.chars},
                {"cards", s.cards},
                {"folders", s.folders},
                {"uncounted", s.uncounted},
                {"unreadable", s.unreadable}});
  } else {
    std::cout << fill("{} 字 · {} 张卡片 · {} 个文件夹\n", s.chars, s.cards, s.folders);
  }
  return 0;
}

int show_command(const Call& call) {
  Words w = read_words(call.words, 1, {}, {});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() != 1 || w.operands.front().empty())
    return fail(Failure{"usage.bad_arguments", "show 需要正好一个卡片 id。", kExitUsage});
  const std::string& id = w.operands.front();
  Failure failure;
  Result<Project> project = open_named(call, "show", failure);
  if (!project) return fail(failure);
  std::optional<tessomar_project::model::Card> card = project->get_card(id);
  if (!card) return fail(Failure{"show.not_found", fill("这个项目里没有这张卡片（{}）。", id)});
  // Other kinds keep the body `get_card` gave. A file's read can fail on two levels: the result
  // itself, or a successful result that holds Missing or Unreadable. Both must be ruled out before
  // the `std::get` below, which throws if the variant holds anything but Text.
  if (card->kind == tessomar_project::NodeKind::file) {
    Result<tessomar_project::format::BodyRead> read = project->read_body_for_edit(id);
    if (!read) return fail(Failure{"show.unreadable", read.error().to_string()});
    using BodyRead = tessomar_project::format::BodyRead;
    if (std::holds_alternative<BodyRead::Missing>(read->v))
      return fail(Failure{"show.missing", fill("「{}」的文件不见了。", card->title)});
    if (const auto* bad = std::get_if<BodyRead::Unreadable>(&read->v))
      return fail(Failure{"show.unreadable", fill("「{}」读不出来：{}", card->title, bad->reason)});
    card->body = std::get<BodyRead::Text>(read->v).text;
  }
  if (call.json) {
    print_json({{"id", card->id},
                {"title", card->title},
                {"kind", std::string(tessomar_project::node_kind_word(card->kind))},
                {"format", card->format},
                {"body", card->body}});
  } else {
    // No newline is added, so the output is exactly the body.
    std::cout << card->body;
  }
  return 0;
}

}  // namespace tessomar_standin

#include "companion/commands.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "companion/ai_commands.h"
#include "companion/ask_commands.h"
#include "companion/auth_commands.h"
#include "companion/chat_commands.h"
#include "companion/collab_commands.h"
#include "companion/engine_commands.h"
#include "companion/font_commands.h"
#include "companion/import.h"
#include "companion/lifecycle.h"
#include "companion/model_commands.h"
#include "companion/prefs_commands.h"
#include "companion/review_commands.h"
#include "companion/project_records.h"
#include "companion/search_commands.h"
#include "companion/sync_commands.h"
#include "companion/timeline_commands.h"
#include "companion/typeset.h"
#include "workspace/library.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;

namespace {

int unknown(const Call& call) {
  std::string said;
  for (const auto& w : call.words) said += (said.empty() ? "" : " ") + w;
  return fail(Failure{"usage.unknown_command", "替身伴侣程序不认识这条命令：" + said, kExitUsage});
}

}  // namespace

// The name the system knows the current user by; the stand-in's local account carries it.
std::string login_name() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  for (const char* var : {"LOGNAME", "USER"}) {
    if (const char* v = std::getenv(var); v && *v) return v;
  }
  return "author";
}

namespace {

int version(const Call& call) {
  if (call.json) {
    print_json({{"name", "tessomar"}, {"version", kVersion}, {"standin", true}});
  } else {
    std::cout << "tessomar " << kVersion << "（砚舟替身伴侣程序）\n";
  }
  return 0;
}

// The library of the active profile, as the application's library refresh reads it: an array of
// project records with their fields in declaration order.
int projects_ls(const Call& call) {
  Json list = Json::array();
  for (const auto& p : tessomar_workspace::projects_list_at(tessomar_common::root())) {
    Json meta;
    meta["root"] = p.root;
    meta["title"] = p.title;
    meta["stats"] = {{"chars", p.stats.chars},         {"cards", p.stats.cards},
                     {"folders", p.stats.folders},     {"uncounted", p.stats.uncounted},
                     {"unreadable", p.stats.unreadable}};
    meta["author"] = p.author ? Json(*p.author) : Json(nullptr);
    meta["default_card_format"] = p.default_card_format;
    meta["updated_at_ms"] = p.updated_at_ms ? Json(*p.updated_at_ms) : Json(nullptr);
    list.push_back(std::move(meta));
  }
  if (call.json) {
    print_json(list);
  } else {
    for (const auto& meta : list) std::cout << meta["title"].get<std::string>() << '\t' << meta["root"].get<std::string>() << '\n';
  }
  return 0;
}

}  // namespace

std::string local_account_email() { return login_name() + "@localhost"; }

int dispatch(const Call& call) {
  const auto& w = call.words;
  if (w.size() == 1 && w[0] == "version") return version(call);
  if (w.size() >= 2 && w[0] == "version") return run_timeline(call);
  if (is_auth_command(w)) return auth_command(call);
  if (w.size() == 2 && w[0] == "projects" && w[1] == "ls") return projects_ls(call);
  if (w.size() >= 2 && w[0] == "projects" && w[1] == "stats") return projects_stats_command(call);
  if (!w.empty() && w[0] == "sync") return sync_command(call);
  if (!w.empty() && w[0] == "open") return open_command(call);
  if (!w.empty() && w[0] == "init") return init_command(call);
  if (!w.empty() && w[0] == "deinit") return deinit_command(call);
  if (!w.empty() && w[0] == "import") return import_command(call);
  if (!w.empty() && w[0] == "show") return show_command(call);
  if (!w.empty() && w[0] == "find") return find_command(call);
  if (w.size() >= 2 && w[0] == "corpus" && w[1] == "find") return corpus_find_command(call);
  if (!w.empty() && w[0] == "index") return index_command(call);
  if (w.size() >= 2 && w[0] == "ai" && (w[1] == "check" || w[1] == "coach" || w[1] == "analyze" || w[1] == "typeset" ||
                                     w[1] == "capabilities" || w[1] == "segment"))
    return ai_command(call);
  if (w.size() >= 2 && w[0] == "ai" && w[1] == "apply-spans") return apply_spans_command(call);
  if (w.size() >= 2 && w[0] == "record" && w[1] == "decide") return record_decide_command(call);
  if (!w.empty() && w[0] == "ask") return ask_command(call);
  if (!w.empty() && w[0] == "answer") return answer_command(call);
  if (!w.empty() && w[0] == "chat") return chat_command(call);
  if (!w.empty() && w[0] == "prefs") return prefs_command(call);
  if (!w.empty() && w[0] == "collab") return collab_command(call);
  if (!w.empty() && w[0] == "engine") return engine_command(call);
  if (!w.empty() && w[0] == "model") return model_command(call);
  if (!w.empty() && w[0] == "font") return font_command(call);
  if (!w.empty() && w[0] == "preview-typst") return preview_typst_command(call);
  if (!w.empty() && w[0] == "preview-book") return preview_book_command(call);
  if (!w.empty() && (w[0] == "pdf" || w[0] == "docx" || w[0] == "ebook" || w[0] == "export-md")) return export_command(call);
  return unknown(call);
}

}  // namespace tessomar_standin

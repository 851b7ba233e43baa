/*
 * Turns the words of a call into a running command and builds the help text from the same data.
 * dispatch walks the kRoutes table from the top and hands the call to the function of the first
 * route that matches accepts; a call that fits none ends in unknown. help reads that table too, so
 * a route added with a summary appears in the listing without further work. The version, help and
 * project-list commands are answered here, while the other routes lead to functions defined
 * elsewhere. The handler's return value becomes the exit code.
 */
#include "companion/commands.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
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

// Also reached when the first word is known but the second is not: "projects foo" fits neither
// projects route, so the message quotes both words joined by a space.
int unknown(const Call& call) {
  std::string said;
  for (const auto& w : call.words) said += (said.empty() ? "" : " ") + w;
  return fail(Failure{"usage.unknown_command", "替身伴侣程序不认识这条命令：" + said, kExitUsage});
}

}  // namespace

// The name the system knows the current user by; the stand-in's local account carries it.
std::string login_name() {
  // Asks by effective user id, so the account database wins over the environment. getpwuid returns
  // null for an id without an entry and otherwise points at storage a later call may overwrite;
  // returning a std::string takes a copy at once.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  // LOGNAME is tried before USER, and a variable that is set but empty counts as missing.
  for (const char* var : {"LOGNAME", "USER"}) {
    if (const char* v = std::getenv(var); v && *v) return v;
  }
  // Keeps the result non-empty, which local_account_email relies on for the part before the @.
  return "author";
}

namespace {

constexpr std::string_view kUsage = "tessomar [--json] [--project <项目文件夹>] <命令> [选项…]";

// Declared ahead because kRoutes holds the address of help while the body of help reads kRoutes.
int help(const Call& call);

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
  // The first two words are the command itself. A complaint from read_words takes precedence; the
  // message about arguments is used only when the words parsed but an operand was left over.
  if (Words w = read_words(call.words, 2, {}, {}); w.failure || !w.operands.empty())
    return fail(w.failure.value_or(Failure{"usage.bad_arguments", "projects ls 不带参数。", kExitUsage}));
  Json list = Json::array();
  for (const auto& p : tessomar_workspace::projects_list_at(tessomar_common::root())) {
    Json meta;
    meta["root"] = p.root;
    meta["title"] = p.title;
    meta["stats"] = {{"chars", p.stats.chars},         {"cards", p.stats.cards},
                     {"folders", p.stats.folders},     {"uncounted", p.stats.uncounted},
                     {"unreadable", p.stats.unreadable}};
    // A missing author or update time is written as an explicit null, so those keys are present in
    // each record, whereas "unreadable" below appears only when there is something to report.
    meta["author"] = p.author ? Json(*p.author) : Json(nullptr);
    meta["default_card_format"] = p.default_card_format;
    meta["updated_at_ms"] = p.updated_at_ms ? Json(*p.updated_at_ms) : Json(nullptr);
    if (p.unreadable) meta["unreadable"] = *p.unreadable;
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

namespace {

// What may follow a command's words: anything (its own command reads the rest), or nothing.
enum class Rest { any, none };

// One command of the top level: its first word, the second words it takes (none listed: any
// second word, or none), what may follow them, what runs it, and the line `--help` gives it: the
// words shown and what they do. A route whose line is empty is listed in a line above it.
struct Route {
  std::string_view first;
  // The vectors are filled during program start-up, so dispatch must not be called from another
  // static object's initialiser.
  std::vector<std::string_view> second;
  Rest rest;
  int (*run)(const Call&);
  std::string_view shown = {};
  std::string_view summary = {};
};

// Tried in order: the first route a call matches runs it.
const Route kRoutes[] = {
    {"--help", {}, Rest::none, help},
    {"-h", {}, Rest::none, help},
    {"help", {}, Rest::none, help},
    {"version", {}, Rest::none, version, "version", "程序的名字与版本"},
    {"version", {}, Rest::any, run_timeline, "version status|log|enable|save|restore|migrate", "卡片的版本时间线"},
    {"auth", {"status", "login", "logout", "approve"}, Rest::any, auth_command, "auth status|login|logout|approve",
     "账号：状态、设备码登录与确认、退出"},
    {"projects", {"ls"}, Rest::any, projects_ls, "projects ls|stats", "项目库的列表与字数统计"},
    {"projects", {"stats"}, Rest::any, projects_stats_command},
    {"open", {}, Rest::any, open_command, "open|init|deinit", "打开项目、把文件夹收为项目、放回普通文件夹"},
    {"init", {}, Rest::any, init_command},
    {"deinit", {}, Rest::any, deinit_command},
    {"import", {}, Rest::any, import_command, "import", "把外部文件导入项目"},
    {"show", {}, Rest::any, show_command, "show|find", "卡片正文、项目内搜索"},
    {"find", {}, Rest::any, find_command},
    {"corpus", {"find"}, Rest::any, corpus_find_command, "corpus find", "跨项目的语料搜索"},
    {"index", {}, Rest::any, index_command, "index", "搜索索引的建立与维护"},
    {"ai", {"check", "coach", "analyze", "typeset", "capabilities", "segment"}, Rest::any, ai_command,
     "ai check|coach|analyze|typeset|capabilities|segment|apply-spans", "AI 助手的各项运行"},
    {"ai", {"apply-spans"}, Rest::any, apply_spans_command},
    {"record", {"decide"}, Rest::any, record_decide_command, "record decide", "记下对建议的采纳、忽略与不再提示"},
    {"ask", {}, Rest::any, ask_command, "ask|answer", "向自己的文字提问、作答"},
    {"answer", {}, Rest::any, answer_command},
    {"chat", {}, Rest::any, chat_command, "chat add|answer|ls|new|rm|show", "对话记录"},
    {"prefs", {}, Rest::any, prefs_command, "prefs list|add|remove|never|ai", "偏好资产"},
    {"sync", {}, Rest::any, sync_command, "sync on|off|enable|disable|status|push|pull|restore|rebuild|catalog",
     "云端备份"},
    {"collab", {}, Rest::any, collab_command, "collab enable|invite|join|host|sync|status|remove|link-info",
     "共享房间"},
    {"engine", {}, Rest::any, engine_command, "engine status|probe|use|local|install|abilities", "AI 引擎"},
    {"model", {}, Rest::any, model_command, "model status|download|remove", "嵌入模型"},
    {"font", {}, Rest::any, font_command, "font list|download", "字体包"},
    {"preview-typst", {}, Rest::any, preview_typst_command, "preview-typst|preview-book",
     "Typst 卡片与整本书的页面预览"},
    {"preview-book", {}, Rest::any, preview_book_command},
    {"pdf", {}, Rest::any, export_command, "pdf|docx|ebook|export-md", "导出作品：PDF、Word、电子书、一份 Markdown"},
    {"docx", {}, Rest::any, export_command},
    {"ebook", {}, Rest::any, export_command},
    {"export-md", {}, Rest::any, export_command},
};

int help(const Call& call) {
  if (call.json) {
    Json commands = Json::array();
    // A route without a summary is skipped because a neighbouring line already names it:
    // "open|init|deinit" stands for three routes.
    for (const Route& r : kRoutes)
      if (!r.summary.empty()) commands.push_back({{"command", r.shown}, {"summary", r.summary}});
    print_json({{"usage", kUsage}, {"commands", std::move(commands)}});
    return 0;
  }
  // Widths are counted in bytes, which equal columns as long as the shown words stay ASCII; the
  // Chinese summaries come last and need no padding. The longest entry, the sync line, has 67
  // bytes, so "import" with 6 is followed by 67 - 6 + 2 = 63 spaces. Taking the maximum over the
  // whole table also keeps the unsigned subtraction below from wrapping.
  std::size_t width = 0;
  for (const Route& r : kRoutes) width = std::max(width, r.shown.size());
  std::cout << "用法：" << kUsage << "\n\n命令：\n";
  for (const Route& r : kRoutes)
    if (!r.summary.empty())
      std::cout << "  " << r.shown << std::string(width - r.shown.size() + 2, ' ') << r.summary << '\n';
  return 0;
}

// Compares whole words, with no prefixes or case folding. For "version log" the Rest::none route
// refuses, since two words are present and one was used, and the later Rest::any route sends the
// call to run_timeline.
bool matches(const Route& route, const std::vector<std::string>& words) {
  if (words.empty() || words[0] != route.first) return false;
  std::size_t used = 1;
  if (!route.second.empty()) {
    // The size test must come first, because words[1] does not exist for a bare "projects".
    if (words.size() < 2 || std::find(route.second.begin(), route.second.end(), words[1]) == route.second.end()) return false;
    used = 2;
  }
  return route.rest == Rest::any || words.size() == used;
}

}  // namespace

int dispatch(const Call& call) {
  // Order matters where routes overlap: the Rest::any route for "version" would also accept the
  // bare word, so the Rest::none route has to stay above it.
  for (const Route& route : kRoutes) {
    if (matches(route, call.words)) return route.run(call);
  }
  return unknown(call);
}

}  // namespace tessomar_standin

/*
 * Carries out the `version` verbs on a project's history and answers in JSON. Control starts in
 * run_timeline, which checks the words against a table of verbs, makes the project root absolute,
 * loads libgit2 and then hands over to one function for each verb. Arguments are checked before
 * the history is touched, so a usage error changes nothing. Saving, restoring and migrating go
 * through with_store, which opens the history and takes its lock; status and log read without that
 * lock. After opening, replies pass through a Teller, so that news of a damaged history moved
 * aside reaches the caller on success and on failure alike.
 */
#include "companion/timeline_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <system_error>

#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "companion/sync_commands.h"
#include "companion/timeline_migrate.h"
#include "companion/timeline_save.h"
#include "desktop/i18n/error_text.h"
#include "project/names.h"
#include "project/project.h"

namespace tessomar_standin {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using timeline::Standing;
using timeline::Store;

constexpr std::size_t kDefaultPageSize = 50;
// Inclusive: a page size of 1000 is accepted, 1001 is refused.
constexpr std::size_t kLargestPage = 1000;

// Sets no exit code, so Failure's own default applies; the usage errors built by hand below pass
// kExitUsage instead.
Failure failed(std::string code, std::string message) { return Failure{std::move(code), std::move(message)}; }
Failure store_failed(const tessomar_common::Error& e) { return failed("version.store_failed", e.to_string()); }

// An empty optional means the option was not given, which differs from one given with an empty
// value. parse also relies on this to notice a value option given twice.
struct Options {
  std::optional<std::string> note;
  std::optional<std::string> path;
  std::optional<std::string> at;
  std::optional<std::string> page_size;
  bool stdin_text = false;
  bool automatic = false;
  bool accept_outer = false;
  bool drop_originals = false;
};

// Ties an option's spelling to the member that receives it, so parse needs no branch per option. A
// new option needs a field in Options, a row in one of the two tables and a mention in its verb's
// list in run_timeline.
struct ValueOption {
  std::string_view name;
  std::optional<std::string> Options::*field;
};
struct FlagOption {
  std::string_view name;
  bool Options::*field;
};
constexpr ValueOption kValues[] = {
    {"-m", &Options::note},
    {"--path", &Options::path},
    {"--at", &Options::at},
    {"--page-size", &Options::page_size},
};
constexpr FlagOption kFlags[] = {
    {"--stdin", &Options::stdin_text},
    {"--auto", &Options::automatic},
    {"--accept-outer", &Options::accept_outer},
    {"--drop-originals", &Options::drop_originals},
};

// The options of `words` after the verb, each allowed only when `allowed` names it.
std::optional<Failure> parse(const std::vector<std::string>& words, const std::vector<std::string_view>& allowed,
                             Options& out) {
  auto may = [&](std::string_view name) { return std::find(allowed.begin(), allowed.end(), name) != allowed.end(); };
  // Words 0 and 1 are the group and the verb, so options start at 2. The header has no increment:
  // each pass has to move `i` forward or return. The flag branch does so itself, while the value
  // branch leaves it to take_value.
  for (std::size_t i = 2; i < words.size();) {
    bool matched = false;
    for (const ValueOption& o : kValues) {
      // An option that exists but is not allowed for this verb is passed over, so it ends up in
      // the same unknown-option failure as a misspelt one.
      if (!may(o.name)) continue;
      OptionValue v = take_value(words, i, o.name);
      if (v.failure) return v.failure;
      if (!v.value) continue;
      // Only value options refuse a repeat, since a second value would silently replace the first.
      // Repeating a flag just sets it to true again.
      if (out.*o.field) return usage("选项 " + std::string(o.name) + " 给了两次。");
      out.*o.field = std::move(v.value);
      matched = true;
      break;
    }
    if (matched) continue;
    for (const FlagOption& o : kFlags) {
      if (may(o.name) && words[i] == o.name) {
        out.*o.field = true;
        matched = true;
        ++i;
        break;
      }
    }
    // Stray words that are no option at all land here too, because no verb takes positional
    // arguments.
    if (!matched) {
      return Failure{"usage.unknown_option", "version " + words[1] + " 不认识 " + words[i], kExitUsage};
    }
  }
  return std::nullopt;
}

// A card path as the project records it: relative, inside the project, outside `.tessomar`, and
// naming a card file or a folder body.
std::optional<Failure> check_card_path(const fs::path& root, const std::string& rel) {
  auto bad = [&](const std::string& why) { return failed("version.bad_path", "卡片路径「" + rel + "」用不了：" + why); };
  if (!tessomar_common::utf8::is_valid(rel)) return bad("不是 UTF-8 文本");
  if (auto abs = tessomar_project::abs(root, rel); !abs) return bad(abs.error().message());
  // The slash in the prefix matters: `.tessomar/x.md` is refused, while a sibling such as
  // `.tessomar-notes/x.md` passes this test.
  if (rel == ".tessomar" || rel.rfind(".tessomar/", 0) == 0) return bad("那是项目自己的记录");
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name. For
  // `a/b.md` the slash is at 1 and the name starts at 2, giving `b.md`.
  std::string name = rel.substr(rel.rfind('/') + 1);
  if (name != "_.md" && !tessomar_project::model::is_card_file(name)) return bad("不是卡片文件");
  return std::nullopt;
}

std::optional<Failure> check_moment_id(const std::string& id) {
  // Abbreviated ids and uppercase digits are refused. go_back depends on this check when it
  // converts the id without looking at the result.
  bool hex = id.size() == GIT_OID_HEXSZ &&
             std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (hex) return std::nullopt;
  return failed("version.bad_id", "「" + id + "」不是时刻的编号（40 位小写十六进制）");
}

// A history that may be sound but was not opened now: refused with the place to look at and why, in
// a `refused` object beside the error for the window to word in the author's language (its
// `reason` a phrase); nothing was followed, moved or removed, and the next command tries again.
Failure refused_failure(const timeline::Refusal& r) {
  return failed("version.history_refused", "这本书的历史现在打不开，什么也没动（也许正被替换，稍后再试）：" + r.error.to_string());
}
Json refused_json(const timeline::Refusal& r) {
  // Whatever is neither a link nor a non-folder is reported as `system`, including a value added
  // to the enum later.
  const char* why = r.why == timeline::Refusal::Why::link         ? "link"
                    : r.why == timeline::Refusal::Why::not_folder ? "not_folder"
                                                                  : "system";
  return {{"path", r.path}, {"why", why}, {"reason", phrase_json(i18n::error_phrase(r.error))}};
}

// The store of a timeline that is on, or why it is not.
struct Opened {
  // open_on fills one of `store`, `failure` and `refused` according to the standing it finds;
  // `set_aside` may accompany a store or a refusal. Dereference `store` only after refuse_unopened
  // has returned nothing.
  std::optional<Store> store;
  std::optional<Failure> failure;
  std::optional<timeline::SetAside> set_aside;
  std::optional<timeline::Refusal> refused;
};

// Prints a command's answer or failure, telling too where a damaged history went when this command
// set it aside: the one telling there is, whether the command then succeeded or not.
struct Teller {
  std::optional<timeline::SetAside> set_aside;

  // An empty object when nothing was set aside, so refuse can add its own key to the result
  // without a special case.
  Json told() const {
    if (!set_aside) return Json::object();
    return {{"set_aside", {{"moved_to", set_aside->moved_to}, {"why", set_aside->why}}}};
  }
  // Returns exit code 0 after printing. A caller with work left to do after the answer may ignore
  // the value, as keep_moment does.
  int answer(Json answer) const {
    if (set_aside) answer["set_aside"] = told()["set_aside"];
    print_json(answer);
    return 0;
  }
  int refuse(const Failure& failure) const { return set_aside ? fail(failure, told()) : fail(failure); }
  int refuse(const timeline::Refusal& refused) const {
    Json extra = told();
    extra["refused"] = refused_json(refused);
    return fail(refused_failure(refused), extra);
  }
};

Opened open_on(const fs::path& root) {
  auto found = timeline::find(root);
  if (!found) return {std::nullopt, store_failed(found.error()), std::nullopt, std::nullopt};
  switch (found->standing) {
    case Standing::off:
      return {std::nullopt, failed("version.not_enabled", "这本书的历史还没有打开。"), std::nullopt, std::nullopt};
    case Standing::needs_consent:
      return {std::nullopt, failed("version.needs_consent",
                                   "这本书在你自己管理的版本仓库里；同意把历史留在那里之后才能记下。"),
              std::nullopt, std::nullopt};
    // `failure` stays empty here so that refuse_unopened takes the branch that prints the
    // `refused` object and the set-aside notice.
    case Standing::refused:
      return {std::nullopt, std::nullopt, std::move(found->set_aside), std::move(found->refused)};
    case Standing::on:
      break;
  }
  return {std::move(found->store), std::nullopt, std::move(found->set_aside), std::nullopt};
}

// Fails the command as `opened` says when it holds no store; nothing when it does.
std::optional<int> refuse_unopened(const Opened& opened) {
  if (opened.failure) return fail(*opened.failure);
  if (opened.refused) return Teller{opened.set_aside}.refuse(*opened.refused);
  return std::nullopt;
}

// Runs `work` on the open store with its lock held; `work` answers and refuses through the teller.
int with_store(const fs::path& root, const std::function<int(const Store&, const Teller&)>& work) {
  // The order matters: refuse_unopened reads `set_aside`, so it must run before the Teller takes
  // that value over, and it also guarantees that `store` is filled before the lock dereferences
  // it. `held` lives until this function returns, so the lock covers the whole of `work`.
  Opened opened = open_on(root);
  if (std::optional<int> refused = refuse_unopened(opened)) return *refused;
  const Teller teller{std::move(opened.set_aside)};
  auto held = timeline::lock(*opened.store);
  if (!held) {
    // A lock held elsewhere gets its own code, so the caller can tell a command worth repeating
    // from a failing store.
    if (held.error().kind() == tessomar_common::ErrorKind::would_block) {
      return teller.refuse(failed("version.busy", "这本书的历史正被另一个操作占用，稍后再试。"));
    }
    return teller.refuse(store_failed(held.error()));
  }
  return work(*opened.store, teller);
}

Json skip_json(const timeline::Skip& s) {
  // Optional details are left out when absent rather than written as null; `path`, `reason` and
  // `kept_previous` are present each time.
  Json j = {{"path", s.path}, {"reason", s.reason}};
  if (s.by) j["by"] = *s.by;
  if (s.bytes) j["bytes"] = *s.bytes;
  if (s.detail) j["detail"] = *s.detail;
  j["kept_previous"] = s.kept_previous;
  return j;
}

// Uses find directly instead of open_on, because a history that is off or waits for consent is a
// normal answer here and not a failure.
int show_status(const fs::path& root) {
  auto found = timeline::find(root);
  if (!found) return fail(store_failed(found.error()));
  if (found->refused) return Teller{std::move(found->set_aside)}.refuse(*found->refused);
  return Teller{std::move(found->set_aside)}.answer(
      {{"enabled", found->standing == Standing::on}, {"needs_consent", found->standing == Standing::needs_consent}});
}

int list_moments(const fs::path& root, const Options& o) {
  std::size_t page = kDefaultPageSize;
  if (o.page_size) {
    const std::string& t = *o.page_size;
    // from_chars takes no leading space or plus sign and reports overflow through `ec`. It stops
    // at the first character that does not fit: `20x` parses as 20 with `end` at the `x`, so
    // comparing `end` with the end of the text is what refuses it. Zero parses well and needs its
    // own test.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), page);
    if (ec != std::errc() || end != t.data() + t.size() || page == 0 || page > kLargestPage) {
      return fail(usage("--page-size 应是 1 到 " + std::to_string(kLargestPage) + " 之间的整数，却是 " + t));
    }
  }
  if (o.path) {
    if (auto bad = check_card_path(root, *o.path)) return fail(*bad);
  }
  Opened opened = open_on(root);
  if (std::optional<int> refused = refuse_unopened(opened)) return *refused;
  // A listing reads a commit and its trees for every moment of a long history, each once, and shows
  // only their notes and times: checking each object's hash again, and keeping every object in
  // libgit2's cache, cost more than reading them.
  git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
  git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 0);
  const Teller teller{std::move(opened.set_aside)};
  auto listed = timeline::list(*opened.store, o.path, page);
  if (!listed) return teller.refuse(store_failed(listed.error()));
  Json items = Json::array();
  for (const timeline::Moment& m : listed->items) {
    // `explicit` is true only for moments saved by hand; automatic ones and the safety moments
    // made by go_back both report false.
    items.push_back({{"id", m.id}, {"message", m.note}, {"at", m.at}, {"explicit", m.kind == timeline::Kind::manual}});
  }
  return teller.answer({{"items", std::move(items)}, {"truncated", listed->truncated}});
}

int switch_on(const fs::path& root, const Options& o) {
  auto found = timeline::enable(root, o.accept_outer);
  if (!found) return fail(failed("version.enable_failed", found.error().to_string()));
  // Tested before the standing, so a history that could not be opened is reported as such and
  // never as enabled.
  if (found->refused) return Teller{std::move(found->set_aside)}.refuse(*found->refused);
  if (found->standing == Standing::needs_consent) {
    return fail(failed("version.needs_consent",
                       "这本书在你自己管理的版本仓库里；要把历史留在那里，请先同意（--accept-outer）。同意后，"
                       "只收这本书的卡片和文件夹正文，仓库忽略的不收，记在单独的引用下，不动你的分支、暂存区和工作区。"));
  }
  return Teller{std::move(found->set_aside)}.answer({{"enabled", true}});
}

int keep_moment(const Call& call, const fs::path& root, const Options& o) {
  if (!o.note) return fail(usage("version save 需要 -m <备注>。"));
  // Refuses exactly one of the two: `--path` alone compares true with false, `--stdin` alone false
  // with true. Both together, or neither, pass.
  if (o.path.has_value() != o.stdin_text) return fail(usage("--path 和 --stdin 要一起给：卡片的文字从标准输入读。"));
  std::optional<timeline::EditorText> editor;
  // Stays empty when no card text was given; save then receives no editor text. The lambda below
  // may capture it by reference because with_store runs the lambda before returning.
  if (o.path) {
    if (auto bad = check_card_path(root, *o.path)) return fail(*bad);
    if (!call.input) return fail(usage("--stdin 却没有读到标准输入。"));
    editor = timeline::EditorText{*o.path, *call.input};
  }
  auto kind = o.automatic ? timeline::Kind::automatic : timeline::Kind::manual;
  return with_store(root, [&](const Store& store, const Teller& teller) {
    auto saved = timeline::save(store, root, *o.note, kind, editor);
    if (!saved) return teller.refuse(failed("version.save_failed", saved.error().to_string()));
    // Skipped files do not fail the save. They are listed beside the outcome, even when that
    // outcome is `unchanged`.
    Json skipped = Json::array();
    for (const timeline::Skip& s : saved->skips) skipped.push_back(skip_json(s));
    teller.answer({{"outcome", saved->made ? "saved" : "unchanged"},
                   {"id", saved->made ? Json(git::hex(*saved->made)) : Json(nullptr)},
                   {"skipped", std::move(skipped)}});
    // Runs after the answer is printed and cannot change the exit code. It happens for automatic
    // saves even when nothing new was made, and still inside with_store's lock.
    if (o.automatic) back_up_after_save(root);
    return 0;
  });
}

// Whether the skip leaves `rel` out of the moment.
bool covers(const timeline::Skip& s, const std::string& rel) {
  // The skip may name the card itself or a folder above it. A skip of `a` covers `a/b.md`, where
  // the character after the prefix is a slash, but not `ab/c.md`. The strict size comparison keeps
  // that index inside `rel`.
  return s.path == rel || (rel.size() > s.path.size() && rel.compare(0, s.path.size(), s.path) == 0 && rel[s.path.size()] == '/');
}

// Works in a fixed order: find the old text, check the way to the card, save the present state,
// make sure this card was part of that save, and only then write. Each step refuses on failure, so
// the card is not overwritten unless the steps before it succeeded.
int go_back(const fs::path& root, const Options& o) {
  if (!o.at || !o.path) return fail(usage("version restore 需要 --at <时刻> 和 --path <卡片>。"));
  if (auto bad = check_moment_id(*o.at)) return fail(*bad);
  if (auto bad = check_card_path(root, *o.path)) return fail(*bad);
  const std::string& rel = *o.path;
  return with_store(root, [&](const Store& store, const Teller& teller) {
    git_oid id;
    git_oid_fromstr(&id, o.at->c_str());
    // Looked up before the safety save, so an unknown moment adds nothing to the history. The
    // result has two layers: the outer one fails when the store cannot be read, the inner one is
    // empty when the moment or the card is not there.
    auto old = timeline::item_at(store, id, rel);
    if (!old) return teller.refuse(store_failed(old.error()));
    if (!*old) return teller.refuse(failed("version.no_such_moment", "时间轴里没有这一刻，或那一刻还没有这张卡：" + rel));
    // A card whose folder is a link is not the project's: refused before anything is kept.
    std::string name;
    auto top = tessomar_common::Folder::open(root);
    // The error of `top` is copied here, not moved, because the write below needs it again. Only
    // not_regular stops the restore at this point; other errors go on to the write, which reports
    // them if they persist.
    auto folder = top ? top->holding(rel, false, name) : tessomar_common::Result<tessomar_common::Folder>(top.error());
    if (!folder && folder.error().kind() == tessomar_common::ErrorKind::not_regular)
      return teller.refuse(failed("version.bad_path", "卡片路径「" + rel + "」经过的不是文件夹（符号链接不跟随），没有还原"));
    // What the author has now goes into the timeline first, so going back loses nothing.
    auto kept = timeline::save(store, root, "还原前的文字", timeline::Kind::safety, std::nullopt);
    if (!kept) return teller.refuse(failed("version.save_failed", "没能先留住现在的文字，没有还原：" + kept.error().to_string()));
    // A save can succeed and still leave files out. Only a skip that covers this card blocks the
    // restore, since its present text would then be lost; skips elsewhere in the project do not
    // matter here.
    for (const timeline::Skip& s : kept->skips) {
      if (covers(s, rel)) {
        return teller.refuse(failed("version.not_kept", "现在的文字没能留进历史（" + s.reason + "），没有还原：" + rel));
      }
    }
    if (auto target = tessomar_project::abs(root, rel); !target) return teller.refuse(failed("version.bad_path", target.error().message()));
    // Written through the folders as they are opened from the project's root: a folder on the way
    // that is (or turns into) a link fails the restore instead of carrying the card out.
    auto written = top ? top->write(rel, **old, true) : tessomar_common::Status(std::move(top).error());
    // Tested again although the folder was checked above, because it can turn into a link while
    // the safety save runs.
    if (!written && written.error().kind() == tessomar_common::ErrorKind::not_regular) {
      return teller.refuse(failed("version.bad_path", "卡片路径「" + rel + "」经过的不是文件夹（符号链接不跟随），没有还原"));
    }
    if (!written) return teller.refuse(failed("version.write_failed", "写不回 " + rel + "：" + written.error().to_string()));
    // `kept` is taken from `newest`, not from `made` as in keep_moment, and is null when there is
    // none.
    return teller.answer(
        {{"restored", rel}, {"at", *o.at}, {"kept", kept->newest ? Json(git::hex(*kept->newest)) : Json(nullptr)}});
  });
}

int take_snapshots(const fs::path& root, const Options& o) {
  // Checked before the store is opened, so a call without the flag takes no lock and deletes
  // nothing.
  if (!o.drop_originals) return fail(usage("version migrate 只有 --drop-originals 一种做法：并入后删掉旧快照。"));
  return with_store(root, [&](const Store& store, const Teller& teller) {
    auto done = timeline::migrate_snapshots(store, root);
    if (!done) return teller.refuse(failed("version.migrate_failed", done.error().to_string()));
    return teller.answer({{"migrated", done->count}, {"left_on_disk", done->left_on_disk}});
  });
}

}  // namespace

int run_timeline(const Call& call) {
  const auto& w = call.words;
  // The caller must pass at least two words; the size is not checked here.
  const std::string& verb = w[1];
  struct Verb {
    std::string_view name;
    std::vector<std::string_view> options;
  };
  // Names the options each verb accepts, in the exact spelling of kValues and kFlags. An entry
  // missing from those tables would be refused by parse as unknown.
  static const Verb kVerbs[] = {
      {"status", {}},
      {"log", {"--page-size", "--path"}},
      {"enable", {"--accept-outer"}},
      {"save", {"-m", "--path", "--stdin", "--auto"}},
      {"restore", {"--at", "--path"}},
      {"migrate", {"--drop-originals"}},
  };
  auto it = std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const Verb& v) { return v.name == verb; });
  if (it == std::end(kVerbs)) return fail(Failure{"usage.unknown_command", "version 没有 " + verb + " 这个命令", kExitUsage});
  Options o;
  if (auto bad = parse(w, it->options, o)) return fail(*bad);
  if (!call.project) return fail(usage("version " + verb + " 需要 --project <项目文件夹>。"));
  std::error_code ec;
  // The error_code overload reports failure through `ec` instead of throwing. lexically_normal
  // works on the text alone, so `/a/b/../c` becomes `/a/c` without asking the disk, and links are
  // not resolved.
  const fs::path root = fs::absolute(*call.project, ec).lexically_normal();
  if (ec) return fail(usage("认不出项目文件夹：" + *call.project));

  // Must come before git::Library and the first libgit2 call. It also sits after the argument
  // checks, so usage errors are reported even where the library cannot be loaded.
  if (tessomar_common::Status loaded = load_libgit2(); !loaded) return fail(failed("version.unavailable", loaded.error().to_string()));
  // Declared here so that it outlives the stores, which are opened and destroyed inside the verb
  // functions below.
  git::Library library;
  if (verb == "status") return show_status(root);
  if (verb == "log") return list_moments(root, o);
  if (verb == "enable") return switch_on(root, o);
  if (verb == "save") return keep_moment(call, root, o);
  if (verb == "restore") return go_back(root, o);
  // Reached only by `migrate`, the one verb in the table without a test above. A verb added to
  // kVerbs needs its own line before this one, or it would run the migration.
  return take_snapshots(root, o);
}

}  // namespace tessomar_standin

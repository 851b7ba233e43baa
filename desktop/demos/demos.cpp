/*
 * Fills the demo projects from built-in texts and finds a private folder for a demo when one is
 * needed. The guide is filled blindly, whereas the poetry and paper projects are compared with
 * what they already hold, so an interrupted set-up can be run again. One preference, written after
 * both of these succeed, ends the repetition. Projects and preferences are reached through the
 * abstract host, while the folder part works directly on the file system.
 */
#include "desktop/demos/demos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <set>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_desktop::demos {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

TitleBody split_card_text(std::string_view text) {
  std::size_t blank = text.find("\n\n");
  if (blank == std::string_view::npos) return {std::string(tessomar_common::utf8::trim(text)), ""};
  // For "A\n\n\nB" the blank line is found at 1, the rest is "\nB", and the loop leaves "B".
  std::string_view body = text.substr(blank + 2);
  while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
  return {std::string(tessomar_common::utf8::trim(text.substr(0, blank))), std::string(body)};
}

void seed_demo(DemoProject& guide) {
  // Nothing here looks for existing cards, so a second run on the same project would add the
  // chapters again. Without a folder id the chapter's cards have no parent, so they are skipped
  // with it.
  for (const GuideChapter& chapter : guide_chapters()) {
    Result<std::string> folder = guide.add_card_fmt(std::nullopt, chapter.title, "", true, "md");
    if (!folder) continue;
    for (std::string_view text : chapter.cards) {
      TitleBody card = split_card_text(text);
      (void)guide.add_card_fmt(*folder, card.title, card.body, false, "md");
    }
  }
}

namespace {

Status seed_poetry(const fs::path& projects_dir, DemoHost& host) {
  Result<std::unique_ptr<DemoProject>> opened = host.open_or_create_demo(projects_dir, kPoetryTitle);
  if (!opened) return opened.error();
  DemoProject& project = **opened;
  // Author and format are set only where none is stored, so a choice already made survives a
  // repeated run. A failure to set the author is ignored; one to set the format ends the seeding.
  if (!project.author()) (void)project.set_author(std::string(kPoet));
  if (!project.stored_card_format()) {
    if (Status st = project.set_default_card_format("txt"); !st) return st;
  }
  std::set<std::string> titles;
  for (const CardSeen& card : project.list_cards()) {
    if (!card.folder) titles.insert(card.title);
  }
  for (std::string_view text : poetry_texts()) {
    TitleBody poem = split_card_text(text);
    // The title alone decides: a poem whose body was edited is left as it is, and one that was
    // renamed is added again if the set-up has to be repeated.
    if (titles.count(poem.title) != 0) continue;
    Result<std::string> added = project.add_card_fmt(std::nullopt, poem.title, poem.body, false, "txt");
    if (!added) return added.error();
  }
  (void)host.corpus_register(project.root());
  return {};
}

Status seed_paper(const fs::path& projects_dir, DemoHost& host) {
  Result<std::unique_ptr<DemoProject>> opened = host.open_or_create_demo(projects_dir, kPaperTitle);
  if (!opened) return opened.error();
  DemoProject& project = **opened;
  bool present = false;
  for (const CardSeen& card : project.list_cards()) {
    // Any entry with this title counts, a folder too.
    if (card.title == kPaperTitle) present = true;
  }
  if (!present) {
    Result<std::string> added = project.add_card_fmt(std::nullopt, kPaperTitle, kPaperTypst, false, "typ");
    if (!added) return added.error();
  }
  if (!project.stored_card_format()) {
    if (Status st = project.set_default_card_format("typ"); !st) return st;
  }
  (void)host.corpus_register(project.root());
  return {};
}

}  // namespace

void seed_extra_demos_once(const fs::path& projects_dir, DemoHost& host, std::ostream& err) {
  if (host.pref_get(kSeededPref)) return;
  // The result is kept instead of returned at once, so that a failure here does not keep the paper
  // from being tried.
  Status poetry = seed_poetry(projects_dir, host);
  if (!poetry) {
    err << tessomar_common::fill("提示：内置诗集示范建立失败（{}）·不影响启动·下次首启续补。", poetry.error().to_string())
        << "\n";
  }
  if (Status paper = seed_paper(projects_dir, host); !paper) {
    err << tessomar_common::fill("提示：内置论文示范建立失败（{}）·不影响启动·下次首启续补。", paper.error().to_string())
        << "\n";
    return;
  }
  if (!poetry) return;
  (void)host.pref_set(kSeededPref, "1");
}

namespace {

// Whether `dir` is a real folder of this user that nobody else may enter or write.
bool private_folder(const fs::path& dir) {
  // lstat judges a symbolic link itself, which then fails the folder test. The mask 077 covers all
  // rights of group and others: 0700 passes, 0750 leaves 050 and fails.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

Status make_private(const fs::path& dir) {
  // An existing entry is no error yet; the checks below decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error::sys(errno).wrap(tessomar_common::fill("建不了示范项目的临时文件夹 {}", dir));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return Error::sys(errno).wrap(tessomar_common::fill("读不了 {}", dir));
  // This must come before chmod, which would follow a symbolic link and change its target.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return Error::msg(tessomar_common::fill("{} 不是本用户自己的文件夹（可能是符号链接）——拒绝使用", dir));
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return Error::sys(errno).wrap(tessomar_common::fill("收不紧 {} 的权限", dir));
  }
  return {};
}

}  // namespace

Result<fs::path> demo_fallback_dir() {
  fs::path parent;
  // The runtime folder is taken only as it stands, with an absolute path; its mode is not
  // corrected here, unlike that of the folders below.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/' &&
                                                           private_folder(runtime)) {
    parent = runtime;
  } else {
    fs::path root = tessomar_common::root();
    std::error_code ec;
    // make_private creates a single level, so the data root has to exist first.
    fs::create_directories(root, ec);
    if (ec) return Error::msg(tessomar_common::fill("建不了数据目录 {}：{}", root, ec.message()));
    parent = root / "tmp";
    if (Status st = make_private(parent); !st) return st.error();
  }
  fs::path dir = parent / "tessomar-demo";
  if (Status st = make_private(dir); !st) return st.error();
  return dir;
}

}  // namespace tessomar_desktop::demos

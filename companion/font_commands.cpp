/*
 * Lists the catalog's fonts and copies the system packages' font files into the data root's fonts
 * folder. font_command picks the verb; both paths judge a font through installed, which compares
 * file sizes in the fonts folder with those under source_root. A download takes a lock, walks the
 * catalog, checks that an entry's source files are all there and hands them one by one to
 * copy_font. Fonts without sources are gathered by package and reported after the walk, so the
 * others still get installed.
 */
#include "companion/font_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fd.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "export/fonts.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;

namespace {

// Where the system's package keeps an entry's files, and the package's name.
struct Source {
  std::string_view id;
  std::string_view folder;  // below the source root
  std::string_view package;
};

// An id here must equal the catalog entry's id, or source_of finds nothing. The two noto entries
// share a folder and a package, so a download that misses both names the package once.
constexpr Source kSources[] = {
    {"lxgw-wenkai", "truetype/lxgw-wenkai", "fonts-lxgw-wenkai"},
    {"noto-serif-cjk", "opentype/noto", "fonts-noto-cjk"},
    {"noto-sans-cjk", "opentype/noto", "fonts-noto-cjk"},
};

const Source* source_of(std::string_view id) {
  for (const Source& s : kSources) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// An empty variable counts as unset and gives the system's font folder.
fs::path source_root() {
  const char* set = std::getenv("TESSOMAR_FONT_SOURCE");
  return set && *set ? fs::path(set) : fs::path("/usr/share/fonts");
}

// A symbolic link is measured by the file it leads to; a missing path or a folder gives no size.
std::optional<std::uint64_t> font_file_size(const fs::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// An id without a source gives an empty path, which has no file size and so reads as a missing
// source.
fs::path source_file(const exporter::FontEntry& entry, std::string_view file) {
  const Source* s = source_of(entry.id);
  return s ? source_root() / s->folder / file : fs::path();
}

bool installed(const exporter::FontEntry& entry) {
  for (std::string_view file : entry.files) {
    const std::optional<std::uint64_t> have = font_file_size(exporter::fonts_dir() / file);
    if (!have) return false;
    const std::optional<std::uint64_t> want = font_file_size(source_file(entry, file));
    // With a source of 12 bytes, a copy of 10 does not count and a download copies it again.
    // Without a source a copy of 10 bytes counts, but an empty one does not.
    if (want ? *have != *want : *have == 0) return false;
  }
  return true;
}

int list(const Call& call) {
  Json fonts = Json::array();
  for (const exporter::FontEntry& entry : exporter::CATALOG) {
    fonts.push_back({{"id", entry.id},
                     {"name", entry.display_name},
                     {"family", entry.family},
                     {"category", entry.category},
                     {"installed", installed(entry)}});
  }
  if (call.json) {
    print_json(fonts);
  } else {
    for (const Json& f : fonts)
      std::cout << f["name"].get<std::string>() << '\t' << (f["installed"].get<bool>() ? "已装" : "没装") << '\n';
  }
  return 0;
}

// Copies `from` to `to` through a temporary file beside it, flushed and renamed into place when
// whole. A copy that fails takes its temporary file with it: a later download starts clean, and the
// fonts folder holds only whole files.
tessomar_common::Status copy_font(const fs::path& from, const fs::path& to) {
  using tessomar_common::Error;
  tessomar_common::Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return Error::msg(fill("读不了 {}：{}", tessomar_common::shown_path(from), tessomar_common::system_reason_words(errno)));
  tessomar_common::Result<tessomar_common::Folder> folder = tessomar_common::Folder::make(to.parent_path());
  // A folder that could not be made passes its error into the writer's result, so the one check
  // below covers both.
  tessomar_common::Result<tessomar_common::AtomicWriter> out =
      folder ? folder->begin_write(to.filename().string()) : tessomar_common::Result<tessomar_common::AtomicWriter>(folder.error());
  if (!out) {
    return Error::msg(fill("写不了 {}：{}", tessomar_common::shown_path(to), tessomar_common::system_reason_words(out.error().errnum())));
  }
  // Static keeps a megabyte off the stack; the copies of one run share it, so they must run one
  // after another.
  static char buffer[1 << 20];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::msg(fill("读不了 {}：{}", tessomar_common::shown_path(from), tessomar_common::system_reason_words(errno)));
    if (n == 0) break;
    if (auto wrote = out->append(std::string_view(buffer, static_cast<std::size_t>(n))); !wrote) return wrote;
  }
  if (auto placed = out->commit(/*durable=*/true); !placed) {
    return Error::msg(fill("放不进 {}：{}", tessomar_common::shown_path(to), tessomar_common::system_reason_words(placed.error().errnum())));
  }
  return {};
}

int font_download(const Call& call) {
  Words w = read_words(call.words, 2, {"--all", "--force"}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty() || !w.has("--all")) return fail(usage("font download 要 --all（整包下载），可加 --force 重装。"));
  const fs::path dir = exporter::fonts_dir();
  if (auto made = tessomar_common::make_private_dirs(dir); !made)
    return fail(Failure{"font.store_failed", fill("字体文件夹建不起来：{}", made.error().to_string())});
  // Taken before the first installed check, so two downloads cannot judge and replace the same
  // files together. The wait of zero makes a second one answer font.busy.
  auto lock = tessomar_common::lock_exclusive(dir / ".download.lock", std::chrono::nanoseconds(0));
  if (!lock) return fail(Failure{"font.busy", "字体包正在另一处下载，等它装完。"});

  Json copied = Json::array(), already = Json::array();
  std::vector<std::string> missing_packages;
  std::size_t at = 0;
  for (const exporter::FontEntry& entry : exporter::CATALOG) {
    // Counts skipped fonts too: if the first of three is already installed, the first line shown
    // says 2/3.
    ++at;
    if (!w.has("--force") && installed(entry)) {
      already.push_back(entry.id);
      continue;
    }
    std::cerr << fill("正在装 {}（{}/{}）", entry.display_name, at, exporter::CATALOG.size()) << std::endl;
    // The sources are checked for the whole entry first, so a font lacking one file is not copied
    // in part.
    bool complete = true;
    for (std::string_view file : entry.files) {
      if (!font_file_size(source_file(entry, file))) complete = false;
    }
    if (!complete) {
      const Source* s = source_of(entry.id);
      const std::string package(s ? s->package : entry.id);
      if (std::find(missing_packages.begin(), missing_packages.end(), package) == missing_packages.end())
        missing_packages.push_back(package);
      continue;
    }
    // The first failed copy ends the run; fonts and files copied before it stay.
    for (std::string_view file : entry.files) {
      if (auto st = copy_font(source_file(entry, file), dir / file); !st)
        return fail(Failure{"font.store_failed", fill("{}没装成：{}", entry.display_name, st.error().to_string())});
    }
    copied.push_back(entry.id);
  }
  if (!missing_packages.empty()) {
    std::string names;
    for (const std::string& p : missing_packages) names += (names.empty() ? "" : " ") + p;
    return fail(Failure{"font.source_missing",
                        fill("这台电脑上没有这些字体包的文件（在 {} 下找过）：{}。请先用 apt install {} 装上，再下载一次。",
                             tessomar_common::shown_path(source_root()), names, names)});
  }
  if (call.json) {
    print_json({{"installed", std::move(copied)}, {"already", std::move(already)}});
  } else {
    std::cout << fill("装好了 {} 款，原本就有 {} 款", copied.size(), already.size()) << '\n';
  }
  return 0;
}

}  // namespace

int font_command(const Call& call) {
  const auto& w = call.words;
  const std::string verb = w.size() >= 2 ? w[1] : "";
  // Extra words after list fall through to the usage error; download checks its own.
  if (verb == "list" && w.size() == 2) return list(call);
  if (verb == "download") return font_download(call);
  return fail(usage("font 只认 list 和 download --all [--force]。"));
}

}  // namespace tessomar_standin

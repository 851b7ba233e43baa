/*
 * Copies the manuscripts an author chose into a project as cards and reports what became of each.
 * import_command holds the project's busy lock, finds the target folder and feeds the operands to
 * an Importer, which walks folders, makes their counterparts at once and stages each decoded file
 * in a batch. publish_batch flushes the batch, gives the files their names and fills in the
 * records. Only after finish are the records complete; then the project takes in the new paths and
 * the records receive their ids. Waiting files refer to places and records by index, since those
 * lists grow.
 */
#include "companion/import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <system_error>
#include <unordered_map>

#include "common/file_batch.h"
#include "common/folder.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "project/body.h"
#include "project/busy.h"
#include "project/edit_names.h"
#include "project/import_item.h"
#include "project/names.h"
#include "project/project.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
namespace utf8 = tessomar_common::utf8;
using Json = nlohmann::ordered_json;
using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;
using tessomar_project::Project;
using tessomar_project::model::ImportItem;
using tessomar_project::model::ImportStatus;

namespace {

// A file larger than this is no card of a work.
constexpr std::uint64_t kLargestCard = tessomar_common::file_bound::kCard.bytes;
// Files wait under private names until a batch holds this many of them or bytes, then the batch is
// made durable with one flush and the files get their names.
constexpr std::size_t kBatchFiles = 4096;
// Checked after a file is staged, so a batch can end above 32 MiB by up to the size of its last
// file.
constexpr std::uint64_t kBatchBytes = std::uint64_t{32} << 20;
// How often a name taken meanwhile by somebody else is replaced by the next free one.
constexpr int kNameAttempts = 16;

constexpr std::array<std::string_view, 3> kCardExtensions{"md", "txt", "typ"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRenamedExtensions{{
    {"markdown", "md"}, {"mdown", "md"}, {"mkd", "md"}, {"mkdn", "md"}, {"text", "txt"}}};

constexpr const char* kNotAManuscript = "不是 Markdown、纯文本或 Typst 稿子，没有导入。";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The encoding decode_text took the bytes for, named for the author.
const char* encoding_of(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return "带 BOM 的 UTF-8";
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return "UTF-16";
  return "GB18030";
}

// (stem, extension) of a file name; the extension empty when there is none.
std::pair<std::string, std::string> split_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A name that only begins with a dot has no extension: .md stays whole, while a.b.md gives a.b
  // and md.
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

// What the name of a directory entry keeps others from taking: a folder its name, a card its
// name without the card extension (a card's title clashes whatever its format).
std::string taken_key(std::string_view name, bool is_dir) {
  return is_dir ? std::string(name) : tessomar_project::model::strip_card_ext(name);
}

Json record_json(const ImportItem& r) {
  auto text_or_null = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
  return {{"src", r.src},
          {"dest", text_or_null(r.dest)},
          {"id", text_or_null(r.id)},
          {"status", tessomar_project::model::import_status_word(r.status)},
          {"reason", text_or_null(r.reason)},
          {"folder", r.folder},
          {"needs_attention", r.needs_attention}};
}

// One destination folder: where it is and which names in it are taken.
struct Place {
  fs::path abs;
  std::string rel;
  // Holds keys as taken_key makes them, and grows with each name claimed in this run.
  std::vector<std::string> taken;
};

class Importer {
 public:
  // The staging folder is named by process id, as in .tessomar/importing-4711;
  // clear_staging_leftovers finds such folders by the prefix, so the two must change together.
  Importer(const tessomar_common::Folder& root, Place target, bool progress)
      : root_(root.open_below("").value()),
        batch_(root.open_below("").value(), fill(".tessomar/importing-{}", ::getpid())),
        progress_(progress) {
    places_.push_back(std::move(target));
    scan_taken(places_.front());
  }

  // One path the author chose.
  void add(const std::string& operand) {
    std::optional<fs::path> src = operand_path(operand);
    if (!src) {
      skip(operand, "路径是空的。", true);
      return;
    }
    struct stat st{};
    // stat follows a link the author chose, whereas add_folder uses lstat, so a link met inside a
    // folder is left out.
    if (::stat(src->c_str(), &st) != 0) {
      skip(operand, "找不到这个文件或文件夹。", true);
      return;
    }
    // Such an import would meet the folders it is itself making and go on into them.
    if (S_ISDIR(st.st_mode) && holds_target(*src)) {
      skip(operand, "这个文件夹装着导入的目标位置，不能把它导进自己里面。", true);
      return;
    }
    add_entry(*src, utf8::lossy(src->native()), st, 0, true);
  }

  // Publishes what is still staged.
  void finish() { publish_batch(); }

  std::vector<ImportItem>& records() { return records_; }
  // The destinations, relative to the root, of what the author chose directly.
  const std::vector<std::string>& top_level() const { return top_level_; }
  // What the tree needs of every card written, by its destination, so it is not read again.
  const tessomar_project::tree::LeafScans& scans() const { return scans_; }

 private:
  // The file waiting in the batch for its name.
  struct Waiting {
    std::size_t staged;
    std::size_t place;
    std::string wanted;  // the title its name is made from
    std::string ext;
    std::size_t record;
    bool top;
    tessomar_project::format::LeafScan scan;
  };

  void scan_taken(Place& place) {
    place.taken.push_back("_");  // `_.md` is a folder's own text, never a card's name
    DIR* d = ::opendir(place.abs.c_str());
    // A folder that cannot be listed is let pass: a clash then shows as EEXIST when the name is
    // used, and the next name is tried.
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      place.taken.push_back(taken_key(name, e->d_type == DT_DIR));
    }
    ::closedir(d);
  }

  bool holds_target(const fs::path& folder) const {
    // Both paths are made canonical, so links and dots do not hide the nesting. The slash test
    // keeps /a/book from counting as the holder of /a/book2, and an outer path of / already ends
    // in one.
    std::string outer = tessomar_common::canon_path(folder).native();
    std::string inner = tessomar_common::canon_path(places_.front().abs).native();
    return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) &&
                              (outer.back() == '/' || inner[outer.size()] == '/'));
  }

  // The returned reference holds only until the next record is added. With progress on, the event
  // goes out at this point, before a card is published; a failure after that shows in the closing
  // list.
  ImportItem& note(std::string src, ImportStatus status, std::optional<std::string> reason, bool folder,
                   bool attention) {
    records_.push_back({std::move(src), std::nullopt, std::nullopt, status, std::move(reason), folder, attention});
    if (progress_)
      print_json({{"event", "item"},
                  {"src", records_.back().src},
                  {"status", tessomar_project::model::import_status_word(status)}});
    return records_.back();
  }

  void skip(std::string src, std::string reason, bool attention) {
    note(std::move(src), ImportStatus::skipped, std::move(reason), false, attention);
  }

  // A name under `place` for `wanted`, free among the names taken there, and then taken.
  std::string claim(std::size_t place, std::string_view wanted, std::string_view ext, bool is_folder) {
    std::vector<std::string>& taken = places_[place].taken;
    // Stem, dot and extension together stay within 200: for md the stem gets 197.
    std::size_t budget = is_folder ? 200 : (ext.size() >= 199 ? 0 : 199 - ext.size());
    std::string stem = tessomar_project::format::unique_slug(wanted, taken, budget);
    // Recorded without the extension, so Notes.md and Notes.txt from one import get different
    // titles.
    taken.push_back(stem);
    return is_folder ? stem : fill("{}.{}", stem, ext);
  }

  void add_entry(const fs::path& src, const std::string& shown, const struct stat& st, std::size_t place, bool top) {
    if (S_ISDIR(st.st_mode)) return add_folder(src, shown, place, top);
    if (S_ISLNK(st.st_mode)) return skip(shown, "是符号链接，没有跟过去导入。", top);
    // Passing top as the attention flag marks what the author chose directly; the same kind of
    // entry deep in a folder is skipped quietly.
    if (!S_ISREG(st.st_mode)) return skip(shown, "不是普通文件，没有导入。", top);
    add_file(src, shown, st, place, top);
  }

  void add_folder(const fs::path& src, const std::string& shown, std::size_t place, bool top) {
    const std::string wanted = utf8::lossy(src.filename().native());
    std::string name;
    int err = 0;
    // claim adds the name it returns to the taken ones, so after EEXIST the next round gets
    // another. Success and other errors end the loop at once.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      name = claim(place, wanted, "", true);
      err = make_folder(tessomar_project::edit::join_rel(places_[place].rel, name));
      if (err != EEXIST) break;
    }
    if (err != 0) return skip(shown, fill("建文件夹失败：{}", Error::sys(err).to_string()), true);
    // The reference is done with before the children add records of their own.
    ImportItem& rec = note(shown, ImportStatus::imported, std::nullopt, true, false);
    rec.dest = tessomar_project::edit::join_rel(places_[place].rel, name);
    if (top) top_level_.push_back(*rec.dest);
    // A folder just made has no taken names and needs no scan. Its index is kept rather than a
    // reference, as deeper folders make the list grow.
    places_.push_back({places_[place].abs / name, *rec.dest, {}});
    const std::size_t inner = places_.size() - 1;

    std::vector<std::string> names;
    if (DIR* d = ::opendir(src.c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);  // hidden entries stay behind
      ::closedir(d);
    }
    // readdir gives no fixed order; sorting makes the records and the choice between clashing
    // names the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& child : names) {
      const fs::path path = src / child;
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0) {
        skip(utf8::lossy(path.native()), "读不到这个文件。", true);
        continue;
      }
      add_entry(path, utf8::lossy(path.native()), st, inner, false);
    }
  }

  void add_file(const fs::path& src, const std::string& shown, const struct stat& st, std::size_t place, bool top) {
    const std::string name = utf8::lossy(src.filename().native());
    auto [stem, ext] = split_name(name);
    const std::string lower = ascii_lower(ext);
    std::vector<std::string> notes;
    if (std::find(kCardExtensions.begin(), kCardExtensions.end(), lower) == kCardExtensions.end()) {
      auto renamed = std::find_if(kRenamedExtensions.begin(), kRenamedExtensions.end(),
                                  [&](const auto& r) { return r.first == lower; });
      if (renamed == kRenamedExtensions.end()) return skip(shown, kNotAManuscript, top);
      notes.push_back(fill("扩展名 .{} 改成了 .{}", ext, renamed->second));
      ext = std::string(renamed->second);
    }
    if (static_cast<std::uint64_t>(st.st_size) > kLargestCard)
      return skip(shown, "文件太大（超过 32 MiB），不像一张卡片，没有导入。", true);
    // The path may have changed since it was examined: O_NONBLOCK avoids waiting on a pipe, and
    // O_NOFOLLOW refuses a link where lstat saw a plain file. A chosen path may itself be a link,
    // so it goes without the second.
    Result<std::string> bytes = tessomar_common::read_whole(src, O_NONBLOCK | (top ? 0 : O_NOFOLLOW));
    if (!bytes) return skip(shown, fill("读不出来：{}", bytes.error().to_string()), true);
    std::optional<std::string> text = tessomar_project::format::decode_text(*bytes);
    if (!text) return skip(shown, "读不出文字：不是 UTF-8、UTF-16 或 GB18030 编码的文本，没有导入。", true);
    if (*text != *bytes) notes.push_back(fill("已从 {} 转成 UTF-8", encoding_of(*bytes)));

    // A folder's own text keeps its name; chosen alone it is an ordinary card.
    const bool folder_text = !top && name == "_.md";
    Result<std::size_t> staged = batch_.stage(*text);
    if (!staged) return skip(shown, fill("写入失败：{}", staged.error().to_string()), true);
    std::optional<std::string> reason;
    for (const std::string& n : notes) reason = reason ? *reason + "；" + n : n;
    if (reason) *reason += "。";
    // Must come before the file joins the waiting ones, which take the index of this last record.
    note(shown, reason ? ImportStatus::converted : ImportStatus::imported, reason, false, false);
    // Taken from the text that was staged, so that the scan describes the card as written and not
    // the source's bytes.
    auto [sha256, size] = tessomar_project::format::fingerprint_bytes(*text);
    const tessomar_common::CardFormat format =
        tessomar_common::card_format(ascii_lower(ext)).value_or(tessomar_common::CardFormat::md);
    tessomar_project::format::LeafScan scan{tessomar_project::format::count_of(*text, format), std::move(sha256), {},
                                            size};
    // An empty title marks a folder's own text; publish_batch then uses _.md as it stands.
    waiting_.push_back({*staged, place, folder_text ? "" : stem, ext, records_.size() - 1, top, std::move(scan)});
    if (batch_.staged() >= kBatchFiles || batch_.staged_bytes() >= kBatchBytes) publish_batch();
  }

  void publish_batch() {
    if (waiting_.empty()) return;
    // One flush covers all files of the batch and comes before the first name is given, so no name
    // stands for text that is not yet on disk.
    Status flushed = batch_.flush();
    for (Waiting& w : waiting_) {
      ImportItem& rec = records_[w.record];
      // A failed flush counts for each file: the loop below does not start and the record turns to
      // skipped.
      Status st = flushed;
      std::string name;
      for (int attempt = 1; st; ++attempt) {
        name = w.wanted.empty() ? "_.md" : claim(w.place, w.wanted, w.ext, false);
        st = batch_.publish(w.staged, tessomar_project::edit::join_rel(places_[w.place].rel, name));
        // Only a taken name is worth another round, up to 16 in all. _.md has no other name to
        // fall back on.
        if (st || st.error().errnum() != EEXIST || w.wanted.empty() || attempt == kNameAttempts) break;
        st = flushed;  // the name was taken meanwhile: try the next free one
      }
      if (!st) {
        rec = {rec.src, std::nullopt, std::nullopt, ImportStatus::skipped,
               fill("写入失败：{}", st.error().to_string()), false, true};
        continue;
      }
      rec.dest = tessomar_project::edit::join_rel(places_[w.place].rel, name);
      if (w.top) top_level_.push_back(*rec.dest);
      scans_.emplace(*rec.dest, std::move(w.scan));
    }
    // Cleared together, because the waiting entries hold indexes into this batch.
    waiting_.clear();
    batch_.clear();
  }

  // Makes the new folder `rel` in the project, through the folders opened from its root; 0 or errno.
  int make_folder(const std::string& rel) const {
    std::string name;
    tessomar_common::Result<tessomar_common::Folder> holder = root_.holding(rel, false, name);
    // A failure that carries no errno becomes EIO, since 0 would tell add_folder that the folder
    // was made.
    if (!holder) return holder.error().errnum() != 0 ? holder.error().errnum() : EIO;
    // mkdirat works below the held descriptor and fails with EEXIST on an existing folder instead
    // of using it, which add_folder's retry relies on.
    return ::mkdirat(holder->fd(), name.c_str(), 0777) == 0 ? 0 : errno;
  }

  tessomar_common::Folder root_;
  tessomar_common::FileBatch batch_;
  bool progress_;
  std::vector<Place> places_;
  std::vector<Waiting> waiting_;
  std::vector<ImportItem> records_;
  std::vector<std::string> top_level_;
  tessomar_project::tree::LeafScans scans_;
};

// Removes the staging folders of imports that were killed before they could clean up.
void clear_staging_leftovers(const fs::path& root) {
  // Listed and removed through the held records folder, never following a link out of it.
  auto book = tessomar_common::Folder::open(root);
  auto meta = book ? book->open_below(".tessomar") : tessomar_common::Result<tessomar_common::Folder>(book.error());
  auto names = meta ? meta->names() : tessomar_common::Result<std::vector<std::string>>(meta.error());
  if (!names) return;
  for (const std::string& name : *names)
    if (name.starts_with("importing-")) (void)meta->remove_all(name);
}

}  // namespace

int import_command(const Call& call) {
  Words w = read_words(call.words, 1, {"--progress"}, {"--to"});
  if (w.failure) return fail(*w.failure);
  if (!call.project)
    return fail(Failure{"usage.missing_project", "import 需要用 --project 指明导入到哪个项目。", kExitUsage});
  if (w.operands.empty())
    return fail(Failure{"usage.bad_arguments", "import 需要至少一个要导入的文件或文件夹。", kExitUsage});
  std::optional<fs::path> root = operand_path(*call.project);
  if (!root) return fail(Failure{"usage.bad_arguments", "--project 的路径是空的。", kExitUsage});

  // Held until the command returns. Clearing the leftovers relies on it, because the staging
  // folder of an import still running carries the same prefix.
  auto busy = tessomar_project::hold_busy(*root);
  if (!busy)
    return fail(Failure{busy.error().kind() == ErrorKind::would_block ? "import.busy" : "import.not_a_project",
                        busy.error().message()});
  Result<Project> project = Project::open_impl(*root, false);
  if (!project) return fail(Failure{"import.failed", project.error().to_string()});

  Place target{*root, "", {}};
  if (std::optional<std::string> to = w.value("--to")) {
    // --to names the folder by its id in the project's tree, not by a path, so it must already be
    // there.
    auto node = project->built().resolved.find(*to);
    if (node == project->built().resolved.end() || !node->second.is_dir)
      return fail(Failure{"import.bad_target", fill("导入目标不是这个项目里的文件夹（{}）。", *to)});
    target = {node->second.abs(project->root().native()), node->second.rel, {}};
  }

  clear_staging_leftovers(*root);
  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(*root);
  if (!top) return fail(Failure{"import.failed", top.error().to_string()});
  Importer importer(*top, std::move(target), w.has("--progress"));
  for (const std::string& operand : w.operands) importer.add(operand);
  importer.finish();
  clear_staging_leftovers(*root);

  std::vector<ImportItem>& records = importer.records();
  // With nothing imported the tree is left alone. A failed reload is a warning and not an error,
  // because the files are in place; their ids then stay null.
  if (!importer.top_level().empty()) {
    if (Status recorded = project->reload_local(importer.top_level(), importer.scans()); !recorded) {
      std::cerr << "文件已经导入，但卡片树没有记下（" << recorded.error().to_string() << "）；下次打开项目时会补上。\n";
    } else {
      std::unordered_map<std::string, std::string> ids;
      for (const auto& [id, node] : project->built().resolved) ids.emplace(node.rel, id);
      for (ImportItem& r : records) {
        if (!r.dest) continue;
        if (auto it = ids.find(*r.dest); it != ids.end()) r.id = it->second;
      }
    }
  }

  Json items = Json::array();
  for (const ImportItem& r : records) items.push_back(record_json(r));
  if (call.json || w.has("--progress")) {
    print_json({{"event", "done"}, {"items", std::move(items)}});
    return 0;
  }
  // The status value is the index, so imported, converted and skipped must be 0, 1 and 2. Folders
  // made are left out, but one that could not be made was noted as an ordinary skip and counts.
  std::size_t counts[3] = {0, 0, 0};
  for (const ImportItem& r : records)
    if (!r.folder) ++counts[static_cast<std::size_t>(r.status)];
  std::cout << fill("导入 {} 项：成功 {} · 转换 {} · 跳过 {}\n", counts[0] + counts[1] + counts[2], counts[0], counts[1],
                    counts[2]);
  return 0;
}

}  // namespace tessomar_standin

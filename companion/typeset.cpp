#include "companion/typeset.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/card_format.h"
#include "common/card_text.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/run_folders.h"
#include "common/utf8.h"
#include "companion/font_coverage.h"
#include "companion/pdf_links.h"
#include "companion/project_records.h"
#include "companion/style_commands.h"
#include "companion/word_reference.h"
#include "export/book.h"
#include "export/fonts.h"
#include "export/lower.h"
#include "project/body.h"
#include "project/project.h"
#include "project/work_scope.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_project::Project;
namespace book = exporter::book;

namespace {

// Pages made into images at most: a longer preview says it is cut short.
constexpr std::size_t kCardPageCap = 50;
constexpr std::size_t kBookPageCap = 200;
// The page width when the application gives none, in pixels.
constexpr unsigned kDefaultPageWidth = 660;

Failure typeset_failed(std::string code, std::string message) { return Failure{std::move(code), std::move(message), kExitFailed}; }

// ---- Tools -----------------------------------------------------------------------------------

std::optional<fs::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct ToolRun {
  int status = -1;  // the exit status; -1 when it could not start or did not exit by itself
  std::string out;
  std::string err;
};

// Runs `program` with `args` and waits for it. Its output goes to files in `work`; it is killed when
// the stand-in dies (the application cancels a preview by killing the stand-in).
ToolRun run_tool(const fs::path& program, const std::vector<std::string>& args, const fs::path& work) {
  ToolRun run;
  const fs::path out_file = work / "tool.out";
  const fs::path err_file = work / "tool.err";
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    run.err = tessomar_common::system_reason_words(errno);
    return run;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close_range(3, ~0U, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (auto text = tessomar_common::read_whole(out_file)) run.out = std::move(*text);
  if (auto text = tessomar_common::read_whole(err_file)) run.err = std::move(*text);
  return run;
}

std::string last_line(std::string_view text) {
  text = tessomar_common::utf8::trim(text);
  const std::size_t nl = text.rfind('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

// ---- The private folder of one run -------------------------------------------------------------

// "<base>/tsm-typeset-<pid>-XXXXXX" holding `src`, the Typst root, which holds only the sources of
// the compile; removed when the run ends. Folders of runs whose process died are removed first.
class WorkFolder {
 public:
  static Result<WorkFolder> make() {
    tessomar_common::run_folders::sweep_dead(tessomar_common::run_folders::base(), "tsm-typeset");
    Result<fs::path> dir = tessomar_common::run_folders::make("tsm-typeset");
    if (!dir) return dir.error();
    WorkFolder folder(*dir);
    if (::mkdir(folder.root().c_str(), 0700) != 0 || ::mkdir((folder.root() / "cards").c_str(), 0700) != 0)
      return tessomar_common::Error::sys(errno);
    return folder;
  }
  WorkFolder(WorkFolder&& other) noexcept : dir_(std::exchange(other.dir_, {})) {}
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder() {
    if (dir_.empty()) return;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& dir() const { return dir_; }
  fs::path root() const { return dir_ / "src"; }

 private:
  explicit WorkFolder(fs::path dir) : dir_(std::move(dir)) {}
  fs::path dir_;
};

std::vector<std::string> font_folders() {
  std::vector<std::string> out;
  for (const fs::path& dir : {fs::path("/usr/share/fonts/opentype/noto"), fs::path("/usr/share/fonts/truetype/lxgw-wenkai"),
                              fs::path("/usr/share/fonts/truetype/dejavu"), exporter::fonts_dir()}) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) out.push_back(dir.string());
  }
  return out;
}

// ---- Typesetting -------------------------------------------------------------------------------

// A new file in this process's own work folder.
tessomar_common::Status create_in_work(const fs::path& file, std::string_view bytes) {
  auto dir = tessomar_common::Folder::open(file.parent_path());
  if (!dir) return std::move(dir).error();
  return dir->create_new(file.filename().string(), bytes);
}

struct Typeset {
  std::size_t pages = 0;
  std::vector<std::pair<std::size_t, std::string>> unreadable;  // (node index, the compiler's message)
  // The names of the formulas Typst refused, typeset as their placeholders.
  std::vector<std::string> refused_formulas;
  // The font families the sources name that no font folder holds, as Typst names them (lower case).
  std::vector<std::string> unknown_fonts;
  fs::path pdf;
};

Result<Typeset> typeset(const book::TypstBook& typst, const std::string& preamble, const WorkFolder& work) {
  using tessomar_common::Error;
  // The work folder is this process's own.
  auto work_root = tessomar_common::Folder::open(work.root());
  if (!work_root) return work_root.error();
  if (auto wrote = work_root->create_new("main.typ", book::main_file(preamble, typst)); !wrote) return wrote.error();
  Json pieces = Json::array();
  for (const book::Piece& piece : typst.pieces) {
    Json p{{"text", piece.text}};
    if (piece.node) {
      p["node"] = *piece.node;
      if (auto wrote = work_root->create_new(piece.file, piece.source); !wrote) return wrote.error();
    }
    if (!piece.formulas.empty()) {
      Json formulas = Json::array();
      for (const book::PieceFormula& f : piece.formulas)
        formulas.push_back({{"typst", f.typst}, {"placeholder", f.placeholder}, {"name", f.name}});
      p["formulas"] = std::move(formulas);
    }
    pieces.push_back(std::move(p));
  }
  Typeset out;
  out.pdf = work.dir() / "book.pdf";
  const Json job{{"root", work.root().string()}, {"fonts", font_folders()}, {"pdf", out.pdf.string()},
                 {"preamble", preamble}, {"pieces", std::move(pieces)}};
  const fs::path job_file = work.dir() / "job.json";
  if (auto wrote = create_in_work(job_file, job.dump()); !wrote) return wrote.error();
  const std::optional<fs::path> node = find_program("node");
  if (!node) return Error::msg("找不到 Node.js（node），排版引擎靠它运行。");
  ToolRun run = run_tool(*node, {TSM_TYPESET_SCRIPT, TSM_TYPST_PACKAGE, job_file.string()}, work.dir());
  Json answer = Json::parse(last_line(run.out), nullptr, false);
  if (run.status != 0 || !answer.is_object())
    return Error::msg(fill("排版引擎没能运行：{}", last_line(run.err.empty() ? run.out : run.err)));
  if (answer.contains("unreadable")) {
    for (const Json& u : answer["unreadable"]) out.unreadable.emplace_back(u.value("node", std::size_t{0}), u.value("why", std::string()));
  }
  if (answer.contains("refused_formulas")) {
    for (const Json& f : answer["refused_formulas"]) {
      if (f.is_string()) out.refused_formulas.push_back(f.get<std::string>());
    }
  }
  // The compiler's own line is kept as the innermost sentence, for a caller that words it.
  if (answer.contains("error")) {
    return Error::msg(answer.value("error", std::string()), tessomar_common::ErrorKind::invalid).wrap("排版失败");
  }
  if (answer.contains("unknown_fonts")) {
    for (const Json& f : answer["unknown_fonts"]) {
      if (f.is_string()) out.unknown_fonts.push_back(f.get<std::string>());
    }
  }
  out.pages = answer.value("pages", std::size_t{0});
  return out;
}

// Typst prints a character no font has as an empty box without a word: the characters of the
// book's text that the fonts it was typeset with do not have, as a message names them.
Json missing_glyphs(const book::TypstBook& typst, const std::string& preamble, const Typeset& made) {
  std::vector<std::size_t> left_out;
  for (const auto& [index, why] : made.unreadable) left_out.push_back(index);
  std::string text = book::main_file(preamble, typst, left_out);
  for (const book::Piece& piece : typst.pieces) {
    if (piece.node && std::find(left_out.begin(), left_out.end(), *piece.node) == left_out.end()) text += piece.source;
  }
  Json out = Json::array();
  for (char32_t c : FontCoverage::of_folders(font_folders()).missing(text)) out.push_back(shown_char(c));
  return out;
}

// One Typst card's source typeset on its own, as its preview shows it; a source that does not
// compile is an error with the compiler's message.
Result<Typeset> typeset_card(const std::string& source, const WorkFolder& work) {
  book::TypstBook typst;
  typst.pieces.push_back({"#include \"cards/1.typ\"\n", 0, "cards/1.typ", source, {}});
  Result<Typeset> made = typeset(typst, book::card_preamble(), work);
  if (made && !made->unreadable.empty()) return tessomar_common::Error::msg(made->unreadable.front().second);
  return made;
}

struct Rendered {
  std::size_t pages = 0;
  bool truncated = false;
  std::optional<std::pair<unsigned, unsigned>> size;
  std::vector<PageLink> links;
};

std::optional<std::pair<unsigned, unsigned>> png_size(const fs::path& file) {
  Result<std::string> bytes = tessomar_common::read_whole(file, O_NOFOLLOW);
  if (!bytes || bytes->size() < 24 || bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 3]));
  };
  return std::pair{be32(16), be32(20)};
}

// The first `cap` pages as "page-<n>.png" in `out_dir`, `width` pixels wide. The count is that of
// the images that exist, from page 1 on without a gap.
Result<Rendered> render_pages(const Typeset& typeset, const fs::path& out_dir, unsigned width, std::size_t cap,
                              const WorkFolder& work) {
  using tessomar_common::Error;
  Rendered out;
  const std::size_t wanted = std::min(typeset.pages, cap);
  out.truncated = typeset.pages > cap;
  if (wanted > 0) {
    const std::optional<fs::path> pdftoppm = find_program("pdftoppm");
    if (!pdftoppm) return Error::msg("找不到 pdftoppm（poppler-utils），页面图靠它生成。");
    const fs::path images = work.dir() / "pages";
    if (::mkdir(images.c_str(), 0700) != 0) return Error::sys(errno);
    // pdftoppm may print syntax warnings about these PDFs and still succeed: only its status counts.
    ToolRun run = run_tool(*pdftoppm,
                           {"-png", "-scale-to-x", std::to_string(width), "-scale-to-y", "-1", "-f", "1", "-l",
                            std::to_string(wanted), typeset.pdf.string(), (images / "page").string()},
                           work.dir());
    if (run.status != 0) return Error::msg(fill("页面图没能生成：{}", last_line(run.err)));
    // pdftoppm pads page numbers to the width of the last one ("page-01.png").
    const std::size_t digits = std::to_string(wanted).size();
    for (std::size_t n = 1; n <= wanted; ++n) {
      std::string padded = std::to_string(n);
      padded.insert(0, digits - std::min(digits, padded.size()), '0');
      const fs::path from = images / ("page-" + padded + ".png");
      const fs::path to = out_dir / ("page-" + std::to_string(n) + ".png");
      if (!tessomar_common::publish_no_clobber(from, to)) break;
      out.pages = n;
    }
  }
  if (out.pages > 0) out.size = png_size(out_dir / "page-1.png");
  if (out.pages < wanted) out.truncated = true;
  if (Result<std::string> pdf = tessomar_common::read_whole(typeset.pdf)) {
    for (PageLink& link : pdf_links(*pdf)) {
      if (link.page <= out.pages) out.links.push_back(std::move(link));
    }
  }
  return out;
}

Json links_json(const std::vector<PageLink>& links) {
  Json out = Json::array();
  for (const PageLink& l : links) out.push_back({{"url", l.url}, {"page", l.page}, {"x", l.x}, {"y", l.y}, {"w", l.w}, {"h", l.h}});
  return out;
}

// ---- Reading the call --------------------------------------------------------------------------

// The preview's output folder: made for this user alone, or an existing real folder.
std::optional<Failure> prepare_preview_dir(const fs::path& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      return typeset_failed("preview.bad_out_dir", fill("预览文件夹不能用：{}", tessomar_common::shown_path(dir)));
    return std::nullopt;
  }
  if (::mkdir(dir.c_str(), 0700) != 0)
    return typeset_failed("preview.bad_out_dir", fill("预览文件夹建不起来：{}（{}）", tessomar_common::shown_path(dir), tessomar_common::system_reason_words(errno)));
  return std::nullopt;
}

std::optional<unsigned> page_width(const Words& w, Failure& failure) {
  std::optional<std::string> text = w.value("--page-width-px");
  if (!text) return kDefaultPageWidth;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value == 0 || value > 20000) {
    failure = Failure{"usage.bad_arguments", fill("--page-width-px 应是 1 到 20000 的整数：{}", *text), kExitUsage};
    return std::nullopt;
  }
  return value;
}

// The layout's set-up; a notice saying why another layout was used goes to standard error.
std::optional<std::string> layout(const std::optional<std::string>& slug, Failure& failure,
                                  std::optional<std::string>* notice = nullptr, std::string* style = nullptr) {
  std::optional<ResolvedLayout> resolved = resolve_layout(slug, failure);
  if (!resolved) return std::nullopt;
  if (resolved->notice) {
    std::cerr << *resolved->notice << '\n';
    if (notice) *notice = resolved->notice;
  }
  if (style) *style = resolved->style;
  return std::move(resolved->preamble);
}

// The author's own style `style` that does not compile on its own: the failure names it and gives
// the compiler's line, worded by the window around it. None when the style compiles (the fault is
// then in the book) or when it cannot be tried.
std::optional<Failure> style_failure(const std::string& style, const std::string& preamble) {
  if (style.empty()) return std::nullopt;
  Result<WorkFolder> work = WorkFolder::make();
  if (!work) return std::nullopt;
  Result<Typeset> alone = typeset(book::TypstBook{}, preamble, *work);
  if (alone || alone.error().kind() != tessomar_common::ErrorKind::invalid) return std::nullopt;
  const std::string& line = alone.error().chain().back();
  return phrased("export.bad_style", i18n::Phrase::of("said.style_does_not_compile", {i18n::Phrase::arg("style", style),
                                                                                         i18n::Phrase::arg("line", line)}));
}

// The author's prose font a command was given (`--prose-font`), trimmed; empty when none.
std::string prose_font(const Words& w) {
  return std::string(tessomar_common::utf8::trim(w.value("--prose-font").value_or("")));
}

// The rule that sets the Chinese a layout's fonts do not cover in that prose font; none without one.
std::string with_prose_font(const Words& w) {
  const std::string prose = prose_font(w);
  return prose.empty() ? std::string() : book::prose_fallback_rule(prose);
}

// Whether `family` as Typst names it (in lower case) is the family `written`.
bool same_family(std::string_view family, std::string_view written) {
  return family.size() == written.size() &&
         std::equal(family.begin(), family.end(), written.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The families `unknown` (as Typst names them, in lower case) in the spelling the style gives them.
Json families_as_written(const std::vector<std::string>& unknown, const std::string& preamble) {
  Json out = Json::array();
  for (const std::string& family : unknown) {
    std::string written = family;
    // Each quoted text of the rules that reads as the family, case aside.
    for (std::size_t at = preamble.find('"'); at != std::string::npos; at = preamble.find('"', at + 1)) {
      const std::size_t end = preamble.find('"', at + 1);
      if (end == std::string::npos) break;
      std::string quoted = preamble.substr(at + 1, end - at - 1);
      std::string lower = quoted;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (lower == family) {
        written = quoted;
        break;
      }
      at = end;
    }
    out.push_back(written);
  }
  return out;
}

struct Gathered {
  std::vector<book::Node> nodes;
  std::vector<tessomar_project::model::Card> cards;
  std::vector<RefusedCard> refused;  // cards whose text could not be read, left out
  // What the walk of the book never took in, within the scope: names that are not UTF-8 text and
  // folders that are links (named with a "/" at their end, for every card in them).
  std::vector<std::string> not_taken;
};

// Whether `rel` is `folder` or lies inside it ("" is the whole book).
bool within(std::string_view rel, std::string_view folder) {
  return folder.empty() || rel == folder || (rel.size() > folder.size() && rel.starts_with(folder) && rel[folder.size()] == '/');
}

Result<Gathered> gather(const Project& project, const std::optional<std::string>& scope) {
  Result<std::vector<tessomar_project::model::Card>> cards =
      tessomar_project::cards_in_scope(project.list_cards(), project.work_root(), scope);
  if (!cards) return cards.error();
  Gathered out;
  for (const auto& card : *cards) {
    out.nodes.push_back(book::Node{
        .id = card.id,
        .title = card.title,
        .body = card.body,
        .format = tessomar_common::card_format(card.format).value_or(tessomar_common::CardFormat::md),
        .folder = card.kind == tessomar_project::NodeKind::folder,
        .depth = card.depth,
    });
  }
  out.refused = refused_cards(project, *cards);
  // A card with a line past the bound is left out and named, as the editor refuses it.
  for (book::Node& node : out.nodes) {
    if (tessomar_common::card_text::lines_fit(node.body)) continue;
    tessomar_project::format::BodyRead::Text kept{std::move(node.body)};
    const tessomar_project::format::BodyRead refused = tessomar_project::format::within_line_bound({std::move(kept)});
    out.refused.push_back({node.id, node.title, std::get<tessomar_project::format::BodyRead::Unreadable>(refused.v).reason});
    node.body.clear();
  }
  const std::optional<std::string>& top = scope ? scope : project.work_root();
  const auto top_node = top ? project.built().resolved.find(*top) : project.built().resolved.end();
  // A single card holds nothing the walk could have left out; a work root gone means the whole book.
  if (top_node == project.built().resolved.end() || top_node->second.is_dir) {
    const std::string folder = top_node == project.built().resolved.end() ? std::string() : top_node->second.rel;
    for (const std::string& rel : project.unnamed())
      if (within(rel, folder)) out.not_taken.push_back(rel);
    for (const std::string& rel : project.linked_folders())
      if (within(rel, folder)) out.not_taken.push_back(rel + "/");
  }
  out.cards = std::move(*cards);
  return out;
}

std::string quoted_titles(const std::vector<std::string>& titles) {
  std::string out;
  for (const std::string& t : titles) out += "「" + (t.empty() ? std::string("无题") : t) + "」";
  return out;
}

// ---- Writing an export -------------------------------------------------------------------------

// The title as one file name: no folder separators, control characters or leading dots and dashes.
std::string file_stem(std::string_view title) {
  std::string out;
  std::size_t at = 0;
  const std::string_view t = tessomar_common::utf8::trim(title);
  while (at < t.size()) {
    const std::size_t start = at;
    const char32_t c = tessomar_common::utf8::next(t, at);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) out += '_';
    else out.append(t.substr(start, at - start));
  }
  while (!out.empty() && (out.front() == '.' || out.front() == '-' || out.front() == ' ')) out.erase(0, 1);
  out = std::string(tessomar_common::utf8::take_chars(out, 80));
  return out.empty() ? std::string("作品") : out;
}

struct Landed {
  fs::path path;
  bool renamed = false;
};

// Gives the finished file `made` a name in the held folder `dir` after the title without replacing
// any file there: "<title>.<ext>", else "<title> (2).<ext>" and so on.
Result<Landed> land(const fs::path& made, const tessomar_common::Folder& dir, const std::string& title, std::string_view ext) {
  const std::string stem = file_stem(title);
  for (int n = 1; n <= 999; ++n) {
    const std::string name = stem + (n == 1 ? std::string() : fill(" ({})", n)) + std::string(ext);
    tessomar_common::Status put = tessomar_common::publish_no_clobber(made, dir, name);
    if (put) return Landed{dir.path() / name, n > 1};
    if (put.error().errnum() != EEXIST) return put.error();
  }
  return tessomar_common::Error::msg("导出文件夹里同名的文件太多了。");
}

}  // namespace

int preview_typst_command(const Call& call) {
  Words w = read_words(call.words, 1, {}, {"--card", "--out-dir", "--page-width-px"});
  if (w.failure) return fail(*w.failure);
  Failure failure;
  const std::optional<unsigned> width = page_width(w, failure);
  if (!width) return fail(failure);
  const std::optional<std::string> id = w.value("--card");
  const std::optional<fs::path> out_dir = operand_path(w.value("--out-dir").value_or(""));
  if (!id || !out_dir || !w.operands.empty())
    return fail(Failure{"usage.bad_arguments", "preview-typst 需要 --card 与 --out-dir。", kExitUsage});
  Result<Project> project = open_named(call, "preview-typst", failure);
  if (!project) return fail(failure);
  std::optional<tessomar_project::model::Card> card = project->get_card(*id);
  if (!card || card->kind != tessomar_project::NodeKind::file)
    return fail(typeset_failed("preview.not_found", fill("这个项目里没有这张卡片（{}）。", *id)));
  if (card->format != "typ") return fail(typeset_failed("preview.not_typst", fill("「{}」不是 Typst 卡片，不用排版预览。", card->title)));
  Result<std::string> body = project->strict_body(*id);
  if (!body) return fail(typeset_failed("preview.unreadable", body.error().to_string()));
  if (auto bad = prepare_preview_dir(*out_dir)) return fail(*bad);

  Result<WorkFolder> work = WorkFolder::make();
  if (!work) return fail(typeset_failed("preview.failed", work.error().to_string()));
  Result<Typeset> made = typeset_card(*body, *work);
  if (!made) return fail(typeset_failed("preview.failed", made.error().to_string()));
  Result<Rendered> pages = render_pages(*made, *out_dir, *width, kCardPageCap, *work);
  if (!pages) return fail(typeset_failed("preview.failed", pages.error().to_string()));
  Json answer{{"pages", pages->pages}, {"links", links_json(pages->links)}};
  if (pages->size) {
    answer["page_w"] = pages->size->first;
    answer["page_h"] = pages->size->second;
  }
  answer["truncated"] = pages->truncated;
  print_json(answer);
  return 0;
}

int preview_book_command(const Call& call) {
  Words w = read_words(call.words, 1, {}, {"--out-dir", "--template", "--scope", "--page-width-px", "--prose-font"});
  if (w.failure) return fail(*w.failure);
  Failure failure;
  const std::optional<unsigned> width = page_width(w, failure);
  if (!width) return fail(failure);
  std::optional<std::string> preamble = layout(w.value("--template"), failure);
  if (!preamble) return fail(failure);
  *preamble += with_prose_font(w);
  const std::optional<fs::path> out_dir = operand_path(w.value("--out-dir").value_or(""));
  if (!out_dir || !w.operands.empty())
    return fail(Failure{"usage.bad_arguments", "preview-book 需要 --out-dir。", kExitUsage});
  Result<Project> project = open_named(call, "preview-book", failure);
  if (!project) return fail(failure);
  Result<Gathered> gathered = gather(*project, w.value("--scope"));
  if (!gathered) return fail(typeset_failed("preview.scope_gone", gathered.error().to_string()));
  if (auto bad = prepare_preview_dir(*out_dir)) return fail(*bad);

  const std::vector<book::Node>& nodes = gathered->nodes;
  Json unreadable = Json::array();
  for (const RefusedCard& card : gathered->refused) unreadable.push_back({{"id", card.id}, {"title", card.title}, {"why", card.why}});
  Rendered pages;
  std::size_t words = 0;
  const bool has_cards = std::any_of(nodes.begin(), nodes.end(), [](const book::Node& n) { return !n.folder; });
  if (has_cards) {
    Result<WorkFolder> work = WorkFolder::make();
    if (!work) return fail(typeset_failed("preview.failed", work.error().to_string()));
    const book::TypstBook typst = book::typst_book(nodes);
    Result<Typeset> made = typeset(typst, *preamble, *work);
    if (!made) return fail(typeset_failed("preview.failed", made.error().to_string()));
    std::vector<book::Node> counted = nodes;
    for (const auto& [index, why] : made->unreadable) {
      unreadable.push_back({{"id", nodes[index].id}, {"title", nodes[index].title}, {"why", why}});
      counted[index].body.clear();
    }
    words = book::visible_chars(counted);
    Result<Rendered> rendered = render_pages(*made, *out_dir, *width, kBookPageCap, *work);
    if (!rendered) return fail(typeset_failed("preview.failed", rendered.error().to_string()));
    pages = std::move(*rendered);
  }
  Json answer{{"pages", pages.pages}, {"words", words}, {"unreadable", std::move(unreadable)}, {"links", links_json(pages.links)}};
  if (pages.size) {
    answer["page_w"] = pages.size->first;
    answer["page_h"] = pages.size->second;
  }
  answer["truncated"] = pages.truncated;
  print_json(answer);
  return 0;
}

std::optional<std::string> typst_compile_error(const std::string& source) {
  Result<WorkFolder> work = WorkFolder::make();
  if (!work) return work.error().to_string();
  Result<Typeset> made = typeset_card(source, *work);
  if (!made) return made.error().to_string();
  return std::nullopt;
}

int export_command(const Call& call) {
  const std::string command = call.words.front();
  const bool pdf = command == "pdf";
  Words w = pdf ? read_words(call.words, 1, {}, {"--out-dir", "--title", "--template", "--scope", "--prose-font"})
                : read_words(call.words, 1, {}, {"--out-dir", "--title", "--scope"});
  if (w.failure) return fail(*w.failure);
  const std::optional<fs::path> out_dir = operand_path(w.value("--out-dir").value_or(""));
  const std::optional<std::string> title = w.value("--title");
  if (!out_dir || !title || !w.operands.empty())
    return fail(Failure{"usage.bad_arguments", fill("{} 需要 --out-dir 与 --title。", command), kExitUsage});
  Failure failure;
  std::optional<std::string> preamble;
  std::optional<std::string> notice;
  std::string style;
  if (pdf) {
    preamble = layout(w.value("--template"), failure, &notice, &style);
    if (!preamble) return fail(failure);
  }
  Result<Project> project = open_named(call, command, failure);
  if (!project) return fail(failure);
  Result<Gathered> gathered = gather(*project, w.value("--scope"));
  if (!gathered) return fail(typeset_failed("export.scope_gone", gathered.error().to_string()));
  // Held from the top without following a link, so that a folder inside a project swapped for a
  // link meanwhile can neither take the new folders nor the finished file elsewhere.
  Result<tessomar_common::Folder> out = tessomar_common::Folder::make_unlinked(*out_dir);
  if (!out) {
    const bool linked = out.error().kind() == tessomar_common::ErrorKind::not_regular;
    return fail(typeset_failed("export.bad_out_dir",
                               fill(linked ? "导出文件夹不能用：路径上有链接或不是文件夹的东西，砚舟不跟着走：{}" : "导出文件夹不能用：{}",
                                    tessomar_common::shown_path(*out_dir))));
  }
  Result<WorkFolder> work = WorkFolder::make();
  if (!work) return fail(typeset_failed("export.failed", work.error().to_string()));

  Json yielded = Json::array();
  Json left_out = Json::array();
  for (const RefusedCard& card : gathered->refused) left_out.push_back(card.title);
  for (const std::string& rel : gathered->not_taken) left_out.push_back(rel);
  Json dangling = Json::array();
  Json missing = Json::array();
  Json unrendered = Json::array();
  Json flattened = Json::array();
  Json missing_fonts = Json::array();
  fs::path made;
  std::string ext;
  if (pdf) {
    book::TypstBook typst = book::typst_book(gathered->nodes);
    if (w.value("--template") == "book") {
      book::Piece cover;
      cover.text = book::cover(*title);
      typst.pieces.insert(typst.pieces.begin(), std::move(cover));
    }
    // Chinese the style's fonts do not cover is set in the author's prose font, after the style's
    // own rules; the style is judged (it compiles, the families it names) by its own rules alone.
    const std::string prose = prose_font(w);
    const std::string rules = *preamble + with_prose_font(w);
    Result<Typeset> set = typeset(typst, rules, *work);
    // A style that cannot compile makes every card fail with it: the style is named, not the cards.
    if (!set || !set->unreadable.empty()) {
      if (std::optional<Failure> bad = style_failure(style, *preamble)) return fail(*bad);
    }
    if (set && !set->unreadable.empty()) {
      std::vector<std::string> titles;
      for (const auto& [index, why] : set->unreadable) titles.push_back(gathered->nodes[index].title + "：" + why);
      return fail(typeset_failed("export.unreadable_cards", fill("{} 张 Typst 卡排不出来，导出停下了：{}", titles.size(), quoted_titles(titles))));
    }
    if (!set) return fail(typeset_failed("export.failed", set.error().to_string()));
    made = set->pdf;
    ext = ".pdf";
    for (const std::string& t : typst.page_setup_yielded) yielded.push_back(t);
    for (const std::string& a : typst.dangling_anchors) dangling.push_back(a);
    for (const std::string& f : typst.unrendered_formulas) unrendered.push_back(f);
    for (const std::string& f : set->refused_formulas) unrendered.push_back(f);
    for (const std::string& t : typst.flattened) flattened.push_back(t);
    missing = missing_glyphs(typst, rules, *set);
    // A prose font that is not installed only leaves the fallback as it was: unless the style names
    // it too, it is no font of the style's to tell of.
    std::string style_rules = *preamble;
    std::transform(style_rules.begin(), style_rules.end(), style_rules.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::string> unknown = std::move(set->unknown_fonts);
    std::erase_if(unknown, [&](const std::string& family) {
      return same_family(family, prose) && style_rules.find('"' + family + '"') == std::string::npos;
    });
    missing_fonts = families_as_written(unknown, *preamble);
  } else {
    const book::MarkdownBook md = book::markdown_book(gathered->nodes);
    if (command != "export-md") {
      for (const std::string& t : md.too_deep) flattened.push_back(t);
    }
    if (!md.typst_cards.empty())
      return fail(typeset_failed("export.typst_cards",
                         fill("{} 张 Typst 卡只能导出成 PDF，这次导出停下了：{}", md.typst_cards.size(), quoted_titles(md.typst_cards))));
    const fs::path source = work->dir() / "book.md";
    if (auto wrote = create_in_work(source, md.text); !wrote)
      return fail(typeset_failed("export.failed", wrote.error().to_string()));
    if (command == "export-md") {
      made = source;
      ext = ".md";
    } else {
      const std::optional<fs::path> pandoc = find_program("pandoc");
      if (!pandoc) return fail(typeset_failed("export.failed", "找不到 pandoc，Word 与电子书靠它生成。"));
      // The book's language, title and author: Word proofs and readers hyphenate by the language,
      // and both name the author in the file's properties.
      const fs::path meta = work->dir() / "meta.json";
      Json metadata{{"title", *title}, {"lang", std::string(book::book_language(md.text))}};
      if (const std::optional<std::string>& author = project->author(); author && !author->empty()) metadata["author"] = *author;
      if (auto wrote = create_in_work(meta, metadata.dump()); !wrote)
        return fail(typeset_failed("export.failed", wrote.error().to_string()));
      // The look of the pages, as pandoc takes it: for Word a reference document (East Asian text
      // proofed as Chinese, paragraphs indented by two characters, page numbers), for the e-book
      // pandoc's style sheet with the same indent.
      std::vector<std::string> look;
      const bool word = command == "docx";
      ToolRun fetched = run_tool(*pandoc, {"--print-default-data-file", word ? "reference.docx" : "epub.css"}, work->dir());
      if (fetched.status != 0) return fail(typeset_failed("export.failed", fill("pandoc 没能完成：{}", last_line(fetched.err))));
      std::string look_bytes = std::move(fetched.out);
      if (word) {
        Result<std::string> reference = word_reference(look_bytes);
        if (!reference) return fail(typeset_failed("export.failed", reference.error().to_string()));
        look_bytes = std::move(*reference);
      } else {
        // Paragraphs of the text, not those of the title page (which have classes), lists, tables
        // or notes.
        look_bytes += "\np:not([class]) { text-indent: 2em; }\nli p, td p, th p, aside p, section.footnotes p { text-indent: 0; }\n";
      }
      const fs::path look_file = work->dir() / (word ? "reference.docx" : "book.css");
      if (auto wrote = create_in_work(look_file, look_bytes); !wrote)
        return fail(typeset_failed("export.failed", wrote.error().to_string()));
      look.push_back((word ? "--reference-doc=" : "--css=") + look_file.string());
      // Images and raw HTML go as the typeset book shows them: a mark with its description for
      // each image, the text of an HTML block without its tags (read by pandoc's HTML reader, its
      // images marked too), so nothing the Markdown names is fetched: no other file of the
      // author's, no web address. Debian's pandoc cannot run sandboxed with its own data files.
      const fs::path filter = work->dir() / "book.lua";
      static constexpr std::string_view kFilter =
          "function Image(el)\n"
          "  local alt = pandoc.utils.stringify(el.caption)\n"
          "  if alt == '' then return pandoc.Str('\u3014\u56fe\u3015') end\n"
          "  return pandoc.Str('\u3014\u56fe\uff1a' .. alt .. '\u3015')\n"
          "end\n"
          // The tags GitHub's tag filter disallows are shown as text, as on the PDF's page.
          "local disallowed = {title = true, textarea = true, style = true, xmp = true, iframe = true,\n"
          "  noembed = true, noframes = true, script = true, plaintext = true}\n"
          "local function is_disallowed(tag)\n"
          "  local name = tag:match('^</?(%w+)')\n"
          "  return name ~= nil and disallowed[name:lower()] == true\n"
          "end\n"
          "function RawInline(el)\n"
          "  if el.format == 'html' and is_disallowed(el.text) then return pandoc.Str(el.text) end\n"
          "  return {}\n"
          "end\n"
          "function RawBlock(el)\n"
          "  if el.format ~= 'html' then return {} end\n"
          "  local shown = el.text:gsub('<(/?%w+)', function(tag)\n"
          "    if is_disallowed('<' .. tag) then return '&lt;' .. tag end\n"
          "  end)\n"
          "  local read = pandoc.read(shown, 'html')\n"
          "  return pandoc.walk_block(pandoc.Div(read.blocks),\n"
          "    {Image = Image, RawInline = RawInline, RawBlock = function() return {} end})\n"
          "end\n"
          // A fence of the math language is a formula shown on its own lines, as on the PDF's page.
          "function CodeBlock(el)\n"
          "  if el.classes[1] == 'math' then return pandoc.Para({pandoc.Math('DisplayMath', el.text)}) end\n"
          "end\n"
          // A line break of the source is no space where the text on either side of it is of a
          // script written without spaces (Han, kana, bopomofo, their punctuation; not Hangul) or
          // such a script's mark (a quotation mark, dash or ellipsis beside such a character, a
          // doubled dash or ellipsis), whatever stands there: text, a formula, code, emphasis or a
          // link; as on the PDF's page. Formulas and code are no such text.
          "local function joins(c)\n"
          "  return (c >= 0x2E80 and c <= 0x2FDF) or (c >= 0x3000 and c <= 0x303F) or (c >= 0x3040 and c <= 0x30FF)\n"
          "    or (c >= 0x3100 and c <= 0x312F) or (c >= 0x31A0 and c <= 0x31FF) or (c >= 0x3400 and c <= 0x4DBF)\n"
          "    or (c >= 0x4E00 and c <= 0x9FFF) or (c >= 0xF900 and c <= 0xFAFF) or (c >= 0xFE30 and c <= 0xFE4F)\n"
          "    or (c >= 0xFF00 and c <= 0xFF9F) or (c >= 0xFFE0 and c <= 0xFFEF) or (c >= 0x20000 and c <= 0x3FFFF)\n"
          "end\n"
          "local function mark(c)\n"
          "  return c == 0x2018 or c == 0x2019 or c == 0x201C or c == 0x201D or c == 0x2014 or c == 0x2015\n"
          "    or c == 0x2025 or c == 0x2026 or c == 0x00B7\n"
          "end\n"
          // The characters of an inline from the side of the break: the first ones, or the last
          // ones from the end; a formula or code as one Latin letter.
          "local function side(el, last)\n"
          "  if el.t == 'Str' then\n"
          "    local cs = {}\n"
          "    for _, c in utf8.codes(el.text) do table.insert(cs, c) end\n"
          "    if last then\n"
          "      local r = {}\n"
          "      for k = #cs, 1, -1 do table.insert(r, cs[k]) end\n"
          "      return r\n"
          "    end\n"
          "    return cs\n"
          "  end\n"
          "  if el.t == 'Code' then return side(pandoc.Str(el.text), last) end\n"
          "  if el.t == 'Math' then return {0x78} end\n"
          "  if el.t == 'Emph' or el.t == 'Strong' or el.t == 'Strikeout' or el.t == 'Link' then\n"
          "    if #el.content == 0 then return {} end\n"
          "    return side(el.content[last and #el.content or 1], last)\n"
          "  end\n"
          "  return {}\n"
          "end\n"
          // Whether that side is Chinese: its first character, or the marks it opens with when the
          // character beyond them is Chinese or they double a dash or an ellipsis.
          "local function chinese(cs)\n"
          "  local k = 1\n"
          "  while cs[k] and mark(cs[k]) do\n"
          "    if k > 1 and cs[k] == cs[k - 1] and (cs[k] == 0x2014 or cs[k] == 0x2026) then return true end\n"
          "    k = k + 1\n"
          "  end\n"
          "  return cs[k] ~= nil and joins(cs[k])\n"
          "end\n"
          "function Inlines(inlines)\n"
          "  local out = pandoc.List()\n"
          "  for i, el in ipairs(inlines) do\n"
          "    local break_joins = el.t == 'SoftBreak' and i > 1 and i < #inlines\n"
          "      and (chinese(side(inlines[i - 1], true)) or chinese(side(inlines[i + 1], false)))\n"
          "    if not break_joins then out:insert(el) end\n"
          "  end\n"
          "  return out\n"
          "end\n"
          // Lists and quotes deeper than a reader follows give their blocks to the level above,
          // first of all: pandoc's writers take long over deep nesting.
          "local function flat(blocks, depth)\n"
          "  local out = pandoc.List()\n"
          "  for _, b in ipairs(blocks) do\n"
          "    if b.t == 'BulletList' or b.t == 'OrderedList' then\n"
          "      if depth >= kReadableDepth then\n"
          "        for _, item in ipairs(b.content) do out:extend(flat(item, depth)) end\n"
          "      else\n"
          "        local items = pandoc.List()\n"
          "        for _, item in ipairs(b.content) do items:insert(flat(item, depth + 1)) end\n"
          "        b.content = items\n"
          "        out:insert(b)\n"
          "      end\n"
          "    elseif b.t == 'BlockQuote' and depth >= kReadableDepth then\n"
          "      out:extend(flat(b.content, depth))\n"
          "    elseif b.t == 'BlockQuote' or b.t == 'Div' then\n"
          "      b.content = flat(b.content, b.t == 'Div' and depth or depth + 1)\n"
          "      out:insert(b)\n"
          "    else\n"
          "      out:insert(b)\n"
          "    end\n"
          "  end\n"
          "  return out\n"
          "end\n"
          "return {{Pandoc = function(doc) doc.blocks = flat(doc.blocks, 0) return doc end},\n"
          "  {Image = Image, RawInline = RawInline, RawBlock = RawBlock, CodeBlock = CodeBlock, Inlines = Inlines}}\n";
      const std::string filter_text = fill("local kReadableDepth = {}\n{}", exporter::kReadableDepth, kFilter);
      if (auto wrote = create_in_work(filter, filter_text); !wrote)
        return fail(typeset_failed("export.failed", wrote.error().to_string()));
      ext = command == "docx" ? ".docx" : ".epub";
      made = work->dir() / ("book" + ext);
      // The Markdown read with the extensions the typeset book reads it with, without smart
      // punctuation.
      std::vector<std::string> args = {"--from=commonmark+pipe_tables+footnotes+strikeout+task_lists+tex_math_dollars-smart",
                                       word ? "--to=docx" : "--to=epub3", "--lua-filter=" + filter.string(),
                                       "--metadata-file=" + meta.string(), "--output=" + made.string()};
      args.insert(args.end(), look.begin(), look.end());
      args.push_back(source.string());
      ToolRun run = run_tool(*pandoc, args, work->dir());
      if (run.status != 0) return fail(typeset_failed("export.failed", fill("pandoc 没能完成：{}", last_line(run.err))));
    }
  }
  Result<Landed> landing = land(made, *out, *title, ext);
  if (!landing) return fail(typeset_failed("export.failed", landing.error().to_string()));
  Json answer{{"path", landing->path.string()}, {"renamed", landing->renamed}, {"page_setup_yielded", yielded},
              {"dangling_anchors", dangling}, {"unrendered_formulas", unrendered}, {"missing_glyphs", missing},
              {"left_out_cards", left_out}, {"flattened_cards", flattened}};
  if (notice) answer["notice"] = *notice;
  // Named with the style that asks for them, so the author knows where to change them.
  if (!missing_fonts.empty()) {
    answer["missing_fonts"] = missing_fonts;
    answer["style"] = style.empty() ? w.value("--template").value_or("") : style;
  }
  print_json(answer);
  return 0;
}

}  // namespace tessomar_standin

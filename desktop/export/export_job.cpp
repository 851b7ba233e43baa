#include "desktop/export/export_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "common/folder.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "project/names.h"

namespace tessomar_desktop::exports {

namespace {

namespace fs = std::filesystem;

// How many names a message lists before it says "and others".
constexpr std::size_t kNamesShown = 3;

const ExportFormatInfo& format_info(std::uint8_t format) {
  return kExportFormats[std::size_t{format} < kExportFormats.size() ? format : kPdfFormat];
}

std::string listed(const std::vector<std::string>& names, std::string_view key, std::string_view more_key) {
  std::string joined;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) joined += "\u3001";
    joined += names[i];
  }
  return i18n::trf(names.size() > kNamesShown ? more_key : key, {{"n", std::to_string(names.size())}, {"names", joined}});
}

// Creates the probe file in the held folder `dir`, failing when it exists; the errno of a failure.
int create_probe(const tessomar_common::Folder& dir, const std::string& name) {
  const int fd = ::openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  ::close(fd);
  (void)dir.remove(name);
  return 0;
}

}  // namespace

std::string export_title(const ExportJob& job, std::string_view untitled) {
  if (!job.scope) return job.work_title;
  if (!job.scope_title.empty()) return job.scope_title;
  return tessomar_project::partial_export_name(job.work_title, untitled);
}

jobs::Args export_args(const ExportJob& job, const std::string& title) {
  jobs::Args args{"--project", job.root.string(),        "--json",  std::string(format_info(job.format).word),
                  "--out-dir", job.destination.string(), "--title", title};
  if (job.format == kPdfFormat) {
    args.push_back("--template");
    args.push_back(job.layout);
    // The family is the author's: joined to its flag, it can never read as one.
    if (!job.prose_font.empty()) args.push_back("--prose-font=" + job.prose_font);
  }
  if (job.scope) {
    args.push_back("--scope");
    args.push_back(*job.scope);
  }
  return args;
}

std::string export_message(std::uint8_t format, const jobs::ExportLanding& landing) {
  std::string message =
      i18n::trf(landing.renamed ? std::string_view("toast.export_ok_renamed") : format_info(format).ok_key, {{"path", landing.path}});
  const auto add = [&message](std::string_view sentence) {
    message += ' ';
    message += sentence;
  };
  // First of the notes: the book lacks what these cards hold.
  if (!landing.left_out_cards.empty()) {
    add(listed(landing.left_out_cards, "toast.export_cards_left_out", "toast.export_cards_left_out_more"));
  }
  if (!landing.page_setup_yielded.empty()) {
    add(listed(landing.page_setup_yielded, "toast.export_page_setup_yielded", "toast.export_page_setup_yielded_more"));
  }
  if (!landing.dangling_anchors.empty()) {
    add(listed(landing.dangling_anchors, "toast.export_dangling_anchors", "toast.export_dangling_anchors_more"));
  }
  if (!landing.unrendered_formulas.empty()) {
    add(listed(landing.unrendered_formulas, "toast.export_unrendered_formulas", "toast.export_unrendered_formulas_more"));
  }
  if (!landing.missing_glyphs.empty()) {
    add(listed(landing.missing_glyphs, "toast.export_missing_glyphs", "toast.export_missing_glyphs_more"));
  }
  if (!landing.flattened_cards.empty()) {
    add(listed(landing.flattened_cards, "toast.export_flattened", "toast.export_flattened_more"));
  }
  if (landing.layout_fallback) add(i18n::tr("toast.export_style_gone"));
  if (!landing.missing_fonts.empty()) {
    std::string names;
    for (const std::string& family : landing.missing_fonts) names += (names.empty() ? "" : i18n::EN ? ", " : "\u3001") + family;
    add(i18n::trf("toast.export_missing_fonts", {{"style", landing.style}, {"names", names}}));
  }
  return message;
}

Fallible<void> probe_export_folder(const fs::path& folder) {
  const auto refused = [](std::string why) { return Failure::of(FailureKind::not_written, std::move(why)); };
  // Reached as the export reaches it: from the top, one folder at a time, never through a link,
  // so that the probe tells of the very folder the export will write into.
  tessomar_common::Result<tessomar_common::Folder> dir = tessomar_common::Folder::make_unlinked(folder);
  if (!dir) return refused(i18n::system_reason(dir.error().errnum()));
  const std::string name = ".tessomar-\u5199\u6743\u9650\u63a2\u9488-" + std::to_string(::getpid());
  int error = create_probe(*dir, name);
  if (error == EEXIST) {
    // Left by an earlier probe of this process that did not finish.
    if (tessomar_common::Status gone = dir->remove(name); !gone)
      return refused((folder / name).string() + "\uff08" + i18n::system_reason(gone.error().errnum()) + "\uff09");
    error = create_probe(*dir, name);
  }
  if (error != 0) return refused(i18n::system_reason(error));
  return {};
}

}  // namespace tessomar_desktop::exports

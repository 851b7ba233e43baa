#pragma once
// An export's parts that need no window: the formats, the job the export dialog hands over, the
// title a part of the work is exported under, the companion's argument list, the message of a
// landed export, and the write probe of the export folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::exports {

// One export format: its label (also the suffix of its button's id, the same in both languages),
// the key of its hint, the companion's command word, and the keys of its outcome's texts.
struct ExportFormatInfo {
  std::string_view label;
  std::string_view hint_key;
  std::string_view word;
  std::string_view ok_key;
  std::string_view failed_key;
};
inline constexpr std::array<ExportFormatInfo, 4> kExportFormats = {{
    {"PDF", "export.hint_pdf", "pdf", "toast.export_pdf_ok", "toast.export_pdf_failed"},
    {"DOCX", "export.hint_docx", "docx", "toast.export_docx_ok", "toast.export_docx_failed"},
    {"EPUB", "export.hint_epub", "ebook", "toast.export_epub_ok", "toast.export_epub_failed"},
    {"Markdown", "export.hint_md", "export-md", "toast.export_md_ok", "toast.export_md_failed"},
}};
inline constexpr std::uint8_t kPdfFormat = 0;

// The built-in PDF layouts in the order they are offered: slug, label key, hint key.
struct LayoutInfo {
  std::string_view slug;
  std::string_view label_key;
  std::string_view hint_key;
};
inline constexpr std::array<LayoutInfo, 4> kBuiltInLayouts = {{
    {"book", "settings.tmpl_book", "settings.tmpl_book_hint"},
    {"manuscript", "settings.tmpl_manuscript", "settings.tmpl_manuscript_hint"},
    {"academic", "settings.tmpl_academic", "settings.tmpl_academic_hint"},
    {"essay", "settings.tmpl_essay", "settings.tmpl_essay_hint"},
}};

// One export, as asked for in the dialog.
struct ExportJob {
  std::string project_id;
  std::filesystem::path root;
  std::string work_title;
  std::filesystem::path destination;
  std::string layout;
  // The card or folder exported, and its title trimmed as it was when the export was asked for
  // (empty when it was not found then).
  std::optional<std::string> scope;
  std::string scope_title;
  std::uint8_t format = kPdfFormat;
  // The family of the author's prose font as the typesetter knows it: a PDF sets the Chinese its
  // layout's fonts do not cover in it. Empty: none is passed.
  std::string prose_font = {};
};

// The file title of the export: the work's title for the whole work; a part's own title, else the
// work's title joined to `untitled`, kept short.
std::string export_title(const ExportJob& job, std::string_view untitled);

// The companion's arguments for `job` under `title`. Only a PDF carries the layout and the prose
// font.
jobs::Args export_args(const ExportJob& job, const std::string& title);

// The message of a landed export in the interface language: where it went (or that its first-choice
// name was taken), then the cards whose page setup gave way and the jump targets that point to no
// heading, each naming at most three.
std::string export_message(std::uint8_t format, const jobs::ExportLanding& landing);

// Whether the export folder takes a new file: made with its parents when missing, then a probe file
// named for this process created and removed (one left by an earlier probe is removed first).
// Blocking, and on a folder of an unplugged drive it may never return: call it on a thread that
// nothing waits on. A refusal's text is the reason.
Fallible<void> probe_export_folder(const std::filesystem::path& folder);

}  // namespace tessomar_desktop::exports

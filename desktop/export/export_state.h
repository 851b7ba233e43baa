#pragma once
// The state of the typeset previews and the export: the book's and the card's previews, and the
// export dialog with the export folder.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"
#include "desktop/i18n/phrase.h"
#include "export/preview_answer.h"

namespace tessomar_desktop {

// The typeset previews of the whole book and of the card in the editor.
struct PreviewState {
  // The current typesetting template, stored as the preference "pdf_template".
  std::string book_template = "essay";
  // The node the stitched book covers; none for the whole work.
  std::optional<std::string> book_scope_id;
  // The node the author had chosen was no longer in the project when the book was typeset, so the
  // whole work is shown; cleared when a scope is chosen again.
  bool book_scope_gone = false;
  // The page images of the shown book preview, page n at index n - 1.
  std::vector<std::string> book_pages;
  ScrollHandle book_pages_scroll;
  exporter::preview::LinksByPage book_links;
  // The characters of the previewed text as the companion counts them; 0 when unknown.
  std::uint64_t book_words = 0;
  // The cards the companion could not typeset, as (title, why).
  std::vector<std::pair<std::string, std::string>> book_skipped;
  // The preview stops before the book's last page.
  bool book_truncated = false;
  // (width, height) of a page in pixels, when the companion said.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> book_page_size;
  std::optional<std::string> book_preview_dir;
  Generation book_preview_generation = 0;
  // The running book preview's cancel flag; each run installs a fresh one.
  SharedFlag book_preview_cancel;
  bool book_preview_wanted = false;
  bool book_preview_stale = false;
  bool book_preview_running = false;

  bool body_preview_open = false;
  // The front matter of the card's preview is unfolded; folded for every card loaded.
  bool front_matter_open = false;
  std::vector<std::string> card_pages;
  std::optional<std::string> card_preview_dir;
  exporter::preview::LinksByPage card_links;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> card_page_size;
  // The preview stops before the card's last page.
  bool card_truncated = false;
  // Why the latest run failed.
  std::optional<i18n::Phrase> card_preview_error;
  // The (card id, text) the card preview shows.
  std::optional<std::pair<std::string, std::string>> card_preview_of;
  Generation card_preview_generation = 0;
  bool card_preview_running = false;
  bool card_preview_stale = false;

  // Page images no preview shows any more; the next render pass drops them from the image cache.
  std::vector<std::string> stale_page_images;
  // The device-pixel width previews render a page at; absent until the first render pass.
  std::optional<std::uint32_t> page_width;
};

// The export dialog.
struct ExportState {
  std::string template_name = "essay";
  std::optional<std::string> scope_id;
  // The export folder.
  std::optional<std::string> dir;
  // The folder chosen for the coming export only; used instead of the stored export folder.
  std::optional<std::string> dir_once;
  // The export folder whose write probe did not answer in time, and when (exports there wait).
  std::optional<std::pair<std::string, Instant>> dir_hung;
  std::optional<std::string> result_path;
  std::uint8_t format = 0;
  Generation generation = 0;
  bool running = false;
  bool more_open = false;
};

struct ExportsState {
  PreviewState preview;
  ExportState dialog;
};

}  // namespace tessomar_desktop

#pragma once
// The tray's part of the window state: the menu as last drawn, and the quick-write window.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/save/stats.h"
#include "desktop/tray/tray_menu.h"

namespace tessomar_desktop {

struct QuickNoteState {
  // The number of the newest quick-write window; windows count from 1 and the number never falls.
  std::uint64_t generation = 0;
  // The window numbered `generation` is open.
  bool open = false;
  // Asks the window to come forward: counts up each time an open window is called again.
  std::uint64_t raise_count = 0;
  // The activation token the window comes forward with (the hotkey's press gave it); empty when
  // there is none, as for the tray menu.
  std::string activation_token;
  // The status line, and whether it reports a failure.
  std::optional<std::string> status;
  bool status_error = false;
  // A filing handed to the background has not answered yet.
  bool saving = false;
  // The note was filed; the window waits to close and files nothing more.
  bool closing = false;
  // The text the window numbered `generation` starts with.
  std::string start_text;
  // Notes whose filing failed after their window had gone, or that the last session left
  // unfiled, kept for the next window (joined by a blank line).
  std::string kept;
  // The open window's text as last typed (the text input holds it; this copy is what the draft
  // journal and the quit read).
  std::string draft;
  // What the draft journal holds now: every note not filed yet, joined by a blank line.
  std::string journaled;
  // The kept text came from the last session and waits to be offered back once signed in.
  bool offer_kept = false;
  // A quit asked the open window's note to be filed first; it goes on once the filing answers.
  bool quit_after_filing = false;
  bool quit_filing_tried = false;
  // The process quits: the journal keeps what it holds (the quit closes every window).
  bool journal_sealed = false;

  // A note handed to filing: the window it came from, its text, and the book and day it goes to.
  struct Handed {
    std::uint64_t window = 0;
    std::string text;
    std::filesystem::path book;
    std::string title;
    stats::LocalDate date;
    std::string day;
  };
  // Notes handed to filing and not yet filed, oldest first; the first is being filed. One book
  // takes one writer at a time, so they are filed in turn.
  std::deque<Handed> filing;
};

struct TrayState {
  // The status item is built (a tray host showed it).
  bool tray = false;
  // The hotkey is registered.
  bool hotkey = false;
  // The menu as last handed to the status item, and the recent rows it was built from.
  tray::TrayMenu menu;
  std::vector<tray::RecentRow> recent_rows;
  bool recent_built = false;
  // The pump's ticks; the menu is refreshed every seventh.
  std::uint32_t ticks = 0;
  QuickNoteState quick;
};

}  // namespace tessomar_desktop

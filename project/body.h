#pragma once
// Card bodies: how the bytes of a card file become text, which text is written back, how a text is
// identified and how its characters are counted. All functions are free of shared state and may be
// called from any thread.
//
// Card files are read without following a symbolic link that leaves the project: a project that
// came from elsewhere (a room, a restore, an import) must not make the application read any other
// file of the author. A link at the card's own name is followed only when its resolved target lies
// inside `root`, the project folder.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/card_format.h"
#include "common/ident.h"
#include "common/result.h"
#include "project/records.h"

namespace tessomar_project {

using tessomar_common::fingerprint_text;

namespace format {

namespace fs = std::filesystem;

// The outcome of reading one body file.
struct BodyRead {
  struct Text {
    std::string text;  // decoded, byte-order mark removed, otherwise as decoded (not canonical)
    bool operator==(const Text&) const = default;
  };
  struct Missing {
    bool operator==(const Missing&) const = default;
  };
  // Why the text cannot be shown: `reason` says it in the project's own words, `kind` (with the
  // system's error number of a failed read) lets the interface say it in the author's language.
  enum class Why : std::uint8_t { read_failed, link_outside, binary, encoding, not_regular, too_large, line_too_long };
  struct Unreadable {
    std::string reason;  // a finished sentence for the author
    Why why = Why::read_failed;
    int errnum = 0;  // read_failed: the system's error number
    bool operator==(const Unreadable&) const = default;
  };
  std::variant<Text, Missing, Unreadable> v;
  bool operator==(const BodyRead&) const = default;
};

// What a body file holds now, for the conflict check of a body write.
struct DiskState {
  struct Present {
    std::string fingerprint;  // of the decoded text
    bool operator==(const Present&) const = default;
  };
  using Missing = BodyRead::Missing;
  using Unreadable = BodyRead::Unreadable;
  std::variant<Present, Missing, Unreadable> v;
  bool operator==(const DiskState&) const = default;
};

// What one read of a card file yields.
struct LeafScan {
  CharCount chars = CharCount::of(0);  // of the decoded text, or the unreadable mark
  // Of the file's raw bytes, not of the decoded text; held as its 32 bytes, since a large open
  // keeps one per card until its records are settled. Set by every scan that read the file; none
  // only in refused_scan's.
  std::optional<Fingerprint> sha256;
  std::string text;                    // decoded text; empty when the bytes are not a text
  std::uint64_t bytes = 0;             // number of bytes read
  bool operator==(const LeafScan&) const = default;
};

// The text of a card file's bytes: UTF-8 with or without a byte-order mark, UTF-16 with a mark,
// else strict GB18030 that looks like real prose; none when the bytes are not an acceptable text
// (including any control character other than TAB, LF, FF and CR).
std::optional<std::string> decode_text(std::string_view bytes);

// Reads and decodes a body file. Never fails: a missing file is Missing, anything else that keeps
// the text from being shown is Unreadable with its reason. Does not test for cloud placeholders.
BodyRead read_body_result(const fs::path& path, const fs::path& root);
// `read` as the editor and the export take it: a text with a line longer than
// card_text::kLineBytes is Unreadable (line_too_long), the file left as it is.
BodyRead within_line_bound(BodyRead read);
// read_body_result with the text replaced by its fingerprint.
DiskState disk_state(const fs::path& path, const fs::path& root);
// The same for the file `name` of the open folder `dir`, which `path` names in messages.
DiskState disk_state_in(int dir, const std::string& name, const fs::path& path, const fs::path& root);

// The text without its trailing white space, plus exactly one "\n": the form every body is stored in.
std::string canonical(std::string_view text);
// Replaces the file `rel` below the folder `root` with the canonical form of `text` as UTF-8
// without a byte-order mark, flushed to stable storage, written as tessomar_common::Folder writes
// (no folder on the way reached through a link). On failure the old file is untouched.
tessomar_common::Status write_body(const fs::path& root, std::string_view rel, std::string_view text);

// The lowercase hex SHA-256 of the bytes and their length.
std::pair<std::string, std::uint64_t> fingerprint_bytes(std::string_view bytes);
// The characters the author wrote in a card of `format` (card_text::written_chars); the unreadable
// mark when there is no text.
CharCount count_of(std::optional<std::string_view> text, tessomar_common::CardFormat format);
CharCount count_chars_bytes(std::string_view bytes, tessomar_common::CardFormat format);
// The format a card file's name gives it; a name of no known format is counted as Markdown.
tessomar_common::CardFormat format_of_card(std::string_view path);

// Reads one card file once and describes it; none for a cloud placeholder (never opened), a file
// that cannot be read, or a link that leaves the project.
std::optional<LeafScan> scan_leaf(const fs::path& path, const fs::path& root);
// What describes a card file that cannot be read as a card at all (not a regular file, a link that
// leaves the project, a file too large, a failed read): the unreadable mark and no fingerprint. None
// for a file that reads, is gone, or is a cloud placeholder (never opened).
std::optional<LeafScan> refused_scan(const fs::path& path, const fs::path& root);
// scan_leaf for a file the caller knows is no cloud placeholder, with the decoded text left out
// (`text` stays empty) unless `keep_text`. Safe to call on several threads at once.
std::optional<LeafScan> scan_card(const fs::path& path, const fs::path& root, bool keep_text);
// A card file as a reader opens it: by `name` in the folder open at `dir`, so that a large open
// looks up each card's folder once rather than the whole path per card, with `path` its absolute
// path (from which a link at that name is resolved). Both texts belong to the caller.
struct CardFile {
  int dir;
  const char* name;
  const char* path;
  // The card at the absolute path `path`.
  static CardFile at(const char* path) { return {AT_FDCWD, path, path}; }
};

// scan_card of `card` (a large open reads a card for each path it makes, and a path object would
// take apart every one), that also states the file as a walk does (a link's own metadata, not its
// target's) from the file it opens: `*stated` tells whether `meta` was set, which it can be for a
// file that could not be read.
std::optional<LeafScan> scan_card(const CardFile& card, const fs::path& root, bool keep_text, struct stat* meta,
                                  bool* stated);

}  // namespace format

// The public name of format::canonical used by the application's editor.
using format::canonical;

}  // namespace tessomar_project

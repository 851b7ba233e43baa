#include "project/body.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <cstdlib>
#include <tuple>

#include "common/card_text.h"
#include "common/fd.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "platform/fs.h"

namespace tessomar_project {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace format {
namespace {

constexpr const char* kBinaryReason = "这看起来是二进制文件，不是文稿";
constexpr const char* kEncodingReason = "这个文件的编码认不出来（试过 UTF-8 / UTF-16 / GB18030）";
constexpr const char* kLinkOutsideReason = "这张卡片是指向项目文件夹之外的符号链接，为了安全不去读它";
constexpr const char* kNotRegularReason = "这张卡片不是普通文件（是管道、设备或文件夹），为了安全不去读它";
constexpr const char* kTooLargeReason = "这个文件大得不像一张卡片（超过 32 MB），没有读它";
constexpr const char* kLineTooLongReason =
    "这张卡片有一行长过 1 MB（约 35 万字没有换行），编辑和导出都不接它；文件原样没动，可以在别的编辑器里分成段落";

std::optional<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](std::size_t i) -> char16_t {
    auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
    auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
    return static_cast<char16_t>(hi << 8 | lo);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    utf8::append(out, c);
  }
  return out;
}

std::optional<std::string> decode_gb18030(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  // Every GB18030 sequence of k bytes becomes at most 2k UTF-8 bytes, so the output never runs out;
  // any stop before the end is an invalid or incomplete sequence.
  std::size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

bool in_prose_range(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kRanges[] = {
      {0x0000, 0x007F}, {0x00A0, 0x00FF}, {0x2000, 0x206F}, {0x2100, 0x214F}, {0x2160, 0x217F},
      {0x2190, 0x22FF}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x25A0, 0x26FF}, {0x3000, 0x303F},
      {0x3400, 0x4DBF}, {0x4E00, 0x9FA5}, {0xFF00, 0xFFEF},
  };
  for (const Range& r : kRanges) {
    if (c >= r.lo && c <= r.hi) return true;
  }
  return false;
}

// A legacy decoding is trusted only for texts long enough and mostly made of the characters
// Chinese and Western prose uses; random bytes decode as GB18030 too, into rare characters.
bool plausible_legacy(std::string_view text) {
  std::uint64_t n = 0, in_ranges = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = utf8::next(text, pos);
    if (utf8::is_white_space(c)) continue;
    ++n;
    if (in_prose_range(c)) ++in_ranges;
  }
  if (n == 0) return true;
  if (n <= 15) return false;
  return in_ranges * 100 / n >= 80;
}

std::optional<std::string> checked(std::optional<std::string> text) {
  if (text && !tessomar_common::card_text::fits_a_card(*text)) return std::nullopt;
  return text;
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

enum class ReadFault { none, missing, link_outside, not_regular, too_large, other };

struct FileBytes {
  std::string bytes;
  ReadFault fault = ReadFault::none;
  int errnum = 0;
};

// Where `target` (a path without links) lies below `root` ("/"-separated), when it lies inside.
std::optional<std::string> rel_inside(const fs::path& target, const fs::path& root) {
  if (root.empty()) return std::nullopt;
  fs::path canon_root = tessomar_common::canon_path(root);
  if (!canon_root.is_absolute()) return std::nullopt;
  auto [r, t] = std::mismatch(canon_root.begin(), canon_root.end(), target.begin(), target.end());
  if (r != canon_root.end() || t == target.end()) return std::nullopt;
  std::string rel;
  for (; t != target.end(); ++t) rel += (rel.empty() ? "" : "/") + t->string();
  return rel;
}

// Opens the card file itself; a symbolic link at its name is followed only into `root`. `link`,
// when given, receives the link's own metadata when the name is a link.
tessomar_common::Fd open_card(const CardFile& card, const fs::path& root, FileBytes& out, struct stat* link = nullptr) {
  using tessomar_common::Fd;
  // Non-blocking, so a named pipe with a card name reads as empty instead of hanging the reader.
  Fd fd(platform::open_read_at(card.dir, card.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.valid() || errno != ELOOP) return fd;
  struct stat st;
  if (::fstatat(card.dir, card.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return Fd();
  }
  if (link) *link = st;
  char* resolved = ::realpath(card.path, nullptr);
  if (resolved == nullptr) return Fd();
  fs::path target(resolved);
  std::free(resolved);
  std::optional<std::string> rel = rel_inside(target, root);
  if (!rel) {
    out.fault = ReadFault::link_outside;
    return Fd();
  }
  // The target is named, not taken by its path: it is opened through the folders held from the
  // project's root, none followed, so a folder swapped for a link since it was resolved refuses.
  std::string name;
  auto holder = tessomar_common::Folder::open(root);
  if (holder) holder = holder->holding(*rel, false, name);
  if (!holder) {
    errno = holder.error().errnum() != 0 ? holder.error().errnum() : ELOOP;
    return Fd();
  }
  return Fd(platform::open_read_at(holder->fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

// Reads the open file to its end into `buf`, grown as needed and kept for the next read, so that
// reading many cards costs no allocation each; the number of bytes, or -1 with errno set. No more
// than `most` + 1 bytes are read: a count over `most` tells a file longer than that. A read
// that stops short of the room it was given exactly at `stated_size` (the size the open file was
// just stated with, when known) is taken as the end: one more read only to be told so would cost
// a system call per card.
ssize_t read_to_end(int fd, std::unique_ptr<char[]>& buf, std::size_t& cap, std::size_t most,
                    std::optional<std::size_t> stated_size = std::nullopt) {
  std::size_t have = 0;
  for (;;) {
    if (have > most) return static_cast<ssize_t>(have);
    if (have == cap) {
      std::size_t grown = std::max<std::size_t>(cap * 2, 64 * 1024);
      auto bigger = std::make_unique_for_overwrite<char[]>(grown);
      std::copy_n(buf.get(), have, bigger.get());
      buf = std::move(bigger);
      cap = grown;
    }
    const std::size_t room = std::min(cap - have, most + 1 - have);
    ssize_t n = ::read(fd, buf.get() + have, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return static_cast<ssize_t>(have);
    have += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < room && stated_size == have) return static_cast<ssize_t>(have);
  }
}

// The card's bytes in the calling thread's read buffer, valid until its next read.
struct CardBytes {
  std::string_view bytes;
  ReadFault fault = ReadFault::none;
  int errnum = 0;
};

// Reads the card; with `meta` given, also its metadata as a walk states it (a link's own, not its
// target's), taken from the open file where it is no link. `*stated` tells whether `meta` was set.
CardBytes read_card_view(const CardFile& card, const fs::path& root, struct stat* meta = nullptr,
                         bool* stated = nullptr) {
  thread_local std::unique_ptr<char[]> buf;
  thread_local std::size_t cap = 0;
  CardBytes out;
  FileBytes link;
  struct stat link_meta{};
  link_meta.st_mode = 0;
  tessomar_common::Fd fd(open_card(card, root, link, meta ? &link_meta : nullptr));
  if (meta) {
    if (S_ISLNK(link_meta.st_mode)) {
      *meta = link_meta;
      *stated = true;
    } else {
      *stated = fd.valid() && ::fstat(fd.get(), meta) == 0;
    }
  }
  if (!fd.valid()) {
    out.fault = link.fault;
    if (out.fault == ReadFault::link_outside) return out;
    out.errnum = errno;
    out.fault = out.errnum == ENOENT ? ReadFault::missing : ReadFault::other;
    return out;
  }
  // What is opened is the file itself (or the target of a link inside the project): a card only
  // when it is a plain file, and never read past the bound of a card, whatever it says of itself.
  struct stat own{};
  const struct stat* opened = meta && *stated && !S_ISLNK(meta->st_mode) ? meta : nullptr;
  if (opened == nullptr && ::fstat(fd.get(), &own) == 0) opened = &own;
  if (opened == nullptr) {
    out.errnum = errno;
    out.fault = ReadFault::other;
    return out;
  }
  if (!S_ISREG(opened->st_mode)) {
    out.fault = ReadFault::not_regular;
    return out;
  }
  constexpr std::uint64_t kMost = tessomar_common::file_bound::kCard.bytes;
  if (static_cast<std::uint64_t>(opened->st_size) > kMost) {
    out.fault = ReadFault::too_large;
    return out;
  }
  ssize_t n = read_to_end(fd.get(), buf, cap, kMost, static_cast<std::size_t>(opened->st_size));
  if (n < 0) {
    out.errnum = errno;
    out.fault = ReadFault::other;
  } else if (static_cast<std::uint64_t>(n) > kMost) {
    out.fault = ReadFault::too_large;
  } else {
    out.bytes = std::string_view(buf.get(), static_cast<std::size_t>(n));
  }
  // One unusually large card must not keep its buffer for the rest of the thread's life.
  if (cap > (4u << 20) && out.bytes.empty()) {
    buf.reset();
    cap = 0;
  }
  return out;
}

// The folder that holds the card at `path`, opened from `root` one folder at a time without
// following a link, when `path` lies below `root` (a card of the project): what is read is then the
// project's own file or a refusal, whatever folder is swapped for a link meanwhile. `refused` is
// the errno of a folder on the way that could not be opened so; a path outside `root` is read as
// its path names it (nothing of a project's).
struct HeldCard {
  tessomar_common::Fd dir;
  std::string name;
  int refused = 0;

  CardFile card(const fs::path& path) const {
    return dir.valid() ? CardFile{dir.get(), name.c_str(), path.c_str()} : CardFile::at(path.c_str());
  }
};

HeldCard hold_card(const fs::path& path, const fs::path& root) {
  HeldCard out;
  if (root.empty()) return out;
  const fs::path rel = path.lexically_relative(root);
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return out;
  out.name = rel.filename().string();
  tessomar_common::Result<tessomar_common::Fd> dir = tessomar_common::open_folder_below(root, rel.parent_path().generic_string());
  if (dir) {
    out.dir = std::move(*dir);
  } else {
    out.refused = dir.error().errnum() != 0 ? dir.error().errnum() : EIO;
  }
  return out;
}

// The fault of a card whose folder could not be opened from the root.
ReadFault refused_fault(int err) {
  if (err == ENOENT) return ReadFault::missing;
  return err == ELOOP || err == ENOTDIR ? ReadFault::not_regular : ReadFault::other;
}

FileBytes read_card(const fs::path& path, const fs::path& root) {
  const HeldCard held = hold_card(path, root);
  if (held.refused != 0) return FileBytes{{}, refused_fault(held.refused), held.refused};
  CardBytes view = read_card_view(held.card(path), root);
  return FileBytes{std::string(view.bytes), view.fault, view.errnum};
}

// The character count of bytes without a byte-order mark, in one pass, when they are UTF-8 with
// no control character other than TAB, LF, FF and CR; none otherwise, and the full decoding then
// decides (another encoding, or the unreadable mark).
std::optional<std::uint64_t> plain_utf8_count(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::uint64_t n = 0;
  for (std::size_t pos = 0; pos < size;) {
    const unsigned b = p[pos];
    if (b >= 0x21 && b < 0x7F) {
      ++n;
      ++pos;
      continue;
    }
    if (b == ' ' || b == '\n' || b == '\t' || b == '\r' || b == '\f') {
      ++pos;
      continue;
    }
    // Most of a Chinese card is three-byte characters without surrogates: decoded here, since
    // none of them is a control character. No white space lies above U+3000 (lead byte E3), so
    // the ideographs and full-width punctuation need no test at all.
    if (b >= 0xE1 && b != 0xED && b <= 0xEF && pos + 2 < size && (p[pos + 1] & 0xC0) == 0x80 &&
        (p[pos + 2] & 0xC0) == 0x80) {
      if (b >= 0xE4 ||
          !utf8::is_white_space((char32_t{b} & 0x0F) << 12 | (char32_t{p[pos + 1]} & 0x3F) << 6 |
                                (char32_t{p[pos + 2]} & 0x3F)))
        ++n;
      pos += 3;
      continue;
    }
    char32_t c = utf8::next_valid(bytes, pos);
    if (c == utf8::kInvalidChar) return std::nullopt;
    if (utf8::is_control(c) && c != U'\t' && c != U'\n' && c != U'\f' && c != U'\r') return std::nullopt;
    if (!utf8::is_white_space(c)) ++n;
  }
  return n;
}

}  // namespace

std::optional<std::string> decode_text(std::string_view bytes) {
  if (bytes.size() >= 3 && starts_with(bytes, "\xEF\xBB\xBF")) {
    std::string_view rest = bytes.substr(3);
    if (!utf8::is_valid(rest)) return std::nullopt;
    return checked(std::string(rest));
  }
  if (bytes.size() >= 2 && starts_with(bytes, "\xFF\xFE")) return checked(decode_utf16(bytes.substr(2), true));
  if (bytes.size() >= 2 && starts_with(bytes, "\xFE\xFF")) return checked(decode_utf16(bytes.substr(2), false));
  if (utf8::is_valid(bytes)) return checked(std::string(bytes));
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> text = checked(decode_gb18030(bytes));
  if (text && !plausible_legacy(*text)) return std::nullopt;
  return text;
}

namespace {

BodyRead body_of(FileBytes file) {
  switch (file.fault) {
    case ReadFault::missing:
      return {BodyRead::Missing{}};
    case ReadFault::link_outside:
      return {BodyRead::Unreadable{kLinkOutsideReason, BodyRead::Why::link_outside, 0}};
    case ReadFault::not_regular:
      return {BodyRead::Unreadable{kNotRegularReason, BodyRead::Why::not_regular, 0}};
    case ReadFault::too_large:
      return {BodyRead::Unreadable{kTooLargeReason, BodyRead::Why::too_large, 0}};
    case ReadFault::other:
      return {BodyRead::Unreadable{fill("读取失败：{}", Error::sys(file.errnum).to_string()), BodyRead::Why::read_failed,
                                   file.errnum}};
    case ReadFault::none:
      break;
  }
  if (std::optional<std::string> text = decode_text(file.bytes)) return {BodyRead::Text{std::move(*text)}};
  bool binary = file.bytes.find('\0') != std::string::npos;
  if (binary) return {BodyRead::Unreadable{kBinaryReason, BodyRead::Why::binary, 0}};
  return {BodyRead::Unreadable{kEncodingReason, BodyRead::Why::encoding, 0}};
}

DiskState state_of(BodyRead read) {
  if (auto* text = std::get_if<BodyRead::Text>(&read.v)) return {DiskState::Present{fingerprint_text(text->text)}};
  if (auto* bad = std::get_if<BodyRead::Unreadable>(&read.v)) return {std::move(*bad)};
  return {DiskState::Missing{}};
}

}  // namespace

BodyRead read_body_result(const fs::path& path, const fs::path& root) { return body_of(read_card(path, root)); }

BodyRead within_line_bound(BodyRead read) {
  const auto* text = std::get_if<BodyRead::Text>(&read.v);
  if (text && !tessomar_common::card_text::lines_fit(text->text))
    return {BodyRead::Unreadable{kLineTooLongReason, BodyRead::Why::line_too_long, 0}};
  return read;
}

DiskState disk_state(const fs::path& path, const fs::path& root) { return state_of(read_body_result(path, root)); }

DiskState disk_state_in(int dir, const std::string& name, const fs::path& path, const fs::path& root) {
  CardBytes view = read_card_view(CardFile{dir, name.c_str(), path.c_str()}, root);
  return state_of(body_of(FileBytes{std::string(view.bytes), view.fault, view.errnum}));
}

std::string canonical(std::string_view text) {
  // Sized once: a long card's text grown by its line feed would be copied into twice its size.
  const std::string_view kept = utf8::trim_end(text);
  std::string out;
  out.reserve(kept.size() + 1);
  out.append(kept);
  out += '\n';
  return out;
}

Status write_body(const fs::path& root, std::string_view rel, std::string_view text) {
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root);
  Status st = top ? top->write(rel, canonical(text)) : Status(std::move(top).error());
  if (!st) return std::move(st).error().wrap(fill("原子写失败: {}", root / rel));
  return {};
}

std::pair<std::string, std::uint64_t> fingerprint_bytes(std::string_view bytes) {
  return {tessomar_common::sha256_hex(bytes), bytes.size()};
}

CharCount count_of(std::optional<std::string_view> text, tessomar_common::CardFormat format) {
  if (!text) return CharCount::unreadable();
  return CharCount::of(tessomar_common::card_text::written_chars(*text, format));
}

CharCount count_chars_bytes(std::string_view bytes, tessomar_common::CardFormat format) {
  std::optional<std::string> text = decode_text(bytes);
  return text ? count_of(*text, format) : CharCount::unreadable();
}

tessomar_common::CardFormat format_of_card(std::string_view path) {
  // Asked for every card of a large open, so it makes nothing on the heap.
  constexpr tessomar_common::CardFormat kOther = tessomar_common::CardFormat::md;
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kOther;
  const std::string_view ext = name.substr(dot + 1);
  char lower[8];
  if (ext.size() > sizeof lower) return kOther;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    lower[i] = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] - 'A' + 'a') : ext[i];
  }
  return tessomar_common::card_format(std::string_view(lower, ext.size())).value_or(kOther);
}

std::optional<LeafScan> scan_leaf(const fs::path& path, const fs::path& root) {
  if (tessomar_common::is_cloud_placeholder(path)) return std::nullopt;
  return scan_card(path, root, true);
}

std::optional<LeafScan> refused_scan(const fs::path& path, const fs::path& root) {
  if (tessomar_common::is_cloud_placeholder(path)) return std::nullopt;
  if (!std::holds_alternative<BodyRead::Unreadable>(read_body_result(path, root).v)) return std::nullopt;
  LeafScan refused;
  refused.chars = CharCount::unreadable();
  refused.sha256.reset();
  return refused;
}

std::optional<LeafScan> scan_card(const fs::path& path, const fs::path& root, bool keep_text) {
  const HeldCard held = hold_card(path, root);
  if (held.refused != 0) return std::nullopt;
  return scan_card(held.card(path), root, keep_text, nullptr, nullptr);
}

std::optional<LeafScan> scan_card(const CardFile& card, const fs::path& root, bool keep_text, struct stat* meta,
                                  bool* stated) {
  CardBytes file = read_card_view(card, root, meta, stated);
  if (file.fault != ReadFault::none) return std::nullopt;
  LeafScan scan;
  scan.sha256.emplace(tessomar_common::sha256_digest(file.bytes));
  scan.bytes = file.bytes.size();
  // A Typst card is counted by its text, which only its decoded form gives.
  const tessomar_common::CardFormat format = format_of_card(card.path);
  std::optional<std::uint64_t> plain;
  if (format != tessomar_common::CardFormat::typ && !starts_with(file.bytes, "\xEF\xBB\xBF") &&
      !starts_with(file.bytes, "\xFF\xFE") && !starts_with(file.bytes, "\xFE\xFF"))
    plain = plain_utf8_count(file.bytes);
  if (plain) {
    scan.chars = CharCount::of(*plain);
    if (keep_text) scan.text = std::string(file.bytes);
  } else if (std::optional<std::string> text = decode_text(file.bytes)) {
    scan.chars = count_of(*text, format);
    if (keep_text) scan.text = std::move(*text);
  } else {
    scan.chars = CharCount::unreadable();
  }
  return scan;
}

}  // namespace format
}  // namespace tessomar_project

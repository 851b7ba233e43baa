// Pandoc's default reference document with a Chinese book's changes, rewritten entry by entry.

#include "companion/word_reference.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace tessomar_standin {

namespace {

using tessomar_common::Error;
using tessomar_common::Result;

// A reference document is a few tens of kilobytes; this bounds what is read and written.
constexpr std::size_t kMaxSize = 4 << 20;

// The bare file name "footer1.xml" in the relationship and the "/word/footer1.xml" in the content
// types both mean this entry, so a rename has to be made in all three places.
constexpr std::string_view kFooterName = "word/footer1.xml";
// A page-number field in a centred paragraph: begin, the instruction PAGE, separate, a stored
// result, end. The "1" is only that stored result, which a word processor replaces with the number
// of each page.
constexpr std::string_view kFooter =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<w:ftr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:pPr><w:jc w:val="center" /></w:pPr>)"
    R"(<w:r><w:fldChar w:fldCharType="begin" /></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate" /></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end" /></w:r></w:p></w:ftr>)";

// One change of an entry: `anchor` replaced by `with`, where it must be found exactly once.
struct Change {
  // The full name of the archive entry, compared exactly, as in "word/styles.xml".
  std::string_view entry;
  // Matched byte for byte, line breaks and indentation included, so a default document that is
  // merely laid out differently is refused rather than half changed.
  std::string_view anchor;
  std::string_view with;
};

// Applied in this order, each to the text the earlier ones left. The indent counts hundredths of a
// character, so 200 is two characters; Compact is based on BodyText and would inherit them without
// its own 0. The last three belong together: the section names rIdPageNumber, the relationship
// leads from that id to the footer entry, and the content type tells a reader what that entry is.
constexpr Change kChanges[] = {
    {"word/styles.xml", R"(w:eastAsia="en-US")", R"(w:eastAsia="zh-CN")"},
    {"word/styles.xml",
     "<w:name w:val=\"Body Text\" />\n    <w:basedOn w:val=\"Normal\" />\n    <w:link w:val=\"BodyTextChar\" />\n    <w:pPr>\n",
     "<w:name w:val=\"Body Text\" />\n    <w:basedOn w:val=\"Normal\" />\n    <w:link w:val=\"BodyTextChar\" />\n    <w:pPr>\n"
     "      <w:ind w:firstLineChars=\"200\" />\n"},
    {"word/styles.xml", "<w:name w:val=\"Compact\" />\n    <w:basedOn w:val=\"BodyText\" />\n    <w:qFormat />\n    <w:pPr>\n",
     "<w:name w:val=\"Compact\" />\n    <w:basedOn w:val=\"BodyText\" />\n    <w:qFormat />\n    <w:pPr>\n"
     "      <w:ind w:firstLineChars=\"0\" />\n"},
    {"word/document.xml", "<w:sectPr />",
     R"(<w:sectPr><w:footerReference w:type="default" r:id="rIdPageNumber" /></w:sectPr>)"},
    {"word/_rels/document.xml.rels", "</Relationships>",
     R"(<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Id="rIdPageNumber" Target="footer1.xml" /></Relationships>)"},
    {"[Content_Types].xml", "</Types>",
     R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml" /></Types>)"},
};

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// Copies `what` into the message, so a caller may pass text that belongs to an archive about to be
// freed on return.
Error unexpected(std::string_view what) {
  return Error::msg("pandoc 的默认参考文档不是预期的样子（" + std::string(what) + "），Word 文件的版式没法设好。");
}

// Writes one regular file into the open archive. The size has to be set before the header is
// written, and a write that takes fewer bytes than given counts as failure. Empty data needs only
// the header.
bool add(archive* out, std::string_view name, std::string_view data) {
  const Entry entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(entry.get(), std::string(name).c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
  if (archive_write_header(out, entry.get()) != ARCHIVE_OK) return false;
  return data.empty() || archive_write_data(out, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
}

}  // namespace

// Unpacks the whole document into memory, edits the entries there and packs them again, so any
// failure returns an error and never a partly changed document.
Result<std::string> word_reference(std::string_view pandoc_default) {
  const ReadArchive in(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(in.get());
  if (archive_read_open_memory(in.get(), pandoc_default.data(), pandoc_default.size()) != ARCHIVE_OK)
    return unexpected(archive_error_string(in.get()) ? archive_error_string(in.get()) : "zip");
  // Name and content in the order read; the entries are written back in that same order.
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t total = 0;
  // Leaves the loop only at the end of the archive; any other result than OK, even a warning, ends
  // in an error.
  while (true) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return unexpected(archive_error_string(in.get()) ? archive_error_string(in.get()) : "zip");
    std::string data;
    char chunk[1 << 14];
    la_ssize_t n = 0;
    while ((n = archive_read_data(in.get(), chunk, sizeof chunk)) > 0) {
      total += static_cast<std::size_t>(n);
      // The total runs over the unpacked bytes of all entries and is checked before the append, so
      // a small archive that unpacks to far more than 4 MiB is stopped within one 16 KiB chunk of
      // the limit.
      if (total > kMaxSize) return unexpected("size");
      data.append(chunk, static_cast<std::size_t>(n));
    }
    // The inner loop ends on 0, the end of the entry, and also on a negative result, which is a
    // read error.
    if (n < 0) return unexpected(archive_error_string(in.get()) ? archive_error_string(in.get()) : "zip");
    // The entry and its name belong to the reader and are reused for the next header, so the name
    // is copied here.
    entries.emplace_back(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "", std::move(data));
  }
  for (const Change& change : kChanges) {
    std::size_t found = 0;
    for (auto& [name, data] : entries) {
      if (name != change.entry) continue;
      const std::size_t at = data.find(change.anchor);
      // The second search starts one byte after the first hit and so finds even an overlapping
      // repeat. An anchor that is missing or repeated leaves the entry untouched and uncounted.
      if (at == std::string::npos || data.find(change.anchor, at + 1) != std::string::npos) continue;
      data.replace(at, change.anchor.size(), change.with);
      ++found;
    }
    // Exactly one entry must have taken the change: 0 means no such entry or no unique anchor, 2
    // would mean two entries of the same name.
    if (found != 1) return unexpected(change.entry);
  }
  entries.emplace_back(kFooterName, kFooter);

  // The writer gets a fixed buffer that cannot grow: the limit on unpacked content plus 4096
  // bytes. An archive that does not fit makes a write or the close fail.
  std::string bytes(kMaxSize + 4096, '\0');
  std::size_t used = 0;
  {
    // The writer holds pointers to `bytes` and `used`; this block ends its life before the string
    // is resized.
    const WriteArchive out(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(out.get());
    if (archive_write_open_memory(out.get(), bytes.data(), bytes.size(), &used) != ARCHIVE_OK)
      return unexpected(archive_error_string(out.get()) ? archive_error_string(out.get()) : "zip");
    for (const auto& [name, data] : entries) {
      if (!add(out.get(), name, data)) return unexpected(archive_error_string(out.get()) ? archive_error_string(out.get()) : name);
    }
    // Closing writes the zip's central directory, without which the file cannot be opened, so its
    // result counts as much as that of the writes.
    if (archive_write_close(out.get()) != ARCHIVE_OK) return unexpected(archive_error_string(out.get()) ? archive_error_string(out.get()) : "zip");
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace tessomar_standin

#pragma once
// Where a link of a card points: link targets a typeset document can open, and the heading anchors
// that in-document links ("#…") name. Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace exporter {

// The target for a link's destination. Anchors ("#…"), "//…" and addresses with a scheme come back
// unchanged; an absolute path, a drive-letter path, or a relative path with a base folder becomes a
// percent-encoded file URL; a relative path without a base folder stays as written.
std::string link_target(std::string_view destination, const std::optional<std::string>& base_folder);

// The name under which a fragment finds its heading: percent-decoded when every "%" is followed by
// two hexadecimal digits and the result is UTF-8, then normalized.
std::string anchor_name(std::string_view text);
// Trimmed; each white-space character becomes "-", letters and digits are written in lower case,
// "-" and "_" stay, every other character is dropped.
std::string normalize_anchor(std::string_view text);

// Hands out the anchor names of a document's headings in order, and answers which heading an
// in-document link names.
struct AnchorCursor {
  // One entry per heading in document order (headings inside footnote definitions excluded): its
  // anchor name, or none for a heading without a label.
  std::vector<std::optional<std::string>> heading_anchors;
  // From a name as `anchor_name` makes it to a position in `heading_anchors`.
  std::unordered_map<std::string, std::size_t> anchor_index;
  // The position of the next heading to be labelled.
  std::size_t next_heading = 0;

  // The next heading's anchor name, or none; moves on by one heading on every call.
  std::optional<std::string> next_heading_anchor();
  // The anchor name of the heading the fragment ("#name", "#" included) names, or none.
  std::optional<std::string> find(std::string_view fragment) const;
};

}  // namespace exporter

#pragma once
// The metadiscourse report of one text: every marker found, with its place and kind, one record
// per distinct marker with its classification and examples, and counts by kind and by category.
// A report is a value of its own: it copies what it shows from the dictionary.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "annotate/dictionary.h"
#include "annotate/matching.h"

namespace tessomar_annotate {

enum class AnnotationKind : std::uint8_t {
  discourse = 0,      // every sense in one class other than the interpersonal one
  interpersonal = 1,  // every sense in the interpersonal class
  ambiguous = 2,      // senses in more than one class
};

struct Annotation {
  std::string word;               // as in the dictionary, gap mark included
  std::vector<meta::Span> spans;  // characters; head then tail for a two-part marker
  std::size_t info = 0;           // position in Report::entries
  AnnotationKind kind = AnnotationKind::discourse;
  bool operator==(const Annotation&) const = default;
};

struct EntryInfo {
  std::string word;
  std::vector<Sense> senses;
  std::vector<Example> examples;
  bool unclassified = false;
  bool operator==(const EntryInfo&) const = default;
};

struct CategoryCount {
  std::string name;  // a category, or kUnclassifiedCategory
  std::size_t count = 0;
  bool operator==(const CategoryCount&) const = default;
};

struct Summary {
  // Largest count first; equal counts by name in code-point order.
  std::vector<CategoryCount> categories;
  std::size_t total = 0;  // annotations
  std::size_t discourse = 0;
  std::size_t interpersonal = 0;
  std::size_t ambiguous = 0;
  std::size_t sense_total = 0;  // every annotation once per sense of its marker
  bool operator==(const Summary&) const = default;
};

struct Report {
  std::vector<Annotation> annotations;  // in text order
  std::vector<EntryInfo> entries;       // one per distinct marker, by first occurrence
  Summary summary;
};

// The report of a UTF-8 text over the shared dictionary and segmenter; safe on any thread.
Report metadiscourse(std::string_view text);

// The report of hits found in a text over `dict` (the seam for a given cutting of the text).
Report report_of(const std::vector<meta::Hit>& hits, const Dict& dict);

}  // namespace tessomar_annotate

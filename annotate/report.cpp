/*
 * Folds a list of hits into a report in one pass: each hit becomes an annotation, raises the
 * counts and, on its marker's first appearance, adds an entry record. The category counts gather
 * in a hash map, whose order is arbitrary, and are sorted at the end.
 */
#include "annotate/report.h"

#include <algorithm>
#include <unordered_map>

namespace tessomar_annotate {

namespace {

// Several classes are tested first; after that, the first sense speaks for all of them.
AnnotationKind kind_of(const Entry& entry) {
  if (entry.multi_class) return AnnotationKind::ambiguous;
  if (entry.senses.front().class_name == kInterpersonalClass) return AnnotationKind::interpersonal;
  return AnnotationKind::discourse;
}

}  // namespace

Report report_of(const std::vector<meta::Hit>& hits, const Dict& dict) {
  Report report;
  std::unordered_map<std::string_view, std::size_t> counts;  // names live in the dictionary
  std::unordered_map<std::uint32_t, std::size_t> info_of;
  for (const meta::Hit& hit : hits) {
    const Entry& entry = dict.entries[hit.entry];
    AnnotationKind kind = kind_of(entry);
    switch (kind) {
      case AnnotationKind::discourse: ++report.summary.discourse; break;
      case AnnotationKind::interpersonal: ++report.summary.interpersonal; break;
      case AnnotationKind::ambiguous: ++report.summary.ambiguous; break;
    }
    // In an unclassified marker every sense counts under the one category, even a sense with a
    // category of its own.
    for (const Sense& sense : entry.senses)
      ++counts[entry.unclassified ? kUnclassifiedCategory : std::string_view(sense.category)];

    // The offered position is used only if the marker is new; otherwise `at` holds the earlier
    // one.
    auto [at, fresh] = info_of.emplace(hit.entry, report.entries.size());
    if (fresh) report.entries.push_back({entry.word, entry.senses, entry.examples, entry.unclassified});
    report.annotations.push_back({entry.word, hit.spans, at->second, kind});
  }

  for (const auto& [name, count] : counts) {
    report.summary.categories.push_back({std::string(name), count});
    report.summary.sense_total += count;
  }
  std::stable_sort(report.summary.categories.begin(), report.summary.categories.end(),
                   [](const CategoryCount& a, const CategoryCount& b) {
                     return a.count != b.count ? a.count > b.count : a.name < b.name;
                   });
  report.summary.total = report.annotations.size();
  return report;
}

Report metadiscourse(std::string_view text) { return report_of(meta::find(text), Dict::shared()); }

}  // namespace tessomar_annotate

/*
 * Takes every group of figures from one shared segmentation, so the body is cut and tagged once
 * however many groups read it.
 */
#include "stats/stats.h"

namespace tessomar_stats {

Stats compute(std::string_view body) {
  const text::Segmentation segmentation = text::Segmentation::make(body);
  return compute(body, segmentation, Lexicon::shared());
}

Stats compute(std::string_view body, const text::Segmentation& segmentation, const Lexicon& lexicon) {
  Stats s;
  s.entirety = entirety::compute(body, segmentation, lexicon);
  s.words = word::compute(body, segmentation, lexicon);
  s.syntax = syntax::compute(segmentation);
  s.passage = passage::compute(segmentation);
  return s;
}

void warm() {
  tessomar_segment::segmenter();
  Lexicon::shared();
}

// The lexicon is asked about only when the segmenter is already built.
bool ready() { return tessomar_segment::segmenter_ready() && Lexicon::shared_ready(); }

}  // namespace tessomar_stats

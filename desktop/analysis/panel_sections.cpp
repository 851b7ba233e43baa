/*
 * Turns the worked-out figures and the marker report into plain sections for one tab at a time.
 * tab_sections() picks the builder for the tab; each builder reads its part of the figures, writes
 * numbers and labels as text, and wraps them in pieces through the small helpers at the top.
 * Counts that are compared with each other go through bar_group(), single figures become pairs,
 * and long lists are cut at their cap. Nothing is kept between calls, so the result depends only
 * on the arguments and the current interface language.
 */
#include "desktop/analysis/panel_sections.h"

#include <algorithm>
#include <charconv>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::analysis {

namespace {

using tessomar_annotate::Report;
using tessomar_stats::Stats;

// A piece is a tagged record: the kind says which member holds the content, and the builders leave
// the members of other kinds at their defaults.
Piece of_kind(Piece::Kind kind) {
  Piece p;
  p.kind = kind;
  return p;
}

// Copies the translation into the piece, so sections already built keep their language; after a
// language switch they have to be built again.
std::string tr(const char* key) { return std::string(i18n::tr(key)); }

// Takes translation keys, not finished text. A null `unit` leaves the section without one, while
// title and help are looked up unconditionally and so must not be null.
Section section(const char* title, const char* unit, const char* help, std::vector<Piece> body) {
  return Section{tr(title), unit != nullptr ? std::optional<std::string>(tr(unit)) : std::nullopt, tr(help), std::move(body)};
}

Piece pairs(std::vector<std::pair<std::string, std::string>> items) {
  Piece p = of_kind(Piece::Kind::pairs);
  p.pairs = std::move(items);
  return p;
}

Piece no_data() { return of_kind(Piece::Kind::no_data); }

// `n` is the number of entries left out, not the length of the whole list; callers add this piece
// only when something was cut.
Piece more(std::uint64_t n) {
  Piece p = of_kind(Piece::Kind::more);
  p.more = n;
  return p;
}

std::string num(std::uint64_t n) { return std::to_string(n); }

std::vector<Section> overall(const Stats& s) {
  const tessomar_stats::Entirety& e = s.entirety;
  Piece gauges = of_kind(Piece::Kind::gauges);
  // The first string of each gauge is an identifier and stays the same in both languages; only the
  // second is translated.
  gauges.gauges = {{"an-gauge-read", tr("analysis.readability"), e.readability},
                   {"an-gauge-div", tr("analysis.diversity"), e.diversity}};
  return {section("analysis.sec_style", nullptr, "analysis.help_style", {gauges}),
          section("analysis.sec_data", nullptr, "analysis.help_data",
                  {pairs({{tr("analysis.cell_chars"), num(e.chars)},
                          {tr("analysis.cell_chars_cjk"), num(e.cjk_chars)},
                          {tr("analysis.cell_words"), num(e.words)},
                          {tr("analysis.cell_sentences"), num(e.sentences)},
                          {tr("analysis.cell_paragraphs"), num(e.paragraphs)},
                          {tr("analysis.cell_puncts"), num(e.punctuation)},
                          {tr("analysis.cell_avg_word"), one_decimal(e.mean_word_length)},
                          {tr("analysis.cell_avg_len"), one_decimal(e.mean_sentence_length)},
                          {tr("analysis.cell_avg_para"), one_decimal(e.mean_paragraph_length)}})})};
}

// Each group is scaled by its own bar_group() call, so bar lengths compare within a section but
// not between sections. A group with nothing but zeros shows the no-data line while its neighbours
// still draw bars.
std::vector<Section> words(const Stats& s) {
  const tessomar_stats::WordFigures& w = s.words;
  return {section("analysis.sec_pron", "analysis.unit_chars", "analysis.help_pron",
                  {bar_group({{tr("analysis.pron_chun"), w.labial},
                              {tr("analysis.pron_she"), w.lingual},
                              {tr("analysis.pron_ya"), w.velar},
                              {tr("analysis.pron_chi"), w.dental},
                              {tr("analysis.pron_hou"), w.guttural}})}),
          section("analysis.sec_glyph", "analysis.unit_words", "analysis.help_glyph",
                  {bar_group({{tr("analysis.glyph_1"), w.one_char},
                              {tr("analysis.glyph_2"), w.two_chars},
                              {tr("analysis.glyph_3"), w.three_chars},
                              {tr("analysis.glyph_4"), w.four_chars},
                              {tr("analysis.glyph_n"), w.more_chars}})}),
          section("analysis.sec_pos", "analysis.unit_words", "analysis.help_pos",
                  {bar_group({{tr("analysis.pos_noun"), w.nouns},
                              {tr("analysis.pos_verb"), w.verbs},
                              {tr("analysis.pos_adj"), w.adjectives},
                              {tr("analysis.pos_pron"), w.pronouns},
                              {tr("analysis.pos_adv"), w.adverbs},
                              {tr("analysis.pos_prep"), w.prepositions},
                              {tr("analysis.pos_conj"), w.conjunctions}})}),
          section("analysis.sec_vocab", nullptr, "analysis.help_vocab",
                  {pairs({{tr("analysis.vocab_distinct"), num(w.distinct)},
                          {tr("analysis.vocab_familiar"), num(w.common)},
                          {tr("analysis.vocab_uncommon"), num(w.rare)},
                          {tr("analysis.vocab_idiom"), num(w.idioms)},
                          {tr("analysis.vocab_newgood"), num(w.fresh)},
                          {tr("analysis.vocab_char_diff"), num(w.char_difficulty)},
                          {tr("analysis.vocab_word_diff"), num(w.word_difficulty)}})})};
}

// Sections that mix bars with a pair keep the pair even when all the counts are 0: bar_group()
// then yields the no-data piece and the figure follows it.
std::vector<Section> syntax(const Stats& s) {
  const tessomar_stats::SyntaxFigures& y = s.syntax;
  return {section("analysis.sec_sentlen", "analysis.unit_sents", "analysis.help_sentlen",
                  {bar_group({{tr("analysis.len_short"), y.short_sentences},
                              {tr("analysis.len_normal"), y.medium_sentences},
                              {tr("analysis.len_long"), y.long_sentences}}),
                   pairs({{tr("analysis.cell_max_len"), num(y.longest_sentence)}})}),
          section("analysis.sec_form", "analysis.unit_sents", "analysis.help_form",
                  {bar_group({{tr("analysis.form_single"), y.simple_sentences},
                              {tr("analysis.form_complex"), y.complex_sentences}}),
                   pairs({{tr("analysis.form_sub_avg"), one_decimal(y.mean_clauses)}})}),
          section("analysis.sec_pattern", "analysis.unit_sents", "analysis.help_pattern",
                  {bar_group({{tr("analysis.pat_declarative"), y.statements},
                              {tr("analysis.pat_question"), y.questions},
                              {tr("analysis.pat_exclamatory"), y.exclamations}})}),
          section("analysis.sec_neg", "analysis.unit_sents", "analysis.help_neg",
                  {bar_group({{tr("analysis.neg_with"), y.with_negation},
                              {tr("analysis.neg_without"), y.without_negation}})})};
}

// Two independent lists, paragraph lengths and frequent words, each falling back to its own
// no-data line when empty.
std::vector<Section> passage(const Stats& s) {
  const std::vector<tessomar_stats::ParagraphFigures>& rows = s.passage.paragraphs;
  std::vector<Piece> paragraphs;
  if (rows.empty()) {
    paragraphs.push_back(no_data());
  } else {
    // The scale covers every row, also those past the cap.
    std::uint64_t scale = 0;
    for (const auto& row : rows) scale = std::max(scale, row.chars);
    // Keeps the division below from being 0/0 when no paragraph has characters. Unlike
    // bar_group(), the rows then stay, each with a bar of fraction 0.
    if (scale == 0) scale = 1;
    Piece bars = of_kind(Piece::Kind::bars);
    for (std::size_t i = 0; i < std::min(rows.size(), kParagraphBars); ++i) {
      // The label uses the paragraph's own number, not its index in the list. Dividing as doubles
      // matters: integer division would turn every fraction below 1 into 0.
      bars.bars.push_back({i18n::trf("analysis.para_nth", {{"n", num(rows[i].number)}}), rows[i].chars,
                           static_cast<float>(static_cast<double>(rows[i].chars) / static_cast<double>(scale))});
    }
    paragraphs.push_back(std::move(bars));
    // With 45 paragraphs, 30 bars are shown and this line says 15 more; with exactly 30 there is
    // no line.
    if (rows.size() > kParagraphBars) paragraphs.push_back(more(rows.size() - kParagraphBars));
  }
  std::vector<Piece> cloud;
  if (s.passage.frequent.empty()) {
    cloud.push_back(no_data());
  } else {
    Piece chips = of_kind(Piece::Kind::chips);
    // This list is cut at its cap without an "n more" line, unlike the paragraphs above. The
    // entries are taken in the order they arrive, with no sorting here.
    for (std::size_t i = 0; i < std::min(s.passage.frequent.size(), kFrequentChips); ++i) {
      chips.chips.push_back({s.passage.frequent[i].text, s.passage.frequent[i].count, {}});
    }
    cloud.push_back(std::move(chips));
  }
  return {section("analysis.sec_paras", "analysis.unit_chars", "analysis.help_paras", std::move(paragraphs)),
          section("analysis.sec_cloud", nullptr, "analysis.help_cloud", std::move(cloud))};
}

// The bars come from the report's summary and the chips from its annotations, so the cap on chips
// leaves the totals untouched.
std::vector<Section> meta(const Report& report) {
  const tessomar_annotate::Summary& sum = report.summary;
  Piece advice = of_kind(Piece::Kind::advice);
  advice.text = tr("analysis.meta_advice");
  std::vector<Piece> list;
  if (report.annotations.empty()) {
    list.push_back(no_data());
  } else {
    Piece chips = of_kind(Piece::Kind::chips);
    for (std::size_t i = 0; i < std::min(report.annotations.size(), kMarkerChips); ++i) {
      const tessomar_annotate::Annotation& a = report.annotations[i];
      // Every annotation gets its own chip, so a word marked twice appears twice, each with a
      // count of 1. `info` is an index into the report's entries; one past their end gives an
      // empty tooltip instead of an out-of-range read.
      chips.chips.push_back({a.word, 1, a.info < report.entries.size() ? marker_tooltip(report.entries[a.info]) : std::string()});
    }
    list.push_back(std::move(chips));
    if (report.annotations.size() > kMarkerChips) list.push_back(more(report.annotations.size() - kMarkerChips));
  }
  return {section("analysis.sec_meta_sum", "analysis.unit_hits", "analysis.help_meta",
                  {bar_group({{tr("analysis.meta_discourse"), sum.discourse},
                              {tr("analysis.meta_interpersonal"), sum.interpersonal},
                              {tr("analysis.meta_ambiguous"), sum.ambiguous}}),
                   advice}),
          section("analysis.sec_meta_list", nullptr, "analysis.help_meta_list", std::move(list))};
}

}  // namespace

// std::to_chars ignores the locale, so the separator is a point in every language. It writes no
// terminating zero, which is why the string is built from the range up to `written.ptr`. For
// example, 12.34 becomes "12.3".
std::string one_decimal(double value) {
  char out[64];
  const auto written = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed, 1);
  return std::string(out, written.ptr);
}

// Counts of 3, 6 and 0 give fractions 0.5, 1 and 0: zero entries keep their row as long as another
// count is above zero.
Piece bar_group(const std::vector<std::pair<std::string, std::uint64_t>>& items) {
  std::uint64_t max = 0;
  for (const auto& item : items) max = std::max(max, item.second);
  // Also guards the division below, since past this point `max` is at least 1.
  if (max == 0) return no_data();
  Piece p = of_kind(Piece::Kind::bars);
  for (const auto& [label, count] : items) {
    p.bars.push_back({label, count, static_cast<float>(static_cast<double>(count) / static_cast<double>(max))});
  }
  return p;
}

std::string marker_tooltip(const tessomar_annotate::EntryInfo& entry) {
  std::string text;
  if (!entry.unclassified) {
    for (std::size_t i = 0; i < entry.senses.size(); ++i) {
      if (i > 0) text += " / ";
      text += entry.senses[i].category;
    }
  }
  if (!entry.examples.empty()) {
    const tessomar_annotate::Example& first = entry.examples.front();
    // The line break only separates the categories from the example; an unclassified entry starts
    // directly with the sentence.
    if (!text.empty()) text += '\n';
    text += first.sentence;
    // The title depends on the author: an example with a title but no author shows its sentence
    // alone.
    if (!first.author.empty()) text += "\n——" + first.author + first.title;
  }
  return text;
}

// `stats` is read for tabs 0 to 3 and `report` only in the default branch, which takes 4 and any
// other number. The case numbers match the values of AnalysisTab, so reordering that enum means
// changing them here too.
std::vector<Section> tab_sections(int tab, const Stats& stats, const Report* report) {
  switch (tab) {
    case 0: return overall(stats);
    case 1: return words(stats);
    case 2: return syntax(stats);
    case 3: return passage(stats);
    default: return report != nullptr ? meta(*report) : std::vector<Section>{};
  }
}

}  // namespace tessomar_desktop::analysis

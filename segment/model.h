#pragma once
// The segmenter's model: the word dictionary as a prefix tree, the word-finding model for runs of
// characters the dictionary does not know, and the part-of-speech tagging model. Built once from
// the zstd-compressed model embedded in the program (made at build time by
// segment/tools/convert_model.py, which writes the arrays in the order `load` reads them), then
// only read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tessomar_segment {

class Model {
 public:
  // Decompresses and checks the embedded model. Aborts when it is damaged, which only a broken
  // build can cause.
  static std::unique_ptr<const Model> load();

  // Tags, by id.
  std::string_view tag_name(std::uint8_t id) const { return tags_[id]; }
  std::uint8_t tag_x() const { return tag_x_; }
  std::uint8_t tag_m() const { return tag_m_; }
  std::uint8_t tag_eng() const { return tag_eng_; }

  // The prefix tree: node 0 is the root; `child` gives 0 when no dictionary word continues so.
  std::uint32_t child(std::uint32_t node, char32_t c) const;
  // A dictionary word ends at this node.
  bool is_word(std::uint32_t node) const { return node_weight_[node] != 0; }
  // log(frequency) − log(total frequency) of the word ending at the node.
  double weight(std::uint32_t node) const { return weights_[node_weight_[node]]; }
  // The weight of a single character that begins no dictionary word.
  double lone_weight() const { return lone_weight_; }
  std::uint8_t word_tag(std::uint32_t node) const { return node_tag_[node]; }

  // The word-finding model: states B, E, M, S as 0..3.
  double find_start(int state) const { return find_start_[state]; }
  double find_trans(int from, int to) const { return find_trans_[from * 4 + to]; }
  // The four emission log-probabilities of a character (the "impossible" value where unknown).
  const double* find_emit(char32_t c) const;

  // The tagging model: states (position letter, tag) in Python's tuple order.
  static constexpr int kStates = 256;
  using StateSet = std::array<std::uint64_t, kStates / 64>;
  int state_count() const { return state_count_; }
  char state_letter(int s) const { return static_cast<char>(state_letter_[s]); }
  std::uint8_t state_tag(int s) const { return state_tag_[s]; }
  double tag_start(int s) const { return tag_start_[s]; }
  double tag_trans(int from, int to) const { return tag_trans_[from * state_count_ + to]; }
  const StateSet& successors(int s) const { return successors_[s]; }
  const StateSet& all_states() const { return all_states_; }
  // The states a character may take; empty when the model does not restrict it.
  std::span<const std::uint8_t> char_states(char32_t c) const;
  // Fills `out` (one entry per state) with the emission log-probabilities of a character.
  void tag_emit(char32_t c, double* out) const;

  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

 private:
  std::unique_ptr<std::uint64_t[]> storage_;
  std::vector<std::string_view> tags_;
  std::uint8_t tag_x_ = 0, tag_m_ = 0, tag_eng_ = 0;

  std::span<const double> weights_;
  double lone_weight_ = 0;
  std::span<const std::uint16_t> label_;
  std::unique_ptr<std::uint32_t[]> first_child_;
  std::span<const std::uint16_t> node_weight_;
  std::span<const std::uint8_t> node_tag_;
  std::vector<std::uint32_t> root_child_;

  std::span<const double> find_start_, find_trans_;
  std::span<const std::uint32_t> find_chars_;
  std::span<const double> find_emit_;
  std::array<double, 4> find_unknown_{};

  int state_count_ = 0;
  std::span<const std::uint8_t> state_letter_, state_tag_;
  std::span<const double> tag_start_, tag_trans_;
  std::vector<StateSet> successors_;
  StateSet all_states_{};
  std::span<const std::uint32_t> emit_chars_, emit_offsets_;
  std::span<const std::uint8_t> emit_states_;
  std::span<const double> emit_probs_;
  std::span<const std::uint32_t> cs_chars_, cs_offsets_;
  std::span<const std::uint8_t> cs_states_;
};

// The value the models use for "impossible".
inline constexpr double kImpossible = -3.14e100;

}  // namespace tessomar_segment

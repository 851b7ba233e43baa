/*
 * Unpacks the embedded model into one buffer, checks its structure and answers lookups in its
 * tables. Loading takes the arrays in a fixed order; most members are spans into that buffer, so
 * they live exactly as long as the model's storage. The lookups index without bounds checks and
 * rely on the sizes, offsets and ids verified during loading.
 */
#include "segment/model.h"

#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/prefault.h"

extern "C" const unsigned char tsm_blob_segment_model[];
extern "C" const unsigned char tsm_blob_segment_model_end[];

namespace tessomar_segment {
namespace {

// Does not return, so code after a failed check may assume the check held.
[[noreturn]] void damaged(const char* what) {
  std::fprintf(stderr, "segmenter: the embedded model is damaged (%s)\n", what);
  std::abort();
}

// Reads the arrays the converter wrote: each is a 64-bit element count, the elements, and padding
// to 8 bytes.
class Reader {
 public:
  // Reading starts after the 8-byte magic, so size must be at least 8 or the remaining-size
  // subtraction would wrap.
  Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  // Returns a view into the buffer, without copying. Counts and padding keep each array on an
  // 8-byte boundary, which the cast to T needs for doubles.
  template <class T>
  std::span<const T> take() {
    std::uint64_t count = 0;
    if (size_ - pos_ < sizeof count) damaged("truncated");
    std::memcpy(&count, data_ + pos_, sizeof count);
    pos_ += sizeof count;
    // Dividing the remaining size avoids the overflow that count * sizeof(T) could have with a
    // huge count.
    if (count > (size_ - pos_) / sizeof(T)) damaged("array past the end");
    const T* first = reinterpret_cast<const T*>(data_ + pos_);
    // Three 16-bit elements take 6 bytes and advance by 8. The clamp after it allows the last
    // array to come without its padding.
    pos_ += (count * sizeof(T) + 7) / 8 * 8;
    pos_ = std::min(pos_, size_);
    return {first, static_cast<std::size_t>(count)};
  }

  bool at_end() const { return pos_ == size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 8;
};

// State 70 is bit 6 of word 1.
void add(Model::StateSet& set, int s) { set[s / 64] |= std::uint64_t{1} << (s % 64); }

}  // namespace

std::unique_ptr<const Model> Model::load() {
  const std::size_t packed = static_cast<std::size_t>(tsm_blob_segment_model_end - tsm_blob_segment_model);
  const unsigned long long size = ZSTD_getFrameContentSize(tsm_blob_segment_model, packed);
  // The two zstd error values are huge unsigned numbers, so they must be caught before size is
  // used for the allocation.
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size < 8) damaged("frame");
  auto model = std::make_unique<Model>();
  // Allocated as 64-bit words, rounded up, so that the buffer is aligned for doubles.
  model->storage_ = std::make_unique_for_overwrite<std::uint64_t[]>((size + 7) / 8);
  auto* bytes = reinterpret_cast<unsigned char*>(model->storage_.get());
  tessomar_common::prefault(bytes, size);
  // An error code never equals the expected size, so one comparison catches both failure and short
  // output.
  if (ZSTD_decompress(bytes, size, tsm_blob_segment_model, packed) != size) damaged("frame");
  if (std::memcmp(bytes, "TSMSEG01", 8) != 0) damaged("magic");
  Model& m = *model;
  Reader in(bytes, size);

  auto names = in.take<char>();
  // The final NUL guarantees that building each name's view below stops inside the array.
  if (names.empty() || names.back() != '\0') damaged("tags");
  for (std::size_t at = 0; at < names.size();) {
    std::string_view name(names.data() + at);
    m.tags_.push_back(name);
    at += name.size() + 1;
  }
  if (m.tags_.size() > 255) damaged("tags");
  auto tag_id = [&](std::string_view name) {
    auto it = std::find(m.tags_.begin(), m.tags_.end(), name);
    if (it == m.tags_.end()) damaged("tags");
    return static_cast<std::uint8_t>(it - m.tags_.begin());
  };
  m.tag_x_ = tag_id("x");
  m.tag_m_ = tag_id("m");
  m.tag_eng_ = tag_id("eng");

  m.weights_ = in.take<double>();
  auto lone = in.take<double>();
  if (m.weights_.empty() || lone.size() != 1) damaged("weights");
  m.lone_weight_ = lone[0];
  m.label_ = in.take<std::uint16_t>();
  const auto child_counts = in.take<std::uint16_t>();
  // An index into weights_ for each node; 0 means that no word ends there.
  m.node_weight_ = in.take<std::uint16_t>();
  m.node_tag_ = in.take<std::uint8_t>();
  const std::size_t nodes = m.label_.size();
  if (nodes == 0 || child_counts.size() != nodes || m.node_weight_.size() != nodes || m.node_tag_.size() != nodes) {
    damaged("prefix tree");
  }
  // Breadth-first order: the children of node i follow those of node i - 1, after the root.
  m.first_child_ = std::make_unique_for_overwrite<std::uint32_t[]>(nodes + 1);
  tessomar_common::prefault(m.first_child_.get(), (nodes + 1) * sizeof(std::uint32_t));
  // Child counts 2, 1, 0, 0 give starts 1, 3, 4, 4, 4: the root has nodes 1 and 2, node 1 has node
  // 3. The extra entry closes the last node's range.
  m.first_child_[0] = 1;
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::uint32_t first = m.first_child_[i], last = first + child_counts[i];
    // Children must come after their parent, so a walk down the tree cannot loop.
    if (last > nodes || (first < last && first <= i) || m.node_weight_[i] >= m.weights_.size() ||
        m.node_tag_[i] >= m.tags_.size()) {
      damaged("prefix tree");
    }
    // Strictly ascending labels are what the binary search in child needs; they also rule out
    // duplicate children.
    for (std::uint32_t c = first + 1; c < last; ++c) {
      if (m.label_[c - 1] >= m.label_[c]) damaged("prefix tree");
    }
    m.first_child_[i + 1] = last;
  }
  if (m.first_child_[nodes] != nodes) damaged("prefix tree");
  // The root has thousands of children, so they are found by direct index instead of a search.
  m.root_child_ = tessomar_common::filled<std::uint32_t>(0x10000, 0);
  for (std::uint32_t c = m.first_child_[0]; c < m.first_child_[1]; ++c) m.root_child_[m.label_[c]] = c;

  m.find_start_ = in.take<double>();
  m.find_trans_ = in.take<double>();
  m.find_chars_ = in.take<std::uint32_t>();
  m.find_emit_ = in.take<double>();
  if (m.find_start_.size() != 4 || m.find_trans_.size() != 16 || m.find_emit_.size() != m.find_chars_.size() * 4) {
    damaged("word-finding model");
  }
  m.find_unknown_.fill(kImpossible);

  m.state_letter_ = in.take<std::uint8_t>();
  m.state_tag_ = in.take<std::uint8_t>();
  m.tag_start_ = in.take<double>();
  m.tag_trans_ = in.take<double>();
  const std::size_t states = m.state_letter_.size();
  if (states == 0 || states > kStates || m.state_tag_.size() != states || m.tag_start_.size() != states ||
      m.tag_trans_.size() != states * states) {
    damaged("tagging model");
  }
  // Must be set before the loop below, because tag_trans uses it as the row length.
  m.state_count_ = static_cast<int>(states);
  for (std::uint8_t t : m.state_tag_) {
    if (t >= m.tags_.size()) damaged("tagging model");
  }
  m.successors_.assign(states, StateSet{});
  for (int s = 0; s < m.state_count_; ++s) {
    add(m.all_states_, s);
    for (int to = 0; to < m.state_count_; ++to) {
      // Only minus infinity removes a transition; a finite value, kImpossible included, keeps it.
      if (m.tag_trans(s, to) != -std::numeric_limits<double>::infinity()) add(m.successors_[s], to);
    }
  }
  m.emit_chars_ = in.take<std::uint32_t>();
  m.emit_offsets_ = in.take<std::uint32_t>();
  m.emit_states_ = in.take<std::uint8_t>();
  m.emit_probs_ = in.take<double>();
  m.cs_chars_ = in.take<std::uint32_t>();
  m.cs_offsets_ = in.take<std::uint32_t>();
  m.cs_states_ = in.take<std::uint8_t>();
  // Entry i to i + 1 bounds the values of character i: offsets 0, 2, 5 give the first character
  // values 0 and 1, the second 2 to 4. The size is tested first so that both end entries exist.
  auto offsets_fit = [&](std::span<const std::uint32_t> offsets, std::size_t keys, std::size_t values) {
    if (offsets.size() != keys + 1 || offsets[0] != 0 || offsets[keys] != values) return false;
    return std::is_sorted(offsets.begin(), offsets.end());
  };
  // Keeps tag_emit from writing past the state_count_ entries of its output.
  auto states_fit = [&](std::span<const std::uint8_t> ids) {
    return std::all_of(ids.begin(), ids.end(), [&](std::uint8_t s) { return s < states; });
  };
  if (!offsets_fit(m.emit_offsets_, m.emit_chars_.size(), m.emit_states_.size()) ||
      m.emit_probs_.size() != m.emit_states_.size() || !states_fit(m.emit_states_) ||
      !offsets_fit(m.cs_offsets_, m.cs_chars_.size(), m.cs_states_.size()) || !states_fit(m.cs_states_) ||
      !in.at_end()) {
    damaged("tagging model");
  }
  return model;
}

std::uint32_t Model::child(std::uint32_t node, char32_t c) const {
  // Labels are 16 bits wide; without this test the cast below would turn U+14E00 into U+4E00 and
  // find the wrong child.
  if (c > 0xFFFF) return 0;
  if (node == 0) return root_child_[c];
  const std::uint16_t* first = label_.data() + first_child_[node];
  const std::uint16_t* last = label_.data() + first_child_[node + 1];
  const std::uint16_t* it = std::lower_bound(first, last, static_cast<std::uint16_t>(c));
  if (it == last || *it != c) return 0;
  // A label's position in label_ is the node's number.
  return static_cast<std::uint32_t>(it - label_.data());
}

const double* Model::find_emit(char32_t c) const {
  auto it = std::lower_bound(find_chars_.begin(), find_chars_.end(), static_cast<std::uint32_t>(c));
  if (it == find_chars_.end() || *it != c) return find_unknown_.data();
  // Four values per character in state order, so the character at index 2 starts at 8. The pointer
  // is valid while the model lives.
  return find_emit_.data() + (it - find_chars_.begin()) * 4;
}

std::span<const std::uint8_t> Model::char_states(char32_t c) const {
  auto it = std::lower_bound(cs_chars_.begin(), cs_chars_.end(), static_cast<std::uint32_t>(c));
  if (it == cs_chars_.end() || *it != c) return {};
  const std::size_t i = static_cast<std::size_t>(it - cs_chars_.begin());
  return cs_states_.subspan(cs_offsets_[i], cs_offsets_[i + 1] - cs_offsets_[i]);
}

void Model::tag_emit(char32_t c, double* out) const {
  // Everything starts as impossible, then the listed states are overwritten; an unlisted character
  // leaves all entries impossible.
  std::fill(out, out + state_count_, kImpossible);
  auto it = std::lower_bound(emit_chars_.begin(), emit_chars_.end(), static_cast<std::uint32_t>(c));
  if (it == emit_chars_.end() || *it != c) return;
  const std::size_t i = static_cast<std::size_t>(it - emit_chars_.begin());
  for (std::uint32_t e = emit_offsets_[i]; e < emit_offsets_[i + 1]; ++e) out[emit_states_[e]] = emit_probs_[e];
}

}  // namespace tessomar_segment

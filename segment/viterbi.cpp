/*
 * Both searches fill a table character by character with each state's best score and the state it
 * came from, then walk those links back from the last character. find_letters does this over four
 * fixed states with set predecessors. tag_states works on bit sets, narrowed at each character to
 * states the model allows there and the step before can reach. Scores are added along a path and
 * the larger sum wins.
 */
#include "segment/viterbi.h"

#include <array>
#include <bit>

namespace tessomar_segment {
namespace {

// B, E, M, S as 0..3, and the states each may follow.
constexpr std::array<std::array<int, 2>, 4> kPrevious = {{{1, 3}, {0, 2}, {2, 0}, {3, 1}}};
constexpr char kLetters[] = "BEMS";

using StateSet = Model::StateSet;

bool empty(const StateSet& set) {
  for (std::uint64_t w : set) {
    if (w != 0) return false;
  }
  return true;
}

// Visits the set's states in ascending order, which the tie rule in tag_states rests on. Clearing
// the lowest set bit each time, bits 0 and 2 of word 1 give f(64), then f(66).
template <class F>
void each(const StateSet& set, F f) {
  for (int w = 0; w < static_cast<int>(set.size()); ++w) {
    for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1) f(w * 64 + std::countr_zero(bits));
  }
}

// A character for which the model lists no states may take any of them. State 70 becomes bit 6 of
// word 1.
StateSet set_of(const Model& model, char32_t c) {
  std::span<const std::uint8_t> allowed = model.char_states(c);
  if (allowed.empty()) return model.all_states();
  StateSet set{};
  for (std::uint8_t s : allowed) set[s / 64] |= std::uint64_t{1} << (s % 64);
  return set;
}

}  // namespace

void find_letters(const Model& model, std::span<const char32_t> run, std::vector<char>& letters) {
  const std::size_t n = run.size();
  std::vector<std::array<std::uint8_t, 4>> back(n);
  std::array<double, 4> v{};
  const double* emit = model.find_emit(run[0]);
  for (int y = 0; y < 4; ++y) v[y] = model.find_start(y) + emit[y];
  for (std::size_t t = 1; t < n; ++t) {
    emit = model.find_emit(run[t]);
    std::array<double, 4> next{};
    for (int y = 0; y < 4; ++y) {
      int best = -1;
      double best_p = 0;
      for (int from : kPrevious[y]) {
        const double p = v[from] + model.find_trans(from, y) + emit[y];
        // kPrevious is not in ascending order for every state (M lists 2 before 0), so a tie
        // compares the states themselves. The test for best < 0 lets the first candidate in even
        // when its score is below the initial 0.
        if (best < 0 || p > best_p || (p == best_p && from > best)) {
          best = from;
          best_p = p;
        }
      }
      next[y] = best_p;
      back[t][y] = static_cast<std::uint8_t>(best);
    }
    v = next;
  }
  // The run ends a word: E or S.
  int state = v[3] >= v[1] ? 3 : 1;
  letters.assign(n, 'S');
  for (std::size_t i = n; i-- > 0;) {
    letters[i] = kLetters[state];
    state = back[i][state];
  }
}

void tag_states(const Model& model, std::span<const char32_t> run, std::vector<std::uint8_t>& states) {
  const std::size_t n = run.size();
  const int count = model.state_count();
  std::vector<double> v(count), next(count), emit(count);
  std::vector<std::uint8_t> back(n * count);
  std::vector<StateSet> keys(n);

  model.tag_emit(run[0], emit.data());
  keys[0] = set_of(model, run[0]);
  each(keys[0], [&](int y) { v[y] = model.tag_start(y) + emit[y]; });
  for (std::size_t t = 1; t < n; ++t) {
    // The states of the step before that lead anywhere, and where they may lead. The model's
    // converter makes sure these are never empty: no transition enters a state without successors
    // and every character allows a state with some.
    StateSet previous{}, expected{};
    each(keys[t - 1], [&](int x) {
      if (empty(model.successors(x))) return;
      previous[x / 64] |= std::uint64_t{1} << (x % 64);
      for (std::size_t w = 0; w < expected.size(); ++w) expected[w] |= model.successors(x)[w];
    });
    StateSet observed = set_of(model, run[t]);
    for (std::size_t w = 0; w < observed.size(); ++w) observed[w] &= expected[w];
    // When the character's own states and the reachable ones do not meet, the reachable ones win,
    // so the path stays connected.
    if (empty(observed)) observed = empty(expected) ? model.all_states() : expected;
    model.tag_emit(run[t], emit.data());
    std::uint8_t* row = back.data() + t * count;
    each(observed, [&](int y) {
      int best = -1;
      double best_p = 0;
      each(previous, [&](int from) {
        const double p = v[from] + model.tag_trans(from, y) + emit[y];
        if (best < 0 || p >= best_p) {
          best = from;
          best_p = p;
        }
      });
      next[y] = best_p;
      row[y] = static_cast<std::uint8_t>(best < 0 ? 0 : best);
    });
    keys[t] = observed;
    // The swapped buffer still holds older scores for states outside keys[t]. They are not read,
    // because the next step goes through `previous` and the final choice through keys[n - 1].
    std::swap(v, next);
  }
  int state = -1;
  double best_p = 0;
  each(keys[n - 1], [&](int y) {
    if (state < 0 || v[y] >= best_p) {
      state = y;
      best_p = v[y];
    }
  });
  states.assign(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    states[i] = static_cast<std::uint8_t>(state);
    state = back[i * count + state];
  }
}

}  // namespace tessomar_segment

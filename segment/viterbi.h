#pragma once
// The two hidden-Markov searches over a run of ideographs the dictionary cannot cut: the most
// likely state of every character, ties going to the larger state as in the Python original.

#include <cstdint>
#include <span>
#include <vector>

#include "segment/model.h"

namespace tessomar_segment {

// Word finding: fills `letters` with one of 'B', 'E', 'M', 'S' per character of the non-empty run.
void find_letters(const Model& model, std::span<const char32_t> run, std::vector<char>& letters);

// Tagging: fills `states` with one tagging-model state per character of the non-empty run.
void tag_states(const Model& model, std::span<const char32_t> run, std::vector<std::uint8_t>& states);

}  // namespace tessomar_segment

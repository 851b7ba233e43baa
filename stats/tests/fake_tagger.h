#pragma once
// A tagger for tests: at each place the longest word of its vocabulary, else one character tagged
// x, so a test decides exactly how a sentence is cut.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "stats/text.h"

namespace tessomar_stats::testing {

class FakeTagger {
 public:
  using Vocabulary = std::vector<std::pair<std::string, std::string>>;
  // Copies share the vocabulary, whose tags the words view: keep one copy alive while they are read.
  explicit FakeTagger(Vocabulary vocabulary) : vocabulary_(std::make_shared<const Vocabulary>(std::move(vocabulary))) {}
  FakeTagger(std::initializer_list<std::pair<std::string, std::string>> vocabulary)
      : vocabulary_(std::make_shared<const Vocabulary>(vocabulary)) {}

  std::vector<text::Word> operator()(std::string_view sentence) const {
    std::vector<text::Word> out;
    for (std::size_t pos = 0; pos < sentence.size();) {
      const std::pair<std::string, std::string>* best = nullptr;
      for (const auto& entry : *vocabulary_) {
        if (sentence.substr(pos).starts_with(entry.first) && (!best || entry.first.size() > best->first.size())) {
          best = &entry;
        }
      }
      const std::size_t at = pos;
      if (best) {
        pos += best->first.size();
        out.push_back({sentence.substr(at, best->first.size()), best->second});
      } else {
        tessomar_common::utf8::next(sentence, pos);
        out.push_back({sentence.substr(at, pos - at), "x"});
      }
    }
    return out;
  }

 private:
  std::shared_ptr<const Vocabulary> vocabulary_;
};

}  // namespace tessomar_stats::testing

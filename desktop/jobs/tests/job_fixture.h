#pragma once
// A private data root and a stand-in companion that plays the answers a test gives it.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/tests/support.h"

namespace tsm_jobs_test {

// A value of the strict reader as the JSON library holds it, for comparing with expected values
// written as JSON literals.
inline nlohmann::ordered_json as_json(const tessomar_common::strict_json::Value& v) {
  using Kind = tessomar_common::strict_json::Kind;
  switch (v.kind) {
    case Kind::null: return nullptr;
    case Kind::boolean: return v.boolean;
    case Kind::integer: return v.integer;
    case Kind::unsigned_integer: return v.unsigned_integer;
    case Kind::wide_integer: return v.text;
    case Kind::floating: return v.floating;
    case Kind::string: return v.text;
    case Kind::array: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& item : v.items) out.push_back(as_json(item));
      return out;
    }
    case Kind::object: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (std::size_t i = 0; i < v.items.size(); ++i) out[v.keys[i]] = as_json(v.items[i]);
      return out;
    }
  }
  return nullptr;
}

inline std::optional<nlohmann::ordered_json> as_json(const std::optional<tessomar_common::strict_json::Value>& v) {
  if (!v) return std::nullopt;
  return as_json(*v);
}

class StandinFixture : public ::testing::Test {
 protected:
  StandinFixture()
      : env_({{"TESSOMAR_ROOT", (dir_ / "root").string()},
              {"TESSOMAR_STANDIN_SCRIPT", (dir_ / "script.json").string()},
              {"TESSOMAR_STANDIN_LOG", (dir_ / "calls.jsonl").string()}}) {
    script(nlohmann::json::array());
  }

  // The stand-in answers every call with the first matching entry of `entries`.
  void script(const nlohmann::json& entries) { tsm_test::write_file(dir_ / "script.json", entries.dump()); }
  void answer(const nlohmann::json& entry) { script(nlohmann::json::array({entry})); }

  std::vector<std::string> desktop_log() const { return lines_of(dir_ / "root" / "desktop.log"); }
  std::vector<nlohmann::json> calls() const {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines_of(dir_ / "calls.jsonl")) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  const tsm_test::TempDir& dir() const { return dir_; }

 private:
  static std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(file)) return out;
    std::istringstream in(tsm_test::read_file(file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  tsm_test::TempDir dir_;
  tsm_test::EnvScope env_;
};

}  // namespace tsm_jobs_test

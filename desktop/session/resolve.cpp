#include "desktop/session/resolve.h"

namespace tessomar_desktop::session {

using namespace std::chrono_literals;

jobs::TextResult<std::string> resolve_project(const std::string& path) {
  jobs::TextResult<jobs::Json> answer = jobs::run_json_result({"--json", "open", path}, 120s);
  if (!answer) return jobs::TextResult<std::string>::failed(answer.error());
  const jobs::Json& value = answer.value();
  const auto it = value.is_object() ? value.find("path") : value.end();
  if (it == value.end() || !it->is_string()) {
    return jobs::TextResult<std::string>::failed("结果里没有项目路径");
  }
  std::string root = it->get<std::string>();
  if (root.empty() || root.front() != '/') {
    return jobs::TextResult<std::string>::failed("返回的项目路径无效：" + root);
  }
  return root;
}

namespace {

// A JSON whole number from 0 up to 2^64 - 1.
bool is_count(const jobs::Json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

}  // namespace

jobs::TextResult<Precheck> read_precheck(const jobs::Json& value) {
  using Result = jobs::TextResult<Precheck>;
  auto unreadable = [](std::string_view why) { return Result::failed("读不懂预检结果（" + std::string(why) + "）"); };
  if (!value.is_object()) return unreadable("not an object");
  Precheck p;
  struct Count {
    const char* key;
    std::uint64_t Precheck::*field;
  };
  for (const Count& c : {Count{"files", &Precheck::files}, Count{"bytes", &Precheck::bytes},
                         Count{"folders", &Precheck::folders},
                         Count{"cloud_placeholders", &Precheck::cloud_placeholders}}) {
    const auto it = value.find(c.key);
    if (it == value.end()) return unreadable(std::string("missing field `") + c.key + "`");
    if (!is_count(*it)) return unreadable(std::string("invalid type for `") + c.key + "`");
    p.*c.field = it->get<std::uint64_t>();
  }
  const auto formats = value.find("formats");
  if (formats == value.end()) return unreadable("missing field `formats`");
  if (!formats->is_object()) return unreadable("invalid type for `formats`");
  for (const auto& [name, count] : formats->items()) {
    if (!is_count(count)) return unreadable("invalid type for `formats`");
    p.formats[name] = count.get<std::uint64_t>();
  }
  for (auto [key, field] : {std::pair{"already_project", &Precheck::already_project},
                            std::pair{"over_limit", &Precheck::over_limit}}) {
    const auto it = value.find(key);
    if (it == value.end()) return unreadable(std::string("missing field `") + key + "`");
    if (!it->is_boolean()) return unreadable(std::string("invalid type for `") + key + "`");
    p.*field = it->get<bool>();
  }
  return p;
}

jobs::TextResult<Precheck> precheck_folder(const std::string& folder) {
  jobs::TextResult<jobs::Json> answer = jobs::run_json_result({"--json", "init", "--dry-run", "--", folder}, 120s);
  if (!answer) return jobs::TextResult<Precheck>::failed(answer.error());
  return read_precheck(answer.value());
}

}  // namespace tessomar_desktop::session

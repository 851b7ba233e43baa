#include "desktop/session/resolve.h"
#include "common/answer_record.h"

namespace tessomar_desktop::session {

using namespace std::chrono_literals;
using jobs::FailureKind;
using jobs::JobFailure;

jobs::JobResult<std::string> resolve_project(const std::string& path) {
  using R = jobs::JobResult<std::string>;
  jobs::JobResult<jobs::Value> answer = jobs::run_json_result({"--json", "open", path}, 120s);
  if (!answer) return R::failed(answer.error());
  tessomar_common::Result<tessomar_common::strict_json::Record> opened =
      tessomar_common::strict_json::answer_record(answer.value(), "opened project", {"path"});
  const std::optional<std::string> found = opened ? text_if(*opened, "path") : std::nullopt;
  if (!found) {
    return R::failed(JobFailure::of(FailureKind::unreadable, "结果里没有项目路径"));
  }
  const std::string& root = *found;
  if (root.empty() || root.front() != '/') {
    return R::failed(JobFailure::of(FailureKind::unreadable, "返回的项目路径无效：" + root));
  }
  return root;
}

jobs::JobResult<Precheck> precheck_folder(const std::string& folder) {
  using R = jobs::JobResult<Precheck>;
  jobs::JobResult<jobs::Value> answer = jobs::run_json_result({"--json", "init", "--dry-run", "--", folder}, 120s);
  if (!answer) return R::failed(answer.error());
  tessomar_common::Result<Precheck> read = tessomar_project::model::read_precheck(answer.value());
  if (!read) {
    return R::failed(JobFailure::of(FailureKind::unreadable, "读不懂预检结果（" + read.error().to_string() + "）"));
  }
  return std::move(read).value();
}

}  // namespace tessomar_desktop::session

/*
 * Asks the companion through `jobs::call` and turns its JSON answer into a checked value. A failed
 * call is passed on as it came, while an answer of the wrong shape becomes an `unreadable` failure
 * with a translated message.
 */
#include "desktop/session/resolve.h"
#include "common/answer_record.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::session {

using namespace std::chrono_literals;

Fallible<std::string> resolve_project(const std::string& path) {
  Fallible<jobs::Value> answer = jobs::call({"--json", "open", path}, {.limit = 120s, .read = jobs::Read::whole});
  if (!answer) return answer.error();
  tessomar_common::Result<tessomar_common::strict_json::Record> opened =
      tessomar_common::strict_json::answer_record(answer.value(), "opened project", {"path"});
  // A record that cannot be read and one without a usable `path` both end as none here, and so
  // share one message.
  const std::optional<std::string> found = opened ? text_if(*opened, "path") : std::nullopt;
  if (!found) {
    return Failure::of(FailureKind::unreadable, std::string(i18n::tr("toast.open_no_path")));
  }
  const std::string& root = *found;
  // Emptiness is tested first because `front()` needs a character. `/books/novel` passes;
  // `books/novel` is refused, as a relative path would depend on the process's working directory.
  if (root.empty() || root.front() != '/') {
    return Failure::of(FailureKind::unreadable, i18n::trf("toast.open_bad_path", {{"path", root}}));
  }
  return root;
}

Fallible<Precheck> precheck_folder(const std::string& folder) {
  // The `--` ends the options, so a folder named `-draft` is taken as a folder and not as a
  // switch.
  Fallible<jobs::Value> answer = jobs::call({"--json", "init", "--dry-run", "--", folder}, {.limit = 120s, .read = jobs::Read::whole});
  if (!answer) return answer.error();
  tessomar_common::Result<Precheck> read = tessomar_project::model::read_precheck(answer.value());
  if (!read) {
    return Failure::of(FailureKind::unreadable, i18n::trf("toast.open_bad_precheck", {{"e", i18n::error_text(read.error())}}));
  }
  return std::move(read).value();
}

}  // namespace tessomar_desktop::session

#pragma once
// The failure log of companion jobs, `<data root>/desktop.log`: one line per failed call, written
// only after redaction, because argument vectors and error streams carry the author's titles,
// paths, invitation links and tokens. Lines are in Chinese whatever the interface language.
//
// Line: "[<now_ms>] jobs 失败: tessomar <redacted args> · <reason>[ · stderr尾: <tail>]\n".
// The file is created 0600 and deleted before a line when it has grown past 1 MiB. Any thread may
// log at any time; each line is one append, so lines never overwrite each other.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/process.h"

namespace tessomar_desktop::jobs {

// Size past which the log is deleted before the next line (a file of exactly this size is kept).
inline constexpr std::size_t kLogLimit = 1048576;

// Appends one line for a failed call. Never fails towards the caller: a file-system error loses
// the line silently.
void log_failure(const std::vector<std::string>& args, std::string_view reason, std::string_view tail);

// The argument vector as logged: values of free-text keys (`--why`, `--name`, `--hint`, `--title`,
// `--project`, `--becomes`, `find`, `join`, `link-info`, the chat's `--ask`, `--said`, `--q`,
// `--book` and `--cites`, given apart or as `key=value`) and
// everything after a bare `--` become "<…>"; links and long token-like runs in the rest are masked.
std::string redact_args(const std::vector<std::string>& args);

// The short form of a drained error stream: the last 400 characters of its trimmed text, line feeds
// shown as " ⏎ ", passed through `redact_dynamic`, with a note when the stream was cut at its cap.
// Empty when the stream held only white space. Joins the draining thread.
std::string stderr_tail(tessomar_common::process::Drain& drain);
std::string stderr_tail_of(const tessomar_common::process::Drained& drained);

// The shortened form of a message that may hold dynamic content: quoted spans become "…", runs of
// non-ASCII characters keep their first eight, links and long base64/hex runs are masked, and a
// result of more than 16 words or 512 characters is replaced by a note of the original length.
std::string redact_dynamic(std::string_view text);

// Replaces `tessomar://`, `http://` and `https://` links by "<链接>" and runs of 32 or more
// base64/hex characters that hold a digit by "<长串>".
std::string mask_secrets(std::string_view text);

}  // namespace tessomar_desktop::jobs

#pragma once
// The stand-in's embedding model: one real file, downloaded from the source that `engine.json`
// names under "embedding" (local_engine.h: a loopback address, the file's SHA-256 and size), kept
// as `models/embedding.bin` in the data root while it downloads as `models/embedding.part`. None
// of these commands reads standard input.
//
//   --json model status
//       One of {"state": "没下载"}, {"state": "下了一半", "已有字节": n, "共": total},
//       {"state": "就绪"} and {"state": "坏了", "为什么": reason}. A finished file is checked
//       against the SHA-256 on every status (a mismatch, or a size other than the configured one,
//       is 坏了). Without a configured source the answer is 没下载 with "why" saying how to set one
//       (a finished file is then 就绪: there is nothing to check it against).
//   --json model download
//       One JSON line per event: {"event": "progress", "got": n, "total": t} first with what is
//       already there and then after every piece received, and {"event": "done"} at the end. A
//       partial file is resumed with a range request (a server that sends the whole file again
//       starts it over); a broken finished file is deleted first; a ready one is left as it is.
//       Killing the process leaves the partial file (下了一半). When the whole file has come but its
//       SHA-256 is wrong, it is kept as the finished file, which then reads 坏了, and the command
//       fails with model.bad_checksum. Failures end the stream with the usual error line.
//   --json model remove
//       Deletes the finished and the partial file: {"removed": true} when there was one,
//       {"removed": false} when there was none.
//
// Errors (exit 1; the usual error object on standard output):
//   usage.bad_arguments (exit 2)  extra arguments or an unknown verb
//   model.settings                engine.json cannot be used
//   model.no_source               `model download` without an "embedding" source in engine.json
//   model.busy                    another download of the model runs (`download`, `remove`)
//   model.source_failed           the source is not running, refused the file or broke off
//   model.size_mismatch           the source's file is not the configured size
//   model.bad_checksum            the downloaded file's SHA-256 is not the configured one
//   model.store_failed            the model folder could not be written

#include <filesystem>
#include <optional>
#include <string>

#include "companion/cli.h"
#include "companion/local_engine.h"

namespace tessomar_standin {

int model_command(const Call& call);

// The finished embedding model file of the data root.
std::filesystem::path embedding_model_file();

// Why the embedding model of `settings` cannot be used now (no source configured, not downloaded,
// or broken); none when it is ready.
std::optional<i18n::Phrase> embedding_model_unusable(const engine::Settings& settings);

}  // namespace tessomar_standin

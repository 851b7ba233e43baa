/*
 * Answers the `model` commands from what lies on disk, so a new process can pick up where a killed
 * one stopped. The model is a finished file, a partial one, or absent, and `model_status` derives
 * its answer from those files and the configured source. `model_download` takes a lock, appends to
 * the partial file through two callbacks given to `engine::fetch`, then syncs, renames and checks
 * the result. `model_remove` takes the same lock before deleting. `broken_because` is the one test
 * of a finished file, shared by status, download and `embedding_model_unusable`.
 */
#include "companion/model_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/fd.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/wire_words.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
namespace wire = tessomar_common::wire;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;

namespace {

fs::path models_dir() { return tessomar_common::root() / "models"; }
fs::path part_file() { return models_dir() / "embedding.part"; }
// Kept apart from the model files because those get renamed and deleted, while the lock must stay
// at one path for two processes to meet on it.
fs::path lock_file() { return models_dir() / ".download.lock"; }

Failure model_store_failed(std::string_view what) { return Failure{"model.store_failed", fill("模型文件夹写不进去：{}", what)}; }

// Uses lstat, so a symbolic link, like a directory or a missing file, gives none instead of the
// size of what it points to.
std::optional<std::uint64_t> model_file_size(const fs::path& file) {
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

i18n::Phrase source_hint() {
  return i18n::Phrase::of(
      "said.embedding_source",
      {i18n::Phrase::arg("file", tessomar_common::shown_path(engine::settings_file())),
       i18n::Phrase::arg("example",
                         std::string(R"("embedding": {"source": "http://127.0.0.1:8000/embed.bin", "sha256": "…", "bytes": …})"))});
}

// Why the finished file is not the configured one; none when it is.
std::optional<i18n::Phrase> broken_because(const fs::path& file, const engine::EmbeddingSource& source) {
  using i18n::Phrase;
  // The size is compared first because it costs one lstat, while the digest has to read the whole
  // file.
  const std::optional<std::uint64_t> size = model_file_size(file);
  if (!size) return Phrase::of("said.model_unreadable");
  if (*size != source.bytes)
    return Phrase::of("said.model_size_wrong", {Phrase::arg("want", std::to_string(source.bytes)), Phrase::arg("got", std::to_string(*size))});
  Result<std::string> digest = tessomar_common::sha256_file(file);
  if (!digest) return Phrase::of("said.model_read_failed", {Phrase::arg("e", digest.error().to_string())});
  if (*digest != source.sha256) return Phrase::of("said.model_sum_wrong", {Phrase::arg("want", source.sha256), Phrase::arg("got", *digest)});
  return std::nullopt;
}

// Keeps two cases apart: an error when the settings cannot be used, and an empty optional when
// there is no settings file or it has no embedding section.
Result<std::optional<engine::EmbeddingSource>> read_source() {
  Result<std::optional<engine::Settings>> s = engine::read_settings();
  if (!s) return s.error();
  if (!*s || !(*s)->embedding) return std::optional<engine::EmbeddingSource>();
  return std::optional<engine::EmbeddingSource>((*s)->embedding);
}

void say(const Call& call, const Json& line, const std::string& text) {
  if (call.json) {
    print_json(line);
  } else {
    std::cout << text << '\n';
  }
}

// Takes no lock, so it can answer while a download is running. A finished file is looked at before
// a partial one, and with a source configured it may be hashed in full.
int model_status(const Call& call) {
  Result<std::optional<engine::EmbeddingSource>> source = read_source();
  if (!source) return fail(Failure{"model.settings", source.error().to_string()});
  Json answer;
  if (model_file_size(embedding_model_file())) {
    std::optional<i18n::Phrase> why = *source ? broken_because(embedding_model_file(), **source) : std::nullopt;
    answer = why ? Json{{"state", wire::kModelBroken}, {wire::kWhy, why->text()}, {"why_text", phrase_json(*why)}}
                 : Json{{"state", wire::kModelReady}};
  } else if (const std::optional<std::uint64_t> part = model_file_size(part_file()); part && *source) {
    // Reached only with a source, since the total comes from it; a partial file without one is
    // reported as missing.
    answer = {{"state", wire::kModelPartial}, {wire::kBytesPresent, *part}, {wire::kBytesTotal, (*source)->bytes}};
  } else {
    answer = {{"state", wire::kModelMissing}};
    if (*source) {
      answer[wire::kBytesTotal] = (*source)->bytes;
    } else {
      answer["why"] = source_hint().text();
    }
  }
  // The plain text is built from the JSON answer, so both forms name the same state.
  std::string text = answer["state"].get<std::string>();
  if (answer.contains(wire::kWhy)) text += "：" + answer[wire::kWhy].get<std::string>();
  say(call, answer, text);
  return 0;
}

Json progress(std::uint64_t got, std::uint64_t total) { return {{"event", "progress"}, {"got", got}, {"total", total}}; }

// The lock handle lives until the function returns, so it covers the check of the old file, the
// transfer, the rename and the final checksum.
int model_download(const Call& call) {
  Result<std::optional<engine::EmbeddingSource>> read = read_source();
  if (!read) return fail(Failure{"model.settings", read.error().to_string()});
  if (!*read) return fail(phrased("model.no_source", source_hint()));
  const engine::EmbeddingSource& source = **read;
  // The folder has to exist before the lock is taken, because the lock file is inside it.
  if (auto made = tessomar_common::make_private_dirs(models_dir()); !made) return fail(model_store_failed(made.error().to_string()));
  // A zero wait makes a second download fail at once instead of queueing behind the first.
  Result<tessomar_common::LockHandle> lock = tessomar_common::lock_exclusive(lock_file(), std::chrono::nanoseconds(0));
  if (!lock) return fail(Failure{"model.busy", "向量模型正在另一处下载，等它下完或取消它。"});

  const fs::path done = embedding_model_file();
  if (model_file_size(done)) {
    if (!broken_because(done, source)) {
      say(call, progress(source.bytes, source.bytes), "已就绪");
      say(call, {{"event", "done"}}, "");
      return 0;
    }
    std::error_code ec;
    // A broken finished file must go first: status prefers the finished name and would keep
    // reporting it as broken during the new download.
    fs::remove(done, ec);
    if (ec) return fail(model_store_failed(tessomar_common::system_reason_words(ec.value())));
  }

  // No O_TRUNC, so bytes from an earlier run survive. O_APPEND puts writes at the current end, so
  // after a truncation they start at 0 without a seek. O_NOFOLLOW makes the open fail on a
  // symbolic link.
  tessomar_common::Fd part(::open(part_file().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!part.valid()) return fail(model_store_failed(tessomar_common::system_reason_words(errno)));
  std::uint64_t got = model_file_size(part_file()).value_or(0);
  // More bytes than the whole file cannot be a beginning of it, so the partial file is emptied.
  if (got > source.bytes) {
    if (::ftruncate(part.get(), 0) != 0) return fail(model_store_failed(tessomar_common::system_reason_words(errno)));
    got = 0;
  }
  say(call, progress(got, source.bytes), fill("已有 {} / {} 字节", got, source.bytes));

  // The callbacks can only return true or false, so they leave their reason here, and it is looked
  // at before the result of the fetch.
  std::optional<Failure> refused;
  std::optional<std::string> write_error;
  // Appending is right only if the body begins where the partial file ends. A 206 must therefore
  // start exactly at `got`; one without a range start compares unequal and is refused.
  const auto on_head = [&](const engine::FetchHead& head) {
    if (head.status == 200 && got > 0) {
      // The server sends the whole file again: start over.
      if (::ftruncate(part.get(), 0) != 0) {
        write_error = tessomar_common::system_reason_words(errno);
        return false;
      }
      got = 0;
    } else if (!(head.status == 200 || (head.status == 206 && head.range_start == got))) {
      refused = Failure{"model.source_failed", fill("下载源不给这个文件（HTTP {}）。", head.status)};
      return false;
    }
    // The length is that of this body, so what is already held is added: with 100 bytes present
    // and 300 configured, a 206 must announce 200. After a restart `got` is 0 and a 200 must
    // announce 300.
    if (head.length && got + *head.length != source.bytes) {
      refused = Failure{"model.size_mismatch",
                        fill("下载源的文件有 {} 字节，设置里写的是 {} 字节。", got + *head.length, source.bytes)};
      return false;
    }
    return true;
  };
  const auto on_bytes = [&](std::string_view bytes) {
    // Checked before writing, so the piece that would overshoot is dropped whole: at 290 of 300
    // bytes, a piece of 20 leaves the file at 290.
    if (got + bytes.size() > source.bytes) {
      refused = Failure{"model.size_mismatch", fill("下载源给的比设置里写的 {} 字节多。", source.bytes)};
      return false;
    }
    if (auto wrote = tessomar_common::write_all(part.get(), bytes); !wrote) {
      write_error = wrote.error().to_string();
      return false;
    }
    // Raised only after the whole piece is written, so progress never counts bytes that failed to
    // reach the file.
    got += bytes.size();
    say(call, progress(got, source.bytes), fill("{} / {} 字节", got, source.bytes));
    return true;
  };
  engine::Fetch fetched = engine::fetch(source.at, got, std::chrono::seconds(60), on_head, on_bytes);
  if (write_error) return fail(model_store_failed(*write_error));
  if (refused) return fail(*refused);
  if (std::holds_alternative<engine::Unreachable>(fetched))
    return fail(Failure{"model.source_failed", fill("下载源 {} 没有在运行。", source.url)});
  if (auto* f = std::get_if<engine::Failed>(&fetched)) return fail(phrased("model.source_failed", f->message));
  // Catches a short body whose length was not announced, which `on_head` lets through. The partial
  // file stays for the next run.
  if (got != source.bytes)
    return fail(Failure{"model.source_failed", fill("下载源只给了 {} / {} 字节。", got, source.bytes)});
  // Synced before the rename, so the finished name is not given to data the system has yet to put
  // on disk.
  if (::fsync(part.get()) != 0) return fail(model_store_failed(tessomar_common::system_reason_words(errno)));
  if (auto closed = tessomar_common::close_checked(part); !closed) return fail(model_store_failed(closed.error().to_string()));
  std::error_code ec;
  fs::rename(part_file(), done, ec);
  if (ec) return fail(model_store_failed(tessomar_common::system_reason_words(ec.value())));
  // The digest covers the whole file, including bytes kept from earlier runs. On a mismatch the
  // file already has the finished name, so the next download deletes it rather than appending to
  // bad data.
  if (std::optional<i18n::Phrase> why = broken_because(done, source))
    return fail(Failure{"model.bad_checksum", fill("向量模型下完了，但文件不对：{}", why->text())});
  say(call, {{"event", "done"}}, "下完了，已就绪");
  return 0;
}

int model_remove(const Call& call) {
  // Held so that the partial file is not deleted under a download that is still writing to it.
  Result<tessomar_common::LockHandle> lock = tessomar_common::lock_exclusive(lock_file(), std::chrono::nanoseconds(0));
  if (!lock) return fail(Failure{"model.busy", "向量模型正在下载，先取消下载再删。"});
  bool removed = false;
  for (const fs::path& file : {embedding_model_file(), part_file()}) {
    std::error_code ec;
    // Removing a file that is not there returns false without an error, so absence is no failure.
    // If the second removal fails, the first file is already gone.
    if (fs::remove(file, ec)) removed = true;
    if (ec) return fail(model_store_failed(tessomar_common::system_reason_words(ec.value())));
  }
  say(call, {{"removed", removed}}, removed ? "已删掉向量模型" : "本来就没有向量模型");
  return 0;
}

}  // namespace

fs::path embedding_model_file() { return models_dir() / "embedding.bin"; }

// Tests run from cheap to costly; a model that is ready has been hashed in full on this call.
std::optional<i18n::Phrase> embedding_model_unusable(const engine::Settings& settings) {
  if (!settings.embedding) return source_hint();
  if (!model_file_size(embedding_model_file())) return i18n::Phrase::of("said.embedding_missing");
  if (std::optional<i18n::Phrase> why = broken_because(embedding_model_file(), *settings.embedding))
    return i18n::Phrase::of("said.embedding_broken", {i18n::Phrase::arg("why", std::move(*why))});
  return std::nullopt;
}

int model_command(const Call& call) {
  const auto& w = call.words;
  // The size is tested before `w[1]` is read, because the count of words is checked only on the
  // next line.
  const std::string verb = w.size() >= 2 ? w[1] : "";
  if (w.size() != 2) return fail(usage("model 只认 status、download、remove，不带别的参数。"));
  if (verb == "status") return model_status(call);
  if (verb == "download") return model_download(call);
  if (verb == "remove") return model_remove(call);
  return fail(usage("model 只认 status、download、remove，不带别的参数。"));
}

}  // namespace tessomar_standin

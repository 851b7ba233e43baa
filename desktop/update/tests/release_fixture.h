#pragma once
// What the self-update's tests build for themselves: a release signing key, signed entries, build
// archives written entry by entry (unsafe ones included) and a network that answers from a table.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ident.h"
#include "desktop/update/install.h"
#include "desktop/update/net.h"
#include "desktop/update/updater.h"

namespace tsm_update_test {

namespace fs = std::filesystem;
using namespace tessomar_desktop::updater;
using tessomar_desktop::Failure;
using tessomar_desktop::FailureKind;
using tessomar_desktop::Fallible;

// A fresh Ed25519 key; unless told otherwise the updater trusts its public half while it lives.
class SigningKey {
 public:
  explicit SigningKey(bool trusted = true)
      : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free), trusted_(trusted) {
    if (!key_) throw std::runtime_error("keygen");
    std::string raw(32, '\0');
    std::size_t len = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &len);
    if (trusted_) set_release_key_for_tests(raw);
  }
  ~SigningKey() {
    if (trusted_) set_release_key_for_tests("");
  }

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return tessomar_common::hex_of(sig, len);
  }

  // The signature of `release` for this platform over the archive `body`.
  std::string sign_entry(const Release& release, std::string_view body) const {
    return sign(signed_message(kPlatformKey, release, tessomar_common::sha256_hex(body)));
  }

 private:
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
  bool trusted_;
};

// One entry of a test archive.
struct Entry {
  enum class Kind { file, dir, symlink, hardlink, fifo };
  Kind kind = Kind::file;
  std::string name;
  std::string data;  // a file's bytes, a link's target
  unsigned mode = 0644;
};

inline Entry file(std::string name, std::string data, unsigned mode = 0644) {
  return {Entry::Kind::file, std::move(name), std::move(data), mode};
}
inline Entry symlink(std::string name, std::string target) {
  return {Entry::Kind::symlink, std::move(name), std::move(target), 0777};
}

// The three files of a complete build in folder `top`, each saying which build it is.
inline std::vector<Entry> build_entries(const std::string& top, const std::string& tag) {
  return {{Entry::Kind::dir, top, "", 0755},
          file(top + "/" + std::string(kInstallMarker), tag),
          file(top + "/" + std::string(kProgramName), "program " + tag),
          file(top + "/" + std::string(kCompanionName), "companion " + tag)};
}

// A gzip-compressed tar archive of `entries`.
inline std::string make_archive(const std::vector<Entry>& entries) {
  std::string out;
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  archive_write_open(
      a.get(), &out, nullptr,
      [](archive*, void* user, const void* data, std::size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case Entry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case Entry::Kind::dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case Entry::Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
      case Entry::Kind::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a.get(), entry);
    if (e.kind == Entry::Kind::file && !e.data.empty()) archive_write_data(a.get(), e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a.get());
  return out;
}

// Answers each address from its table, handing a body on in pieces of `piece_size` bytes; any other
// address fails as a 404 would.
class TableNet : public Net {
 public:
  std::map<std::string, Fetched> answers;
  std::vector<std::string> asked;
  std::size_t piece_size = 5;
  // Called after each piece was taken, with the bytes handed on so far.
  std::function<void(std::size_t delivered)> after_piece;

  Fetched stream(const std::string& url, std::chrono::seconds, std::size_t cap,
                 const std::function<bool(std::string_view)>& piece) override {
    asked.push_back(url);
    auto it = answers.find(url);
    if (it == answers.end()) return {Fetched::Failure::request, "", "The requested URL returned error: 404"};
    Fetched out = it->second;
    if (out.failure != Fetched::Failure::none) return out;
    const std::string body = std::move(out.body);
    out.body.clear();
    for (std::size_t at = 0; at < body.size(); at += piece_size) {
      const std::string_view next = std::string_view(body).substr(at, piece_size);
      if (out.bytes + next.size() > cap) return {Fetched::Failure::too_big, "", "cap", out.bytes};
      if (!piece(next)) return {Fetched::Failure::kept, "", "", out.bytes};
      out.bytes += next.size();
      if (after_piece) after_piece(out.bytes);
    }
    return out;
  }
  void serve(const std::string& url, std::string body) { answers[url] = {Fetched::Failure::none, std::move(body), ""}; }
};

}  // namespace tsm_update_test

#include "companion/cloud_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/clock.h"
#include "common/folder.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "companion/commands.h"
#include "companion/passphrase_strength.h"
#include "platform/fs.h"

namespace tessomar_standin::cloud {

using Json = nlohmann::ordered_json;
namespace common = tessomar_common;

namespace {

constexpr int kFormat = 1;
// The escrow wrapped by the passphrase.
constexpr int kEscrowFormat = 2;
// How long a writer waits for another device's change of the catalog before giving up.
constexpr auto kLockWait = std::chrono::seconds(3);

// The steps left before the kill that $TESSOMAR_CLOUD_KILL_AT asked for; 0 when none was. Atomic:
// the project's own work may take steps on its worker threads.
std::atomic<std::uint64_t> steps_to_kill{0};

void count_step() {
  std::uint64_t left = steps_to_kill.load();
  while (left != 0 && !steps_to_kill.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) ::kill(::getpid(), SIGKILL);
}

Failure rebuild_needed(const std::string& why) {
  return Failure{"sync.needs_rebuild", "云上那份备份用这台电脑的钥匙打不开（" + why + "），需要重新备份一次。"};
}

fs::path local_dir() { return common::root() / "backup"; }

}  // namespace

Failure catalog_syncing() {
  return Failure{"sync.catalog_syncing", "云上的目录 " + common::shown_path(account_dir() / "catalog.json") +
                                             " 不完整或读不懂，多半是同步还没写完：过一会儿再试。这台电脑上的书没有动。"};
}

namespace {

// The cloud account's folder: the cloud folder as the setting names it, the folders below it
// opened without following a link (the cloud folder is written by the sync client and whoever
// shares the account), made for the user alone when missing.
common::Result<common::Folder> account_folder(bool make) {
  const std::string rel = "accounts/" + common::sha256_hex(account_email()).substr(0, 32);
  auto cloud = make ? common::Folder::make(cloud_dir(), 0700) : common::Folder::open(cloud_dir());
  if (!cloud) return cloud;
  auto account = make ? cloud->make_below(rel, 0700) : cloud->open_below(rel);
  if (!account) {
    // Only what stands in the folder's place is blamed on a link; a folder that cannot be written
    // (read-only, no permission, full) says what the system said.
    const int errnum = account.error().errnum();
    if (errnum == ENOTDIR || errnum == ELOOP || errnum == EEXIST)
      return std::move(account).error().wrap("云端账号的文件夹不是文件夹（可能被换成了链接），砚舟不往里读写：" +
                                             common::shown_path(account_dir()));
    return std::move(account).error().wrap("云端账号的文件夹建不了或打不开：" + common::shown_path(account_dir()));
  }
  return account;
}

// A JSON record read as `bytes` from `path`: none when the file is not there.
std::optional<Json> json_of(common::Result<std::string> bytes, const fs::path& path, std::optional<Failure>& failure) {
  if (!bytes) {
    if (bytes.error().errnum() != ENOENT) failure = io_failure("读 " + common::shown_path(path), bytes.error());
    return std::nullopt;
  }
  std::optional<Json> read = common::strict_json::parse_record<Json>(*bytes);
  if (!read) failure = Failure{"sync.unreadable", "读不懂 " + common::shown_path(path) + "。"};
  return read;
}

std::optional<Json> read_json(const fs::path& path, std::optional<Failure>& failure) {
  return json_of(common::read_bounded(path, common::file_bound::kRecord), path, failure);
}

// The record `name` of the account's folder; none when it or the folder is not there.
std::optional<Json> read_account_json(std::string_view name, common::FileBound bound, std::optional<Failure>& failure) {
  const fs::path path = account_dir() / std::string(name);
  auto account = account_folder(false);
  if (!account) return json_of(std::move(account).error(), path, failure);
  return json_of(account->read(name, bound), path, failure);
}

// Files that hold keys: in a folder for the user alone, then narrowed to the user too.
std::optional<Failure> write_private(const fs::path& path, const std::string& text) {
  if (auto made = common::make_private_dirs(path.parent_path()); !made)
    return io_failure("建 " + common::shown_path(path.parent_path()), made.error());
  if (auto s = common::atomic_write_durable(path, text); !s) return io_failure("写 " + common::shown_path(path), s.error());
  ::chmod(path.c_str(), 0600);
  return std::nullopt;
}

std::optional<Failure> identity_from(const Json& j, std::optional<Identity>& out, const fs::path& path) {
  const auto bad = [&] { return Failure{"sync.unreadable", "备份身份文件 " + common::shown_path(path) + " 坏了。"}; };
  if (!j.is_object() || j.value("format", Json()) != Json(kFormat) || !j.contains("key_id") || !j.at("key_id").is_string() ||
      !j.contains("key") || !j.at("key").is_string())
    return bad();
  auto key = unbase64(j.at("key").get<std::string>());
  if (!key || key->size() != kKeyBytes) return bad();
  out = Identity{j.at("key_id").get<std::string>(), Key(*key)};
  common::wipe_text(*key);
  return std::nullopt;
}

std::string identity_text(const Identity& id) {
  return Json{{"format", kFormat}, {"key_id", id.key_id}, {"key", base64(id.key.bytes())}}.dump() + "\n";
}

std::optional<Failure> load_identity_from(std::optional<Json> j, std::optional<Failure> failure, const fs::path& path,
                                          std::optional<Identity>& out) {
  out.reset();
  if (!j) return failure;
  return identity_from(*j, out, path);
}

std::string escrow_context(const std::string& key_id) { return "escrow\n" + account_email() + "\n" + key_id; }

std::string catalog_context(const std::string& key_id, std::uint64_t generation) {
  return "catalog\n" + account_email() + "\n" + key_id + "\n" + std::to_string(generation);
}

// What names a catalog: its sealed text is new at every write (a fresh nonce), so two catalogs of
// one generation written apart have two heads.
std::string catalog_head(std::string_view sealed_b64) { return common::sha256_hex(sealed_b64).substr(0, 32); }

Failure rolled_back(const std::string& why) {
  return Failure{"sync.catalog_rolled_back",
                 why + "，多半是同步盘放回了旧版本或留下了冲突的副本：砚舟没有用它，这台电脑上的书也没有动。要是确定这台电脑上的内容是对的，可以以这台电脑上的书为准再备份一次。"};
}

Json book_json(const BookRecord& b) {
  return {{"lineage", b.lineage},
          {"project_id", b.project_id},
          {"title", b.title},
          {"state", b.state},
          {"room", b.room},
          {"tombs", b.tombs},
          {"head", b.head ? Json(*b.head) : Json(nullptr)},
          {"updated_at_ms", b.updated_at_ms},
          {"key", b.sealed_key}};
}

Json kept_json(const std::vector<KeptBoth>& kept) {
  Json out = Json::array();
  for (const KeptBoth& k : kept) out.push_back(Json::array({k.id, k.card, k.beside}));
  return out;
}

// Entries of `[id, card, beside]`; an entry of another shape is passed over (the list only tells).
std::vector<KeptBoth> kept_from(const Json& j) {
  std::vector<KeptBoth> out;
  if (!j.is_array()) return out;
  for (const Json& e : j) {
    if (e.is_array() && e.size() == 3 && e[0].is_string() && e[1].is_string() && e[2].is_string())
      out.push_back(KeptBoth{e[0].get<std::string>(), e[1].get<std::string>(), e[2].get<std::string>()});
  }
  return out;
}

std::optional<BookRecord> book_from(const Json& j) {
  try {
    BookRecord b;
    b.lineage = j.at("lineage").get<std::string>();
    b.project_id = j.at("project_id").get<std::string>();
    b.title = j.at("title").get<std::string>();
    b.state = j.at("state").get<std::string>();
    b.room = j.at("room").get<std::string>();
    b.tombs = j.at("tombs").get<std::vector<std::string>>();
    if (!j.at("head").is_null()) b.head = j.at("head").get<std::string>();
    b.updated_at_ms = j.at("updated_at_ms").get<std::uint64_t>();
    b.sealed_key = j.at("key").get<std::string>();
    if (j.contains("kept_both")) b.kept_both = kept_from(j.at("kept_both"));
    if (b.state != "on" && b.state != "off") return std::nullopt;
    return b;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Failure io_failure(const std::string& what, const common::Error& e) {
  // What someone else planted in the cloud folder is told apart, so the window can say so.
  const bool refused = e.kind() == common::ErrorKind::not_regular || e.kind() == common::ErrorKind::too_large;
  return Failure{refused ? "sync.unsafe_file" : "sync.io", what + "失败：" + e.to_string()};
}

std::string account_email() { return local_account_email(); }

fs::path cloud_dir() {
  if (const char* dir = std::getenv("TESSOMAR_CLOUD"); dir && *dir) return fs::path(dir);
  return common::root() / "cloud";
}

fs::path account_dir() { return cloud_dir() / "accounts" / common::sha256_hex(account_email()).substr(0, 32); }

Identity new_identity() {
  Identity id{"", Key::random()};
  id.key_id = common::sha256_hex(id.key.derive("key-id").bytes()).substr(0, 16);
  return id;
}

std::optional<Failure> load_identity(std::optional<Identity>& out) {
  const fs::path path = local_dir() / "identity.json";
  std::optional<Failure> failure;
  auto j = read_json(path, failure);
  return load_identity_from(std::move(j), std::move(failure), path, out);
}
std::optional<Failure> load_earlier_identity(const std::string& key_id, std::optional<Identity>& out) {
  out.reset();
  // The id comes from the cloud folder and names a file here: only a key id's own shape is taken.
  const bool shaped = key_id.size() == 16 && std::all_of(key_id.begin(), key_id.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                      });
  if (!shaped) return std::nullopt;
  const fs::path path = local_dir() / ("identity." + key_id + ".json");
  std::optional<Failure> failure;
  auto j = read_json(path, failure);
  if (auto f = load_identity_from(std::move(j), std::move(failure), path, out)) return f;
  if (out && out->key_id != key_id) out.reset();
  return std::nullopt;
}
std::optional<Failure> save_identity(const Identity& id) { return write_private(local_dir() / "identity.json", identity_text(id)); }
Failure key_damaged() {
  return Failure{"sync.key_damaged",
                 "云上的钥匙文件 " + common::shown_path(account_dir() / "identity.json") +
                     " 坏了（不是口令不对）：在一直备份的那台电脑上输入取回口令再备份一次，它会把钥匙重新包好。"};
}

namespace {

// The check value of a wrapped escrow: a digest of every field, so a byte changed in any of them is
// told as damage before the passphrase is tried.
std::string escrow_check(const std::string& key_id, const Json& kdf, const std::string& sealed_b64) {
  return common::sha256_hex("escrow-check\n" + key_id + "\n" + kdf.dump() + "\n" + sealed_b64);
}

Json kdf_json(const PassphraseKdf& kdf) {
  return Json{{"name", "scrypt"}, {"n", kdf.n}, {"r", kdf.r}, {"p", kdf.p}, {"salt", base64(kdf.salt)}};
}

}  // namespace

std::optional<Failure> load_escrow(std::optional<Escrow>& out) {
  out.reset();
  const fs::path path = account_dir() / "identity.json";
  std::optional<Failure> failure;
  auto j = read_account_json("identity.json", common::file_bound::kRecord, failure);
  // A record cut short or changed into something that is not JSON is damage, not a wrong passphrase.
  if (!j) return failure && failure->code == "sync.unreadable" ? key_damaged() : failure;
  if (j->is_object() && j->value("format", Json()) == Json(kEscrowFormat)) {
    const Json& kdf = j->value("kdf", Json());
    if (!j->value("key_id", Json()).is_string() || !j->value("sealed", Json()).is_string() || !kdf.is_object() ||
        kdf.value("name", Json()) != Json("scrypt") || !kdf.value("n", Json()).is_number_unsigned() ||
        !kdf.value("r", Json()).is_number_unsigned() || !kdf.value("p", Json()).is_number_unsigned() ||
        !kdf.value("salt", Json()).is_string())
      return key_damaged();
    if (j->contains("check") &&
        j->at("check") != Json(escrow_check(j->at("key_id").get<std::string>(), kdf, j->at("sealed").get<std::string>())))
      return key_damaged();
    Escrow e;
    e.key_id = j->at("key_id").get<std::string>();
    e.wrapped = true;
    e.checked = j->contains("check");
    e.kdf.n = kdf.at("n").get<std::uint64_t>();
    e.kdf.r = static_cast<std::uint32_t>(std::min<std::uint64_t>(kdf.at("r").get<std::uint64_t>(), UINT32_MAX));
    e.kdf.p = static_cast<std::uint32_t>(std::min<std::uint64_t>(kdf.at("p").get<std::uint64_t>(), UINT32_MAX));
    auto salt = unbase64(kdf.at("salt").get<std::string>());
    auto sealed = unbase64(j->at("sealed").get<std::string>());
    if (!salt || !sealed || !kdf_bounded(PassphraseKdf{e.kdf.n, e.kdf.r, e.kdf.p, *salt})) return key_damaged();
    e.kdf.salt = std::move(*salt);
    e.sealed = std::move(*sealed);
    out = std::move(e);
    return std::nullopt;
  }
  // Neither a wrapped key nor a plain one: a record damaged past telling which it was.
  std::optional<Identity> plain;
  if (identity_from(*j, plain, path)) return key_damaged();
  out = Escrow{plain->key_id, false, false, {}, {}, std::move(plain)};
  return std::nullopt;
}

std::optional<Failure> restore_escrow(const Escrow& e) {
  if (!e.wrapped) return Failure{"sync.io", "只放得回有口令保护的钥匙。"};
  const Json kdf = kdf_json(e.kdf);
  const std::string sealed = base64(e.sealed);
  const Json j{{"format", kEscrowFormat},
               {"key_id", e.key_id},
               {"kdf", kdf},
               {"sealed", sealed},
               {"check", escrow_check(e.key_id, kdf, sealed)}};
  const fs::path path = account_dir() / "identity.json";
  auto account = account_folder(true);
  if (!account) return io_failure("建 " + common::shown_path(account_dir()), account.error());
  if (auto s = account->write("identity.json", j.dump() + "\n"); !s) return io_failure("写 " + common::shown_path(path), s.error());
  ::fchmodat(account->fd(), "identity.json", 0600, 0);
  return std::nullopt;
}

std::optional<Failure> save_escrow(const Identity& id, std::string_view passphrase) {
  Escrow e;
  e.key_id = id.key_id;
  e.wrapped = true;
  e.kdf = fresh_kdf();
  auto wrapping = key_from_passphrase(passphrase, e.kdf);
  if (!wrapping) return Failure{"sync.io", "从口令算钥匙失败了。"};
  e.sealed = seal(*wrapping, id.key.bytes(), escrow_context(id.key_id));
  return restore_escrow(e);
}

std::optional<Identity> open_escrow(const Escrow& e, std::string_view passphrase) {
  if (!e.wrapped) return e.plain;
  auto wrapping = key_from_passphrase(passphrase, e.kdf);
  if (!wrapping) return std::nullopt;
  auto key = open(*wrapping, e.sealed, escrow_context(e.key_id));
  if (!key || key->size() != kKeyBytes) return std::nullopt;
  Identity id{e.key_id, Key(*key)};
  common::wipe_text(*key);
  // The key must be the one the escrow names: a record made of two others does not pass.
  if (common::sha256_hex(id.key.derive("key-id").bytes()).substr(0, 16) != e.key_id) return std::nullopt;
  return id;
}

std::optional<Failure> take_passphrase(const std::optional<std::string>& input, common::SecretText& out) {
  out.clear();
  if (!input || input->empty()) return Failure{"sync.passphrase_needed", "要在标准输入上给出取回口令。"};
  std::string_view text(*input);
  if (text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Text that is not UTF-8 was never taken as a passphrase: told as what it is, not as too short.
  if (!common::utf8::is_valid(text))
    return Failure{"sync.passphrase_unusable", "取回口令用不了：" + *passphrase_unusable(text) + "。换一句只用看得见的字的话。"};
  if (common::utf8::count_chars(text) < kMinPassphraseChars)
    return Failure{"sync.passphrase_short", "取回口令至少要 " + std::to_string(kMinPassphraseChars) + " 个字。"};
  out.assign(text.begin(), text.end());
  return std::nullopt;
}

std::optional<Failure> take_new_passphrase(const std::optional<std::string>& input, common::SecretText& out) {
  if (auto f = take_passphrase(input, out)) return f;
  if (auto why = passphrase_unusable(std::string_view(out.data(), out.size()))) {
    common::wipe_text(out);
    return Failure{"sync.passphrase_unusable", "这个取回口令用不了：" + *why + "。换一句只用看得见的字的话。"};
  }
  if (auto why = passphrase_weakness(std::string_view(out.data(), out.size()))) {
    common::wipe_text(out);
    return Failure{"sync.passphrase_weak",
                   "这个取回口令太好猜了：" + *why + "。换一句长一点、不常见的话，比如几个不相干的词连在一起。"};
  }
  return std::nullopt;
}

BookRecord* Catalog::find(std::string_view lineage) {
  for (auto& b : books)
    if (b.lineage == lineage) return &b;
  return nullptr;
}

BookRecord* Catalog::find_project(std::string_view project_id) {
  for (auto& b : books)
    if (b.project_id == project_id) return &b;
  return nullptr;
}

bool catalog_exists() {
  auto account = account_folder(false);
  return account && account->has("catalog.json");
}

std::optional<Failure> read_catalog(const Identity& id, std::optional<Catalog>& out) {
  out.reset();
  std::optional<Failure> failure;
  auto outer = read_account_json("catalog.json", common::file_bound::kCatalog, failure);
  // A file that is not whole JSON is what a sync client leaves while it is still writing the
  // catalog (empty, or cut short): nothing to rebuild, only to wait for.
  if (!outer) return failure && failure->code == "sync.unreadable" ? catalog_syncing() : failure;
  if (!outer->is_object() || outer->value("format", Json()) != Json(kFormat)) return rebuild_needed("目录的格式不认识");
  const Json& o = *outer;
  if (!o.contains("key_id") || !o.contains("generation") || !o.contains("sealed")) return rebuild_needed("目录的格式不认识");
  const Json& kid = o.at("key_id");
  const Json& gen = o.at("generation");
  const Json& sealed = o.at("sealed");
  if (!kid.is_string() || !gen.is_number_unsigned() || !sealed.is_string()) return rebuild_needed("目录的格式不认识");
  if (kid.get<std::string>() != id.key_id) return rebuild_needed("目录是用另一把钥匙封的");
  const std::uint64_t generation = gen.get<std::uint64_t>();
  auto raw = unbase64(sealed.get<std::string>());
  std::optional<std::string> inner;
  if (raw) inner = open(id.key.derive("catalog"), *raw, catalog_context(id.key_id, generation));
  const std::optional<Json> opened = inner ? common::strict_json::parse_record<Json>(*inner) : std::nullopt;
  if (!opened) return rebuild_needed("目录核验不过");
  const Json& body = *opened;
  if (!body.is_object() || !body.value("created_at_ms", Json(0)).is_number_unsigned()) return rebuild_needed("目录核验不过");
  Catalog c;
  c.generation = generation;
  c.head = catalog_head(sealed.get<std::string>());
  // Said inside the seal too, where a planted record cannot take it out.
  c.key_wrapped = o.value("key_wrapped", Json(false)) == Json(true) || body.value("key_wrapped", Json(false)) == Json(true);
  c.created_at_ms = body.value("created_at_ms", std::uint64_t{0});
  // A catalog from before histories knows nothing before itself.
  c.history_from = generation;
  if (body.contains("history")) {
    const Json& h = body.at("history");
    if (!h.is_object() || !h.value("from", Json()).is_number_unsigned() || !h.value("heads", Json()).is_array())
      return rebuild_needed("目录核验不过");
    c.history_from = h.at("from").get<std::uint64_t>();
    for (const Json& head : h.at("heads")) {
      if (!head.is_string()) return rebuild_needed("目录核验不过");
      c.history.push_back(head.get<std::string>());
    }
    if (c.history_from + c.history.size() != generation) return rebuild_needed("目录核验不过");
  }
  if (!body.contains("books") || !body.at("books").is_array()) return rebuild_needed("目录核验不过");
  for (const Json& b : body.at("books")) {
    auto book = book_from(b);
    if (!book) return rebuild_needed("目录里有一本书的记录读不懂");
    c.books.push_back(std::move(*book));
  }
  out = std::move(c);
  return std::nullopt;
}

std::optional<CatalogLabel> catalog_label() {
  std::optional<Failure> failure;
  auto outer = read_account_json("catalog.json", common::file_bound::kCatalog, failure);
  if (!outer || !outer->is_object() || !outer->value("generation", Json()).is_number_unsigned() ||
      !outer->value("key_id", Json()).is_string())
    return std::nullopt;
  return CatalogLabel{outer->at("generation").get<std::uint64_t>(), outer->at("key_id").get<std::string>(),
                      outer->value("key_wrapped", Json(false)) == Json(true)};
}

std::optional<Failure> write_catalog(const Identity& id, Catalog& catalog) {
  // The history goes on from the catalog this one was built on; a catalog started anew has none.
  if (!catalog.head.empty()) {
    if (catalog.history_from + catalog.history.size() != catalog.generation) {
      catalog.history.clear();
      catalog.history_from = catalog.generation;
    }
    catalog.history.push_back(catalog.head);
    if (catalog.history.size() > kHistoryHeads) {
      const std::size_t drop = catalog.history.size() - kHistoryHeads;
      catalog.history.erase(catalog.history.begin(), catalog.history.begin() + static_cast<std::ptrdiff_t>(drop));
      catalog.history_from += drop;
    }
  } else {
    catalog.history.clear();
    catalog.history_from = catalog.generation + 1;
  }
  ++catalog.generation;
  // Once the key is kept wrapped, every later catalog says so.
  std::optional<Escrow> escrow;
  if (!load_escrow(escrow) && escrow && escrow->wrapped && escrow->key_id == id.key_id) catalog.key_wrapped = true;
#ifdef TSM_TEST_SEAMS
  // Builds with tests can write a catalog as the builds before passphrases did
  // ($TESSOMAR_STANDIN_BEFORE_PASSPHRASES), so the tests meet such a backup; a release build cannot.
  if (std::getenv("TESSOMAR_STANDIN_BEFORE_PASSPHRASES")) catalog.key_wrapped = false;
#endif
  Json books = Json::array();
  for (const auto& b : catalog.books) {
    Json book = book_json(b);
    if (!b.kept_both.empty()) book["kept_both"] = kept_json(b.kept_both);
    books.push_back(std::move(book));
  }
  const Json history{{"from", catalog.history_from}, {"heads", catalog.history}};
  Json body{{"created_at_ms", catalog.created_at_ms}, {"books", std::move(books)}, {"history", history}};
  if (catalog.key_wrapped) body["key_wrapped"] = true;
  const std::string sealed =
      base64(seal(id.key.derive("catalog"), body.dump(), catalog_context(id.key_id, catalog.generation)));
  Json outer{{"format", kFormat}, {"key_id", id.key_id}, {"generation", catalog.generation}};
  if (catalog.key_wrapped) outer["key_wrapped"] = true;
  outer["sealed"] = sealed;
  auto account = account_folder(true);
  if (!account) return io_failure("建云端目录", account.error());
  if (auto s = account->write("catalog.json", outer.dump() + "\n"); !s) return io_failure("写云端目录", s.error());
  catalog.head = catalog_head(sealed);
  Trust trust = load_trust();
  trust.generation = catalog.generation;
  trust.head = catalog.head;
  if (auto f = save_trust(trust)) return f;
  // The catalog is written: a record of what this computer saw that fails to follow it only leaves
  // the others less to check against.
  (void)note_seen(id, catalog);
  return std::nullopt;
}

std::optional<Failure> lock_account(std::optional<common::LockHandle>& out) {
  auto account = account_folder(true);
  if (!account) return io_failure("建云端目录", account.error());
  auto held = account->lock("lock", kLockWait);
  if (!held) {
    if (held.error().kind() == common::ErrorKind::would_block)
      return Failure{"sync.cas_busy", "另一台设备正在改云上的目录，这一趟没等到。"};
    return io_failure("锁云端目录", held.error());
  }
  out.emplace(std::move(*held));
  return std::nullopt;
}

std::string seal_book_key(const Identity& id, const std::string& lineage, const Key& key) {
  return base64(seal(id.key.derive("book-key"), key.bytes(), "book-key\n" + lineage));
}

std::optional<Key> open_book_key(const Identity& id, const BookRecord& book) {
  auto raw = unbase64(book.sealed_key);
  if (!raw) return std::nullopt;
  auto key = open(id.key.derive("book-key"), *raw, "book-key\n" + book.lineage);
  if (!key || key->size() != kKeyBytes) return std::nullopt;
  Key k(*key);
  common::wipe_text(*key);
  return k;
}

namespace {

// A blob's name is a MAC in hex; nothing else may become a path in the cloud folder.
bool blob_name(std::string_view name) {
  return name.size() == 64 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A blob holds one sealed file of a book, the largest of which is its structure file.
constexpr common::FileBound kBlobBound{common::file_bound::kBookFile.bytes + common::file_bound::kMiB, "云端内容"};

// The folder of the blob `name` in the account, `blobs/<its first two characters>`, made when
// `make` and missing.
common::Result<common::Folder> blob_folder(std::string_view name, bool make) {
  const std::string rel = "blobs/" + std::string(name.substr(0, 2));
  auto account = account_folder(make);
  if (!account) return account;
  auto folder = make ? account->make_below(rel, 0700) : account->open_below(rel);
  if (!folder && folder.error().errnum() != ENOENT)
    return std::move(folder).error().wrap("云端内容的文件夹不是文件夹（可能被换成了链接），砚舟不往里读写：" +
                                          common::shown_path(account_dir() / rel));
  return folder;
}

}  // namespace

std::optional<Failure> put_blob(const Key& book_key, std::string_view name, std::string_view plain) {
  if (!blob_name(name)) return Failure{"sync.blob_missing", "内容的名字不对。"};
  auto folder = blob_folder(name, true);
  if (!folder) return io_failure("建云端文件夹", folder.error());
  // A blob is named after its content, so one that is there and opens is this very content.
  if (auto have = folder->read(name, kBlobBound); have && open(book_key.derive("blob"), *have, name)) return std::nullopt;
  if (auto s = folder->write(name, seal(book_key.derive("blob"), plain, name)); !s) return io_failure("上传", s.error());
  return std::nullopt;
}

std::optional<std::string> get_blob(const Key& book_key, std::string_view name) {
  if (!blob_name(name)) return std::nullopt;
  auto folder = blob_folder(name, false);
  if (!folder) return std::nullopt;
  auto sealed = folder->read(name, kBlobBound);
  if (!sealed) return std::nullopt;
  auto plain = open(book_key.derive("blob"), *sealed, name);
  if (!plain || mac_hex(book_key.derive("name"), *plain) != name) return std::nullopt;
  return plain;
}

std::optional<Failure> move_aside(std::string& moved_to) {
  moved_to = std::to_string(common::now_ms()) + "-" + common::uuid_v4().substr(0, 8);
  auto account = account_folder(true);
  auto aside = account ? account->make_below("aside/" + moved_to, 0700) : common::Result<common::Folder>(account.error());
  if (!aside) return io_failure("建 aside 文件夹", aside.error());
  // The catalog goes first: from then on the old copy is out of the way, whatever happens next.
  // The blobs stay where they are: each is named by its content and sealed by its book's key, so
  // whatever catalog lists them (the one set aside, once mended, or the rebuilt one) reaches them.
  for (const char* name : {"catalog.json", "identity.json"}) {
    if (!account->has(name)) continue;
    if (auto s = account->move(name, *aside, name); !s) return io_failure("挪开旧备份", s.error());
  }
  return std::nullopt;
}

std::optional<Failure> load_state(LocalState& out) {
  out = LocalState{};
  std::optional<Failure> failure;
  auto j = read_json(local_dir() / "state.json", failure);
  if (failure) return failure;
  if (j && j->is_object()) {
    if (j->value("syncing", Json()).is_boolean()) out.syncing = j->at("syncing").get<bool>();
    if (j->value("device_id", Json()).is_string()) out.device_id = j->at("device_id").get<std::string>();
    if (j->contains("bases") && j->at("bases").is_object()) {
      for (const auto& [path, base] : j->at("bases").items()) {
        if (base.is_object() && base.value("lineage", Json()).is_string() && base.value("head", Json()).is_string())
          out.bases[path] = LocalBase{base.at("lineage").get<std::string>(), base.at("head").get<std::string>()};
      }
    }
    if (j->contains("kept") && j->at("kept").is_object()) {
      for (const auto& [lineage, k] : j->at("kept").items()) {
        if (!k.is_object()) continue;
        KeptHere here;
        here.made = kept_from(k.value("made", Json()));
        // Told entries named by a merge's id (before they were named by their files) are passed
        // over: at worst a card is told once more.
        const auto pairs = [](const Json& list, std::set<std::pair<std::string, std::string>>& out) {
          if (!list.is_array()) return;
          for (const Json& pair : list)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
              out.emplace(pair[0].get<std::string>(), pair[1].get<std::string>());
        };
        pairs(k.value("told", Json::array()), here.told);
        pairs(k.value("mine", Json::array()), here.mine);
        if (!here.empty()) out.kept[lineage] = std::move(here);
      }
    }
  }
  if (j && j->is_object() && j->contains("sent") && j->at("sent").is_object()) {
    for (const auto& [lineage, heads] : j->at("sent").items()) {
      if (!heads.is_array()) continue;
      for (const Json& h : heads)
        if (h.is_string() && out.sent[lineage].size() < kSentHeads) out.sent[lineage].push_back(h.get<std::string>());
    }
  }
  if (out.device_id.empty()) {
    // The name this computer is told apart by must not change between two answers.
    out.device_id = common::uuid_v4();
    (void)save_state(out);
  }
  return std::nullopt;
}

std::optional<Failure> save_state(const LocalState& state) {
  Json bases = Json::object();
  for (const auto& [path, base] : state.bases) bases[path] = {{"lineage", base.lineage}, {"head", base.head}};
  Json j{{"syncing", state.syncing}, {"device_id", state.device_id}, {"bases", std::move(bases)}};
  Json kept = Json::object();
  for (const auto& [lineage, k] : state.kept) {
    if (k.empty()) continue;
    const auto pairs = [](const std::set<std::pair<std::string, std::string>>& files) {
      Json out = Json::array();
      for (const auto& [card, beside] : files) out.push_back(Json::array({card, beside}));
      return out;
    };
    kept[lineage] = {{"made", kept_json(k.made)}, {"told", pairs(k.told)}, {"mine", pairs(k.mine)}};
  }
  if (!kept.empty()) j["kept"] = std::move(kept);
  Json sent = Json::object();
  for (const auto& [lineage, heads] : state.sent)
    if (!heads.empty()) sent[lineage] = heads;
  if (!sent.empty()) j["sent"] = std::move(sent);
  return write_private(local_dir() / "state.json", j.dump() + "\n");
}

Trust load_trust() {
  std::optional<Failure> failure;
  auto j = read_json(local_dir() / "trust.json", failure);
  Trust t;
  if (!j || !j->is_object() || j->value("account", Json()) != Json(account_email())) return t;
  if (j->value("generation", Json()).is_number_unsigned()) t.generation = j->at("generation").get<std::uint64_t>();
  if (j->value("head", Json()).is_string()) t.head = j->at("head").get<std::string>();
  if (j->value("key_id", Json()).is_string()) t.key_id = j->at("key_id").get<std::string>();
  t.key_wrapped = j->value("key_wrapped", Json(false)) == Json(true);
  return t;
}

std::optional<Failure> save_trust(const Trust& t) {
  const Json j{{"account", account_email()},
               {"generation", t.generation},
               {"head", t.head},
               {"key_id", t.key_id},
               {"key_wrapped", t.key_wrapped}};
  return write_private(local_dir() / "trust.json", j.dump() + "\n");
}

namespace {

// How a catalog fails to continue the generation `generation` named `head` that a computer saw.
enum class Break { none, older, other_copy, forked };

Break breaks(std::uint64_t generation, const std::string& head, const Catalog& c) {
  if (generation == 0 || head.empty()) return Break::none;
  if (c.generation < generation) return Break::older;
  if (c.generation == generation) return c.head != head ? Break::other_copy : Break::none;
  // Started anew (a rebuild or a re-push) after what was seen, or written before histories.
  if (generation < c.history_from) return Break::none;
  const std::uint64_t at = generation - c.history_from;
  if (at < c.history.size() && c.history[at] == head) return Break::none;
  return Break::forked;
}

// The sentence of a break, `who` naming the computer that saw generation `seen`.
std::optional<Failure> told_break(Break b, const Catalog& c, std::uint64_t seen_generation, const std::string& who) {
  const std::string seen = std::to_string(seen_generation);
  switch (b) {
    case Break::none: return std::nullopt;
    case Break::older:
      return rolled_back("云上的目录是第 " + std::to_string(c.generation) + " 代，比" + who + "见过的第 " + seen + " 代旧");
    case Break::other_copy: return rolled_back("云上第 " + seen + " 代的目录跟" + who + "见过的那份不是同一份");
    case Break::forked: return rolled_back("云上的目录不是从" + who + "见过的第 " + seen + " 代接着写下来的");
  }
  return std::nullopt;
}

}  // namespace

std::optional<Failure> check_catalog(const Trust& trust, const Catalog& c) {
  return told_break(breaks(trust.generation, trust.head, c), c, trust.generation, "这台电脑");
}

std::optional<Failure> check_seen(const std::vector<SeenElsewhere>& seen, const Catalog& c) {
  for (const SeenElsewhere& s : seen)
    if (auto f = told_break(breaks(s.generation, s.head, c), c, s.generation, "另一台电脑（" + s.device_name + "）"))
      return f;
  return std::nullopt;
}

namespace {

// A device id names a file of the cloud folder: only its own shape is taken.
bool device_id_shaped(std::string_view id) {
  return !id.empty() && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

std::string seen_context(const std::string& key_id, const std::string& device_id) {
  return "seen\n" + account_email() + "\n" + key_id + "\n" + device_id;
}

// The records of `seen/` read at most: a folder others write must not make every check unbounded.
constexpr std::size_t kSeenMost = 256;

}  // namespace

std::vector<SeenElsewhere> load_seen(const Identity& id) {
  std::vector<SeenElsewhere> out;
  auto account = account_folder(false);
  if (!account) return out;
  auto folder = account->open_below("seen");
  if (!folder) return out;
  auto names = folder->names();
  if (!names) return out;
  for (const std::string& name : *names) {
    if (out.size() >= kSeenMost) break;
    if (!name.ends_with(".json")) continue;
    const std::string device = name.substr(0, name.size() - 5);
    if (!device_id_shaped(device)) continue;
    auto bytes = folder->read(name, common::file_bound::kCatalog);
    const std::optional<Json> read = bytes ? common::strict_json::parse_record<Json>(*bytes) : std::nullopt;
    if (!read) continue;
    const Json& outer = *read;
    if (!outer.is_object() || outer.value("key_id", Json()) != Json(id.key_id) || !outer.value("sealed", Json()).is_string())
      continue;
    auto raw = unbase64(outer.at("sealed").get<std::string>());
    std::optional<std::string> inner;
    if (raw) inner = open(id.key.derive("seen"), *raw, seen_context(id.key_id, device));
    if (!inner || !Json::accept(*inner)) continue;
    const Json body = Json::parse(*inner);
    if (!body.is_object() || !body.value("generation", Json()).is_number_unsigned() || !body.value("head", Json()).is_string() ||
        !body.value("device", Json()).is_string() || !body.value("books", Json()).is_array())
      continue;
    SeenElsewhere s{device, body.at("device").get<std::string>(), body.at("generation").get<std::uint64_t>(),
                    body.at("head").get<std::string>(), {}};
    bool whole = true;
    for (const Json& b : body.at("books")) {
      auto book = book_from(b);
      if (!book) whole = false;
      if (book) s.books.push_back(std::move(*book));
    }
    if (whole) out.push_back(std::move(s));
  }
  return out;
}

std::optional<Failure> note_seen(const Identity& id, const Catalog& catalog) {
  LocalState state;
  if (auto f = load_state(state)) return f;
  if (!device_id_shaped(state.device_id)) return std::nullopt;
  Json books = Json::array();
  for (const BookRecord& b : catalog.books) {
    Json book = book_json(b);
    if (!b.kept_both.empty()) book["kept_both"] = kept_json(b.kept_both);
    books.push_back(std::move(book));
  }
  const Json body{{"device", device_name(state)},
                  {"generation", catalog.generation},
                  {"head", catalog.head},
                  {"books", std::move(books)}};
  const Json outer{{"format", kFormat},
                   {"key_id", id.key_id},
                   {"sealed", base64(seal(id.key.derive("seen"), body.dump(), seen_context(id.key_id, state.device_id)))}};
  auto account = account_folder(true);
  auto folder = account ? account->make_below("seen", 0700) : common::Result<common::Folder>(account.error());
  if (!folder) return io_failure("建 " + common::shown_path(account_dir() / "seen"), folder.error());
  if (auto s = folder->write(state.device_id + ".json", outer.dump() + "\n"); !s)
    return io_failure("写 " + common::shown_path(account_dir() / "seen"), s.error());
  return std::nullopt;
}

std::vector<std::string> restore_seen_books(const std::vector<SeenElsewhere>& seen, Catalog& catalog) {
  std::vector<const SeenElsewhere*> order;
  for (const SeenElsewhere& s : seen) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(),
                   [](const SeenElsewhere* a, const SeenElsewhere* b) { return a->generation < b->generation; });
  const std::uint64_t generation = catalog.generation;
  std::vector<std::string> put_back;
  for (const SeenElsewhere* s : order) {
    for (const BookRecord& r : s->books) {
      BookRecord* have = catalog.find(r.lineage);
      if (!have) {
        if (catalog.find_project(r.project_id)) continue;
        catalog.books.push_back(r);
        put_back.push_back(r.title);
      } else if (s->generation > generation) {
        // A newer generation's record of the book: its head, state and room as that computer saw them.
        *have = r;
      }
    }
  }
  return put_back;
}

std::uint64_t highest_seen(const std::vector<SeenElsewhere>& seen) {
  std::uint64_t most = 0;
  for (const SeenElsewhere& s : seen) most = std::max(most, s.generation);
  return most;
}

void note_catalog(Trust& trust, const Catalog& c) {
  if (c.generation <= trust.generation && !trust.head.empty()) return;
  trust.generation = c.generation;
  trust.head = c.head;
}

Failure key_changed() {
  return Failure{"sync.key_changed",
                 "云上的钥匙不是这台电脑一直用的那一把，砚舟没有换用它，也没有动这台电脑上的书。要是你在别的电脑上重新开过备份，用那时设的取回口令「取回备份」；不然可能有人换了云上的文件。"};
}

Failure key_unwrapped() {
  return Failure{"sync.key_unwrapped",
                 "这份备份的钥匙原本用取回口令包着，云上现在却是一把没包的钥匙：可能有人换了它，砚舟不用它。"};
}

void hold_at(std::string_view step) {
  count_step();
  const char* wanted = std::getenv("TESSOMAR_CLOUD_HOLD");
  if (!wanted) return;
  const std::string_view text(wanted);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(0, colon) != step) return;
  const fs::path release(std::string(text.substr(colon + 1)));
  (void)common::atomic_write(release.string() + ".reached", "");
  while (!common::exists_nofollow(release)) ::usleep(10'000);
}

void arm_kill() {
  const char* wanted = std::getenv("TESSOMAR_CLOUD_KILL_AT");
  if (!wanted) return;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(wanted, &end, 10);
  if (end == wanted || *end != '\0' || n == 0) return;
  steps_to_kill = n;
  platform::fs_hooks().before_change = count_step;
}

std::string device_name(const LocalState& state) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "%s", "localhost");
  return std::string(host) + " · " + state.device_id.substr(0, 6);
}

}  // namespace tessomar_standin::cloud

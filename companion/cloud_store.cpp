#include "companion/cloud_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/folder.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "companion/commands.h"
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

// The cloud account's folder: the cloud folder as the setting names it, the folders below it
// opened without following a link (the cloud folder is written by the sync client and whoever
// shares the account), made for the user alone when missing.
common::Result<common::Folder> account_folder(bool make) {
  const std::string rel = "accounts/" + common::sha256_hex(account_email()).substr(0, 32);
  auto cloud = make ? common::Folder::make(cloud_dir(), 0700) : common::Folder::open(cloud_dir());
  if (!cloud) return cloud;
  auto account = make ? cloud->make_below(rel, 0700) : cloud->open_below(rel);
  if (!account)
    return std::move(account).error().wrap("云端账号的文件夹不是文件夹（可能被换成了链接），砚舟不往里读写：" +
                                           common::shown_path(account_dir()));
  return account;
}

// A JSON record read as `bytes` from `path`: none when the file is not there.
std::optional<Json> json_of(common::Result<std::string> bytes, const fs::path& path, std::optional<Failure>& failure) {
  if (!bytes) {
    if (bytes.error().errnum() != ENOENT) failure = io_failure("读 " + common::shown_path(path), bytes.error());
    return std::nullopt;
  }
  if (!Json::accept(*bytes)) {
    failure = Failure{"sync.unreadable", "读不懂 " + common::shown_path(path) + "。"};
    return std::nullopt;
  }
  return Json::parse(*bytes);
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
std::optional<Failure> save_identity(const Identity& id) { return write_private(local_dir() / "identity.json", identity_text(id)); }
std::optional<Failure> load_escrow(std::optional<Escrow>& out) {
  out.reset();
  const fs::path path = account_dir() / "identity.json";
  std::optional<Failure> failure;
  auto j = read_account_json("identity.json", common::file_bound::kRecord, failure);
  if (!j) return failure;
  if (j->is_object() && j->value("format", Json()) == Json(kEscrowFormat)) {
    const auto bad = [&] { return Failure{"sync.unreadable", "云上的钥匙文件 " + common::shown_path(path) + " 坏了。"}; };
    const Json& kdf = j->value("kdf", Json());
    if (!j->value("key_id", Json()).is_string() || !j->value("sealed", Json()).is_string() || !kdf.is_object() ||
        kdf.value("name", Json()) != Json("scrypt") || !kdf.value("n", Json()).is_number_unsigned() ||
        !kdf.value("r", Json()).is_number_unsigned() || !kdf.value("p", Json()).is_number_unsigned() ||
        !kdf.value("salt", Json()).is_string())
      return bad();
    Escrow e;
    e.key_id = j->at("key_id").get<std::string>();
    e.wrapped = true;
    e.kdf.n = kdf.at("n").get<std::uint64_t>();
    e.kdf.r = static_cast<std::uint32_t>(std::min<std::uint64_t>(kdf.at("r").get<std::uint64_t>(), UINT32_MAX));
    e.kdf.p = static_cast<std::uint32_t>(std::min<std::uint64_t>(kdf.at("p").get<std::uint64_t>(), UINT32_MAX));
    auto salt = unbase64(kdf.at("salt").get<std::string>());
    auto sealed = unbase64(j->at("sealed").get<std::string>());
    if (!salt || !sealed || !kdf_bounded(PassphraseKdf{e.kdf.n, e.kdf.r, e.kdf.p, *salt})) return bad();
    e.kdf.salt = std::move(*salt);
    e.sealed = std::move(*sealed);
    out = std::move(e);
    return std::nullopt;
  }
  std::optional<Identity> plain;
  if (auto f = identity_from(*j, plain, path)) return f;
  out = Escrow{plain->key_id, false, {}, {}, std::move(plain)};
  return std::nullopt;
}

std::optional<Failure> restore_escrow(const Escrow& e) {
  if (!e.wrapped) return Failure{"sync.io", "只放得回有口令保护的钥匙。"};
  const Json kdf{{"name", "scrypt"}, {"n", e.kdf.n}, {"r", e.kdf.r}, {"p", e.kdf.p}, {"salt", base64(e.kdf.salt)}};
  const Json j{{"format", kEscrowFormat}, {"key_id", e.key_id}, {"kdf", kdf}, {"sealed", base64(e.sealed)}};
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
  if (!common::utf8::is_valid(text) || common::utf8::count_chars(text) < kMinPassphraseChars)
    return Failure{"sync.passphrase_short", "取回口令至少要 " + std::to_string(kMinPassphraseChars) + " 个字。"};
  out.assign(text.begin(), text.end());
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
  if (!outer) {
    if (failure && failure->code == "sync.unreadable") return rebuild_needed("目录文件读不懂");
    return failure;
  }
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
  if (!inner || !Json::accept(*inner)) return rebuild_needed("目录核验不过");
  const Json body = Json::parse(*inner);
  if (!body.is_object() || !body.value("created_at_ms", Json(0)).is_number_unsigned()) return rebuild_needed("目录核验不过");
  Catalog c;
  c.generation = generation;
  c.created_at_ms = body.value("created_at_ms", std::uint64_t{0});
  if (!body.contains("books") || !body.at("books").is_array()) return rebuild_needed("目录核验不过");
  for (const Json& b : body.at("books")) {
    auto book = book_from(b);
    if (!book) return rebuild_needed("目录里有一本书的记录读不懂");
    c.books.push_back(std::move(*book));
  }
  out = std::move(c);
  return std::nullopt;
}

std::optional<Failure> write_catalog(const Identity& id, Catalog& catalog) {
  ++catalog.generation;
  Json books = Json::array();
  for (const auto& b : catalog.books) books.push_back(book_json(b));
  const Json body{{"created_at_ms", catalog.created_at_ms}, {"books", std::move(books)}};
  const std::string sealed = seal(id.key.derive("catalog"), body.dump(), catalog_context(id.key_id, catalog.generation));
  const Json outer{{"format", kFormat}, {"key_id", id.key_id}, {"generation", catalog.generation}, {"sealed", base64(sealed)}};
  auto account = account_folder(true);
  if (!account) return io_failure("建云端目录", account.error());
  if (auto s = account->write("catalog.json", outer.dump() + "\n"); !s) return io_failure("写云端目录", s.error());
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
constexpr common::FileBound kBlobBound{common::file_bound::kTree.bytes + common::file_bound::kMiB, "云端内容"};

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
  for (const char* name : {"catalog.json", "blobs", "identity.json"}) {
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
  const Json j{{"syncing", state.syncing}, {"device_id", state.device_id}, {"bases", std::move(bases)}};
  return write_private(local_dir() / "state.json", j.dump() + "\n");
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

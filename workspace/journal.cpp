/*
 * Keeps a recovery journal for each card: a magic string followed by checksummed records, which
 * read() replays up to the last one that is intact and fits. Writer handles one such file, holding
 * either whole texts or a snapshot followed by numbered edits, and rewrites it when it has grown
 * too large. Keeper's posting methods only note the work under `mutex_`; its single worker thread
 * takes it in batches, writes without the lock, and syncs at intervals or on flush(). `writers_`
 * and `dirty_` are used by the worker alone. Edits must arrive in unbroken revision order within a
 * chain, otherwise the caller has to supply a base text again.
 */
#include "workspace/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"

namespace tessomar_workspace::journal {

namespace {

using tessomar_common::Error;
using tessomar_common::Fd;
namespace common = tessomar_common;

constexpr std::string_view kMagic = "TSMJRNL1";
// First record of a journal; its payload is the project and the card with a NUL between them.
constexpr char kHeader = 'H';
// A whole text without a revision, so edits cannot follow it: read() stops at an edit when no
// revision is known.
constexpr char kText = 'T';
// The text at a revision, and a change after it.
constexpr char kSnapshot = 'S';
constexpr char kEdit = 'E';
// A record head is 21 bytes in all. The literal 13 in record() and read() is the 1 + 8 + 4 bytes
// before the checksum and has to change with them.
constexpr std::size_t kChecksumBytes = 8;
constexpr std::size_t kRecordHead = 1 + 8 + 4 + kChecksumBytes;  // kind, time, length, checksum
// Old records are dropped once the journal is this many times its text (and past a floor).
constexpr std::uint64_t kCompactFloor = 1 << 20;
constexpr std::uint64_t kCompactFactor = 8;
// A journal of changes is started again from its text once its changes outgrow the text this many
// times (and the floor).
constexpr std::uint64_t kEditsCompactFactor = 2;

// Least significant byte first on every host: 0x0102 in 4 bytes becomes 02 01 00 00. Bits beyond
// the given width are cut off.
void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Does no bounds check; callers make sure that `at + bytes` lies within `in`. Without the cast to
// unsigned char, bytes from 0x80 up could be sign-extended and spoil the higher bits.
std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

// The first 8 bytes of the SHA-256 digest. Kind, time and length are covered along with the
// payload, so a damaged head is noticed too.
std::string checksum(std::string_view covered) {
  auto digest = common::sha256_digest(covered);
  return std::string(reinterpret_cast<const char*>(digest.data()), kChecksumBytes);
}

std::int64_t millis(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

std::string record(char kind, std::chrono::system_clock::time_point at, std::string_view payload) {
  std::string covered;
  covered += kind;
  put_le(covered, static_cast<std::uint64_t>(millis(at)), 8);
  put_le(covered, payload.size(), 4);
  covered += payload;
  // The checksum sits between the 13 head bytes and the payload but is computed over those two
  // joined together, which read() has to reassemble. A 5-byte payload makes a 26-byte record.
  std::string out = covered.substr(0, 13) + checksum(covered);
  out += payload;
  return out;
}

std::string units_to_bytes(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) put_le(out, u, 2);
  return out;
}

// A single odd byte at the end is ignored.
std::u16string bytes_to_units(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) out += static_cast<char16_t>(get_le(bytes, at, 2));
  return out;
}

std::string snapshot_record(std::string_view text, std::uint64_t revision, std::chrono::system_clock::time_point at) {
  std::string payload;
  payload.reserve(8 + text.size());
  put_le(payload, revision, 8);
  payload += text;
  return record(kSnapshot, at, payload);
}

// Each payload is revision, position and removed count, 8 bytes each, and then the inserted text
// as little-endian UTF-16 units. This is why read() asks for at least 24 bytes.
std::string edit_records(const std::vector<Edit>& edits, std::chrono::system_clock::time_point at) {
  std::string out;
  for (const Edit& edit : edits) {
    std::string payload;
    put_le(payload, edit.revision, 8);
    put_le(payload, edit.at, 8);
    put_le(payload, edit.removed, 8);
    payload += units_to_bytes(edit.inserted);
    out += record(kEdit, at, payload);
  }
  return out;
}

// Makes one change to `units`; false when it does not fit them.
bool apply_to(std::u16string& units, std::uint64_t at, std::uint64_t removed, std::u16string_view inserted) {
  // Position is checked first so that the subtraction cannot wrap, and nothing is added that could
  // overflow on numbers read from a file. With 5 units, position 3 and 3 removed, 3 > 2 refuses
  // the change.
  if (at > units.size() || removed > units.size() - at) return false;
  units.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(removed), inserted);
  return true;
}

std::string header_record(const CardRef& card, std::chrono::system_clock::time_point at) {
  // read() splits at the first NUL, so a project value must not contain one.
  return record(kHeader, at, card.project + '\0' + card.card);
}

Status create_private_folder(const fs::path& folder) {
  std::error_code ec;
  // Checked before anything is created, because chmod() below would follow a link and change the
  // folder it points to.
  if (fs::is_symlink(folder, ec)) return Error::msg("日志文件夹是一个符号链接，拒绝使用：" + folder.string());
  fs::create_directories(folder, ec);
  if (ec) return Error::sys(ec.value()).wrap("无法创建日志文件夹：" + folder.string());
  // create_directories() leaves the mode of an existing folder alone, so the mode is set each
  // time.
  if (::chmod(folder.c_str(), 0700) != 0) return Error::sys(errno).wrap("无法设置日志文件夹的权限：" + folder.string());
  return {};
}

Result<Fd> open_for_append(const fs::path& file, bool truncate) {
  // O_NOFOLLOW makes the open fail when the file name is a link; the mode 0600 takes effect only
  // when the file is created.
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0), 0600));
  if (!fd.valid()) return Error::sys(errno).wrap("无法打开恢复日志：" + file.string());
  return fd;
}

}  // namespace

fs::path folder_of(const fs::path& profile_dir) { return profile_dir / "journal"; }

// The name is 32 hex digits of a hash, so slashes or great length in either part cannot affect the
// path. The card cannot be recovered from it; the header record holds it.
fs::path file_of(const fs::path& folder, const CardRef& card) {
  return folder / (common::sha256_hex(card.project + '\0' + card.card).substr(0, 32) + ".journal");
}

namespace {

// Where the journal of a card saved clean rests while the keeper still follows the card: out of
// the way of what a restart finds (its card holds its text), and there to go on from at the next
// change without the text written again.
fs::path resting_of(const fs::path& folder, const CardRef& card) {
  fs::path file = file_of(folder, card);
  file.replace_extension(".rest");
  return file;
}

// Has to equal the extension set in resting_of(), since the Keeper constructor finds leftover
// files by it.
constexpr std::string_view kResting = ".rest";

}  // namespace

// Answers nullopt for a journal with an intact header but no text yet. A wrong magic string or a
// damaged header is an error, while damage further on only shortens what is recovered.
Result<std::optional<Found>> read(const fs::path& file) {
  Result<std::string> bytes = common::read_whole(file, O_NOFOLLOW);
  if (!bytes) return std::move(bytes).error().wrap("无法读取恢复日志：" + file.string());
  std::string_view in = *bytes;
  if (!in.starts_with(kMagic)) return Error::msg("不是恢复日志：" + file.string());

  std::optional<CardRef> card;
  std::optional<Found> found;
  // Changes are made to the text in UTF-16 units, as the editor counted them; the text goes back to
  // UTF-8 once at the end.
  std::u16string units;
  bool in_units = false;
  std::optional<std::uint64_t> revision;
  const auto when = [](std::uint64_t time) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(time)));
  };
  // `at` never passes the end: the magic string was found, and `at` moves only past records whose
  // full length is present. The subtraction therefore cannot wrap.
  for (std::size_t at = kMagic.size(); in.size() - at >= kRecordHead;) {
    const char kind = in[at];
    const std::uint64_t time = get_le(in, at + 1, 8);
    const std::uint64_t length = get_le(in, at + 9, 4);
    if (in.size() - at - kRecordHead < length) break;  // torn: the process died while writing it
    std::string covered(in.substr(at, 13));
    covered += in.substr(at + kRecordHead, length);
    // Reading ends at the first bad record even if intact ones follow, since later edits build on
    // the earlier ones.
    if (checksum(covered) != in.substr(at + 13, kChecksumBytes)) break;
    std::string_view payload = in.substr(at + kRecordHead, length);
    // Moves on before the record is interpreted, so one with a valid checksum but an unknown kind
    // or too short a payload is passed over.
    at += kRecordHead + length;
    if (!card) {
      std::size_t nul = payload.find('\0');
      if (kind != kHeader || nul == std::string_view::npos) break;
      card = CardRef{std::string(payload.substr(0, nul)), std::string(payload.substr(nul + 1))};
    } else if (kind == kText) {
      found = Found{*card, std::string(payload), when(time), file};
      in_units = false;
      revision.reset();
    } else if (kind == kSnapshot && payload.size() >= 8) {
      found = Found{*card, std::string(payload.substr(8)), when(time), file};
      in_units = false;
      revision = get_le(payload, 0, 8);
    } else if (kind == kEdit && payload.size() >= 24) {
      // A change that does not follow the one before, or does not fit the text, ends what can be
      // trusted: the text up to it is the one recovered.
      if (!found || !revision || get_le(payload, 0, 8) != *revision + 1) break;
      // Converted once at the first edit after a text and reused by those that follow; meanwhile
      // `found->text` is out of date until the conversion back at the end.
      if (!in_units) {
        units = tessomar_common::utf8::to_u16(found->text);
        in_units = true;
      }
      if (!apply_to(units, get_le(payload, 8, 8), get_le(payload, 16, 8), bytes_to_units(payload.substr(24)))) break;
      revision = *revision + 1;
      found->written = when(time);
    }
  }
  if (!card) return Error::msg("恢复日志的开头已损坏：" + file.string());
  if (found && in_units) found->text = tessomar_common::utf8::from_u16(units);
  return found;
}

// Oldest first. Journals that cannot be read or hold no text are left out silently, and a folder
// that cannot be opened gives an empty list.
std::vector<Found> list(const fs::path& folder) {
  std::vector<Found> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".journal" || !it->is_regular_file(ec)) continue;
    Result<std::optional<Found>> found = read(it->path());
    if (found && *found) out.push_back(std::move(**found));
  }
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
  return out;
}

Result<Writer> Writer::start(const fs::path& folder, const CardRef& card) {
  if (Status made = create_private_folder(folder); !made) return std::move(made).error();
  const fs::path file = file_of(folder, card);
  // Truncates whatever journal the card had. Until the first append the file holds only its
  // header, which read() reports as no text.
  Result<Fd> fd = open_for_append(file, true);
  if (!fd) return std::move(fd).error();
  std::string head(kMagic);
  head += header_record(card, std::chrono::system_clock::now());
  if (Status wrote = common::write_all(fd->get(), head); !wrote)
    return std::move(wrote).error().wrap("无法写入恢复日志：" + file.string());
  return Writer(file, card, std::move(*fd), head.size());
}

Result<Writer> Writer::start_from(const fs::path& folder, const CardRef& card, std::string_view text,
                                  std::uint64_t revision, const std::vector<Edit>& edits,
                                  std::chrono::system_clock::time_point at) {
  if (Status made = create_private_folder(folder); !made) return std::move(made).error();
  const fs::path file = file_of(folder, card);
  std::string bytes(kMagic);
  bytes += header_record(card, at);
  bytes += snapshot_record(text, revision, at);
  bytes += edit_records(edits, at);
  if (Status wrote = common::atomic_write_durable(file, bytes); !wrote) return wrote.error();
  // Opened only once the new file is in place, so that later appends go to it.
  Result<Fd> fd = open_for_append(file, false);
  if (!fd) return std::move(fd).error();
  return Writer(file, card, std::move(*fd), bytes.size());
}

Status Writer::append_bytes(std::string_view bytes) {
  if (Status wrote = common::write_all(fd_.get(), bytes); !wrote)
    return std::move(wrote).error().wrap("无法写入恢复日志：" + file_.string());
  // Counts completed writes only. The bytes may still be in the system's cache until sync().
  size_ += bytes.size();
  return {};
}

Status Writer::append(std::string_view text, std::chrono::system_clock::time_point at) {
  // For a text of 300,000 bytes the limit is 8 × 300,021 = 2,400,168 bytes; for one of 1,000 bytes
  // the floor of 1,048,576 decides.
  if (size_ > kCompactFloor && size_ > kCompactFactor * (text.size() + kRecordHead)) return compact(text, at);
  return append_bytes(record(kText, at, text));
}

// Never compacts, as the whole text is not at hand here; Keeper::write_edits() checks the size
// before calling.
Status Writer::append_edits(const std::vector<Edit>& edits, std::chrono::system_clock::time_point at) {
  return append_bytes(edit_records(edits, at));
}

Status Writer::compact(std::string_view text, std::chrono::system_clock::time_point at) {
  std::string bytes(kMagic);
  bytes += header_record(card_, at);
  bytes += record(kText, at, text);
  if (Status wrote = common::atomic_write_durable(file_, bytes); !wrote) return wrote;
  Result<Fd> fd = open_for_append(file_, false);
  if (!fd) return std::move(fd).error();
  fd_ = std::move(*fd);
  size_ = bytes.size();
  return {};
}

Status Writer::sync() {
  if (::fdatasync(fd_.get()) != 0) return Error::sys(errno).wrap("无法把恢复日志写到磁盘：" + file_.string());
  return {};
}

// Each position refers to the text as the edits before it left it: "abc" with 1 removed at 1 and
// "xy" inserted is "axyc", where "c" is now at 3. Positions count UTF-16 units, so a character
// outside the BMP takes two. One edit that does not fit voids the whole result.
std::optional<std::string> apply_edits(std::string_view text, const std::vector<Edit>& edits) {
  if (edits.empty()) return std::string(text);
  std::u16string units = tessomar_common::utf8::to_u16(text);
  for (const Edit& edit : edits)
    if (!apply_to(units, edit.at, edit.removed, edit.inserted)) return std::nullopt;
  return tessomar_common::utf8::from_u16(units);
}

// Removes the journal under both its active and its resting name; a file that is not there counts
// as removed.
Status discard(const fs::path& folder, const CardRef& card) {
  for (const fs::path& file : {file_of(folder, card), resting_of(folder, card)}) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return Error::sys(errno).wrap("无法删除恢复日志：" + file.string());
  }
  return {};
}

// The thread starts in the initialiser list and may run before the constructor returns, so the
// members it uses must be declared ahead of `worker_` in the class.
Keeper::Keeper(fs::path folder, std::chrono::milliseconds sync_every)
    : folder_(std::move(folder)), sync_every_(sync_every), worker_([this] {
        // A resting journal is of use only to the keeper that follows its card; one left by a
        // process that ended is a card's saved text, and goes.
        std::error_code ec;
        // Done on the worker before run(), so journals that this keeper lays to rest later are not
        // caught by it.
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
          if (it->path().extension() == kResting) ::unlink(it->path().c_str());
        }
        run();
      }) {}

// Work posted before is not lost: the worker writes what is pending and syncs once more before it
// returns.
Keeper::~Keeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void Keeper::post(const CardRef& card, std::string text) {
  {
    std::lock_guard lock(mutex_);
    // A whole text ends the chain; the next post_edits() for the card counts as fresh and needs a
    // base.
    followed_.erase(card);
    Pending whole;
    whole.text = std::move(text);
    // Only the newest state per card waits here; a text replaced before the worker gets to it is
    // never written.
    pending_[card] = std::move(whole);
    ++posted_;
  }
  wake_.notify_all();
}

// False means the edits were not taken and the caller has to come back with a base text or post
// the whole text. A base is needed only when the chain is not followed yet.
bool Keeper::post_edits(const CardRef& card, std::uint64_t chain, const SharedText& base, std::uint64_t base_revision,
                        std::vector<Edit> edits) {
  {
    std::lock_guard lock(mutex_);
    auto followed = followed_.find(card);
    const bool fresh = followed == followed_.end() || followed->second.chain != chain;
    if (fresh) {
      if (!base) return false;
      Followed fresh;
      fresh.chain = chain;
      fresh.base = base;
      fresh.base_revision = base_revision;
      fresh.last_revision = base_revision;
      followed = followed_.insert_or_assign(card, std::move(fresh)).first;
    }
    Followed& f = followed->second;
    std::uint64_t next = f.last_revision;
    for (const Edit& edit : edits) {
      // All numbers are checked before any edit is stored. After revision 7, edits 8 and 9 pass,
      // while 9 alone drops the chain.
      if (edit.revision != ++next) {
        // A change went missing: the line of changes can no longer make up the text.
        followed_.erase(followed);
        return false;
      }
    }
    // A chain's first post starts its journal, changes or not.
    if (edits.empty() && !fresh) return true;
    f.last_revision = next;
    for (Edit& edit : edits) {
      // Kept twice: `edits` can rebuild the text from the base, `unwritten` is what the journal
      // still lacks. The copy has to come before the move.
      f.edits.push_back(edit);
      f.unwritten.push_back(std::move(edit));
    }
    Pending& pending = pending_[card];
    // Overrides a whole text or a clear still waiting, because write_edits() works from the chain.
    // The saved mark goes as well: the card does not hold these new edits.
    pending.text.reset();
    pending.edits = true;
    pending.saved.reset();
    ++posted_;
  }
  wake_.notify_all();
  return true;
}

void Keeper::post_saved(const CardRef& card, std::uint64_t chain, std::uint64_t revision) {
  {
    std::lock_guard lock(mutex_);
    // A save counts only if it covers the last edit. With revision 9 saved and 10 already posted,
    // the journal is still needed and nothing happens.
    auto followed = followed_.find(card);
    if (followed == followed_.end() || followed->second.chain != chain || followed->second.last_revision != revision)
      return;
    Pending& pending = pending_[card];
    pending.text.reset();
    pending.edits = true;
    pending.saved = revision;
    ++posted_;
  }
  wake_.notify_all();
}

// Can answer only for revisions from the chain's base up to its last one. The edits are applied
// without the lock, so the chain is looked up again before it is changed.
std::optional<SharedText> Keeper::text_at(const CardRef& card, std::uint64_t chain, std::uint64_t revision) {
  SharedText base;
  std::vector<Edit> edits;
  {
    std::lock_guard lock(mutex_);
    auto followed = followed_.find(card);
    if (followed == followed_.end() || followed->second.chain != chain || followed->second.last_revision < revision ||
        followed->second.base_revision > revision)
      return std::nullopt;
    base = followed->second.base;
    // Changes posted after `revision` (typed while the save waited for its turn) stay out of it.
    for (const Edit& edit : followed->second.edits)
      if (edit.revision <= revision) edits.push_back(edit);
  }
  if (edits.empty()) return base;
  std::optional<std::string> made = apply_edits(*base, edits);
  std::lock_guard lock(mutex_);
  auto followed = followed_.find(card);
  if (!made) {
    // Edits that do not fit make the chain useless; dropping it makes the next post_edits() ask
    // for a base.
    if (followed != followed_.end() && followed->second.chain == chain) followed_.erase(followed);
    return std::nullopt;
  }
  auto text = std::make_shared<const std::string>(std::move(*made));
  // The text made up is the chain's start from now on: the changes it holds are not kept twice.
  if (followed != followed_.end() && followed->second.chain == chain && followed->second.base == base) {
    // Reached only if the base is still the same object; had the worker replaced it meanwhile, the
    // text is still returned but the chain stays as it is.
    Followed& f = followed->second;
    f.base = text;
    f.base_revision = revision;
    std::erase_if(f.edits, [revision](const Edit& edit) { return edit.revision <= revision; });
  }
  return text;
}

void Keeper::clear(const CardRef& card) {
  {
    std::lock_guard lock(mutex_);
    followed_.erase(card);
    // A Pending with neither text nor edits is the order to delete the journal, see write_one().
    pending_[card] = Pending{};
    ++posted_;
  }
  wake_.notify_all();
}

// Waits for what was posted up to now; later posts do not prolong it. It returns after failed
// writes too, so failure() has to be asked for the result.
void Keeper::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  flush_upto_ = std::max(flush_upto_, target);
  sync_now_ = true;
  wake_.notify_all();
  done_.wait(lock, [&] { return synced_ >= target; });
}

std::optional<std::string> Keeper::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void Keeper::run() {
  std::unique_lock lock(mutex_);
  auto last_sync = std::chrono::steady_clock::now();
  while (true) {
    if (pending_.empty() && !sync_now_ && !stopping_) {
      // With unsynced data the wait ends at the next sync time even if nothing more is posted.
      if (dirty_)
        wake_.wait_until(lock, last_sync + sync_every_, [&] { return !pending_.empty() || sync_now_ || stopping_; });
      else
        wake_.wait(lock, [&] { return !pending_.empty() || sync_now_ || stopping_; });
    }
    std::map<CardRef, Pending> batch;
    batch.swap(pending_);
    // Read under the same lock as the swap, so it covers exactly the posts whose work is in this
    // batch or earlier ones.
    const std::uint64_t upto = posted_;
    const bool stop = stopping_;
    lock.unlock();
    for (auto& [card, pending] : batch) write_one(card, std::move(pending));
    lock.lock();
    const bool due = std::chrono::steady_clock::now() - last_sync >= sync_every_;
    if (sync_now_ || stop || (dirty_ && due)) {
      sync_now_ = false;
      lock.unlock();
      sync_all();
      lock.lock();
      last_sync = std::chrono::steady_clock::now();
      synced_ = upto;
      // A post that came after this round's batch was taken is still owed to a waiting flush.
      sync_now_ = flush_upto_ > synced_;
      done_.notify_all();
    }
    // `stop` was read before the batch was written, so the final sync has run by now; posts that
    // came in meanwhile get one more round.
    if (stop && pending_.empty()) return;
  }
}

void Keeper::write_one(const CardRef& card, Pending pending) {
  Status result;
  if (pending.edits) {
    result = write_edits(card, pending.saved);
  } else if (!pending.text) {
    // The writer goes first, so no later append can reach the deleted file through its descriptor.
    writers_.erase(card);
    result = discard(folder_, card);
  } else {
    auto writer = writers_.find(card);
    // A writer with a chain belongs to edits and its file may be resting; a whole text starts a
    // new journal instead.
    if (writer != writers_.end() && writer->second.chain) {
      writers_.erase(writer);
      writer = writers_.end();
      ::unlink(resting_of(folder_, card).c_str());
    }
    if (writer == writers_.end()) {
      Result<Writer> started = Writer::start(folder_, card);
      if (!started) {
        result = std::move(started).error();
      } else {
        writer = writers_.emplace(card, Open{std::move(*started), std::nullopt, 0, false}).first;
      }
    }
    if (writer != writers_.end()) {
      result = writer->second.writer.append(*pending.text, std::chrono::system_clock::now());
      if (result) dirty_ = true;
    }
  }
  std::lock_guard lock(mutex_);
  // Holds the outcome of the latest write, whichever card it was for.
  failure_ = result ? std::nullopt : std::optional<std::string>(result.error().to_string());
}

// Takes one of three ways: append the new edits, delete the journal of a saved card that cannot be
// continued, or write it afresh from the text.
Status Keeper::write_edits(const CardRef& card, const std::optional<std::uint64_t>& saved) {
  const auto now = std::chrono::system_clock::now();
  std::unique_lock lock(mutex_);
  auto followed = followed_.find(card);
  if (followed == followed_.end()) return {};  // cleared, or a whole text took its place, since
  Followed& f = followed->second;
  const std::uint64_t chain = f.chain;
  // Taken out now, but `edits` still has those not yet folded into the base, so a failed append
  // can be made good by a fresh journal.
  std::vector<Edit> unwritten = std::exchange(f.unwritten, {});
  auto open = writers_.find(card);
  // The journal can be continued if it belongs to this chain and no edit is missing: with revision
  // 12 written, the next must be 13.
  const bool follows_on = open != writers_.end() && open->second.chain == chain &&
                          (unwritten.empty() || unwritten.front().revision == open->second.written_revision + 1);
  const SharedText base = f.base;
  // A base of 1,000,000 bytes gives 2 × 1,000,021 = 2,000,042 bytes; for a small one the floor of
  // 1,048,576 applies.
  const std::uint64_t limit = std::max<std::uint64_t>(kCompactFloor, kEditsCompactFactor * (base->size() + kRecordHead));
  const fs::path file = file_of(folder_, card);
  const fs::path resting = resting_of(folder_, card);
  Status result;
  if (follows_on && open->second.writer.size() <= limit) {
    lock.unlock();
    // A journal that rested since its card was saved takes its place again before it grows.
    if (open->second.resting && !unwritten.empty()) {
      // Renaming leaves the open descriptor valid, so the writer goes on appending to the same
      // file.
      if (::rename(resting.c_str(), file.c_str()) != 0) {
        result = Error::sys(errno).wrap("无法恢复日志：" + file.string());
      } else {
        open->second.resting = false;
      }
    }
    if (result) result = open->second.writer.append_edits(unwritten, now);
    if (result && !unwritten.empty()) open->second.written_revision = unwritten.back().revision;
  } else if (saved) {
    // A journal that cannot be gone on from is not kept for a card that holds its text.
    lock.unlock();
    writers_.erase(card);
    return discard(folder_, card);
  } else {
    // A journal starts, or its changes piled up: it is written afresh as the text they make up.
    const std::uint64_t revision = f.last_revision;
    // Copied under the lock because post_edits() may add to the list while the text is being made
    // up.
    std::vector<Edit> edits = f.edits;
    lock.unlock();
    std::optional<std::string> made = apply_edits(*base, edits);
    if (!made) return Error::msg("恢复日志的修改与文本对不上：" + file.string());
    auto text = std::make_shared<const std::string>(std::move(*made));
    writers_.erase(card);
    ::unlink(resting.c_str());
    // The text already contains the edits, so the list passed is empty and the snapshot carries
    // the revision of the last one.
    Result<Writer> started = Writer::start_from(folder_, card, *text, revision, {}, now);
    if (!started) {
      result = std::move(started).error();
    } else {
      open = writers_.emplace(card, Open{std::move(*started), chain, revision, false}).first;
    }
    lock.lock();
    followed = followed_.find(card);
    if (followed != followed_.end() && followed->second.chain == chain && followed->second.base == base) {
      // Edits posted during the write are newer than `revision` and stay in the list, to be
      // applied on top of the new base.
      followed->second.base = text;
      followed->second.base_revision = revision;
      std::erase_if(followed->second.edits, [revision](const Edit& edit) { return edit.revision <= revision; });
    }
    lock.unlock();
  }
  if (!result) {
    // What the journal holds is no longer known: the next change starts it afresh from the text.
    writers_.erase(card);
    return result;
  }
  dirty_ = true;
  if (saved && !open->second.resting) {
    // The card holds every change up to here: the journal rests, out of a restart's way, until the
    // next change.
    if (::rename(file.c_str(), resting.c_str()) != 0) {
      // The card holds the text, so a journal that cannot be laid to rest is deleted; left in
      // place, a restart would find it.
      writers_.erase(card);
      return discard(folder_, card);
    }
    open->second.resting = true;
  }
  return {};
}

void Keeper::sync_all() {
  if (!dirty_) return;
  Status last;
  // A failed sync does not keep the other journals from being synced; the last error is the one
  // reported.
  for (auto& [card, open] : writers_)
    if (Status synced = open.writer.sync(); !synced) last = std::move(synced);
  dirty_ = false;
  if (!last) {
    std::lock_guard lock(mutex_);
    failure_ = last.error().to_string();
  }
}

}  // namespace tessomar_workspace::journal

#include "companion/lexical_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "common/card_format.h"
#include "common/fd.h"
#include "common/fs.h"
#include "common/shown_text.h"
#include "common/utf8.h"
#include "platform/fs.h"
#include "project/body.h"
#include "project/project.h"

namespace tessomar_standin::lexical {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

constexpr char kCardsMagic[8] = {'T', 'S', 'M', 'C', 'A', 'R', 'D', '\n'};
constexpr char kDataMagic[8] = {'T', 'S', 'M', 'D', 'A', 'T', 'A', '\n'};
constexpr char kGramsMagic[8] = {'T', 'S', 'M', 'G', 'R', 'A', 'M', '\n'};
constexpr char kPostsMagic[8] = {'T', 'S', 'M', 'P', 'O', 'S', 'T', '\n'};
// The bounds of the rows of grams.bin: a narrow row admits too much, a wide one costs a small
// project more than its signatures.
constexpr std::uint32_t kLeastRows = 512;
constexpr std::uint32_t kMostRows = 1 << 16;
// A query's characters and pairs past this many add little to what the first ones rule out.
constexpr std::size_t kMostGrams = 48;
// Bits of signature per character of text, and the bounds of a signature's size in bytes.
constexpr std::size_t kBitsPerChar = 8;
constexpr std::size_t kLeastSignature = 8;
constexpr std::size_t kMostSignature = 1 << 17;

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Characters are below 2^21, so a pair never hashes the value of a single character.
std::uint64_t gram_of(char32_t c) { return mix(c); }
std::uint64_t gram_of(char32_t a, char32_t b) {
  return mix((std::uint64_t{1} << 63) | (std::uint64_t{a} << 21) | std::uint64_t{b});
}

// Through a plain pointer: a store through the string would make the compiler read its pointer,
// and whatever else a character store may alias, again after every bit.
void set_gram(unsigned char* bits, std::uint64_t mask, std::uint64_t h) {
  for (std::uint64_t bit : {h & mask, (h >> 32) & mask}) bits[bit >> 3] = static_cast<unsigned char>(bits[bit >> 3] | (1u << (bit & 7)));
}

// Chinese punctuation, kana, Bopomofo and the CJK ideographs, Hangul syllables, and the full-width
// punctuation and digits: no character there has a lower case.
bool has_no_case(char32_t c) {
  return (c >= 0x3000 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xFF01 && c <= 0xFF20);
}

// The power of two nearest the bytes that give each character kBitsPerChar bits: rounding up
// alone gave a card just past a power of two twice the room it needs, which is most of the index
// for cards of about a thousand characters.
std::size_t signature_bytes(std::size_t chars) {
  const std::size_t wanted = std::max<std::size_t>(chars * kBitsPerChar / 8, 1);
  const std::size_t below = std::bit_floor(wanted);
  return std::clamp(wanted - below > below / 2 ? below * 2 : below, kLeastSignature, kMostSignature);
}

// The number of characters of `bytes` when they are, as they stand, the text a card holds: UTF-8
// without a byte-order mark and with no control character other than TAB, LF, FF and CR. None
// otherwise, and the full decoding decides (another encoding, or no text at all). One walk, since
// nearly every card is such text.
std::optional<std::size_t> plain_text_chars(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return std::nullopt;
  std::size_t n = 0;
  for (std::size_t at = 0; at < bytes.size(); ++n) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead >= 0x20 && lead < 0x7F) {
      ++at;
      continue;
    }
    // Three-byte characters past U+0FFF other than surrogates, most of a Chinese card, are
    // checked in place: none of them is a control character.
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && bytes.size() - at >= 3 &&
        (static_cast<unsigned char>(bytes[at + 1]) & 0xC0) == 0x80 && (static_cast<unsigned char>(bytes[at + 2]) & 0xC0) == 0x80) {
      at += 3;
      continue;
    }
    const char32_t c = utf8::next_valid(bytes, at);
    if (c == utf8::kInvalidChar) return std::nullopt;
    if (utf8::is_control(c) && c != U'\t' && c != U'\n' && c != U'\f' && c != U'\r') return std::nullopt;
  }
  return n;
}

void put(std::string& out, const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }

// posts.bin's numbers, in 7-bit groups.
void put_number(std::string& out, std::uint64_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
    return;
  }
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}
// The number at `at`, moved past it; none when the bytes end inside it or it runs past 64 bits.
std::optional<std::uint64_t> take_number(std::string_view bytes, std::size_t& at) {
  std::uint64_t n = 0;
  for (unsigned shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[at++]);
    n |= std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) return n;
  }
  return std::nullopt;
}

std::uint64_t stamp_of(const struct stat& st) {
  std::uint64_t h = mix(static_cast<std::uint64_t>(st.st_size));
  for (std::uint64_t part : {static_cast<std::uint64_t>(st.st_mtim.tv_sec), static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
                             static_cast<std::uint64_t>(st.st_ctim.tv_sec), static_cast<std::uint64_t>(st.st_ctim.tv_nsec),
                             static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)}) {
    h = mix(h ^ part);
  }
  return h == 0 ? 1 : h;
}

// Reads the plain file `name` of the folder open at `dir` (a link is not followed) into `out`; false
// when it cannot be opened or read, which the card reader of the project then tells apart (a
// missing card, a link inside the project, a failure). Whatever stands at the name, a link itself,
// is stated into `stamp` before it is read: a change while it is read then shows as a stamp that
// differs. The open file is stated rather than its name, which would be looked up twice.
bool read_plain_file(int dir, const std::string& name, std::string& out, std::uint64_t& stamp) {
  const tessomar_common::Fd file(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (file.valid() ? ::fstat(file.get(), &st) == 0 : ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    stamp = stamp_of(st);
  }
  if (!file.valid()) return false;
  tessomar_common::Result<std::string> bytes =
      tessomar_common::read_bounded_fd(file.get(), tessomar_common::file_bound::kCard, name);
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

// A string pool that writes each distinct place only once.
class Pool {
 public:
  std::uint32_t add(std::string_view text) {
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    const auto n = static_cast<std::uint32_t>(text.size());
    put(bytes_, &n, sizeof n);
    bytes_.append(text);
    return at;
  }
  const std::string& bytes() const { return bytes_; }
  void reserve(std::size_t n) { bytes_.reserve(n); }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// About the bytes the pool of a cards file takes, so that it is laid out once instead of growing.
std::size_t pool_estimate(const Catalog& catalog) {
  std::size_t n = 1024;
  for (const Place& p : catalog.places) n += p.titles_json.size() + p.ids_text.size() + 8;
  for (const std::string& id : catalog.folders) n += id.size() + 1;
  for (const CatalogCard& c : catalog.cards) n += c.id.size() + c.key.size() + c.title.size() + c.rel.size() + 16;
  return n;
}

void copy_id(char (&to)[kBuildIdBytes], std::string_view build_id) {
  std::memset(to, 0, kBuildIdBytes);
  std::memcpy(to, build_id.data(), std::min(build_id.size(), kBuildIdBytes));
}

}  // namespace

std::optional<MappedFile> MappedFile::open(int dir, const char* name) {
  tessomar_common::Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st{};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (data == MAP_FAILED) return std::nullopt;
  return MappedFile(std::move(fd), static_cast<const char*>(data), size, {st.st_ino, st.st_dev});
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      identity_(other.identity_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    if (data_) ::munmap(const_cast<char*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    identity_ = other.identity_;
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

std::string_view MappedFile::read(std::uint64_t at, std::size_t n, std::string& buffer) const {
  if (buffer.size() < n) buffer.resize(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_.get(), buffer.data() + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer).substr(0, done);
}

std::optional<IndexFiles> IndexFiles::open(const tessomar_common::Folder& dir) {
  std::optional<MappedFile> cards = MappedFile::open(dir.fd(), kCardsFile);
  if (!cards) return std::nullopt;
  std::optional<MappedFile> data = MappedFile::open(dir.fd(), kDataFile);
  if (!data) return std::nullopt;
  std::optional<MappedFile> grams = MappedFile::open(dir.fd(), kGramsFile);
  if (!grams) return std::nullopt;
  std::optional<MappedFile> posts = MappedFile::open(dir.fd(), kPostsFile);
  if (!posts) return std::nullopt;
  IndexFiles files(std::move(*cards), std::move(*data), std::move(*grams), std::move(*posts));
  if (!files.check()) return std::nullopt;
  return files;
}

bool IndexFiles::check() {
  const std::string_view c = cards_file_.bytes(), d = data_file_.bytes();
  if (c.size() < sizeof header_ || d.size() < sizeof(DataHeader)) return false;
  std::memcpy(&header_, c.data(), sizeof header_);
  DataHeader data_head;
  std::memcpy(&data_head, d.data(), sizeof data_head);
  if (std::memcmp(header_.magic, kCardsMagic, 8) != 0 || header_.layout != kLayout ||
      std::memcmp(data_head.magic, kDataMagic, 8) != 0 ||
      std::memcmp(header_.build, data_head.build, kBuildIdBytes) != 0 || header_.data_used > d.size()) {
    return false;
  }
  // Files left unflushed by an earlier boot may have lost any of their pages in the crash that
  // ended it.
  const std::string_view boot(data_head.unflushed_boot, strnlen(data_head.unflushed_boot, kBuildIdBytes));
  if (!boot.empty() && boot != platform::boot_id()) return false;
  const std::uint64_t records = std::uint64_t{header_.count} * sizeof(StoredCard);
  if (c.size() != sizeof header_ + records + header_.pool_bytes) return false;
  const std::string_view g = grams_file_.bytes();
  if (g.size() < sizeof grams_) return false;
  std::memcpy(&grams_, g.data(), sizeof grams_);
  if (std::memcmp(grams_.magic, kGramsMagic, 8) != 0 || std::memcmp(grams_.build, header_.build, kBuildIdBytes) != 0 ||
      !std::has_single_bit(grams_.rows) || std::uint64_t{grams_.words} * 64 < grams_.columns ||
      g.size() != sizeof grams_ + std::uint64_t{grams_.rows} * grams_.words * 8) {
    return false;
  }
  // mmap places the file on a page boundary, and the header keeps the rows' words aligned.
  rows_ = reinterpret_cast<const std::uint64_t*>(g.data() + sizeof grams_);
  const std::string_view p = posts_file_.bytes();
  if (p.size() < sizeof posts_) return false;
  std::memcpy(&posts_, p.data(), sizeof posts_);
  if (std::memcmp(posts_.magic, kPostsMagic, 8) != 0 || std::memcmp(posts_.build, header_.build, kBuildIdBytes) != 0 ||
      posts_.columns != grams_.columns || posts_.directory_at < sizeof posts_ || posts_.directory_at > p.size() ||
      posts_.blocks > (p.size() - posts_.directory_at) / sizeof(PostedBlock) ||
      p.size() - posts_.directory_at != posts_.blocks * sizeof(PostedBlock) + std::uint64_t{posts_.slots} * 4) {
    return false;
  }
  post_blocks_ = p.substr(0, posts_.directory_at);
  post_entries_ = p.substr(posts_.directory_at, posts_.blocks * sizeof(PostedBlock));
  post_columns_ = p.substr(posts_.directory_at + post_entries_.size());
  pool_ = c.substr(sizeof header_ + records);
  records_ = c.substr(sizeof header_, records);
  // Records and strings are not checked one by one here, which would cost every query a walk over
  // all of them: every read below is kept within the files instead, so a damaged record can give
  // a wrong answer but never a read outside the index.
  return header_.stamp < header_.copy_stamp && header_.copy_stamp < header_.pool_bytes &&
         header_.folders < header_.pool_bytes;
}

std::string_view IndexFiles::text(std::uint32_t pool_offset) const {
  if (std::uint64_t{pool_offset} + 4 > pool_.size()) return {};
  std::uint32_t n = 0;
  std::memcpy(&n, pool_.data() + pool_offset, sizeof n);
  return pool_.substr(pool_offset + 4, n);
}

std::string_view IndexFiles::read_body(const StoredCard& c, std::string& buffer) const {
  const std::uint64_t used = header_.data_used;
  const std::uint64_t at = std::min(c.at.text_at, used);
  return data_file_.read(at, static_cast<std::size_t>(std::min<std::uint64_t>(c.at.body_bytes, used - at)), buffer);
}

std::uint64_t IndexFiles::admitted(std::size_t word, const std::vector<std::uint64_t>& grams) const {
  if (word >= grams_.words) return ~std::uint64_t{0};
  const std::uint64_t mask = grams_.rows - 1;
  std::uint64_t in = ~std::uint64_t{0};
  for (std::uint64_t h : grams) {
    in &= rows_[(h & mask) * grams_.words + word] & rows_[((h >> 32) & mask) * grams_.words + word];
    if (!in) break;
  }
  return in;
}

std::vector<std::uint32_t> IndexFiles::posted(char32_t c) const {
  std::vector<std::uint32_t> out(posts_.columns, kNotPosted);
  for (std::uint64_t b = 0; b < posts_.blocks; ++b) {
    PostedBlock block;
    std::memcpy(&block, post_entries_.data() + b * sizeof block, sizeof block);
    const std::uint64_t end = b + 1 < posts_.blocks ? [&] {
      PostedBlock next;
      std::memcpy(&next, post_entries_.data() + (b + 1) * sizeof next, sizeof next);
      return next.at;
    }() : post_blocks_.size();
    if (block.at < sizeof posts_ || end > post_blocks_.size() || block.at > end ||
        std::uint64_t{block.first} + block.cards > posts_.slots) {
      continue;
    }
    const std::string_view bytes = post_blocks_.substr(block.at, end - block.at);
    PostsBlockHead head;
    if (bytes.size() < sizeof head) continue;
    std::memcpy(&head, bytes.data(), sizeof head);
    if (head.cards != block.cards || head.chars > (bytes.size() - sizeof head) / sizeof(PostedChar)) continue;
    const std::string_view entries = bytes.substr(sizeof head, std::size_t{head.chars} * sizeof(PostedChar));
    const std::string_view lists = bytes.substr(sizeof head + entries.size());
    const auto entry = [&](std::size_t i) {
      PostedChar e;
      std::memcpy(&e, entries.data() + i * sizeof e, sizeof e);
      return e;
    };
    std::size_t low = 0, high = head.chars;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (entry(mid).c < c) low = mid + 1;
      else high = mid;
    }
    if (low == head.chars || entry(low).c != c) continue;
    const std::uint32_t from = low == 0 ? 0 : entry(low - 1).end, to = entry(low).end;
    if (from > to || to > lists.size()) continue;
    const std::string_view list = lists.substr(from, to - from);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> counts;  // by card of the block
    bool whole = true;
    std::uint64_t card = 0;
    for (std::size_t at = 0; at < list.size() && whole;) {
      const std::optional<std::uint64_t> step = take_number(list, at);
      std::optional<std::uint64_t> count = 1;
      if (step && (*step & 1)) {
        count = take_number(list, at);
        if (count) *count += 2;
      }
      // Each step from the card before (the first from the block's first) stays within the block.
      whole = step && count && *count <= UINT32_MAX && (*step >> 1) < block.cards - card &&
              (counts.empty() || (*step >> 1) > 0);
      if (!whole) break;
      card += *step >> 1;
      counts.emplace_back(static_cast<std::uint32_t>(card), static_cast<std::uint32_t>(*count));
    }
    // A list that does not read whole leaves its block to be searched in the texts.
    if (!whole) continue;
    const auto column_of = [&](std::uint64_t k) {
      std::uint32_t column;
      std::memcpy(&column, post_columns_.data() + (std::size_t{block.first} + k) * 4, 4);
      return column;
    };
    // Every card of the block is known now: those the list does not name hold none.
    for (std::uint64_t k = 0; k < block.cards; ++k) {
      if (const std::uint32_t column = column_of(k); column < out.size()) out[column] = 0;
    }
    for (const auto& [k, n] : counts) {
      if (const std::uint32_t column = column_of(k); column < out.size()) out[column] = n;
    }
  }
  return out;
}

std::uint32_t& PostsBlock::holders_of(char32_t c) {
  if (c < kDirect) return holders_[c];
  auto it = std::find_if(other_holders_.begin(), other_holders_.end(), [c](const auto& p) { return p.first == c; });
  return (it == other_holders_.end() ? other_holders_.emplace_back(c, 0) : *it).second;
}

void PostsBlock::post(List& list, std::uint32_t count) const {
  // Most characters occur once in a card: such an entry is its step alone.
  put_number(list.bytes, std::uint64_t{cards_ - list.last} << 1 | (count > 1 ? 1 : 0));
  if (count > 1) put_number(list.bytes, count - 2);
  list.last = cards_;
}

void PostsBlock::end_card() {
  if (!deciding_) {
    for (List& list : lists_) {
      if (list.count == 0) continue;
      post(list, list.count);
      list.count = 0;
    }
    ++cards_;
    return;
  }
  for (char32_t c : seen_) {
    held_.emplace_back(c, counts_[c]);
    counts_[c] = 0;
    if (holders_[c]++ == 0) chars_.push_back(c);
  }
  for (const auto& [c, n] : others_) {
    held_.emplace_back(c, n);
    if (holders_of(c)++ == 0) chars_.push_back(c);
  }
  seen_.clear();
  others_.clear();
  card_ends_.push_back(static_cast<std::uint32_t>(held_.size()));
  if (++cards_ == kDeciding) decide();
}

void PostsBlock::decide() {
  std::vector<char32_t> listed;
  for (char32_t c : chars_) {
    std::uint32_t& n = holders_of(c);
    if (n * std::uint64_t{4} >= cards_ * std::uint64_t{3}) listed.push_back(c);
    n = 0;
  }
  std::sort(listed.begin(), listed.end());
  lists_.resize(listed.size());
  for (std::uint32_t k = 0; k < listed.size(); ++k) {
    lists_[k].c = listed[k];
    lists_[k].last = 0;
    if (listed[k] < kDirect) slot_of_[listed[k]] = k;
  }
  // The cards so far go into the lists as if they had been counted into them.
  const std::uint32_t counted = cards_;
  std::uint32_t from = 0;
  for (cards_ = 0; cards_ < counted; ++cards_) {
    for (std::uint32_t k = from; k < card_ends_[cards_]; ++k) {
      const auto [c, n] = held_[k];
      std::uint32_t slot = kNone;
      if (c < kDirect) {
        slot = slot_of_[c];
      } else if (const auto it = std::lower_bound(listed.begin(), listed.end(), c); it != listed.end() && *it == c) {
        slot = static_cast<std::uint32_t>(it - listed.begin());
      }
      if (slot != kNone) post(lists_[slot], n);
    }
    from = card_ends_[cards_];
  }
  held_.clear();
  card_ends_.clear();
  chars_.clear();
  other_holders_.clear();
  deciding_ = false;
}

void PostsBlock::take(std::string& out) {
  if (deciding_) decide();
  const PostsBlockHead head{cards_, static_cast<std::uint32_t>(lists_.size())};
  put(out, &head, sizeof head);
  std::uint32_t end = 0;
  for (const List& list : lists_) {
    end += static_cast<std::uint32_t>(list.bytes.size());
    const PostedChar e{static_cast<std::uint32_t>(list.c), end};
    put(out, &e, sizeof e);
  }
  for (List& list : lists_) {
    out += list.bytes;
    list.bytes.clear();
    if (list.c < kDirect) slot_of_[list.c] = kNone;
  }
  lists_.clear();
  deciding_ = true;
  cards_ = 0;
}

std::string posts_header(const std::string& build_id, std::uint32_t columns, std::uint32_t slots, std::uint64_t blocks,
                         std::uint64_t directory_at) {
  PostsHeader h{};
  std::memcpy(h.magic, kPostsMagic, 8);
  copy_id(h.build, build_id);
  h.columns = columns;
  h.slots = slots;
  h.blocks = blocks;
  h.directory_at = directory_at;
  std::string out;
  put(out, &h, sizeof h);
  return out;
}

std::string posts_directory(const std::vector<PostedBlock>& blocks, const std::vector<std::uint32_t>& column_of_slot) {
  std::string out;
  out.reserve(blocks.size() * sizeof(PostedBlock) + column_of_slot.size() * 4);
  for (const PostedBlock& b : blocks) put(out, &b, sizeof b);
  put(out, column_of_slot.data(), column_of_slot.size() * 4);
  return out;
}

namespace {

std::optional<tessomar_common::CardFormat> format_of(std::string_view rel) {
  const std::size_t dot = rel.rfind('.');
  if (dot == std::string_view::npos || rel.find('/', dot) != std::string_view::npos) return std::nullopt;
  return tessomar_common::card_format(utf8::to_lower(rel.substr(dot + 1)));
}

}  // namespace

const Result<tessomar_common::Fd>& CardFolder::open(const fs::path& root, std::string_view rel) {
  if (!fd_ || rel != rel_) {
    fd_ = tessomar_common::open_folder_below(root, rel);
    rel_ = rel;
  }
  return *fd_;
}

CardText read_card_text(const std::string& rel, const fs::path& root) {
  CardFolder folder;
  return read_card_text(rel, root, folder);
}

CardText read_card_text(const std::string& rel, const fs::path& root, CardFolder& folder, PostsBlock* posts) {
  CardText out;
  std::optional<std::size_t> chars;
  Result<fs::path> path = tessomar_project::abs(root, rel);
  const std::size_t slash = rel.rfind('/');
  // The folders as the walk reaches them: one replaced by a link to elsewhere is not read through.
  const Result<tessomar_common::Fd>* dir = nullptr;
  if (path) dir = &folder.open(root, slash == std::string::npos ? std::string_view() : std::string_view(rel).substr(0, slash));
  if (dir != nullptr && *dir && !tessomar_common::is_cloud_placeholder(*path)) {
    const tessomar_common::Fd& fd = **dir;
    const std::string name = rel.substr(slash + 1);
    // Read as it stands, the text of nearly every card needs no decoding.
    if (read_plain_file(fd.get(), name, out.body, out.stamp)) {
      chars = plain_text_chars(out.body);
      if (!chars) out.body = tessomar_project::format::decode_text(out.body).value_or(std::string());
    } else {
      // A link at the card's name, followed only into the project, or a card that cannot be read.
      std::optional<tessomar_project::format::LeafScan> scan = tessomar_project::format::scan_card(
          tessomar_project::format::CardFile{fd.get(), name.c_str(), path->c_str()}, root, true, nullptr, nullptr);
      out.body = scan ? std::move(scan->text) : std::string();
    }
    // A card is searched by what it shows: Typst's code and comments, and the marks of either
    // markup, are blanked.
    if (const auto format = format_of(rel); format && !tessomar_common::shown_as_written(out.body, *format)) {
      out.body = tessomar_common::shown_text(out.body, *format);
    }
  }
  // One walk over the text tells whether lower-casing changes it and marks its lower-cased
  // characters and pairs in the signature.
  const std::string_view body = out.body;
  out.signature.assign(signature_bytes(chars ? *chars : utf8::count_chars(body)), '\0');
  const std::uint64_t mask = out.signature.size() * 8 - 1;
  auto* const bits = reinterpret_cast<unsigned char*>(out.signature.data());
  bool cased = false;
  char32_t before = 0;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t start = at;
    const auto lead = static_cast<unsigned char>(body[at]);
    char32_t c;
    // Chinese and ASCII text decoded in place; anything else through the general decoder.
    if (lead < 0x80) {
      c = lead;
      ++at;
    } else if ((lead & 0xF0) == 0xE0 && at + 2 < body.size()) {
      c = (char32_t{lead} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(body[at + 1])} & 0x3F) << 6 |
          (char32_t{static_cast<unsigned char>(body[at + 2])} & 0x3F);
      at += 3;
    } else {
      std::size_t past = at;  // kept apart so that `at` can stay in a register
      c = utf8::next(body, past);
      at = past;
    }
    const char32_t lower = c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : has_no_case(c) ? c : utf8::to_lower(c);
    cased = cased || lower != c;
    if (posts) posts->add(lower);
    set_gram(bits, mask, gram_of(lower));
    if (start > 0) set_gram(bits, mask, gram_of(before, lower));
    before = lower;
  }
  out.cased = cased;
  return out;
}

std::vector<std::uint64_t> query_grams(std::string_view folded_query) {
  std::vector<std::uint64_t> out;
  if (!utf8::is_valid(folded_query)) return out;
  char32_t before = 0;
  for (std::size_t at = 0; at < folded_query.size() && out.size() < kMostGrams;) {
    const std::size_t start = at;
    const char32_t c = utf8::next(folded_query, at);
    // The pairs first: they rule out far more cards than single characters.
    if (start > 0) out.push_back(gram_of(before, c));
    before = c;
  }
  for (std::size_t at = 0; at < folded_query.size() && out.size() < kMostGrams;) out.push_back(gram_of(utf8::next(folded_query, at)));
  return out;
}

bool may_hold(std::string_view signature, const std::vector<std::uint64_t>& grams) {
  if (signature.size() < kLeastSignature || !std::has_single_bit(signature.size())) return true;
  const std::uint64_t mask = signature.size() * 8 - 1;
  const auto* bits = reinterpret_cast<const unsigned char*>(signature.data());
  for (std::uint64_t h : grams) {
    for (std::uint64_t bit : {h & mask, (h >> 32) & mask}) {
      if (!(bits[bit >> 3] & (1u << (bit & 7)))) return false;
    }
  }
  return true;
}

Placed placed(const CardText& text, std::uint64_t signature_at, std::uint64_t text_at) {
  return Placed{signature_at,
                text_at,
                text.stamp,
                static_cast<std::uint32_t>(text.signature.size()),
                static_cast<std::uint32_t>(text.body.size()),
                kNoColumn,
                text.cased ? 1u : 0u};
}

std::optional<std::uint64_t> card_stamp(const fs::path& root, const std::string& rel) {
  struct stat st{};
  if (::lstat((root / rel).c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

std::optional<std::uint64_t> card_stamp(const fs::path& root, const std::string& rel, CardFolder& folder) {
  const std::size_t slash = rel.rfind('/');
  const Result<tessomar_common::Fd>& dir =
      folder.open(root, slash == std::string::npos ? std::string_view() : std::string_view(rel).substr(0, slash));
  if (!dir) return card_stamp(root, rel);
  struct stat st{};
  if (::fstatat(dir->get(), rel.c_str() + (slash + 1), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return stamp_of(st);
}

GramRows::GramRows(const std::vector<std::string_view>& signatures) : signatures_(signatures) {
  std::memcpy(header_.magic, kGramsMagic, 8);
  header_.columns = static_cast<std::uint32_t>(signatures.size());
  header_.words = (header_.columns + 63) / 64;
  // Half the cards keep every bit of their signature; the longer half are folded.
  std::vector<std::size_t> sizes;
  sizes.reserve(signatures.size());
  for (std::string_view sig : signatures) sizes.push_back(sig.size());
  std::uint64_t rows = kLeastRows;
  if (!sizes.empty()) {
    auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    rows = std::clamp<std::uint64_t>(std::bit_ceil(std::uint64_t{*middle} * 8), kLeastRows, kMostRows);
  }
  header_.rows = static_cast<std::uint32_t>(rows);
}

std::uint64_t GramRows::signature_word(std::string_view signature, std::size_t block) const {
  // A signature of no valid size admits every query, as may_hold reads it.
  if (signature.size() < kLeastSignature || !std::has_single_bit(signature.size())) return ~std::uint64_t{0};
  const std::size_t words = signature.size() / 8, row_words = header_.rows / 64;
  auto word = [&](std::size_t i) {
    std::uint64_t w = 0;
    for (std::size_t b = 0; b < 8; ++b) w |= std::uint64_t{static_cast<unsigned char>(signature[i * 8 + b])} << (8 * b);
    return w;
  };
  // Row r holds bit r of a shorter signature repeated, or every bit a longer one folds onto it.
  if (words <= row_words) return word(block % words);
  std::uint64_t folded = 0;
  for (std::size_t i = block; i < words; i += row_words) folded |= word(i);
  return folded;
}

namespace {

// Turns 64 words of 64 bits on their side: bit j of word i becomes bit i of word j.
void transpose(std::uint64_t (&a)[64]) {
  std::uint64_t mask = 0x00000000FFFFFFFFULL;
  for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

}  // namespace

void GramRows::block(std::size_t block, std::vector<std::uint64_t>& out) const {
  const std::size_t words = header_.words;
  out.assign(64 * words, 0);
  std::uint64_t square[64];
  const std::size_t row_words = header_.rows / 64;
  for (std::size_t w = 0; w < words; ++w) {
    // Each card's word lies on a line of its own: the next 64 are asked for while these are turned.
    for (std::size_t card = (w + 1) * 64; card < std::min(signatures_.size(), (w + 2) * 64); ++card) {
      const std::string_view sig = signatures_[card];
      if (sig.size() >= 8) __builtin_prefetch(sig.data() + (block % row_words % (sig.size() / 8)) * 8);
    }
    for (std::size_t c = 0; c < 64; ++c) {
      const std::size_t card = w * 64 + c;
      square[c] = card < signatures_.size() ? signature_word(signatures_[card], block) : 0;
    }
    transpose(square);
    for (std::size_t r = 0; r < 64; ++r) out[r * words + w] = square[r];
  }
}

std::string GramRows::header(const std::string& build_id) const {
  GramsHeader h = header_;
  copy_id(h.build, build_id);
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}


std::string data_header(const std::string& build_id, std::string_view unflushed_boot) {
  DataHeader h;
  std::memcpy(h.magic, kDataMagic, 8);
  copy_id(h.build, build_id);
  copy_id(h.unflushed_boot, unflushed_boot);
  std::string out;
  put(out, &h, sizeof h);
  return out;
}

CardsBytes cards_file(const Catalog& catalog, const std::vector<Placed>& at, const std::string& build_id,
                      const std::string& stamp, const std::string& copy_stamp, std::uint64_t data_used) {
  Pool pool;
  pool.reserve(pool_estimate(catalog));
  CardsHeader h{};
  std::memcpy(h.magic, kCardsMagic, 8);
  h.layout = kLayout;
  h.count = static_cast<std::uint32_t>(catalog.cards.size());
  copy_id(h.build, build_id);
  h.data_used = data_used;
  std::string folders = "\x1f";
  for (const std::string& id : catalog.folders) folders += id + "\x1f";
  h.folders = pool.add(folders);
  // Every card of one folder shares the strings of its place.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
  places.reserve(catalog.places.size());
  for (const Place& p : catalog.places) places.emplace_back(pool.add(p.titles_json), pool.add(p.ids_text));
  std::string records;
  records.reserve(catalog.cards.size() * sizeof(StoredCard));
  for (std::size_t i = 0; i < catalog.cards.size(); ++i) {
    const CatalogCard& card = catalog.cards[i];
    const Placed& p = at[i];
    StoredCard s;
    s.at = p;
    s.id = pool.add(card.id);
    s.key = pool.add(card.key);
    s.title = pool.add(card.title);
    s.rel = pool.add(card.rel);
    std::tie(s.ancestors, s.ancestor_ids) = places[card.place];
    h.data_live += p.bytes();
    put(records, &s, sizeof s);
  }
  h.stamp = pool.add(stamp);
  h.copy_stamp = pool.add(copy_stamp);
  h.pool_bytes = static_cast<std::uint32_t>(pool.bytes().size());
  CardsBytes out;
  put(out.header, &h, sizeof h);
  out.records = std::move(records);
  out.pool = pool.take();
  return out;
}

Status write_pieces(int fd, const std::vector<std::string_view>& pieces) {
  std::vector<iovec> batch;
  // One call for many pieces; what a short write left goes on piece by piece.
  auto flush_batch = [&]() -> Status {
    if (batch.empty()) return {};
    ssize_t done = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
    if (done < 0) return Error::sys(errno);
    std::size_t skip = static_cast<std::size_t>(done);
    for (const iovec& v : batch) {
      if (skip >= v.iov_len) {
        skip -= v.iov_len;
        continue;
      }
      const std::string_view rest(static_cast<const char*>(v.iov_base) + skip, v.iov_len - skip);
      skip = 0;
      if (Status s = tessomar_common::write_all(fd, rest); !s) return s;
    }
    batch.clear();
    return {};
  };
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    batch.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    if (batch.size() == IOV_MAX) {
      if (Status s = flush_batch(); !s) return s;
    }
  }
  return flush_batch();
}

Status replace_with(const tessomar_common::Folder& dir, const char* name, const std::vector<std::string_view>& pieces) {
  Result<tessomar_common::AtomicWriter> writer = tessomar_common::AtomicWriter::begin_in(dir.fd(), name);
  if (!writer) return std::move(writer).error();
  for (std::string_view piece : pieces) {
    if (Status s = writer->append(piece); !s) return s;
  }
  return writer->commit();
}

Status keep_tree_copy(const tessomar_common::Folder& dir, const tessomar_common::Folder& from, const MappedFile& tree) {
  // Writers hold the index lock, so the process id makes the name private; a file of that name
  // is what a killed process of the same id left.
  const std::string link = std::string(kTreeCopy) + "." + std::to_string(::getpid()) + ".link";
  ::unlinkat(dir.fd(), link.c_str(), 0);
  if (platform::hard_link_at(from.fd(), kTreeRecord, dir.fd(), link.c_str()) == 0) {
    struct stat st{};
    if (::fstatat(dir.fd(), link.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        std::pair<std::uint64_t, std::uint64_t>{st.st_ino, st.st_dev} == tree.identity() &&
        ::renameat(dir.fd(), link.c_str(), dir.fd(), kTreeCopy) == 0) {
      return {};
    }
    ::unlinkat(dir.fd(), link.c_str(), 0);
  }
  return dir.write(kTreeCopy, tree.bytes(), false);
}


}  // namespace tessomar_standin::lexical

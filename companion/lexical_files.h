#pragma once
// Internal to the lexical index (lexical_index.h): its four files, and what the index keeps of
// one card.
//
// `data.bin` only grows within one build: a header with the build's id and the boot that wrote
// the build unflushed, then the cards' texts and the signatures of cards read by updates. No
// lower-cased copy is kept: a card whose text has case is folded while it is matched, and only
// against a query that has case itself. A build from nothing writes the texts
// in runs of cards, in the order it found the files, with the bytes of any file the record does
// not name left unused; an update appends what it read again, signature and texts, behind what is
// in use and leaves the replaced pieces behind until so much is garbage that the next update
// builds from nothing.
//
// `cards.bin` is replaced whole by every update: a header (layout, build id, how much of data.bin
// is in use), one fixed record per card in tree order, and a pool of the records' strings, which
// ends with the folder ids and the stamps of tree.yaml and of its copy. A reader maps the files
// once; what they show never changes under it, because data.bin is written only past what the
// cards file it read uses, and the cards file is replaced by a rename; grams.bin is written only
// by a build, into its fresh folder.
//
// `tree.yaml` beside them is a copy of the tree record the cards file was made from: an update
// compares it with the record now, and when only fingerprints of cards changed it reads just those
// cards, without parsing the record.
//
// A card's signature is a bit set over the hashes of every character and of every pair of
// neighbouring characters of its folded text, two bits each. A card can hold a query only when
// every character and pair of the query has both its bits set; the text confirms the rest.
//
// `grams.bin` holds the signatures of the cards a build from nothing read, turned on their side:
// one row per bit, one bit per card (its column) in each row, every signature brought to the
// rows' width (a shorter one repeated, a longer one folded onto itself, which admits more but
// never rules out a card that holds the query). A query then reads only the rows of its own
// characters and pairs instead of a page of every card. Such cards keep no signature in data.bin;
// a card read again by an update has no column and keeps its own signature there.
//
// `posts.bin` holds, for the characters of the folded texts a build from nothing read that most
// cards hold, the cards that hold them and how many times each does. A query of such a character
// is then answered from its lists alone, exactly: a search that wants counts reads no text, and one that wants places reads
// only the texts it cuts snippets from. Written only by a build, into its fresh folder; a card
// read again by an update has no column and is searched in its text.
// The lists are written as the cards are read, in blocks of the same runs of cards whose texts go
// to data.bin together, so a build holds no more of them than of the texts: each card read has a
// slot, its place in the order the build read the files, and the table at the end turns slots
// into columns (or none, for a file the record does not name). A block lists only the characters
// most of its first few cards hold (PostsBlock::kDeciding): a character fewer cards hold
// is looked for as any query is, through the signatures, whose cost then follows the few cards
// that hold it, while a list of every character would cost the build a number for each character
// of each card and grow the index by a third of the texts.
// Layout: a header; the blocks; one entry per block (where it starts, its first slot and how many
// cards it holds); the column of every slot. A block is its number of cards and of characters, one
// entry per character in ascending order of character (the character and where its list ends),
// then the lists; each list is its cards in ascending slot, each as twice the slot's distance from
// the one before (the first from the block's first), plus 1 when the card holds the character more
// than once, followed then by the count less 2; numbers in 7-bit groups, low group first, high bit
// set on all but the last.
//
// Numbers are stored in the machine's own byte order: the index is never carried to another one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fd.h"
#include "common/folder.h"
#include "common/result.h"
#include "companion/index_catalog.h"

namespace tessomar_standin::lexical {

inline constexpr std::uint32_t kLayout = 9;
inline constexpr const char* kCardsFile = "cards.bin";
inline constexpr const char* kDataFile = "data.bin";
inline constexpr const char* kGramsFile = "grams.bin";
inline constexpr const char* kPostsFile = "posts.bin";
inline constexpr std::uint32_t kNoColumn = UINT32_MAX;
inline constexpr std::uint32_t kNotPosted = UINT32_MAX;
inline constexpr const char* kTreeCopy = "tree.yaml";
// The project's tree record itself, beside the index's folder.
inline constexpr const char* kTreeRecord = "tree.yaml";
inline constexpr std::size_t kBuildIdBytes = 40;  // a UUID in text, zero-padded

// Where a card's pieces were put in data.bin, and what its file was when they were read.
struct Placed {
  std::uint64_t signature_at = 0;
  std::uint64_t text_at = 0;
  // The card file's size, times and inode when its text was read, hashed (card_stamp); 0 when there
  // was no file. A search compares it with the file now before it answers with the card.
  std::uint64_t file_stamp = 0;
  std::uint32_t signature_bytes = 0;
  std::uint32_t body_bytes = 0;
  std::uint32_t column = kNoColumn;  // in grams.bin; with none, the signature is in data.bin
  std::uint32_t cased = 0;           // 1 when lower-casing changes the text
  std::uint64_t bytes() const { return std::uint64_t{signature_bytes} + body_bytes; }
};

// One card of cards.bin: where its pieces lie in data.bin, and its strings in the pool.
struct StoredCard {
  Placed at;
  // Offsets in the pool, each of a 32-bit length and the bytes.
  std::uint32_t id = 0;
  std::uint32_t key = 0;
  std::uint32_t title = 0;
  std::uint32_t ancestors = 0;     // the folder titles as a JSON array
  std::uint32_t ancestor_ids = 0;  // the folder ids between unit separators (Place::ids_text)
  std::uint32_t rel = 0;           // the recorded path
};

struct CardsHeader {
  char magic[8];
  std::uint32_t layout;
  std::uint32_t count;
  char build[kBuildIdBytes];
  std::uint64_t data_used;  // data.bin past this holds nothing in use
  std::uint64_t data_live;  // the bytes of data.bin the cards use
  std::uint32_t folders;     // pool offsets: every folder id between unit separators, led by one
  std::uint32_t stamp;       // the tree.yaml stamp (tree_stamp), then
  std::uint32_t copy_stamp;  // the stamp of the copy of tree.yaml, the pool's last string
  std::uint32_t pool_bytes;
};

struct DataHeader {
  char magic[8];
  char build[kBuildIdBytes];
  // The boot of the system that wrote the build's files without flushing them; zeros when they
  // were flushed. Such files are whole only while that boot lasts.
  char unflushed_boot[kBuildIdBytes];
};

struct GramsHeader {
  char magic[8];
  char build[kBuildIdBytes];
  std::uint32_t columns;  // cards
  std::uint32_t words;    // 64-bit words in each row
  std::uint32_t rows;     // bits of the signatures, a power of two
  std::uint32_t zero;
};

struct PostsHeader {
  char magic[8];
  char build[kBuildIdBytes];
  std::uint32_t columns;  // cards
  std::uint32_t slots;    // cards read
  std::uint64_t blocks;
  std::uint64_t directory_at;  // where the blocks' entries start
};

// One block's entry in posts.bin.
struct PostedBlock {
  std::uint64_t at;
  std::uint32_t first;  // slot
  std::uint32_t cards;
};

// A block's head, then its characters' entries.
struct PostsBlockHead {
  std::uint32_t cards;
  std::uint32_t chars;
};
struct PostedChar {
  std::uint32_t c;
  std::uint32_t end;  // of its list, from the start of the block's lists
};

// A file mapped read-only, unmapped when the value goes.
class MappedFile {
 public:
  // The file `name` of the open folder `dir` when it is a plain file (not a link) that is not
  // empty; none otherwise.
  static std::optional<MappedFile> open(int dir, const char* name);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view bytes() const { return {data_, size_}; }
  // Up to `n` bytes from `at`, copied into `buffer`: bytes read only once cost less copied than
  // touched through the map, where each page costs a fault the first time.
  std::string_view read(std::uint64_t at, std::size_t n, std::string& buffer) const;
  // The file's inode and device.
  std::pair<std::uint64_t, std::uint64_t> identity() const { return identity_; }

 private:
  MappedFile(tessomar_common::Fd fd, const char* data, std::size_t size, std::pair<std::uint64_t, std::uint64_t> identity)
      : fd_(std::move(fd)), data_(data), size_(size), identity_(identity) {}
  tessomar_common::Fd fd_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::pair<std::uint64_t, std::uint64_t> identity_;
};

// The files of an index as one reader sees them, checked for consistency when opened.
class IndexFiles {
 public:
  // None when the folder holds no index, or one that is damaged, of another layout, or caught in
  // the middle of a swap.
  static std::optional<IndexFiles> open(const tessomar_common::Folder& dir);

  std::size_t count() const { return header_.count; }
  StoredCard card(std::size_t i) const {
    StoredCard s;
    std::memcpy(&s, records_.data() + i * sizeof s, sizeof s);
    return s;
  }
  std::string_view cards_bytes() const { return cards_file_.bytes(); }
  std::string_view records() const { return records_; }
  std::string_view pool() const { return pool_; }
  const CardsHeader& header() const { return header_; }
  std::string_view text(std::uint32_t pool_offset) const;
  std::string_view signature(const StoredCard& c) const { return data(c.at.signature_at, c.at.signature_bytes); }
  std::string_view body(const StoredCard& c) const { return data(c.at.text_at, c.at.body_bytes); }
  // The card's text, read into `buffer`.
  std::string_view read_body(const StoredCard& c, std::string& buffer) const;
  // Of the 64 cards whose columns start at `64 * word`, those whose signature in grams.bin admits
  // every one of `grams`, as bits; all of them when there are no grams.
  std::uint64_t admitted(std::size_t word, const std::vector<std::uint64_t>& grams) const;
  // How many times the card of each column holds the folded character `c`, by column; 0 for every
  // card that does not, and kNotPosted for every card whose block lists no such character (fewer
  // than half its cards hold it) or whose list is damaged, and for every card read by an update.
  std::vector<std::uint32_t> posted(char32_t c) const;

 private:
  IndexFiles(MappedFile cards_file, MappedFile data_file, MappedFile grams_file, MappedFile posts_file)
      : cards_file_(std::move(cards_file)),
        data_file_(std::move(data_file)),
        grams_file_(std::move(grams_file)),
        posts_file_(std::move(posts_file)) {}
  std::string_view data(std::uint64_t at, std::uint64_t bytes) const {
    const std::string_view used = data_file_.bytes().substr(0, header_.data_used);
    return at > used.size() ? std::string_view() : used.substr(at, bytes);
  }
  bool check();

  MappedFile cards_file_;
  MappedFile data_file_;
  MappedFile grams_file_;
  MappedFile posts_file_;
  CardsHeader header_{};
  GramsHeader grams_{};
  PostsHeader posts_{};
  std::string_view post_blocks_;  // the file up to the blocks' entries
  std::string_view post_entries_;
  std::string_view post_columns_;
  const std::uint64_t* rows_ = nullptr;
  std::string_view records_;
  std::string_view pool_;
};

// A card's text as the index keeps it.
struct CardText {
  std::string body;  // the decoded text; empty when the card cannot be read
  std::string signature;
  std::uint64_t stamp = 0;  // card_stamp of the card file before it was read; 0 when there was none
  bool cased = false;       // lower-casing changes the text
  std::uint64_t data_bytes() const { return signature.size() + body.size(); }
};
// The folder of the card read last, kept open for the next card read through it: a build reads
// the cards of a folder one after another, and opening each one's folders again from the root cost
// as many opens as the card's own.
class CardFolder {
 public:
  // `rel` (empty for the root) opened below `root` as open_folder_below opens it, or the one kept.
  const tessomar_common::Result<tessomar_common::Fd>& open(const fs::path& root, std::string_view rel);

 private:
  std::string rel_;
  std::optional<tessomar_common::Result<tessomar_common::Fd>> fd_;
};

// Reads the card at the recorded path `rel`, its folders opened one by one without following a
// link (open_folder_below), as the walk reaches them, or kept open in `folder` from the card read
// before; a link at the card's own name is followed only into the project. A card that cannot be
// read has an empty text.
// With `posts`, the card's folded characters are counted into it as the text is walked.
class PostsBlock;
CardText read_card_text(const std::string& rel, const fs::path& root, CardFolder& folder, PostsBlock* posts = nullptr);
CardText read_card_text(const std::string& rel, const fs::path& root);

// Makes one block of posts.bin from the cards of a run, one card at a time; one per thread, kept
// for all the thread's runs, since the counts of the Basic Multilingual Plane lie in tables of
// their own. Every character of the block's first cards is
// counted; once they tell which characters the block lists, only those are.
class PostsBlock {
 public:
  PostsBlock() : counts_(kDirect, 0), holders_(kDirect, 0), slot_of_(kDirect, kNone) {}
  void add(char32_t c) {
    if (deciding_) [[unlikely]] {
      tally(c);
    } else if (c < kDirect) {
      if (const std::uint32_t s = slot_of_[c]; s != kNone) ++lists_[s].count;
    } else {
      for (List& list : lists_) list.count += list.c == c ? 1 : 0;
    }
  }
  // The characters added since the last card are the next card's.
  void end_card();
  // Appends the block of the cards so far (PostsBlockHead, entries, lists); the block is then empty.
  void take(std::string& out);

  // How many first cards of a block tell which characters it lists: those at least three in four
  // of them hold, which a character most cards hold passes in nearly every block, and one that
  // only many do in few.
  static constexpr std::uint32_t kDeciding = 16;

 private:
  static constexpr char32_t kDirect = 0x10000;
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct List {
    char32_t c = 0;
    std::uint32_t count = 0;  // in the card being counted
    std::uint32_t last = 0;   // the card the list took last
    std::string bytes;
  };
  void tally(char32_t c) {
    if (c < kDirect) {
      if (counts_[c]++ == 0) seen_.push_back(c);
    } else {
      auto it = std::find_if(others_.begin(), others_.end(), [c](const auto& p) { return p.first == c; });
      if (it == others_.end()) others_.emplace_back(c, 1);
      else ++it->second;
    }
  }
  std::uint32_t& holders_of(char32_t c);
  void post(List& list, std::uint32_t count) const;
  void decide();
  bool deciding_ = true;
  std::uint32_t cards_ = 0;
  // While deciding, the card being counted: its characters' counts, and which of them it has.
  std::vector<std::uint32_t> counts_;
  std::vector<char32_t> seen_;
  std::vector<std::pair<char32_t, std::uint32_t>> others_;
  // While deciding, the cards so far: each one's characters and counts, one after another, and
  // where each ends; how many of them hold each character, and the characters any of them holds.
  std::vector<std::pair<char32_t, std::uint32_t>> held_;
  std::vector<std::uint32_t> card_ends_;
  std::vector<std::uint32_t> holders_;
  std::vector<std::pair<char32_t, std::uint32_t>> other_holders_;
  std::vector<char32_t> chars_;
  // The lists, in ascending order of character, and the slot of each character of the table's reach
  // that has one.
  std::vector<List> lists_;
  std::vector<std::uint32_t> slot_of_;
};

// posts.bin's header, and the entries and slots' columns that end it (PostsHeader).
std::string posts_header(const std::string& build_id, std::uint32_t columns, std::uint32_t slots, std::uint64_t blocks,
                         std::uint64_t directory_at);
std::string posts_directory(const std::vector<PostedBlock>& blocks, const std::vector<std::uint32_t>& column_of_slot);

// The card file's size, times and inode, hashed, from its own metadata (a link's, not its target's),
// never 0; none when nothing stands at the path.
std::optional<std::uint64_t> card_stamp(const fs::path& root, const std::string& rel);
// The same, through the card's folder kept open in `folder` from the card stamped before (a walk
// of one name, not of the whole path); a folder that cannot be opened so is stamped by its path.
std::optional<std::uint64_t> card_stamp(const fs::path& root, const std::string& rel, CardFolder& folder);

// The hashes a card holding `folded_query` must have in its signature: of each character and each
// pair of neighbours, at most a fixed number of them. None for a query that is not valid UTF-8,
// which the signatures cannot rule out.
std::vector<std::uint64_t> query_grams(std::string_view folded_query);
// Whether a card of this signature may hold a query of these hashes; a signature of no valid size
// (a damaged record) admits every query, which the text then confirms.
bool may_hold(std::string_view signature, const std::vector<std::uint64_t>& grams);

Placed placed(const CardText& text, std::uint64_t signature_at, std::uint64_t text_at);

// The bytes of data.bin's header.
std::string data_header(const std::string& build_id, std::string_view unflushed_boot);

// grams.bin made from the signatures of a build's cards, 64 rows at a time.
class GramRows {
 public:
  // Rows as wide as the signature most cards fit in; `signatures` must outlive this.
  explicit GramRows(const std::vector<std::string_view>& signatures);
  std::string header(const std::string& build_id) const;
  std::size_t blocks() const { return header_.rows / 64; }
  std::uint64_t block_bytes() const { return std::uint64_t{64} * header_.words * 8; }
  // Rows [64 * block, 64 * block + 64), whole, as they follow one another in the file.
  void block(std::size_t block, std::vector<std::uint64_t>& out) const;

 private:
  // Bits [64 * block, 64 * block + 64) of a card's signature brought to the rows' width.
  std::uint64_t signature_word(std::string_view signature, std::size_t block) const;

  const std::vector<std::string_view>& signatures_;
  GramsHeader header_{};
};

// The bytes of cards.bin, in three pieces written one after another: joining them would only copy
// them once more.
struct CardsBytes {
  std::string header, records, pool;
  std::vector<std::string_view> pieces() const { return {header, records, pool}; }
};
// The bytes of cards.bin for `catalog`, whose card i lies in data.bin where `at[i]` says.
CardsBytes cards_file(const Catalog& catalog, const std::vector<Placed>& at, const std::string& build_id,
                      const std::string& stamp, const std::string& copy_stamp, std::uint64_t data_used);

// Writes `pieces` one after another from where the descriptor stands.
tessomar_common::Status write_pieces(int fd, const std::vector<std::string_view>& pieces);
// Replaces the file `name` of `dir` with `pieces` through a new file beside it and one rename,
// unflushed.
tessomar_common::Status replace_with(const tessomar_common::Folder& dir, const char* name,
                                     const std::vector<std::string_view>& pieces);

// Makes tree.yaml in the index folder `dir` the very file `tree` was mapped from, tree.yaml of the
// folder `from`: a hard link to it while it is still in place there (tree.yaml is replaced by a
// rename, never rewritten; the stamp kept in the cards file catches a rewrite), else a copy of its
// bytes.
tessomar_common::Status keep_tree_copy(const tessomar_common::Folder& dir, const tessomar_common::Folder& from,
                                       const MappedFile& tree);

// The lock below the project root held by whoever writes the index.
inline constexpr std::string_view kIndexLock = ".tessomar/search.lock";

}  // namespace tessomar_standin::lexical

#pragma once
// How large a file of each kind may be when someone else may have written it: a co-author, a sync
// client, a member of a room with write access to the relay. A larger one is refused unread
// (read_bounded in common/fs.h), so a sparse file that claims a hundred gigabytes costs nothing.
// Each bound lies far above what its kind holds in a real work, and low enough that reading a file
// up to it does no harm.

#include <cstdint>
#include <string_view>

namespace tessomar_common {

struct FileBound {
  std::uint64_t bytes = 0;
  std::string_view what;  // the kind, as the author's message names it
};

namespace file_bound {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A card's text, and whatever holds one (a card in the card trash, a card's text on the relay).
// A long novel is a few megabytes in all.
inline constexpr FileBound kCard{32 * kMiB, "卡片"};
// tree.yaml: the structure of a whole project, some 250 bytes per card, so some 250,000 cards at
// the bound. Its readers hold it several times over as they parse it (about ten times its size at
// the most), so the bound keeps a whole open under a gigabyte.
inline constexpr FileBound kTree{64 * kMiB, "结构文件 tree.yaml"};
// A file of a book the backup carries (an attachment as much as a card or a record).
inline constexpr FileBound kBookFile{256 * kMiB, "书稿里的文件"};
// project.yaml and the other short records of a project or a shared folder: an ignore file, the
// room pointer, a card's former place, a mark, a request or invite on the relay.
inline constexpr FileBound kRecord{1 * kMiB, "记录文件"};
// A list of every card or file of a book: the relay's index of a book, the deletion baseline, the
// search index's catalog, a backup's manifest.
inline constexpr FileBound kIndex{64 * kMiB, "书目"};
// The backup's catalog of an account's books.
inline constexpr FileBound kCatalog{16 * kMiB, "云端目录"};

}  // namespace file_bound

}  // namespace tessomar_common

#include "project/reconcile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "common/fd.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/parallel.h"
#include "common/prefault.h"
#include "platform/fs.h"

namespace tessomar_project::tree {

namespace {

using walk::FsNode;

// A card's content key: its fingerprint and size.
struct FpKey {
  const Fingerprint* sha256;
  std::uint64_t bytes;
  bool operator==(const FpKey& other) const { return *sha256 == *other.sha256 && bytes == other.bytes; }
};
struct FpHash {
  std::size_t operator()(const FpKey& k) const {
    return std::hash<std::string_view>{}(k.sha256->key()) ^ (k.bytes * 0x9e3779b97f4a7c15ULL);
  }
};

// A card's size-and-time key, for files that could not be scanned.
struct StKey {
  std::uint64_t bytes;
  std::uint64_t mtime;
  bool operator==(const StKey&) const = default;
};
struct StHash {
  std::size_t operator()(const StKey& k) const {
    return std::hash<std::uint64_t>{}(k.bytes * 0x9e3779b97f4a7c15ULL ^ k.mtime);
  }
};

// Walk nodes and records by position: four bytes each, since a large project keeps several lists
// of one per node for the length of a reconciliation.
using Index = std::uint32_t;
constexpr Index kNone = static_cast<Index>(-1);

// Walks of fewer nodes than this resolve, fill new records and order children on the calling
// thread: a thread costs more than it saves.
constexpr std::size_t kThreadedResolve = 4096;

// Walk nodes by path in one array of slots (open addressing): a hash map would cost an allocation
// per node, and a large project's open pays for each one in a page fault.
class PathIndex {
 public:
  explicit PathIndex(const std::vector<FsNode>& nodes) : nodes_(nodes) {
    std::size_t size = 16;
    while (size < nodes.size() * 2) size *= 2;
    slots_ = tessomar_common::filled(size, kNone);
    mask_ = size - 1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      Index& s = slots_[slot(nodes[i].rel)];
      if (s == kNone) s = i;
    }
  }

  // The walk index of the node at `rel`, or kNone.
  Index find(std::string_view rel) const { return slots_[slot(rel)]; }

 private:
  std::size_t slot(std::string_view rel) const {
    for (std::size_t s = std::hash<std::string_view>{}(rel) & mask_;; s = (s + 1) & mask_)
      if (slots_[s] == kNone || nodes_[slots_[s]].rel == rel) return s;
  }

  const std::vector<FsNode>& nodes_;
  std::vector<Index> slots_;
  std::size_t mask_ = 0;
};

// The results of one fetch's reads, each made in place by the thread that read it: made by the
// fetching thread, a large open's slots (11 MiB for 100,000 cards) held every read back. Their
// pages are only mapped ahead, in one call, since a page first written while eight threads fault
// at once costs over twice the CPU time of one mapped ahead. Every slot must be put exactly once
// before it is read or the batch is dropped.
class ReadBatch {
 public:
  using Slot = std::optional<format::LeafScan>;

  ReadBatch(std::size_t first, std::size_t count)
      : first_(first), count_(count), slots_(std::allocator<Slot>().allocate(count)) {
    tessomar_common::prefault(slots_, count * sizeof(Slot));
  }
  ReadBatch(ReadBatch&& other) noexcept
      : first_(other.first_), count_(std::exchange(other.count_, 0)), slots_(std::exchange(other.slots_, nullptr)) {}
  ReadBatch& operator=(ReadBatch&&) = delete;
  ~ReadBatch() {
    if (slots_ == nullptr) return;
    std::destroy_n(slots_, count_);
    std::allocator<Slot>().deallocate(slots_, count_);
  }

  // Whether the read numbered `at` (counted over all batches) is in this batch.
  bool holds(std::size_t at) const { return at >= first_ && at - first_ < count_; }
  void put(std::size_t k, Slot scan) { std::construct_at(slots_ + k, std::move(scan)); }
  Slot& operator[](std::size_t at) { return slots_[at - first_]; }
  const Slot& operator[](std::size_t at) const { return slots_[at - first_]; }
  std::size_t end() const { return first_ + count_; }

 private:
  std::size_t first_;
  std::size_t count_;
  Slot* slots_;
};

}  // namespace

class Reconciler {
 public:
  Reconciler(const fs::path& root, std::vector<FsNode>& nodes, TreeFile& tree, Rollback* rollback,
             const LeafScans& scans, bool reading_allowed, const std::function<void(std::string_view)>& on_file,
             const BuildEnv& env)
      : root_(root),
        nodes_(nodes),
        tree_(tree),
        rollback_(rollback),
        scans_(scans),
        reading_allowed_(reading_allowed),
        on_file_(on_file),
        env_(env),
        deadline_(env.now() + kCountBudget),
        record_of_(tessomar_common::filled(nodes.size(), kNone)),
        fetched_(nodes.size(), false),
        by_size_time_(nodes.size(), false) {
    if (!scans.empty()) supplied_.assign(nodes.size(), nullptr);
    records_.reserve(tree.nodes.size());
    for (std::size_t r = 0; r < tree.nodes.size(); ++r) records_.push_back(static_cast<Index>(r));
    node_of_.assign(records_.size(), kNone);
    on_disk_.assign(records_.size(), false);
  }

  // Fills `out`, whose walk nodes this reconciler was made with.
  void run(Resolved& out) {
    assign_ids();
    insert_fresh();
    std::vector<Index> parent = parents();
    by_rel_.reset();
    // The resolved map needs only the ids, which are settled by now: a large project builds it on
    // a second thread while the records are settled and ordered here. Neither side changes what
    // the other reads (ids, walk nodes, parents); new records only link in beside the old ones.
    auto policy = nodes_.size() >= kThreadedResolve ? std::launch::async : std::launch::deferred;
    auto resolved = std::async(policy, [&] { return resolve(parent); });
    // The child lists need the ids and the walk only, not the cards' contents: a new project's
    // are worked out while its cards are still being read.
    order_children(parent);
    settle_records();
    mark_lost();
    release_settling();
    out.resolved = resolved.get();
    out.changed = changed_;
  }

 private:
  // A record by its place in the record's nodes, which stays put from the new records' insertion on.
  NodeMap::value_type& entry(Index at) const { return tree_.nodes.begin()[at]; }

  // The lists only the settling reads go once it is done, before the resolved map is finished:
  // that map is the largest thing a reconciliation makes and may take their room.
  void release_settling() {
    std::vector<Index>().swap(node_of_);
    std::vector<const format::LeafScan*>().swap(supplied_);
    std::vector<ReadBatch>().swap(reads_);
    std::vector<Index>().swap(read_at_);
  }

  const std::string& id_of(std::size_t i) const {
    return entry(record_of_[i] != kNone ? records_[record_of_[i]] : fresh_at_[fresh_of_[i]]).first;
  }

  // The scan of walk node `i`: the supplied one, else this call's read; none when neither exists.
  const format::LeafScan* scanned(std::size_t i) const {
    if (!supplied_.empty() && supplied_[i]) return supplied_[i];
    if (read_at_.empty() || read_at_[i] == kNone) return nullptr;
    const ReadBatch::Slot& read = read_of(*this, i);
    return read ? &*read : nullptr;
  }

  // The read of walk node `i`, which has one.
  template <class Self>
  static auto read_of(Self& self, std::size_t i) -> decltype(self.reads_.front()[0]) {
    const std::size_t at = self.read_at_[i];
    for (auto& batch : self.reads_)
      if (batch.holds(at)) return batch[at];
    std::abort();
  }

  // Takes the supplied scans of the card files `which` (walk indexes), and reads the others when
  // allowed: the hooks in walk order on this thread, the reads on the pool. Each file once. With
  // `wait` false the reads go on in the background until the next fetch or wait_for_reads.
  void fetch(const std::vector<std::size_t>& which, bool wait = true) {
    wait_for_reads();
    std::vector<std::size_t> reads;
    reads.reserve(which.size());
    for (std::size_t i : which) {
      if (fetched_[i]) continue;
      fetched_[i] = true;
      const FsNode& n = nodes_[i];
      if (!scans_.empty()) {
        if (auto it = scans_.find(n.rel); it != scans_.end()) {
          supplied_[i] = &it->second;
          continue;
        }
      }
      if (!reading_allowed_) continue;
      // The path is made only for a hook or a system with placeholders: a new project's open
      // would make one per card for nothing.
      if (env_.on_read || platform::has_dataless_files()) {
        std::string abs = n.abs_in(root_.native());
        if (tessomar_common::is_cloud_placeholder(abs)) continue;
        if (env_.on_read) env_.on_read(abs);
      }
      reads.push_back(i);
    }
    if (reads.empty()) return;
    if (read_at_.empty()) read_at_ = tessomar_common::filled(nodes_.size(), kNone);
    const std::size_t first = reads_.empty() ? 0 : reads_.back().end();
    for (std::size_t k = 0; k < reads.size(); ++k) read_at_[reads[k]] = first + k;
    ReadBatch& batch = reads_.emplace_back(first, reads.size());
    // Each card is opened by name in its folder, opened once per run of its cards: a lookup of the
    // whole path per card cost the kernel more than the open itself.
    struct Plan {
      std::vector<std::size_t> reads;
      std::vector<walk::FolderRun> runs;
      std::string_view rel_of(const std::vector<FsNode>& nodes, std::size_t k) const { return nodes[reads[k]].rel; }
    };
    const std::size_t cores = tessomar_common::usable_cores();
    auto plan = std::make_shared<Plan>();
    plan->reads = std::move(reads);
    plan->runs = walk::folder_runs(
        plan->reads.size(), [&](std::size_t k) { return plan->rel_of(nodes_, k); }, cores);
    auto read_run = [this, &batch, plan](std::size_t r) {
      const std::vector<std::size_t>& reads = plan->reads;
      auto rel_of = [&](std::size_t k) { return plan->rel_of(nodes_, k); };
      const walk::FolderRun& run = plan->runs[r];
      std::string path = walk::abs_path(root_.native(), rel_of(run.first).substr(0, run.dir_len));
      // Opened from the root one folder at a time without following a link, so a folder swapped
      // for a link meanwhile never lends a card the text or the fingerprint of a file outside.
      tessomar_common::Result<tessomar_common::Fd> held =
          tessomar_common::open_folder_below(root_, rel_of(run.first).substr(0, run.dir_len));
      const tessomar_common::Fd dir = held ? std::move(*held) : tessomar_common::Fd();
      if (path.back() != '/') path.push_back('/');
      const std::size_t prefix = path.size();
      const std::size_t skip = run.dir_len == 0 ? 0 : run.dir_len + 1;
      for (std::size_t k = run.first; k < run.first + run.count; ++k) {
        path.resize(prefix);
        path.append(rel_of(k).substr(skip));
        const format::CardFile card{dir.get(), path.c_str() + prefix, path.c_str()};
        FsNode& n = nodes_[reads[k]];
        struct stat meta{};
        bool stated = false;
        // Without its folder held, the card is not read here: it is refused, or gone, below.
        std::optional<format::LeafScan> scan;
        if (dir.valid())
          scan = n.bytes ? format::scan_card(card, root_, false, nullptr, nullptr)
                         : format::scan_card(card, root_, false, &meta, &stated);
        if (stated) walk::stamp(n, meta);
        // What cannot be read as a card at all (a pipe or a link out of the project put in a
        // card's place) counts as unreadable, never by the figure of the file it replaced.
        if (!scan) scan = format::refused_scan(card.path, root_);
        batch.put(k, std::move(scan));
      }
    };
    if (wait) {
      tessomar_common::parallel_for(plan->runs.size(), cores, read_run);
    } else {
      // This thread has work of its own meanwhile and joins the reads when it waits for them: one
      // reading thread more would only take turns with it.
      pending_reads_.emplace(plan->runs.size(), cores - 1, read_run);
    }
  }

  // Waits for reads a fetch left going, reading beside them until none is left.
  void wait_for_reads() {
    if (!pending_reads_) return;
    pending_reads_->join();
    pending_reads_.reset();
  }

  // Whether a record not found at its path may still be matched by a card's content: only then do
  // the new ids wait for the reads.
  bool may_match_by_content(bool any_by_fingerprint) const {
    if (any_by_fingerprint) return true;
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const NodeMeta& m = entry(records_[r]).second;
      if (m.kind == NodeKind::file && !on_disk_[r] && m.bytes && *m.bytes != 0 && m.mtime) return true;
    }
    return false;
  }

  // The walk nodes by path. Made when first asked for: a new project asks only once its cards are
  // being read.
  const PathIndex& by_rel() {
    if (!by_rel_) by_rel_.emplace(nodes_);
    return *by_rel_;
  }

  void link(std::size_t node, std::size_t record) {
    record_of_[node] = record;
    node_of_[record] = node;
  }

  // The one record of `candidates` not yet given to a walk node, or kNone when there are more or
  // none.
  std::size_t sole_unused(const std::vector<std::size_t>& candidates) const {
    std::size_t found = kNone;
    for (std::size_t r : candidates) {
      if (node_of_[r] != kNone) continue;
      if (found != kNone) return kNone;
      found = r;
    }
    return found;
  }

  void assign_ids() {
    // By path: records in id order, so a path shared by several live records goes to the lowest.
    std::unordered_map<FpKey, std::vector<std::size_t>, FpHash> vanished_fp;
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const NodeMeta& m = entry(records_[r]).second;
      if (std::size_t at = by_rel().find(m.path); at != kNone) {
        on_disk_[r] = true;
        if (!m.lost && record_of_[at] == kNone) link(at, r);
      } else if (m.kind == NodeKind::file && m.sha256 && m.bytes) {
        vanished_fp[{&*m.sha256, *m.bytes}].push_back(r);
      }
    }

    std::vector<std::size_t> unmatched;
    unmatched.reserve(nodes_.size());  // room only: a current record's open touches none of it
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (record_of_[i] == kNone && !nodes_[i].is_dir) unmatched.push_back(i);
    // A new project (no record matches by content) gives out its ids while its cards are read.
    fetch(unmatched, may_match_by_content(!vanished_fp.empty()));
    std::unordered_map<FpKey, std::vector<std::size_t>, FpHash> new_fp;
    if (!vanished_fp.empty()) {
      for (std::size_t i : unmatched)
        if (const format::LeafScan* scan = scanned(i); scan && scan->sha256)
          new_fp[{&*scan->sha256, scan->bytes}].push_back(i);
    }
    for (const auto& [key, news] : new_fp) {
      if (news.size() != 1) continue;
      auto it = vanished_fp.find(key);
      if (it == vanished_fp.end()) continue;
      if (std::size_t r = sole_unused(it->second); r != kNone) link(news[0], r);
    }

    std::unordered_map<StKey, std::vector<std::size_t>, StHash> vanished_st;
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const NodeMeta& m = entry(records_[r]).second;
      if (m.kind == NodeKind::file && !on_disk_[r] && node_of_[r] == kNone && m.bytes && *m.bytes != 0 && m.mtime)
        vanished_st[{*m.bytes, *m.mtime}].push_back(r);
    }
    if (!vanished_st.empty()) {
      std::unordered_map<StKey, std::vector<std::size_t>, StHash> new_st;
      for (std::size_t i : unmatched) {
        const FsNode& n = nodes_[i];
        if (record_of_[i] != kNone || scanned(i) || !n.bytes || *n.bytes == 0 || !n.mtime) continue;
        new_st[{*n.bytes, *n.mtime}].push_back(i);
      }
      for (const auto& [key, news] : new_st) {
        if (news.size() != 1) continue;
        auto it = vanished_st.find(key);
        if (it == vanished_st.end()) continue;
        if (std::size_t r = sole_unused(it->second); r != kNone) {
          link(news[0], r);
          by_size_time_[news[0]] = true;
        }
      }
    }

    std::size_t fresh = 0;
    fresh_of_ = tessomar_common::filled(nodes_.size(), kNone);
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (record_of_[i] == kNone) fresh_of_[i] = fresh++;
    fresh_at_.resize(fresh);
  }

  // Gives every walk node without a record a new one under a fresh id. The ids are drawn in
  // increasing order, so the new records form one sorted run that goes into the record's nodes in
  // one pass, each record moved once. The ids then live once, as the map's keys; nothing else
  // inserts, so the records stay where they are put for the resolved map built beside the
  // settling.
  void insert_fresh() {
    if (fresh_at_.empty()) return;
    std::vector<Index> node_at;  // per fresh index: its walk node
    node_at.reserve(fresh_at_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (fresh_of_[i] != kNone) node_at.push_back(static_cast<Index>(i));
    std::vector<NodeMap::value_type> made;
    made.reserve(fresh_at_.size());
    std::vector<std::size_t> made_for;  // per new record: its fresh index
    made_for.reserve(fresh_at_.size());
    // A drawn id a record has already (or the draw before it) names that record instead.
    std::vector<std::pair<std::size_t, std::string>> taken;
    tessomar_common::uuids_v4_in_order(fresh_at_.size(), [&](std::size_t k, std::string id) {
      if (tree_.nodes.contains(id) || (!made.empty() && made.back().first == id)) {
        taken.emplace_back(k, std::move(id));
        return;
      }
      // What the walk tells of the node goes in now, beside a new project's reads; what its read
      // tells, once the reads are done (fill_fresh).
      const FsNode& n = nodes_[node_at[k]];
      NodeMeta& m = made.emplace_back(std::move(id), NodeMeta{}).second;
      m.path = n.rel;
      m.kind = n.is_dir ? NodeKind::folder : NodeKind::file;
      made_for.push_back(k);
    });
    const std::size_t stored = tree_.nodes.size();
    std::vector<std::size_t> where = tree_.nodes.insert_sorted(std::move(made));
    std::vector<bool> is_new(tree_.nodes.size(), false);
    for (std::size_t j = 0; j < where.size(); ++j) {
      fresh_at_[made_for[j]] = static_cast<Index>(where[j]);
      is_new[where[j]] = true;
    }
    for (const auto& [k, id] : taken)
      fresh_at_[k] = static_cast<Index>(tree_.nodes.find(id) - tree_.nodes.begin());
    // The stored records keep their order, in the places the new ones left.
    for (std::size_t at = 0, r = 0; r < stored; ++at)
      if (!is_new[at]) records_[r++] = static_cast<Index>(at);
    if (rollback_) rollback_->inserted_ = std::move(where);
    changed_ = true;
  }

  // Whether the card at walk index `i`, holding the record `m`, is to be described from a scan.
  bool wants_scan(std::size_t i, const NodeMeta& m) const {
    const FsNode& n = nodes_[i];
    // A file its permission bits now bar is read again even at its old size and time: the read
    // that refuses it makes the record say so, in place of the count it held.
    bool current = m.sha256 && m.bytes && m.mtime && n.bytes && n.mtime && *m.bytes == *n.bytes &&
                   *m.mtime == *n.mtime && !n.read_barred;
    bool supplied = !scans_.empty() && scans_.contains(n.rel);
    return by_size_time_[i] || fetched_[i] || supplied || !current;
  }

  // Sets a field of the record at `at` to `value`, noting the record's former value the first time
  // it changes.
  template <class Field, class Value>
  void set(Index at, bool& saved, Field NodeMeta::*field, Value&& value) {
    NodeMeta& m = entry(at).second;
    if (m.*field == value) return;
    changed_ = true;
    if (rollback_ && !saved) rollback_->replaced_.emplace_back(at, m);
    saved = true;
    m.*field = std::forward<Value>(value);
  }

  void settle_card(std::size_t i, Index it, bool& saved) {
    const FsNode& n = nodes_[i];
    set(it, saved, &NodeMeta::kind, NodeKind::file);
    if (wants_scan(i, entry(it).second)) {
      if (const format::LeafScan* scan = scanned(i)) {
        // This call's own reads are not needed once settled: their fingerprints move.
        if (!read_at_.empty() && read_at_[i] != kNone) {
          set(it, saved, &NodeMeta::sha256, std::move(read_of(*this, i)->sha256));
        } else {
          set(it, saved, &NodeMeta::sha256, scan->sha256);
        }
        set(it, saved, &NodeMeta::chars, scan->chars);
        set(it, saved, &NodeMeta::bytes, scan->bytes);
        set(it, saved, &NodeMeta::mtime, n.mtime);
      } else if (by_size_time_[i]) {
        // The recorded content belongs to a file that is not known to be this one.
        set(it, saved, &NodeMeta::sha256, std::nullopt);
        set(it, saved, &NodeMeta::chars, std::nullopt);
      }
    } else if (!entry(it).second.chars && reading_allowed_ && env_.now() < deadline_) {
      std::string abs = n.abs_in(root_.native());
      if (tessomar_common::is_cloud_placeholder(abs)) return;
      if (env_.on_read) env_.on_read(abs);
      if (auto scan = format::scan_card(abs, root_, false)) set(it, saved, &NodeMeta::chars, scan->chars);
    }
  }

  // Card files a walk that left the stating to the reads has not stated yet (a read that could not
  // open the file) are stated here, so that the record holds what a stating walk would have given.
  void state_unread_cards() {
    for (FsNode& n : nodes_) {
      if (n.is_dir || n.bytes) continue;
      struct stat meta{};
      if (::lstat(n.abs_in(root_.native()).c_str(), &meta) == 0) walk::stamp(n, meta);
    }
  }

  // Settles the record of every walk node in place, in walk order; new nodes get new records.
  void settle_records() {
    wait_for_reads();
    state_unread_cards();
    std::vector<std::size_t> to_scan;
    to_scan.reserve(nodes_.size());  // room only: an unchanged project touches none of it
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].is_dir) continue;
      if (record_of_[i] == kNone || wants_scan(i, entry(records_[record_of_[i]]).second)) to_scan.push_back(i);
    }
    fetch(to_scan);
    fill_fresh();

    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      if (record_of_[i] == kNone) {
        if (!n.is_dir && on_file_) on_file_(n.rel);
        continue;
      }
      Index it = records_[record_of_[i]];
      bool saved = false;
      set(it, saved, &NodeMeta::path, n.rel);
      set(it, saved, &NodeMeta::lost, false);
      if (n.is_dir) {
        set(it, saved, &NodeMeta::kind, NodeKind::folder);
        set(it, saved, &NodeMeta::sha256, std::nullopt);
        set(it, saved, &NodeMeta::bytes, std::nullopt);
        set(it, saved, &NodeMeta::mtime, std::nullopt);
        set(it, saved, &NodeMeta::chars, std::nullopt);
      } else {
        settle_card(i, it, saved);
        if (on_file_) on_file_(n.rel);
      }
    }
  }

  // Completes the new cards' records insert_fresh made from their reads: each is new, so it is
  // written without the comparing and noting a stored record needs, and nothing else writes it.
  // Only values are written, and no text: a few fixed-size fields per card take less than the
  // threads would cost to start. The resolved map built beside reads the keys and the walk.
  void fill_fresh() {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (record_of_[i] != kNone || nodes_[i].is_dir) continue;
      const format::LeafScan* scan = scanned(i);
      // A new card that cannot be read keeps its path and kind only, as one not read at all.
      if (!scan || !scan->sha256) continue;
      NodeMeta& m = entry(fresh_at_[fresh_of_[i]]).second;
      m.sha256 = scan->sha256;
      m.chars = scan->chars;
      m.bytes = scan->bytes;
      m.mtime = nodes_[i].mtime;
    }
  }

  // Records no walk node took stay, marked lost.
  void mark_lost() {
    for (std::size_t r = 0; r < records_.size(); ++r) {
      bool saved = false;
      if (node_of_[r] == kNone) set(records_[r], saved, &NodeMeta::lost, true);
    }
  }

  using OrderIt = OrderMap::iterator;

  // The ids of the walk nodes `kids` as a child list, or none when `stored` (end: there is none)
  // holds them already: an unchanged list costs no allocation.
  std::optional<std::vector<std::string>> changed_list(OrderIt stored, const std::vector<std::size_t>& kids) const {
    if (stored != tree_.order.end() &&
        std::equal(kids.begin(), kids.end(), stored->second.begin(), stored->second.end(),
                   [&](std::size_t i, const std::string& id) { return id_of(i) == id; }))
      return std::nullopt;
    std::vector<std::string> list;
    list.reserve(kids.size());
    for (std::size_t i : kids) list.push_back(id_of(i));
    return list;
  }

  // Puts `list` in place of the stored child list of `key` (end: there is none).
  void put_order(const std::string& key, OrderIt stored, std::vector<std::string> list) {
    changed_ = true;
    if (stored == tree_.order.end()) {
      auto it = tree_.order.emplace(key, std::move(list)).first;
      if (rollback_) rollback_->order_inserted_.push_back(it);
    } else {
      if (rollback_) rollback_->order_replaced_.emplace_back(stored, std::move(stored->second));
      stored->second = std::move(list);
    }
  }

  // The walk index of every walk node's folder, or the walk's size for the project root.
  std::vector<Index> parents() {
    std::vector<Index> parent = tessomar_common::filled(nodes_.size(), static_cast<Index>(nodes_.size()));
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      std::string_view up = walk::parent_part(n.rel);
      if (up.empty()) continue;
      if (std::size_t at = by_rel().find(up); at != kNone) parent[i] = at;
    }
    return parent;
  }

  ResolvedMap resolve(const std::vector<Index>& parent) const {
    return ResolvedMap(nodes_, [this](std::size_t i) { return std::string_view(id_of(i)); }, parent);
  }

  void order_children(const std::vector<Index>& parent) {
    const std::size_t root = nodes_.size();  // stands for "_root" among walk indexes
    const std::string root_id = kRootId;

    // All nodes grouped by parent (a counting sort, since parents are walk indexes), in walk order
    // within a group: only the children the stored order does not place are sorted, so an
    // unchanged project sorts nothing.
    std::vector<Index> start = tessomar_common::filled(nodes_.size() + 2, Index{0});  // group p is [start[p], start[p + 1])
    for (Index p : parent) ++start[p + 1];
    for (std::size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    std::vector<Index> grouped = tessomar_common::filled(nodes_.size(), Index{0});
    {
      std::vector<Index> next_at(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < nodes_.size(); ++i) grouped[next_at[parent[i]]++] = static_cast<Index>(i);
    }
    auto new_first = [&](std::size_t a, std::size_t b) {
      if (nodes_[a].is_dir != nodes_[b].is_dir) return nodes_[a].is_dir;  // folders first, then by path
      return nodes_[a].rel < nodes_[b].rel;
    };

    // Each folder's list is worked out on its own, on the pool for a large walk; the record's
    // lists are only read there and changed afterwards, here.
    std::vector<std::size_t> folders;  // parents that have children
    for (std::size_t p = 0; p <= root; ++p)
      if (start[p] != start[p + 1]) folders.push_back(p);
    auto key_of = [&](std::size_t p) -> const std::string& { return p == root ? root_id : id_of(p); };
    std::vector<OrderIt> stored(folders.size());
    std::vector<std::optional<std::vector<std::string>>> lists(folders.size());
    // Bytes: folders are placed on several threads.
    std::vector<unsigned char> placed = tessomar_common::filled(nodes_.size(), static_cast<unsigned char>(0));
    // While reads go on, the cores are theirs; this thread orders beside them.
    const std::size_t threads =
        nodes_.size() >= kThreadedResolve && !pending_reads_ ? tessomar_common::usable_cores() : 1;
    tessomar_common::parallel_for(folders.size(), threads, [&](std::size_t f) {
      const std::size_t p = folders[f], begin = start[p], end = start[p + 1];
      std::vector<std::size_t> kids;  // the folder's walk nodes in their order
      auto it = tree_.order.find(key_of(p));
      if (it != tree_.order.end()) {
        std::vector<std::pair<std::string_view, std::size_t>> by_id;  // the folder's ids, sorted
        for (std::size_t k = begin; k < end; ++k) by_id.emplace_back(id_of(grouped[k]), grouped[k]);
        std::sort(by_id.begin(), by_id.end());
        for (const std::string& id : it->second) {
          auto child = std::lower_bound(by_id.begin(), by_id.end(),
                                        std::pair<std::string_view, std::size_t>(id, 0));
          if (child == by_id.end() || child->first != id || placed[child->second]) continue;
          placed[child->second] = 1;
          kids.push_back(child->second);
        }
      }
      const std::size_t placed_count = kids.size();
      for (std::size_t k = begin; k < end; ++k)
        if (!placed[grouped[k]]) kids.push_back(grouped[k]);
      std::sort(kids.begin() + static_cast<std::ptrdiff_t>(placed_count), kids.end(), new_first);
      stored[f] = it;
      lists[f] = changed_list(it, kids);
    }, 8);
    std::unordered_set<std::string_view> keys;
    for (std::size_t f = 0; f < folders.size(); ++f) {
      const std::string& key = key_of(folders[f]);
      keys.insert(key);
      if (lists[f]) put_order(key, stored[f], std::move(*lists[f]));
    }
    // Lists of parents without children on disk go.
    for (auto it = tree_.order.begin(); it != tree_.order.end();) {
      auto next = std::next(it);
      if (!keys.contains(it->first)) {
        changed_ = true;
        if (rollback_) {
          rollback_->order_removed_.push_back(tree_.order.extract(it));
        } else {
          tree_.order.erase(it);
        }
      }
      it = next;
    }
  }

  const fs::path& root_;
  std::vector<FsNode>& nodes_;  // card files the walk did not state are stated as they are read
  TreeFile& tree_;
  Rollback* rollback_;
  const LeafScans& scans_;
  bool reading_allowed_;
  const std::function<void(std::string_view)>& on_file_;
  const BuildEnv& env_;
  std::chrono::steady_clock::time_point deadline_;
  bool changed_ = false;

  std::vector<Index> records_;    // stored, in id order: where each stands in the record's nodes
  std::vector<Index> record_of_;  // per walk node: its stored record, or kNone
  std::vector<Index> node_of_;    // per record: its walk node, or kNone
  std::vector<bool> on_disk_;     // per record: a walk node has its path
  std::vector<Index> fresh_of_;   // per walk node: index into fresh_at_, or kNone
  std::vector<Index> fresh_at_;   // where the new records stand, by fresh index
  std::vector<bool> fetched_;                            // per walk node: its scan was sought
  // Per walk node the supplied scan, kept only when scans are supplied.
  std::vector<const format::LeafScan*> supplied_;
  // This call's reads, and per walk node the index of its read or kNone: an open of a project
  // whose record is current reads nothing and so holds no room for a read per node.
  std::vector<ReadBatch> reads_;
  std::vector<Index> read_at_;
  std::optional<tessomar_common::BackgroundFor> pending_reads_;  // reads still going on, or none
  std::vector<bool> by_size_time_;  // per walk node: matched by size and time
  std::optional<PathIndex> by_rel_;  // made when first asked for, let go of once the parents are known
};

ResolvedMap::ResolvedMap(const std::vector<FsNode>& nodes, const std::function<std::string_view(std::size_t)>& id_of,
                         const std::vector<std::uint32_t>& parent)
    : nodes_(nodes.data()) {
  const std::size_t count = nodes.size();
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += id_of(i).size();
  ids_.reserve(total);
  tessomar_common::prefault(ids_.data(), total);
  id_end_.reserve(count);
  tessomar_common::prefault(id_end_.data(), count * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view id = id_of(i);
    ids_.insert(ids_.end(), id.begin(), id.end());
    id_end_.push_back(static_cast<std::uint32_t>(ids_.size()));
  }

  // A folder's id is held once as a string for all its children to name.
  std::vector<std::uint32_t> parent_at = tessomar_common::filled(count, kNone);  // per walk node: its id in parent_ids_
  parent_ids_.emplace_back(kRootId);
  folder_of_.reserve(count);
  tessomar_common::prefault(folder_of_.data(), count * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = parent[i];
    if (p == count) {
      folder_of_.push_back(0);
      continue;
    }
    if (parent_at[p] == kNone) {
      parent_at[p] = static_cast<std::uint32_t>(parent_ids_.size());
      parent_ids_.emplace_back(id_of(p));
    }
    folder_of_.push_back(parent_at[p]);
  }

  if (count == 0) return;
  std::size_t size = 16;
  while (size < count * 2) size *= 2;
  slots_ = tessomar_common::filled(size, kNone);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t& s = slots_[slot(id(i))];
    if (s == kNone) s = static_cast<std::uint32_t>(i);
  }
}

std::string_view ResolvedMap::id(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : id_end_[i - 1];
  return {ids_.data() + begin, id_end_[i] - begin};
}

ResolvedNode ResolvedMap::node(std::size_t i) const {
  const FsNode& n = nodes_[i];
  return {n.rel, parent_ids_[folder_of_[i]], n.body_file, n.is_dir};
}

std::size_t ResolvedMap::slot(std::string_view id) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = std::hash<std::string_view>{}(id) & mask;; s = (s + 1) & mask)
    if (slots_[s] == kNone || this->id(slots_[s]) == id) return s;
}

ResolvedMap::iterator ResolvedMap::find(std::string_view id) const {
  if (slots_.empty()) return end();
  const std::uint32_t at = slots_[slot(id)];
  return at == kNone ? end() : iterator(this, at);
}

ResolvedNode ResolvedMap::at(std::string_view id) const {
  iterator it = find(id);
  if (it == end()) throw std::out_of_range("no resolved node with this id");
  return (*it).second;
}

void Rollback::restore(TreeFile& tree) {
  for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) tree.nodes.begin()[it->first].second = std::move(it->second);
  tree.nodes.erase_positions(inserted_);
  for (auto& [it, list] : order_replaced_) it->second = std::move(list);
  for (OrderMap::iterator it : order_inserted_) tree.order.erase(it);
  for (OrderMap::node_type& node : order_removed_) tree.order.insert(std::move(node));
  *this = Rollback();
}

Resolved reconcile_into(const fs::path& root, std::vector<walk::FsNode> nodes, TreeFile& tree, Rollback* rollback,
                        const LeafScans& scans, bool reading_allowed,
                        const std::function<void(std::string_view rel)>& on_file, const BuildEnv& env) {
  Resolved out;
  out.nodes = std::move(nodes);
  Reconciler(root, out.nodes, tree, rollback, scans, reading_allowed, on_file, env).run(out);
  return out;
}

Built build_with(const fs::path& root, std::vector<walk::FsNode> nodes, TreeFile stored, const LeafScans& scans,
                 bool reading_allowed, const std::function<void(std::string_view rel)>& on_file,
                 const BuildEnv& env) {
  Built built;
  built.tree = std::move(stored);
  static_cast<Resolved&>(built) =
      reconcile_into(root, std::move(nodes), built.tree, nullptr, scans, reading_allowed, on_file, env);
  return built;
}

}  // namespace tessomar_project::tree

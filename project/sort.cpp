// Sorting the children of one folder and replacing its child order.

#include "project/sort.h"

#include <algorithm>
#include <unordered_set>

#include "common/fill.h"
#include "common/utf8.h"
#include "project/errors.h"
#include "project/newest_time.h"
#include "project/project.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
namespace utf8 = tessomar_common::utf8;

namespace sort {

namespace {

// Must accept exactly the characters take_digits takes. If it accepted more, a run could come back
// empty and compare_names would stop advancing.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

char32_t fold(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Compares two digit runs by value without converting them, so a run of any length cannot
// overflow. With leading zeros gone the longer run is the larger number (10 after 9), and runs of
// equal length compare digit by digit.
std::strong_ordering compare_runs(std::string_view a, std::string_view b) {
  // A run of zeros only has no other digit, so the search gives npos; min turns that into the
  // run's size and leaves an empty view. 0 and 000 then tie until the last step.
  std::string_view sa = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  std::string_view sb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (auto c = sa.size() <=> sb.size(); c != 0) return c;
  if (auto c = sa <=> sb; c != 0) return c;
  // Equal values: the run with more leading zeros comes later (a7 before a07).
  return a.size() <=> b.size();
}

}  // namespace

std::string_view take_digits(std::string_view& rest) {
  std::size_t n = 0;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  std::string_view run = rest.substr(0, n);
  rest.remove_prefix(n);
  return run;
}

// Walks both names in step, one character or one whole digit run at a time, and the first
// difference decides. That includes leading zeros: a7z comes before a07a, because the runs differ
// before z and a are reached. Names that differ only in ASCII case compare equal.
std::strong_ordering compare_names(std::string_view a, std::string_view b) {
  std::size_t pa = 0, pb = 0;
  while (pa < a.size() && pb < b.size()) {
    std::size_t na = pa, nb = pb;
    char32_t ca = utf8::next(a, na);
    char32_t cb = utf8::next(b, nb);
    if (is_digit(ca) && is_digit(cb)) {
      // The runs are cut from pa and pb, the start of the digits just decoded; na and nb already
      // stand one character past it.
      std::string_view ra = a.substr(pa), rb = b.substr(pb);
      std::string_view run_a = take_digits(ra), run_b = take_digits(rb);
      if (auto c = compare_runs(run_a, run_b); c != 0) return c;
      pa += run_a.size();
      pb += run_b.size();
      continue;
    }
    if (auto c = fold(ca) <=> fold(cb); c != 0) return c;
    pa = na;
    pb = nb;
  }
  // At most one name has characters left here, and that one comes later: card before card2.
  return (a.size() - pa == 0 ? 0 : 1) <=> (b.size() - pb == 0 ? 0 : 1);
}

std::strong_ordering compare_keys(const LevelKeys& keys, const std::string& a, const std::string& b, bool descending) {
  // Comparing 0 with an ordering turns it round: less becomes greater, and equal stays equal.
  auto reverse = [descending](std::strong_ordering c) { return descending ? 0 <=> c : c; };
  if (const auto* by_name = std::get_if<ByName>(&keys)) {
    // Static, so the references bound below to a missing id's key stay valid without copying the
    // keys that are found.
    static const std::pair<bool, std::string> kNone{false, {}};
    auto ka = by_name->keys.find(a), kb = by_name->keys.find(b);
    const auto& [fa, na] = ka == by_name->keys.end() ? kNone : ka->second;
    const auto& [fb, nb] = kb == by_name->keys.end() ? kNone : kb->second;
    // Returned without reverse, which keeps folders in front when descending too.
    if (fa != fb) return fa ? std::strong_ordering::less : std::strong_ordering::greater;
    return reverse(compare_names(na, nb));
  }
  const auto& by_time = std::get<ByTime>(keys);
  static const std::pair<bool, std::optional<std::uint64_t>> kNone{false, std::nullopt};
  auto ka = by_time.keys.find(a), kb = by_time.keys.find(b);
  const auto& [fa, ta] = ka == by_time.keys.end() ? kNone : ka->second;
  const auto& [fb, tb] = kb == by_time.keys.end() ? kNone : kb->second;
  if (fa != fb) return fa ? std::strong_ordering::less : std::strong_ordering::greater;
  // The cases with a missing time also bypass reverse, so untimed children stay behind timed ones
  // of their kind.
  if (ta && !tb) return std::strong_ordering::less;
  if (!ta && tb) return std::strong_ordering::greater;
  if (!ta && !tb) return std::strong_ordering::equal;
  return reverse(*ta <=> *tb);
}

}  // namespace sort

// What was resolved wins over the stored record, which serves only for an id that is not resolved.
// An id known to neither counts as a card.
bool Project::is_folder_node(const std::string& id) const {
  if (auto r = built_.resolved.find(id); r != built_.resolved.end()) return r->second.is_dir;
  if (auto m = tree_.nodes.find(id); m != tree_.nodes.end()) return m->second.kind == NodeKind::folder;
  return false;
}

// Looks in the same order as is_folder_node, so both sort modes put a child in the same group. A
// resolved node may have no record; display_title then gets a null meta and works from the path.
std::pair<bool, std::string> Project::name_key(const std::string& id) const {
  auto m = tree_.nodes.find(id);
  const NodeMeta* meta = m == tree_.nodes.end() ? nullptr : &m->second;
  if (auto r = built_.resolved.find(id); r != built_.resolved.end())
    return {r->second.is_dir, tree::display_title(meta, r->second.rel, r->second.is_dir)};
  if (meta) {
    bool folder = meta->kind == NodeKind::folder;
    return {folder, tree::display_title(meta, meta->path, folder)};
  }
  return {false, {}};
}

namespace {

// The order key of `parent`: "_root" for none, else a resolved node (checked by the caller).
std::string order_key(const std::optional<std::string>& parent) { return parent.value_or(kRootId); }

}  // namespace

Result<std::optional<std::vector<std::string>>> Project::sort_children(const std::optional<std::string>& parent,
                                                                      bool by_time, bool descending) {
  if (Status st = guard_structure_write(); !st) return std::move(st).error();
  std::string key = order_key(parent);
  if (parent) {
    auto r = built_.resolved.find(*parent);
    if (r == built_.resolved.end()) return errors::no_node();
    if (!r->second.is_dir) return Error::msg("这是一张卡，不是文件夹——没有可排的一层", ErrorKind::invalid);
  }
  auto entry = tree_.order.find(key);
  // A folder without a stored order gives an empty result, as does one already sorted further
  // down: success, with nothing written.
  if (entry == tree_.order.end()) return std::optional<std::vector<std::string>>();

  sort::LevelKeys keys;
  if (by_time) {
    // Built once for the whole tree before sorting, so the comparator only looks keys up.
    NewestTimeViews newest = newest_time_views(tree_);
    sort::ByTime k;
    for (const std::string& kid : entry->second) {
      auto t = newest.find(kid);
      k.keys[kid] = {is_folder_node(kid), t == newest.end() ? std::nullopt : t->second};
    }
    keys = std::move(k);
  } else {
    sort::ByName k;
    for (const std::string& kid : entry->second) k.keys[kid] = name_key(kid);
    keys = std::move(k);
  }

  std::vector<std::string> sorted = entry->second;
  // Stable, so children with equal keys keep their present order, in a descending sort as well.
  // The sort works on a copy, leaving the tree untouched until the commit.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    return sort::compare_keys(keys, a, b, descending) < 0;
  });
  if (sorted == entry->second) return std::optional<std::vector<std::string>>();
  // Copied before the commit replaces the list. The caller gets this former order back and can
  // pass it to set_order to restore it.
  std::vector<std::string> former = entry->second;
  if (Status st = commit_tree_edit([&](TreeFile& t) { t.order[key] = std::move(sorted); }); !st)
    return std::move(st).error();
  return std::optional(std::move(former));
}

// Treats `wanted` as a wish: the result holds exactly the ids the folder already lists, whatever
// the caller passes. Returns false, without writing, when that changes nothing.
Result<bool> Project::set_order(const std::optional<std::string>& parent, const std::vector<std::string>& wanted) {
  if (Status st = guard_structure_write(); !st) return std::move(st).error();
  std::string key = order_key(parent);
  if (parent && !built_.resolved.contains(*parent)) return errors::no_node();
  auto entry = tree_.order.find(key);
  if (entry == tree_.order.end()) return errors::no_order();

  const std::vector<std::string>& current = entry->second;
  std::unordered_set<std::string> children(current.begin(), current.end());
  std::vector<std::string> next;
  next.reserve(current.size());
  // Erasing an id as it is placed drops strangers and repeats, and the second pass appends the
  // children `wanted` left out in their current order. With current a, b, c and wanted c, x, c the
  // result is c, a, b.
  for (const auto* list : {&wanted, &current}) {
    for (const std::string& id : *list)
      if (children.erase(id) > 0) next.push_back(id);
  }
  if (next == current) return false;

  if (Status st = commit_tree_edit([&](TreeFile& t) { t.order[key] = std::move(next); }); !st)
    return std::move(st).error();
  return true;
}

}  // namespace tessomar_project

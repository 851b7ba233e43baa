/*
 * Sorts handed-over URL texts into paths and invitation links and holds them in g_pending, oldest
 * first, until they are taken. install_handler classifies a batch before enqueue_handed takes the
 * lock, and take_newest removes from the back. The functions that touch g_pending hold g_mu while
 * they do, so they must not call one another under it.
 */
#include "desktop/shell/open_urls.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "common/link_gate.h"
#include "common/utf8.h"

namespace open_urls {

namespace {

std::mutex g_mu;
std::vector<HandedItem> g_pending;

std::optional<HandedItem> classify_one(std::string_view url) {
  if (std::optional<std::filesystem::path> file = tessomar_common::link_gate::file_path(url)) {
    std::string path = tessomar_common::utf8::lossy(file->native());
    const bool control = std::any_of(path.begin(), path.end(), [](char c) {
      // Where char is signed, UTF-8 bytes above 0x7F are negative and would otherwise compare as
      // below 0x20.
      const auto u = static_cast<unsigned char>(c);
      return u < 0x20 || u == 0x7F;
    });
    if (control) return std::nullopt;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (!path.empty()) return HandedItem{HandedItem::Kind::path, path};
  }
  // The prefix is 16 characters long, so 17 demands at least one character after it.
  if (url.size() >= 17 && url.size() <= 4096 && url.starts_with("tessomar://join/")) {
    return HandedItem{HandedItem::Kind::link, std::string(url)};
  }
  return std::nullopt;
}

}  // namespace

std::vector<HandedItem> classify(const std::vector<std::string>& urls) {
  std::vector<HandedItem> items;
  for (const std::string& url : urls) {
    if (auto item = classify_one(url)) items.push_back(std::move(*item));
  }
  return items;
}

void enqueue_handed(const std::vector<HandedItem>& items) {
  if (items.empty()) return;
  std::lock_guard lock(g_mu);
  g_pending.insert(g_pending.end(), items.begin(), items.end());
  if (g_pending.size() > kKeep) {
    g_pending.erase(g_pending.begin(), g_pending.end() - static_cast<std::ptrdiff_t>(kKeep));
  }
}

void install_handler(const std::vector<std::string>& urls) { enqueue_handed(classify(urls)); }

void put_link_back(const std::string& link) {
  std::lock_guard lock(g_mu);
  g_pending.insert(g_pending.begin(), HandedItem{HandedItem::Kind::link, link});
  // Cuts from the back, because dropping the oldest would remove the link just put at the head.
  if (g_pending.size() > kKeep) g_pending.resize(kKeep);
}

void forget_pending() {
  std::lock_guard lock(g_mu);
  g_pending.clear();
}

bool has_pending() {
  std::lock_guard lock(g_mu);
  return !g_pending.empty();
}

std::optional<HandedItem> take_newest() {
  std::lock_guard lock(g_mu);
  if (g_pending.empty()) return std::nullopt;
  HandedItem newest = std::move(g_pending.back());
  g_pending.pop_back();
  // For path A, link B, path C, link D this returns D and keeps C; searching from the back finds C
  // before A.
  auto other = std::find_if(g_pending.rbegin(), g_pending.rend(),
                            [&newest](const HandedItem& item) { return item.kind != newest.kind; });
  std::vector<HandedItem> kept;
  if (other != g_pending.rend()) kept.push_back(std::move(*other));
  g_pending = std::move(kept);
  return newest;
}

std::vector<HandedItem> pending() {
  std::lock_guard lock(g_mu);
  return g_pending;
}

}  // namespace open_urls

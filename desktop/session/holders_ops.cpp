// Which cards hold a query in their text, asked of the project's search index off the window's
// thread; only the newest query is searched for, and a few answers are kept for the list they were
// found in.

#include <algorithm>
#include <chrono>

#include "desktop/app/app.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::session {

namespace {

using namespace std::chrono_literals;

// A few queries typed back and forth, and the filter's beside a palette's.
constexpr std::size_t kKeptAnswers = 4;
// An index missing altogether is built by the call first.
constexpr auto kIndexFindLimit = 120s;

}  // namespace

Session::Holders Session::cards_holding(const std::string& lowered) const {
  const HoldersFor now{lowered, state_.list_revision, state_.open_generation};
  Holders out;
  for (const HeldAnswer& answer : answers_) {
    if (answer.key == now) return {answer.found, true};
    if (!out.found && answer.key.query == lowered && answer.key.open_generation == now.open_generation) {
      out.found = answer.found;
    }
  }
  // The holders are asked for from const code; asking for them is part of finding them, as
  // keeping them is.
  if (holders_asked_ != now) const_cast<Session*>(this)->ask_holders(now);
  return out;
}

void Session::ask_holders(const HoldersFor& key) {
  if (holders_cancel_) holders_cancel_->store(true);
  holders_cancel_ = std::make_shared<std::atomic<bool>>(false);
  holders_asked_ = key;
  std::optional<jobs::Args> args;
  if (project()) {
    // A project open read-only, or whose tree.yaml cannot be written, leaves tree.yaml behind the
    // folder; without the watch a change on disk reaches neither.
    const bool followed = !project()->read_only() && !project()->tree_unusable() && state_.watch.watcher.has_value();
    args = data::index_find_args(project()->root(), key.query, followed);
  }
  const std::shared_ptr<data::ListReaders> readers = state_.list_readers;
  app().run_in_background(
      [args = std::move(args), cancel = holders_cancel_, readers, asked_at = readers->changes(), cards = &state_.list,
       query = key.query]() -> std::shared_ptr<const data::TextHolders> {
        std::optional<data::IndexFound> index;
        if (args) {
          const Fallible<std::string> answer = jobs::capture(*args, {.limit = kIndexFindLimit, .cancel = cancel});
          if (answer) index = data::read_index_found(*answer);
        }
        const data::ListReaders::Read read(*readers, asked_at);
        if (!read.still() || cancel->load()) return nullptr;
        std::optional<data::HolderList> found = data::find_holders(*cards, index, query, [&] { return read.still() && !cancel->load(); });
        // The set of a large answer is made here, off the window's thread.
        if (!found) return nullptr;
        return std::make_shared<const data::TextHolders>(std::move(*found));
      },
      [this, key](App&, std::shared_ptr<const data::TextHolders> found) {
        take_holders(key, std::move(found));
      });
}

void Session::take_holders(const HoldersFor& key, std::shared_ptr<const data::TextHolders> found) {
  if (holders_asked_ != key) return;
  holders_asked_.reset();
  // Stopped by a change of the list: the next pass asks again for the list as it is now.
  if (found) {
    std::erase_if(answers_, [&](const HeldAnswer& a) {
      return a.key.query == key.query || a.key.open_generation != key.open_generation;
    });
    answers_.push_front({key, std::move(found)});
    if (answers_.size() > kKeptAnswers) answers_.pop_back();
    holders_revision_ += 1;
  }
  app().notify();
}

}  // namespace tessomar_desktop::session

// Installing a fresh card list; every feature then drops what pointed to cards gone.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::session {

namespace {

// The card menu and the status menu close when their card is gone.
void close_if_gone(shell::Shell& window_shell, const std::unordered_set<std::string>& ids) {
  const CardMenu* card_menu = window_shell.menus().get<CardMenu>();
  const StatusMenu* status_menu = window_shell.menus().get<StatusMenu>();
  if ((card_menu && card_menu->target && !ids.count(*card_menu->target)) ||
      (status_menu && !ids.count(status_menu->card_id))) {
    window_shell.close_popups();
  }
}

}  // namespace

void Session::hold_texts_again(std::vector<Card>& fresh, const data::CardTexts& texts) const {
  std::unordered_map<std::string_view, const tessomar_common::SharedText*> held;
  for (const Card& c : state_.list) {
    if (!c.body.empty()) held.emplace(c.id, &c.body);
  }
  if (held.empty()) return;
  const SessionState::WrittenBody* written = state_.written_body ? &*state_.written_body : nullptr;
  for (Card& c : fresh) {
    if (!c.body.empty()) continue;
    const auto found = held.find(c.id);
    if (found == held.end()) continue;
    // The rescan after the application's own save finds the file as that save wrote it: the
    // text held is the file's, and a long card is not read back after every save.
    if (written != nullptr && written->id == c.id && texts.recorded(c.id) == written->fingerprint) {
      c.body = *found->second;
    } else {
      // Any other held text is taken through the new sources, since the file may have changed
      // since it was read.
      c.body = texts.text(c.id);
    }
  }
}

void Session::reload_with_cards(std::vector<Card> fresh) {
  if (!state_.project) return;
  auto texts = std::make_shared<data::CardTexts>(TextSources(*state_.project));
  hold_texts_again(fresh, *texts);
  replace_list(std::move(fresh), std::move(texts));
}

void Session::replace_list(std::vector<Card> fresh, std::shared_ptr<data::CardTexts> texts) {
  App& a = app();
  // Here and in the two functions that take a body, the list changes only after this call.
  state_.list_readers->hold_still();
  std::vector<Card> replaced = std::exchange(state_.list, std::move(fresh));
  state_.list_revision += 1;
  state_.texts = std::move(texts);
  // The registry keeps raw addresses of the list's cards, so the new storage is registered before
  // a feature can ask text_of about a card in it.
  data::use_texts(this, state_.list, state_.texts);

  std::unordered_set<std::string> ids;
  ids.reserve(state_.list.size());
  for (const Card& c : state_.list) ids.insert(c.id);
  close_if_gone(a.shell(), ids);

  // The old cards live in this local vector until the function returns, so replaced_card can find
  // them while on_cards_replaced runs; the pointer is cleared before the vector goes.
  replaced_list_ = &replaced;
  a.tell(&Feature::on_cards_replaced);
  replaced_list_ = nullptr;
}

void Session::reload() {
  if (!state_.project) return;
  reload_with_cards(state_.project->list_cards(tessomar_project::Project::Bodies::skip));
}

const Card* Session::card(const std::string& id) const {
  return state_.list_index.find(state_.list, state_.list_revision, id);
}

tessomar_common::SharedText Session::text_of(const Card& card) const { return data::text_of(card); }

// Null outside on_cards_replaced; a pointer it gives must not be kept past that call.
const Card* Session::replaced_card(const std::string& id) const {
  if (replaced_list_ == nullptr) return nullptr;
  auto found = std::find_if(replaced_list_->begin(), replaced_list_->end(), [&id](const Card& c) { return c.id == id; });
  return found == replaced_list_->end() ? nullptr : &*found;
}

// Hands back the text it replaces; an id not in the list changes nothing and gives an empty text.
tessomar_common::SharedText Session::take_written_body(const std::string& id, tessomar_common::SharedText stored,
                                                       const std::optional<std::string>& fingerprint) {
  auto listed = std::find_if(state_.list.begin(), state_.list.end(), [&id](const Card& c) { return c.id == id; });
  if (listed == state_.list.end()) return {};
  state_.list_readers->hold_still();
  // One save is remembered at a time: after saves of A and then B, only B can skip the read in
  // hold_texts_again. A save with empty text or no fingerprint drops the record if it is for the
  // same card.
  if (fingerprint && !stored.empty()) {
    state_.written_body = SessionState::WrittenBody{id, tessomar_project::Fingerprint(*fingerprint)};
  } else if (state_.written_body && state_.written_body->id == id) {
    state_.written_body.reset();
  }
  tessomar_common::SharedText old = std::exchange(listed->body, std::move(stored));
  state_.list_revision += 1;
  state_.list_index.texts_changed(state_.list, state_.list_revision);
  return old;
}

void Session::take_read_body(const std::string& id, const tessomar_common::SharedText& text) {
  auto listed = std::find_if(state_.list.begin(), state_.list.end(), [&id](const Card& c) { return c.id == id; });
  // A body already held is left alone, so a read that ends late cannot overwrite a newer text.
  if (listed == state_.list.end() || !listed->body.empty()) return;
  state_.list_readers->hold_still();
  listed->body = text;
  state_.list_revision += 1;
  state_.list_index.texts_changed(state_.list, state_.list_revision);
}

}  // namespace tessomar_desktop::session

#pragma once
// A text that many holders keep without a copy each: a copy of a SharedText shares the stored
// characters, which never change once stored. Giving a holder another text (assigning) replaces
// its share and leaves the others' as they were, so it reads like a std::string held by value.
// The sharing is safe across threads; one SharedText object is not (like a std::string).

#include <concepts>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tessomar_common {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, both ways: it stands where a std::string did.
  SharedText(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}
  // Shares a text already held elsewhere.
  explicit SharedText(std::shared_ptr<const std::string> text) : text_(text && !text->empty() ? std::move(text) : nullptr) {}
  // The stored text, for a holder that keeps it as a plain shared string; null for the empty text.
  const std::shared_ptr<const std::string>& shared() const { return text_; }

  const std::string& str() const { return text_ ? *text_ : empty_text(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  std::string_view view() const { return str(); }

  bool empty() const { return !text_; }
  std::size_t size() const { return text_ ? text_->size() : 0; }
  const char* data() const { return str().data(); }
  void clear() { text_.reset(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.view() == b.view();
  }
  template <class T>
    requires(!std::same_as<T, SharedText> && std::convertible_to<const T&, std::string_view>)
  friend bool operator==(const SharedText& a, const T& b) {
    return a.view() == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.view(); }

 private:
  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }

  // Null for the empty text, so that the many empty texts of a listing take no storage.
  std::shared_ptr<const std::string> text_;
};

}  // namespace tessomar_common

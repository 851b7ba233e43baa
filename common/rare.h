/*
 * Keeps an optional value behind a std::unique_ptr, where a null pointer means empty. Conversions
 * to and from std::optional copy or move the value itself, so the two never share an object.
 */
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessomar_common {

// An optional value that most holders leave empty, held out of line: empty, it costs one pointer
// instead of the room of the value, which a large project would pay once per card or folder. It
// reads and assigns like std::optional, and copies deeply.
template <class T>
class Rare {
 public:
  Rare() = default;
  Rare(std::nullopt_t) {}
  // Without these exclusions a non-const Rare would match this template better than the copy
  // constructor, and nullopt or an optional could be taken for a value.
  template <class U = T>
    requires(!std::same_as<std::remove_cvref_t<U>, Rare> && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>> && std::constructible_from<T, U &&>)
  Rare(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
  Rare(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  Rare(std::optional<T>&& value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  Rare(const Rare& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  // The source is left empty, unlike a moved-from std::optional, which still holds a moved-from
  // value.
  Rare(Rare&&) noexcept = default;
  Rare& operator=(const Rare& other) {
    // The copy is complete before the old value goes, so a throwing copy leaves this holder
    // unchanged.
    if (this != &other) *this = Rare(other);
    return *this;
  }
  Rare& operator=(Rare&&) noexcept = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // Unchecked: the holder must not be empty. value() is the access that throws instead.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  void reset() { value_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    // The new value is built before the old one is destroyed, so the arguments may refer to the
    // current value; references to it dangle afterwards.
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  bool operator==(const Rare& other) const {
    // Two empty holders are equal; the first test also ensures that both pointers are set before
    // they are followed.
    return has_value() == other.has_value() && (!value_ || *value_ == *other.value_);
  }
  bool operator==(std::nullopt_t) const { return !has_value(); }
  bool operator==(const std::optional<T>& other) const {
    return has_value() == other.has_value() && (!value_ || *value_ == *other);
  }
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Rare> && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>>)
  bool operator==(const U& other) const
    requires requires(const T& t) { t == other; }
  {
    return value_ && *value_ == other;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace tessomar_common

#pragma once
// What a feature asks of, or tells to, the features above it without knowing them. The lower
// feature holds the request or the listeners and names them for what it asks or tells; the higher
// feature answers or listens from its own folder, once every feature is built
// (`Feature::add_to_window`), so the composition root connects none of them.

#include <functional>
#include <utility>
#include <vector>

namespace tessomar_desktop {

template <class Signature>
class Request;

// A question one feature above answers. Asked before anyone answered it (a window being built),
// it answers what `R{}` says: false, none, nothing done.
template <class R, class... Args>
class Request<R(Args...)> {
 public:
  // The feature that carries it out answers it; a later answer replaces an earlier one.
  void answer(std::function<R(Args...)> by) { by_ = std::move(by); }
  // Whether a feature answers it, for the asker that keeps what it asked about when none does.
  bool answered() const { return static_cast<bool>(by_); }
  R operator()(Args... args) const {
    if (!by_) return R();
    return by_(std::forward<Args>(args)...);
  }

 private:
  std::function<R(Args...)> by_;
};

// An event that the features above follow, each told in the order it began to listen (the
// features in their declared order).
template <class... Args>
class Listeners {
 public:
  void listen(std::function<void(const Args&...)> to) { to_.push_back(std::move(to)); }
  void tell(const Args&... args) const {
    for (const auto& to : to_) to(args...);
  }

 private:
  std::vector<std::function<void(const Args&...)>> to_;
};

}  // namespace tessomar_desktop

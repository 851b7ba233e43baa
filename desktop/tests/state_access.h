#pragma once
// Tests set a feature's state directly to stage a case; the application itself changes it only
// through the feature's operations. Every feature befriends `StateAccess` for this. A writable state
// handed out here counts as changed, as an operation's change would.

#include <type_traits>

#include "desktop/app/feature.h"

namespace tessomar_desktop::test_access {

struct StateAccess {
  template <class F>
  static auto& of(F& feature) {
    if constexpr (!std::is_const_v<F>) ++static_cast<Feature&>(feature).revision_;
    return feature.state_;
  }
  template <class A>
  static auto& toast_of(A& app) {
    return app.toast_;
  }
};

}  // namespace tessomar_desktop::test_access

namespace tsm_desktop_test {

// The writable state of `feature`, for a test to stage a case. A state that counts its changes
// counts one, as the feature's own operations do, so the views draw what the test stages.
template <class F>
auto& state_of(F& feature) {
  auto& state = tessomar_desktop::test_access::StateAccess::of(feature);
  if constexpr (requires { state.changes += 1; }) state.changes += 1;
  return state;
}

// The writable toast of `app`, for a test to stage one.
template <class A>
auto& toast_of(A& app) {
  return tessomar_desktop::test_access::StateAccess::toast_of(app);
}

}  // namespace tsm_desktop_test

#pragma once
// The self-update: the release found and the build staged for installing.

#include "desktop/app/feature.h"
#include "desktop/update/update_state.h"

namespace tessomar_desktop::update {

class Update : public Feature {
 public:
  explicit Update(App& app) : Feature(app) {}

  const UpdateState& state() const { return state_; }

 private:
  friend struct test_access::StateAccess;

  UpdateState state_;
};

}  // namespace tessomar_desktop::update

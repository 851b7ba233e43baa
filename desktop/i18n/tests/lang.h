#pragma once
// Sets the interface language for a test and restores it afterwards.

#include "desktop/i18n/i18n.h"

namespace tsm_i18n_test {

class Lang {
 public:
  explicit Lang(bool en) : saved_(i18n::EN.exchange(en)) {}
  ~Lang() { i18n::EN = saved_; }
  Lang(const Lang&) = delete;
  Lang& operator=(const Lang&) = delete;

 private:
  bool saved_;
};

}  // namespace tsm_i18n_test

#pragma once

#include <gtest/gtest.h>

#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik::testing {

// The library's bundle is made once per process from the resources directory
// of that moment. Fixtures that point the directory at a scratch Config list
// (the backend fixtures' has no images) must not be the first to use it, so
// each interface suite registers this to make it from the real resources
// before any test runs.
class FrameworkBundleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    platform::RunState::renew();
    (void)frameworkBundle();
  }
};

}  // namespace talvik::testing

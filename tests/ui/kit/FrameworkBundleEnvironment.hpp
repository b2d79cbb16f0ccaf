#pragma once

#include <gtest/gtest.h>

#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"

namespace talvik::testing {

// The library's bundle is made once per process from the resources directory
// of that moment. Fixtures that point the directory elsewhere must not be the
// first to use it, so it is made from the real resources before any test runs.
class FrameworkBundleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ResourceBundle::resetForTesting();
    (void)frameworkBundle();
  }
};

}  // namespace talvik::testing

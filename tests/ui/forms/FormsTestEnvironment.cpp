#include <gtest/gtest.h>

#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"

namespace talvik::testing {
namespace {

// The library's bundle is made once per process, from the real resources.
class FormsBundleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ResourceBundle::resetForTesting();
    (void)frameworkBundle();
  }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new FormsBundleEnvironment);

}  // namespace
}  // namespace talvik::testing

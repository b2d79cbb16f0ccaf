/*
 * Checks how EnvironmentKit works out the kind of distribution from facts the tests set, and that
 * the name is kept once it has been read.
 */
#include <gtest/gtest.h>

#include "Talvik/core/EnvironmentKit.hpp"
#include "tests/support/FreshRunState.hpp"

using namespace talvik;

namespace {

class EnvironmentKitTest : public ::testing::Test {
protected:
  talvik::testing::FreshRunState freshRun;
};

TEST_F(EnvironmentKitTest, DistributionFollowsProfileAndReceipt) {
  struct Case {
    bool profile;
    bool sandbox;
    const char* name;
  };
  for (auto c : {Case{true, false, "adhoc"}, Case{false, true, "testflight"}, Case{false, false, "appStore"}}) {
    // Without a new run state, the name read in the first row would be kept for the others.
    platform::RunState::renew();
    EnvironmentKit::setHasEmbeddedMobileProvision(c.profile);
    EnvironmentKit::setIsAppStoreReceiptSandbox(c.sandbox);
    EXPECT_EQ(EnvironmentKit::isAdHoc(), c.profile) << c.name;
    // The receipt counts only when there is no embedded profile, and the App Store is what remains
    // when neither is set.
    EXPECT_EQ(EnvironmentKit::isTestflight(), !c.profile && c.sandbox) << c.name;
    EXPECT_EQ(EnvironmentKit::isAppStore(), !c.profile && !c.sandbox) << c.name;
    EXPECT_EQ(EnvironmentKit::environmentName(), c.name);
  }
}

TEST_F(EnvironmentKitTest, SimulatorSetFirstFeedsDebugAndTheNameIsKept) {
  EnvironmentKit::setIsSimulator(true);
  EXPECT_TRUE(EnvironmentKit::isDebug());
  EXPECT_EQ(EnvironmentKit::environmentName(), "simulator");
  // Switching the simulator off after the name was read no longer changes it.
  EnvironmentKit::setIsSimulator(false);
  EXPECT_EQ(EnvironmentKit::environmentName(), "simulator");
}

TEST_F(EnvironmentKitTest, ExecuteHelpersRunTheMatchingBlock) {
  EnvironmentKit::setIsAppStore(true);
  std::string ran;
  EnvironmentKit::executeIfAppStore([&] { ran += "a"; });
  EnvironmentKit::executeIfNotAppStore([&] { ran += "n"; });
  // In the App Store the second block runs, which adds the "s" after the "a".
  EnvironmentKit::executeWithNotAppStore([&] { ran += "x"; }, [&] { ran += "s"; });
  EXPECT_EQ(ran, "as");
}

}  // namespace

/*
 * Checks how the presenter follows the device's network state through a path monitor whose
 * statuses the tests control. Two routes lead to the offline banner: a check one second after the
 * start, based on the initial status, and every change the monitor reports later. Both write log
 * lines, so the tests compare the lines and the view calls. Releasing the presenter must end both
 * routes.
 */
#include "tests/client/ChatPresenterTestSupport.hpp"

namespace talvik::testing {
namespace {

using platform::net::PathStatus;

class ChatPresenterConnectivityTest : public ChatPresenterTest {
protected:
  // The presenter's own lines about the network, in order.
  std::vector<std::string> networkLines() {
    std::vector<std::string> lines;
    for (const auto& line : presenterLines()) {
      // The match is case-sensitive and either word is enough. Other presenter lines are dropped,
      // which lets the tests compare whole lists exactly.
      if (line.find("network") != std::string::npos || line.find("internet") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST_F(ChatPresenterConnectivityTest, TheMonitorStartsOnItsQueueAndTheInitialStatusIsCheckedOneSecondLater) {
  struct Case {
    PathStatus status;
    std::string initialLine;
    std::string checkLine;
    std::string bannerCall;
  };
  // Only satisfied hides the banner; requiresConnection shows it just as unsatisfied does, but has
  // a log line of its own.
  const Case cases[] = {
      {PathStatus::satisfied, "ChatPresenter: Initial device network status: satisfied",
       "ChatPresenter: Initial device network check: Connected", "setNoInternetViewVisible(false)"},
      {PathStatus::unsatisfied, "ChatPresenter: Initial device network status: unsatisfied",
       "ChatPresenter: Initial device network check: No internet", "setNoInternetViewVisible(true)"},
      {PathStatus::requiresConnection, "ChatPresenter: Initial device network status: requiresConnection",
       "ChatPresenter: Initial device network check: Requires connection", "setNoInternetViewVisible(true)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.initialLine);
    // The status has to be set before the presenter is made, because its monitor starts during
    // construction and the first log line already names it.
    paths.setInitialStatus(c.status);
    view = std::make_shared<RecordingChatView>();
    clearStreamedLines();
    presenter = ChatPresenter::make(view, std::make_shared<AttachmentService>(), Session::shared());
    settle();

    auto monitor = paths.latest();
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isStarted());
    EXPECT_EQ(monitor->queueLabel(), "device.connectivity.monitoring");
    EXPECT_EQ(networkLines(), std::vector<std::string>{c.initialLine});
    // The two steps enclose the one-second mark: no banner call by 0.99 s, exactly one by 1.01 s.
    advance(0.99);
    EXPECT_TRUE(view->callsTo("setNoInternetViewVisible").empty());
    advance(0.02);
    EXPECT_EQ(networkLines(), (std::vector<std::string>{c.initialLine, c.checkLine}));
    EXPECT_EQ(view->callsTo("setNoInternetViewVisible"), std::vector<std::string>{c.bannerCall});
  }
}

TEST_F(ChatPresenterConnectivityTest, EachPathChangeIsLoggedAndSetsTheOfflineBanner) {
  makePresenter();
  // Lets the delayed initial check run before the view is cleared; otherwise its banner call could
  // land among those of the changes below.
  advance(1.1);
  view->clear();
  auto monitor = paths.latest();
  ASSERT_TRUE(monitor);

  struct Case {
    PathStatus status;
    std::string changeLine;
    std::string bannerCall;
  };
  const Case cases[] = {
      {PathStatus::unsatisfied, "ChatPresenter: Device has no internet - showing NoInternetView",
       "setNoInternetViewVisible(true)"},
      {PathStatus::satisfied, "ChatPresenter: Device has internet - hiding NoInternetView",
       "setNoInternetViewVisible(false)"},
      {PathStatus::requiresConnection, "ChatPresenter: Device network requires connection",
       "setNoInternetViewVisible(true)"},
  };
  for (const auto& c : cases) {
    view->clear();
    clearStreamedLines();
    monitor->report(c.status);
    settle();
    EXPECT_EQ(networkLines(), (std::vector<std::string>{"ChatPresenter: Device network status changed to: " +
                                                            platform::net::toString(c.status),
                                                        c.changeLine}));
    EXPECT_EQ(view->calls(), std::vector<std::string>{c.bannerCall});
  }
}

TEST_F(ChatPresenterConnectivityTest, AReleasedPresenterCancelsItsMonitorAndSkipsTheInitialCheck) {
  // With this status the delayed check would show the banner, so its absence at the end proves
  // that the check was skipped.
  paths.setInitialStatus(PathStatus::unsatisfied);
  makePresenter();
  auto monitor = paths.latest();
  ASSERT_TRUE(monitor);
  presenter.reset();
  EXPECT_TRUE(monitor->isCancelled());
  // The test's own reference has to go first, or latest() would still find the monitor even if the
  // presenter had let go of it.
  monitor.reset();
  EXPECT_FALSE(paths.latest()) << "nothing else keeps the monitor";

  clearStreamedLines();
  // Passes the one-second mark at which the initial check would have run.
  advance(1.5);
  EXPECT_TRUE(networkLines().empty());
  EXPECT_TRUE(view->callsTo("setNoInternetViewVisible").empty());
}

}  // namespace
}  // namespace talvik::testing

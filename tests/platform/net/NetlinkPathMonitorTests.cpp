/*
 * Runs the path monitor against a real kernel and checks the statuses it reports. One test
 * compares the first report with the machine's own interface and route tables; the others change
 * links, addresses and routes in a private network namespace through a control socket. The monitor
 * hears of the changes on its own socket and reports on a serial queue, where Reports records
 * them. Tests either take the next report in order or call settle and check that none was added.
 * Sockets belong to the namespace of the thread that opens them, so the monitor is started on a
 * thread that has joined it.
 */
#include "platform/net/path/NetlinkPathMonitor.hpp"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/veth.h>
#include <net/route.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "tests/platform/net/NetlinkTestMessages.hpp"

namespace platform::net {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr auto reportWait = 10s;
const std::string monitoringLabel = "device.connectivity.monitoring";

// What the handler heard, and on which queue, from whatever thread.
class Reports {
public:
  PathMonitor::UpdateHandler handler() {
    // Status and label are added under one lock, so equal indexes in the two lists describe the
    // same report. The shared state keeps a handler valid even if it outlives this object.
    return [state = state_](const Path& path) {
      std::lock_guard lock(state->mutex);
      state->statuses.push_back(path.status);
      state->labels.push_back(dispatch::Queue::currentLabel());
      state->changed.notify_all();
    };
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(state_->mutex);
    // Counts all reports since the beginning, not new ones, and gives false if fewer have come
    // after ten seconds.
    return state_->changed.wait_for(lock, reportWait, [&] { return state_->statuses.size() >= count; });
  }
  std::vector<PathStatus> statuses() const {
    std::lock_guard lock(state_->mutex);
    return state_->statuses;
  }
  std::vector<std::string> labels() const {
    std::lock_guard lock(state_->mutex);
    return state_->labels;
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PathStatus> statuses;
    std::vector<std::string> labels;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Lets the network thread read what the kernel has already queued for it (a
// task posted from the loop runs after the next wait, which sees every ready
// socket), then lets the reports it posted run.
void settle(const std::shared_ptr<dispatch::Queue>& queue) {
  // The tasks refer to this local promise, and the wait keeps it alive until the inner one has
  // run. Calling settle from the loop's own thread would block the very task it waits for.
  std::promise<void> read;
  IoLoop::shared().post([&] { IoLoop::shared().post([&] { read.set_value(); }); });
  read.get_future().wait();
  queue->sync([] {});
}

template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + reportWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

bool isLinkLocal(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    return (ntohl(in.s_addr) >> 16) == 0xa9fe;
  }
  const auto& in6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  // fe80::/10 fixes ten bits, so only the top two of the second byte count: 0xbf masks to 0x80 and
  // matches, 0xc0 does not.
  return in6.s6_addr[0] == 0xfe && (in6.s6_addr[1] & 0xc0) == 0x80;
}

std::vector<std::string> names(const std::vector<PathStatus>& statuses) {
  std::vector<std::string> all;
  for (auto status : statuses) all.push_back(toString(status));
  return all;
}

// The same question answered from other sources: interfaces that are up and
// running with a usable address, and routing-table lines through them.
PathStatus machineStatus() {
  // Keyed by name and family, so an IPv4 address on a link cannot vouch for an IPv6 route through
  // it.
  std::set<std::pair<std::string, int>> carriers;
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return PathStatus::unsatisfied;
  for (auto* entry = all; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6)) continue;
    const unsigned needed = IFF_UP | IFF_RUNNING;
    if ((entry->ifa_flags & needed) != needed || (entry->ifa_flags & IFF_LOOPBACK) || isLinkLocal(entry->ifa_addr)) {
      continue;
    }
    carriers.emplace(entry->ifa_name, entry->ifa_addr->sa_family);
  }
  ::freeifaddrs(all);

  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // column names
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags;
    fields >> name >> destination >> gateway >> flags;
    if ((std::stoul(flags, nullptr, 16) & RTF_UP) && carriers.contains({name, AF_INET})) return PathStatus::satisfied;
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string destination, skip, flags, name;
    fields >> destination >> skip >> skip >> skip >> skip >> skip >> skip >> skip >> flags >> name;
    // Destinations are written as 32 hex digits without colons, so link-local routes begin with
    // fe80. Neither they nor reject routes make the machine reachable.
    if (destination.starts_with("fe80") || (std::stoul(flags, nullptr, 16) & RTF_REJECT)) continue;
    if (carriers.contains({name, AF_INET6})) return PathStatus::satisfied;
  }
  return PathStatus::unsatisfied;
}

TEST(NetlinkPathMonitorTest, FirstReportMatchesTheMachine) {
  auto queue = dispatch::Queue::makeSerial(monitoringLabel);
  NetlinkPathMonitor monitor;
  Reports reports;
  monitor.setPathUpdateHandler(reports.handler());
  EXPECT_EQ(monitor.currentPath().status, PathStatus::unsatisfied);

  monitor.start(queue);
  ASSERT_TRUE(reports.waitFor(1));
  settle(queue);
  EXPECT_EQ(reports.statuses(), std::vector<PathStatus>{machineStatus()});
  EXPECT_EQ(reports.labels(), std::vector<std::string>{monitoringLabel});
  EXPECT_EQ(monitor.currentPath().status, reports.statuses().front());
  monitor.cancel();
}

// A network namespace of the test's own: only a loopback link, down, until
// the test adds a veth pair (index 10 and 11) and configures it over
// rtnetlink. Nothing in it reaches outside the machine.
class FreshNamespaceTest : public ::testing::Test {
protected:
  static constexpr int near = 10;
  static constexpr int far = 11;

  // unshare moves only the calling thread, so a short-lived thread makes the namespace and the
  // test's own thread stays where it was. The descriptor and the control socket opened there keep
  // the namespace alive after that thread ends.
  void SetUp() override {
    std::string refused;
    std::thread([&] {
      if (::unshare(CLONE_NEWNET) != 0) {
        refused = std::strerror(errno);
        return;
      }
      namespace_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      control_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    }).join();
    if (!refused.empty()) GTEST_SKIP() << "cannot make a network namespace here: " << refused;
    ASSERT_GE(namespace_, 0);
    ASSERT_GE(control_, 0);
    // Keeps request from hanging: after five seconds without an answer recv fails and request
    // returns its negative errno.
    const timeval timeout{5, 0};
    ::setsockopt(control_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int created = createVethPair();
    if (created == -EPERM || created == -EOPNOTSUPP) {
      GTEST_SKIP() << "cannot create links here: " << std::strerror(-created);
    }
    ASSERT_EQ(created, 0) << std::strerror(-created);
  }

  void TearDown() override {
    // Runs after a skipped SetUp too, so the monitor may be null and the descriptors -1. The queue
    // is drained after cancel so that no earlier block is still running when the members are
    // destroyed.
    if (monitor_) monitor_->cancel();
    queue_->sync([] {});
    if (control_ >= 0) ::close(control_);
    if (namespace_ >= 0) ::close(namespace_);
  }

  // Runs work on a thread inside the namespace: sockets opened there belong to it.
  void inside(const std::function<void()>& work) {
    // setns also moves just the calling thread. The join lets work capture locals by reference,
    // and a failed ASSERT leaves the lambda before work is run.
    std::thread([&] {
      ASSERT_EQ(::setns(namespace_, CLONE_NEWNET), 0) << std::strerror(errno);
      work();
    }).join();
  }

  void startMonitor() {
    monitor_ = std::make_shared<NetlinkPathMonitor>();
    monitor_->setPathUpdateHandler(reports_.handler());
    inside([&] { monitor_->start(queue_); });
  }

  // Sends a change and waits for the kernel's answer: 0 or a negative errno.
  int request(Bytes message) {
    const std::uint32_t sequence = ++sequence_;
    std::memcpy(message.data() + offsetof(nlmsghdr, nlmsg_seq), &sequence, sizeof sequence);
    if (::send(control_, message.data(), message.size(), 0) < 0) return -errno;
    std::vector<std::uint8_t> buffer(8192);
    for (;;) {
      const ssize_t length = ::recv(control_, buffer.data(), buffer.size(), 0);
      if (length < 0) return -errno;
      std::optional<int> answer;
      forEachNetlinkMessage({buffer.data(), static_cast<std::size_t>(length)}, [&](const NetlinkView& view) {
        if (view.header.nlmsg_type == NLMSG_ERROR && view.header.nlmsg_seq == sequence) {
          // Success also arrives as NLMSG_ERROR, with error 0. A payload too short to read becomes
          // -EPROTO.
          answer = readNetlinkFixed<nlmsgerr>(view.payload).value_or(nlmsgerr{-EPROTO, {}}).error;
        }
      });
      if (answer) return *answer;
    }
  }

  // Without NLM_F_ACK the kernel would stay silent on success and request would wait until its
  // timeout. NLM_F_EXCL turns creating something that already exists into an error.
  static constexpr std::uint16_t change = NLM_F_REQUEST | NLM_F_ACK;
  static constexpr std::uint16_t creation = change | NLM_F_CREATE | NLM_F_EXCL;

  static NetlinkMessage linkRequest(std::uint16_t type, std::uint16_t flags, int index, unsigned up = 0) {
    NetlinkMessage message(type, flags);
    ifinfomsg info{};
    info.ifi_index = index;
    info.ifi_flags = up;
    // The change mask limits the request to IFF_UP, so up = 0 takes the link down and leaves its
    // other flags alone.
    info.ifi_change = IFF_UP;
    message.append(info);
    return message;
  }

  int createVethPair() {
    auto message = linkRequest(RTM_NEWLINK, creation, near);
    message.addAttribute(IFLA_IFNAME, "near");
    const auto linkInfo = message.beginNested(IFLA_LINKINFO);
    message.addAttribute(IFLA_INFO_KIND, "veth");
    const auto data = message.beginNested(IFLA_INFO_DATA);
    // The peer's payload starts with its own ifinfomsg, followed by attributes, so one request
    // creates both ends with known indexes. Nests are closed from the inside out so that each
    // outer one covers the inner.
    const auto peer = message.beginNested(VETH_INFO_PEER);
    ifinfomsg peerInfo{};
    peerInfo.ifi_index = far;
    message.append(peerInfo);
    message.addAttribute(IFLA_IFNAME, "far");
    message.endNested(peer);
    message.endNested(data);
    message.endNested(linkInfo);
    return request(message.bytes());
  }

  void setUp(int index, bool up) {
    ASSERT_EQ(request(linkRequest(RTM_NEWLINK, change, index, up ? IFF_UP : 0).bytes()), 0);
  }
  void deleteLink(int index) { ASSERT_EQ(request(linkRequest(RTM_DELLINK, change, index).bytes()), 0); }

  const AddressSpec address{.index = near, .address = "10.9.0.2", .prefixLength = 24};
  void addAddress() { ASSERT_EQ(request(addressMessage(RTM_NEWADDR, address, creation).bytes()), 0); }
  void deleteAddress() { ASSERT_EQ(request(addressMessage(RTM_DELADDR, address, change).bytes()), 0); }
  void addDefaultRoute() {
    ASSERT_EQ(request(routeMessage(RTM_NEWROUTE, {.index = near, .gateway = "10.9.0.1"}, creation).bytes()), 0);
  }

  // Route sockets opened by processes (not the kernel's own) in the namespace.
  int routeSockets() {
    int count = 0;
    inside([&] {
      // thread-self is needed because only this thread is in the namespace. The control socket
      // counts as one here, so two means that one monitor socket is open.
      std::ifstream table("/proc/thread-self/net/netlink");
      std::string line;
      std::getline(table, line);
      while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string socket;
        int protocol = -1;
        long owner = 0;
        fields >> socket >> protocol >> owner;
        if (protocol == NETLINK_ROUTE && owner != 0) ++count;
      }
    });
    return count;
  }

  // Waits for the report after the last one taken and answers its status.
  PathStatus nextReport() {
    const std::size_t count = ++taken_;
    const bool arrived = reports_.waitFor(count);
    const auto statuses = reports_.statuses();
    // The count has to be exact, so a surplus report fails here even when the awaited one has
    // come. If none came, the fallback below is a status no test here expects, and the caller's
    // comparison fails as well.
    EXPECT_TRUE(arrived && statuses.size() == count)
        << "wanted report " << count << ", have " << ::testing::PrintToString(names(statuses));
    return statuses.size() >= count ? statuses[count - 1] : PathStatus::requiresConnection;
  }

  int namespace_ = -1;
  int control_ = -1;
  std::uint32_t sequence_ = 0;
  std::size_t taken_ = 0;
  std::shared_ptr<dispatch::Queue> queue_ = dispatch::Queue::makeSerial(monitoringLabel);
  std::shared_ptr<NetlinkPathMonitor> monitor_;
  Reports reports_;
};

TEST_F(FreshNamespaceTest, FollowsALinkThroughItsLife) {
  startMonitor();
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);

  // Up and running, but no address yet: nothing changes.
  setUp(near, true);
  // A veth end has carrier only while its peer is up, so both are needed.
  setUp(far, true);
  settle(queue_);
  EXPECT_EQ(reports_.statuses().size(), 1u);

  addAddress();
  EXPECT_EQ(nextReport(), PathStatus::satisfied);
  // The status was already satisfied, and an unchanged status is not reported again.
  addDefaultRoute();
  settle(queue_);
  EXPECT_EQ(reports_.statuses().size(), 2u);

  // Taking the far end down takes the near end's carrier away.
  setUp(far, false);
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);
  setUp(far, true);
  EXPECT_EQ(nextReport(), PathStatus::satisfied);

  deleteAddress();
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);
  addAddress();
  EXPECT_EQ(nextReport(), PathStatus::satisfied);
  deleteLink(near);
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);

  settle(queue_);
  EXPECT_EQ(reports_.statuses().size(), 7u);
  EXPECT_THAT(reports_.labels(), ::testing::Each(monitoringLabel));
  EXPECT_EQ(monitor_->currentPath().status, PathStatus::unsatisfied);
}

TEST_F(FreshNamespaceTest, NothingReachesTheHandlerAfterCancel) {
  startMonitor();
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);
  setUp(near, true);
  setUp(far, true);
  addAddress();
  EXPECT_EQ(nextReport(), PathStatus::satisfied);
  EXPECT_EQ(routeSockets(), 2);  // ours and the monitor's

  // A report waits behind a busy queue when the monitor is cancelled.
  std::promise<void> gate;
  // The blocked queue holds back the report of the deleted address, while currentPath already
  // shows the change. Cancel is then called with the delivery still pending, and opening the gate
  // must not add a third report.
  queue_->async([opened = gate.get_future().share()] { opened.wait(); });
  deleteAddress();
  ASSERT_TRUE(eventually([&] { return monitor_->currentPath().status == PathStatus::unsatisfied; }));
  monitor_->cancel();
  gate.set_value();
  queue_->sync([] {});
  EXPECT_EQ(reports_.statuses().size(), 2u);

  addAddress();
  settle(queue_);
  EXPECT_EQ(reports_.statuses().size(), 2u);
  EXPECT_TRUE(eventually([&] { return routeSockets() == 1; })) << "the monitor's socket is still open";
}

TEST_F(FreshNamespaceTest, StartsOnceAndNeverAfterCancel) {
  startMonitor();
  // A second start must neither repeat the first report nor open another socket, so the counts
  // stay at one and two.
  inside([&] { monitor_->start(queue_); });
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);
  settle(queue_);
  EXPECT_EQ(reports_.statuses().size(), 1u);
  EXPECT_EQ(routeSockets(), 2);

  auto cancelled = std::make_shared<NetlinkPathMonitor>();
  Reports unheard;
  cancelled->setPathUpdateHandler(unheard.handler());
  // Cancelling before the start is final: the later start opens nothing, and the two sockets are
  // still the control one and the first monitor's.
  cancelled->cancel();
  inside([&] { cancelled->start(queue_); });
  settle(queue_);
  EXPECT_TRUE(unheard.statuses().empty());
  EXPECT_EQ(routeSockets(), 2);
}

TEST_F(FreshNamespaceTest, ADestroyedMonitorReleasesItsSocket) {
  startMonitor();
  EXPECT_EQ(nextReport(), PathStatus::unsatisfied);
  EXPECT_EQ(routeSockets(), 2);
  // No cancel comes first, so destruction alone has to release the socket. The polling allows for
  // a close that happens shortly after the reset returns.
  monitor_.reset();
  EXPECT_TRUE(eventually([&] { return routeSockets() == 1; })) << "the monitor's socket is still open";
}

}  // namespace
}  // namespace platform::net

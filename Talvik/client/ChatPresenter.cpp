/*
 * Turns changes in the session, the maintenance state and the device's network path into calls on
 * the chat view. Construction takes two steps: make first gives the presenter a shared owner, then
 * starts the path monitor and the subscriptions, whose callbacks need weak_from_this. Those
 * callbacks hold presenter and view weakly and do nothing once the presenter is gone. View updates
 * run on the main queue, mostly by way of onView. The subscriptions live in cancellables_ and end
 * with the presenter.
 */
#include "Talvik/client/ChatPresenter.hpp"

#include <chrono>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/system/NotificationCenter.hpp"

// Construction, the subscriptions that keep the screen informed, and the
// device's connectivity. Sending and the cells' taps are in
// ChatPresenterInteractions.cpp.

namespace talvik {

namespace {

using platform::net::PathStatus;

void log(const std::string& line) { LogHelper::log<ChatPresenter>({line}); }

// Only the part between the two lists' shared ends is compared.
bool sameMessages(const MessageList& previous, const MessageList& current) {
  // Equal sizes let one index address both lists below.
  if (previous.size() != current.size()) return false;
  auto change = MessageList::difference(previous, current);
  // With five messages, a shared prefix of 2 and a shared suffix of 2, only index 2 is compared: 2
  // + 2 < 5 holds, 3 + 2 < 5 does not.
  for (auto index = change.prefix; index + change.suffix < current.size(); ++index) {
    // Compares the messages, not the pointers, so an equal copy in the same place is no change.
    if (!(*previous[index] == *current[index])) return false;
  }
  return true;
}

// What a path status means for the offline banner, on a change and at the
// check one second after start.
struct PathReaction {
  const char* changeLine;
  const char* initialLine;
  bool showsBanner;
};

std::optional<PathReaction> reactionTo(PathStatus status) {
  switch (status) {
    case PathStatus::satisfied:
      return PathReaction{"ChatPresenter: Device has internet - hiding NoInternetView",
                          "ChatPresenter: Initial device network check: Connected", false};
    case PathStatus::unsatisfied:
      return PathReaction{"ChatPresenter: Device has no internet - showing NoInternetView",
                          "ChatPresenter: Initial device network check: No internet", true};
    // Counts as offline for the banner, just like unsatisfied.
    case PathStatus::requiresConnection:
      return PathReaction{"ChatPresenter: Device network requires connection",
                          "ChatPresenter: Initial device network check: Requires connection", true};
  }
  // A status outside the cases above has no reaction, and applyPath then leaves the banner as it
  // is.
  return std::nullopt;
}

// Main queue.
void applyPath(const std::weak_ptr<ChatPresenter>& weakSelf, PathStatus status, bool initialCheck) {
  auto reaction = reactionTo(status);
  if (!reaction) return;
  log(initialCheck ? reaction->initialLine : reaction->changeLine);
  auto self = weakSelf.lock();
  // The presenter may have gone while this call waited for the main queue; the lock keeps it alive
  // until the view has been asked.
  if (!self || !self->view()) return;
  onView(self->view(), [shows = reaction->showsBanner](ChatView& view) { view.setNoInternetViewVisible(shows); });
}

}  // namespace

// The view is held weakly and looked up again when the call runs, so a waiting call neither
// prolongs its life nor reaches it after its end. The early check only spares the dispatch.
void onView(const std::weak_ptr<ChatView>& weakView, std::function<void(ChatView&)> call) {
  if (weakView.expired()) return;
  runOnMain([weakView, call = std::move(call)] {
    if (auto view = weakView.lock()) call(*view);
  });
}

std::shared_ptr<ChatPresenter> ChatPresenter::make(const std::shared_ptr<ChatView>& view,
                                                   std::shared_ptr<AttachmentServiceProtocol> attachmentService,
                                                   std::shared_ptr<Session> session) {
  auto presenter = std::make_shared<ChatPresenter>(view, std::move(attachmentService), std::move(session));
  presenter->startNetworkMonitoring();
  presenter->setupBindings();
  // The callback sits in the presenter's own table data, so a strong pointer here would keep the
  // presenter alive for good.
  presenter->tableData.didChange = [weakSelf = presenter->weak_from_this()] {
    if (auto self = weakSelf.lock()) self->tableDataAntenna.send(Void{});
  };
  return presenter;
}

// The session argument is already moved from when outgoing_ is set, so that reads session_, which
// must be declared before it. The session must not be null.
ChatPresenter::ChatPresenter(const std::shared_ptr<ChatView>& view,
                             std::shared_ptr<AttachmentServiceProtocol> attachmentService,
                             std::shared_ptr<Session> session)
    : view_(view),
      attachmentService_(std::move(attachmentService)),
      session_(std::move(session)),
      outgoing_(session_->outgoingQueue()) {}

ChatPresenter::~ChatPresenter() {
  log("ChatPresenter: deinit");
  cancellables_.clear();
  // There is no monitor when the presenter was constructed without make.
  if (pathMonitor_) pathMonitor_->cancel();
  view_.reset();
}

// Subscriptions ------------------------------------------------------------------

void ChatPresenter::setupBindings() {
  bindMaintenanceAlert();
  bindMaintenanceDismissed();
  bindHandoverState();
  bindNewMessages();
  bindChatCleared();
}

// A waiting upload context names a message or an exchange of the ended chat,
// whose ids the next chat may use again.
void ChatPresenter::bindChatCleared() {
  cancellables_.insert(
      session_->chatGeneration().publisher().dropFirst().sink([weakSelf = weak_from_this()](const std::uint64_t&) {
        if (auto self = weakSelf.lock()) self->currentUploadContext.reset();
      }));
}

void ChatPresenter::bindMaintenanceAlert() {
  cancellables_.insert(LifecycleVars::maintenanceAlert().sink(
      [weakSelf = weak_from_this(), weakView = view_](const std::shared_ptr<const MaintenanceAlert>& alert) {
        if (weakSelf.expired()) return;
        // A missing alert, a missing enabled flag and an alert already dismissed all count as
        // hidden, so an alert that is withdrawn also takes its view down.
        bool shows = alert && alert->alertEnabled.value_or(false) && !LifecycleVars::maintenanceAlertDismissed();
        onView(weakView, [shows, model = shows ? alert : nullptr](ChatView& view) {
          view.setMaintenanceModeVisible(shows, model);
        });
      }));
}

// The dismissed flag is read above only when an alert is delivered, so a dismissal in between
// needs this notification to hide the view.
void ChatPresenter::bindMaintenanceDismissed() {
  auto center = ui::NotificationCenter::defaultCenter();
  auto token =
      center->addObserver("maintenanceAlertDismissed", nullptr, nullptr,
                          [weakSelf = weak_from_this(), weakView = view_](const ui::Notification&) {
                            if (weakSelf.expired()) return;
                            log("ChatPresenter: Received maintenanceAlertDismissed notification");
                            log("ChatPresenter: Calling setMaintenanceModeViewVisible(false)");
                            onView(weakView, [](ChatView& view) { view.setMaintenanceModeVisible(false, nullptr); });
                          });
  // Wrapping the removal lets the observer end together with the other subscriptions.
  cancellables_.insert(platform::reactive::AnyCancellable([center, token] { center->removeObserver(token); }));
}

void ChatPresenter::bindHandoverState() {
  // The value read when the delivery runs, not the one delivered.
  auto state = session_->sharedState();
  cancellables_.insert(state->handoverState.publisher()
                           .receiveOn(platform::dispatch::Queue::main())
                           .sink([weakSelf = weak_from_this(), weakView = view_, state](const HandoverStatus&) {
                             if (weakSelf.expired()) return;
                             // If requested and then started are sent before the main queue gets
                             // its turn, both deliveries show started.
                             auto current = state->handoverState.value();
                             onView(weakView, [current](ChatView& view) {
                               view.updateHandoverState(current.state, current.obj ? current.obj->name : std::nullopt);
                             });
                           }));
}

void ChatPresenter::bindNewMessages() {
  // The bot known now sets the interval; a later bot does not change it.
  auto bot = session_->sharedState()->bot.value();
  // Without a bot the interval is zero. With a typingDuration of 800, lists arriving at 0, 300 and
  // 600 ms yield only the last, at about 1400 ms.
  auto interval = std::chrono::milliseconds(bot ? bot->typingDuration : 0);
  auto main = platform::dispatch::Queue::main();
  // Duplicates are removed before empty lists are, so a list that is emptied and then filled with
  // the same messages still counts as new.
  cancellables_.insert(
      session_->messagesPublisher()
          .dropFirst()
          .debounce(interval, main)
          .removeDuplicates(sameMessages)
          .compactMap([](const MessageList& messages) -> std::optional<std::shared_ptr<ChatMessage>> {
            if (messages.empty()) return std::nullopt;
            return messages.back();
          })
          .receiveOn(main)
          .sink([weakSelf = weak_from_this(), weakView = view_](const std::shared_ptr<ChatMessage>& last) {
            if (weakSelf.expired()) return;
            // Comes before the sender check, so a message of the user's hides the indicator too.
            if (auto view = weakView.lock()) view->hideTypingIndicator();
            // The user's own message keeps the table where the user put it.
            if (last->isFromUser) return;
            // Presenter and view are checked again after the delay, since the screen may have
            // closed meanwhile.
            platform::dispatch::Queue::main()->asyncAfter(std::chrono::milliseconds(100), [weakSelf, weakView] {
              if (weakSelf.expired()) return;
              onView(weakView, [](ChatView& view) { view.scrollToBottom(true); });
            });
          }));
}

// Connectivity ------------------------------------------------------------------

void ChatPresenter::startNetworkMonitoring() {
  auto monitor = platform::net::PathMonitor::make();
  auto queue = platform::dispatch::Queue::makeSerial("device.connectivity.monitoring");
  std::weak_ptr<ChatPresenter> weakSelf = weak_from_this();

  // Set before the monitor starts, so the first update already finds its handler.
  monitor->setPathUpdateHandler([weakSelf](const platform::net::Path& path) {
    log("ChatPresenter: Device network status changed to: " + platform::net::toString(path.status));
    runOnMain([weakSelf, status = path.status] { applyPath(weakSelf, status, false); });
  });
  monitor->start(queue);

  // A device that is offline when the chat opens may never report a change.
  std::weak_ptr<platform::net::PathMonitor> weakMonitor = monitor;
  // Both blocks hold the monitor weakly, so a pending check does not outlive the presenter's hold
  // on it.
  queue->async([weakSelf, weakMonitor] {
    auto status = [&weakMonitor]() -> std::optional<PathStatus> {
      auto held = weakMonitor.lock();
      return held ? std::optional(held->currentPath().status) : std::nullopt;
    }();
    if (!status) return;
    log("ChatPresenter: Initial device network status: " + platform::net::toString(*status));
    platform::dispatch::Queue::main()->asyncAfter(std::chrono::seconds(1), [weakSelf, weakMonitor] {
      auto held = weakMonitor.lock();
      if (!held) return;
      // The status is read afresh, so a device that came online within that second gets no banner.
      runOnMain([weakSelf, status = held->currentPath().status] { applyPath(weakSelf, status, true); });
    });
  });
  // The presenter becomes the monitor's owner, and its destructor cancels it.
  pathMonitor_ = std::move(monitor);
}

}  // namespace talvik

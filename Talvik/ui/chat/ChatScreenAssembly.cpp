/*
 * Turns the parts in `env_` into a working chat screen: views first, then constraints, then the
 * table's look, the presenter, the updater and the subscriptions. installViews has to run before
 * layOut, which ties the table, the composer and the cover to the root they were added to. The
 * updater from makeTableUpdater goes into subscribe, and the caller keeps both: subscribe holds
 * the updater weakly, and the set it returns is what the caller keeps the subscriptions by. No
 * method changes `env_`; what they change is the shared parts it points to.
 */
#include "Talvik/ui/chat/ChatScreenAssembly.hpp"

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/ui/chat/ChatCellProvider.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"

namespace talvik {

void ChatScreenAssembly::installViews(ui::View& root) const {
  root.setBackgroundColor(env_.services.background());
  // Off, so that the constraints from layOut alone place the table, without ones derived from its
  // initial frame.
  env_.tableView->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(env_.tableView);
  env_.composer->install(root);
  const auto& cover = env_.banners->loadingView();
  cover->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(cover);
}

void ChatScreenAssembly::layOut(const std::shared_ptr<ui::View>& root) const {
  const auto& table = env_.tableView;
  env_.banners->install(root, table);
  const auto& safeArea = root->safeAreaLayoutGuide();
  const auto& cover = env_.banners->loadingView();
  env_.composer->activateConstraints(root, table);
  // Only the table's width and horizontal centre are settled here; the banners and the composer
  // are both handed the table above.
  ui::LayoutConstraint::activate({
      table->widthAnchor().equalTo(root->widthAnchor()),
      table->centerXAnchor().equalTo(root->centerXAnchor()),
  });
  // The cover keeps to the safe area at the top and bottom but runs the full width of the root,
  // past any side insets.
  pinEdges(*cover, *safeArea, {Edge::top, Edge::bottom});
  pinEdges(*cover, *root, {Edge::leading, Edge::trailing});
}

// The session is read once, at this call, so the presenter is given the one that is current now.
std::shared_ptr<ChatPresenter> ChatScreenAssembly::makePresenter(const std::shared_ptr<ChatView>& view) const {
  auto service = std::make_shared<AttachmentService>(std::make_shared<const HTTPClient>(256));
  return ChatPresenter::make(view, std::move(service), env_.services.session());
}

void ChatScreenAssembly::styleTable(std::weak_ptr<ui::TableViewDelegate> delegate) const {
  auto& table = *env_.tableView;
  table.setDelegate(std::move(delegate));
  table.setBackgroundColor(env_.services.background());
  // Changed on a copy and set back, so the side insets keep their values. The bottom inset also
  // moves the scroll end in ChatTableUpdater: content of 1000 in bounds of 600 ends at 1000 - 600
  // + 16 = 416.
  auto inset = table.contentInset();
  inset.top = 16;
  inset.bottom = 16;
  table.setContentInset(inset);
  table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
  table.setKeyboardDismissMode(ui::KeyboardDismissMode::onDrag);
  table.setDragInteractionEnabled(false);
  table.setRowHeight(ui::TableView::automaticDimension);

  // `tableTapped` is copied into the recognizer and called without a check, so the environment
  // must carry one.
  auto tap = ui::TapGestureRecognizer::make([tapped = env_.tableTapped](ui::GestureRecognizer&) { tapped(); });
  tap->setCancelsTouchesInView(false);
  table.addGestureRecognizer(tap);
  ChatCellProvider::registerCells(table);
}

std::shared_ptr<ChatTableUpdater> ChatScreenAssembly::makeTableUpdater(
    const std::shared_ptr<ui::View>& root, std::shared_ptr<ChatDataSource> dataSource) const {
  return ChatTableUpdater::make({
      .screenView = root,
      .tableView = env_.tableView,
      .dataSource = std::move(dataSource),
      .currentMessages = [services = env_.services] { return services.messages(); },
      .botAllowsTyping =
          [bots = env_.services.bot] {
            // Read at each call, so a bot that arrives later counts. With no bot known typing is
            // allowed; a known one decides by its own flag.
            auto bot = bots().value();
            return !bot || bot->shouldDisplayTypingIndicator;
          },
      .chatGeneration = [session = env_.services.session] { return session()->chatGeneration().value(); },
  });
}

platform::reactive::CancellableSet ChatScreenAssembly::subscribe(
    const std::shared_ptr<ChatTableUpdater>& updater) const {
  auto main = platform::dispatch::Queue::main();
  auto chat = env_.services.state();
  std::weak_ptr<ChatBannerStack> banners = env_.banners;
  platform::reactive::CancellableSet subscriptions;
  subscriptions.insert(
      // The session publishes on the main queue, where the screen lives.
      env_.services.session()->messagesPublisher().sink(
          [table = std::weak_ptr<ChatTableUpdater>(updater)](const MessageList& messages) {
            if (auto alive = table.lock()) alive->scheduleDataSourceUpdate(messages);
          }));
  // Unlike the message list, these states are moved to the main queue first, because their
  // handlers change views.
  subscriptions.insert(
      chat->connectionState.publisher().receiveOn(main).sink([banners](const ChatConnectionState& state) {
        if (auto stack = banners.lock()) stack->handleConnectionStateChange(state);
      }));
  subscriptions.insert(chat->handoverState.publisher().receiveOn(main).sink([banners](const HandoverStatus& status) {
    if (auto stack = banners.lock()) stack->handleHandoverStateChange(status.state);
  }));
  subscriptions.insert(chat->supportsAttachments.publisher().receiveOn(main).sink(
      [composer = std::weak_ptr<ChatComposer>(env_.composer)](const bool& on) {
        if (auto bar = composer.lock()) bar->setAttachmentsSupported(on);
      }));
  return subscriptions;
}

void ChatScreenAssembly::fetchLatestDuringHandover() const {
  // In any other hand-over state this does nothing, and neither does it when the session has no
  // client.
  if (env_.services.state()->handoverState.value().state != HandoverState::started) return;
  if (auto client = env_.services.session()->talvikChatClient()) client->fetchLatestMessages();
}

}  // namespace talvik

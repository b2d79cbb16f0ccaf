/*
 * Creates the chat screen's parts and connects them back to the screen through closures. The
 * helpers capture only a weak screen and look up its presenter, views and updater when a closure
 * runs, because the screen is still being constructed when `make` is called. The order in `make`
 * follows the dependencies: the table comes before the forms, the data source and the assembly,
 * the banners before the menu, and the forms before the cells that show them.
 */
#include "Talvik/ui/chat/ChatScreenParts.hpp"

#include "Talvik/ui/chat/ChatViewController.hpp"

namespace talvik {

namespace {

using WeakScreen = ui::Weak<ChatViewController>;

std::function<std::shared_ptr<ui::ViewController>()> screenOf(WeakScreen weak) {
  return [weak] { return std::shared_ptr<ui::ViewController>(weak.lock()); };
}

// Looked up at each call and null once the screen is gone, so every user of the closure checks the
// result first.
std::function<std::shared_ptr<ChatPresenter>()> presenterOf(WeakScreen weak) {
  return [weak]() -> std::shared_ptr<ChatPresenter> {
    auto screen = weak.lock();
    return screen ? screen->presenter() : nullptr;
  };
}

std::shared_ptr<ChatComposer> makeComposer(WeakScreen weak, const ChatScreenServices& services) {
  return ChatComposer::make({
      .background = services.background,
      .screenView = [weak]() -> std::shared_ptr<ui::View> {
        auto screen = weak.lock();
        return screen ? screen->view() : nullptr;
      },
      .send =
          [presenter = presenterOf(weak)](const std::string& text) {
            // A text sent after the presenter is gone is dropped without a word.
            if (auto shown = presenter()) shown->sendMessage(text);
          },
      .showTypingIndicator =
          [weak](bool scroll) {
            if (auto screen = weak.lock()) screen->showTypingIndicator(scroll);
          },
      // Inside the keyboard's animation: at once, not after a waiting list.
      .scrollToBottom =
          [weak](bool animated) {
            auto screen = weak.lock();
            // The updater is checked apart from the screen because it is not among the parts made
            // here; the screen can exist before it has one.
            if (screen && screen->tableUpdater()) screen->tableUpdater()->scrollToBottom(animated);
          },
      .attachmentPressed =
          [weak] {
            if (auto* screen = weak.get()) screen->didPressAttachmentButton();
          },
  });
}

std::shared_ptr<ChatBannerStack> makeBanners(WeakScreen weak, const ChatScreenServices& services) {
  return ChatBannerStack::make({
      .services = services,
      .revealConversation =
          [weak] {
            auto screen = weak.lock();
            if (!screen) return;
            // Both come back together. A list applied while the table was hidden is still there:
            // the updater's readiness check looks at the hidden flag of the screen's view, not the
            // table's.
            screen->tableView()->setHidden(false);
            screen->toolbarView()->setHidden(false);
          },
  });
}

std::shared_ptr<ChatMenu> makeMenu(WeakScreen weak, const ChatScreenServices& services,
                                   const std::shared_ptr<ChatBannerStack>& banners) {
  return ChatMenu::make({
      .services = services,
      .screen = screenOf(weak),
      .presenter = presenterOf(weak),
      .handoverFeedbackShown =
          [banners = std::weak_ptr<ChatBannerStack>(banners)] {
            // Held weakly, so the menu does not prolong the life of the banner stack.
            if (auto stack = banners.lock()) stack->markHandoverFeedbackShown();
          },
  });
}

std::shared_ptr<ChatFormsHost> makeForms(WeakScreen weak, const ChatScreenServices& services,
                                         const std::shared_ptr<ui::TableView>& table) {
  return ChatFormsHost::make({
      .services = services,
      .tableView = table,
      .scheduleDataSourceUpdate =
          [weak](const MessageList& messages) {
            // Goes through the screen rather than an updater, since there is no updater yet when
            // the forms are made.
            if (auto screen = weak.lock()) screen->scheduleDataSourceUpdate(messages);
          },
      .outgoing = [presenter = presenterOf(weak)]() -> std::shared_ptr<OutgoingQueue> {
        auto shown = presenter();
        return shown ? shown->outgoingQueue() : nullptr;
      },
  });
}

}  // namespace

// In the order the screen always made them.
ChatScreenParts ChatScreenParts::make(const ChatScreenServices& services, ui::Weak<ChatViewController> screen) {
  auto table = ui::TableView::make({}, ui::TableViewStyle::plain);
  auto composer = makeComposer(screen, services);
  auto banners = makeBanners(screen, services);
  auto pickers = ChatPickers::make({services, screenOf(screen), presenterOf(screen)});
  auto menu = makeMenu(screen, services, banners);
  auto forms = makeForms(screen, services, table);
  // The same forms host goes to the cells and into the returned struct, so both work on one set of
  // forms.
  auto cells = std::make_shared<ChatCellProvider>(ChatCellProvider::Environment{presenterOf(screen), forms});
  auto title = ChatTitle::make({services, screenOf(screen)});
  auto dataSource = ChatCellProvider::makeDataSource(table, cells);
  auto tapped = [screen] {
    if (auto* shown = screen.get()) shown->handleTableViewTap();
  };
  ChatScreenAssembly assembly({services, table, composer, banners, tapped});
  // Filled by position: the order must match the member order in the header. The assembly shares
  // its table, composer and banners with the struct, so both always mean the same objects.
  return ChatScreenParts{table, composer, banners, pickers, menu, forms, cells, title, dataSource, std::move(assembly)};
}

}  // namespace talvik

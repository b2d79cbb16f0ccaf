#include "Talvik/ui/chat/ChatViewController.hpp"

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/AlertHelper.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "Talvik/ui/cells/ImageCarouselCell.hpp"
#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/cells/SentMessageCell.hpp"
#include "Talvik/ui/cells/SystemMessageCell.hpp"
#include "Talvik/ui/cells/TypingIndicatorCell.hpp"
#include "Talvik/ui/cells/VideoCell.hpp"
#include "Talvik/ui/kit/NavigationTitleView.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/NavigationItem.hpp"

// Construction, set-up, lifecycle, the screen's subscriptions and what the
// presenter asks of the table. The composer, menu, cells, banners, pickers
// and forms have files of their own.

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }

ThemeColor backgroundColour() { return ThemeManager::shared()->currentTheme()->background(); }

std::shared_ptr<ui::View> makeLoadingCover() {
  auto cover = ui::View::make();
  cover->setBackgroundColor(backgroundColour());
  auto spinner = ui::ActivityIndicatorView::make(ui::ActivityIndicatorStyle::large);
  spinner->setColor(ui::Color::black());
  spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
  cover->addSubview(spinner);
  ui::LayoutConstraint::activate({spinner->centerXAnchor().equalTo(cover->centerXAnchor()),
                                  spinner->centerYAnchor().equalTo(cover->centerYAnchor())});
  spinner->startAnimating();
  return cover;
}

template <class Banner>
std::shared_ptr<Banner> makeHiddenBanner() {
  auto banner = std::make_shared<Banner>();
  banner->setHidden(true);
  return banner;
}

MessageList sessionMessages() { return Session::shared()->messages(); }

}  // namespace

ChatViewController::ChatViewController()
    : tableView_(ui::TableView::make({}, ui::TableViewStyle::plain)),
      inputTextView_(InputTextView::make()),
      noInternetView_(makeHiddenBanner<NoInternetView>()),
      maintenanceModeView_(makeHiddenBanner<MaintenanceModeView>()),
      handoverStateView_(makeHiddenBanner<HandoverStateView>()),
      connectionErrorView_(std::make_shared<ConnectionErrorView>()),
      loadingView_(makeLoadingCover()),
      statusBarManager_(std::make_shared<StatusBarManager>()) {}

ChatViewController::~ChatViewController() {
  print("ChatViewController: deinit");
  if (tableUpdater_) tableUpdater_->cancelPendingUpdates();
  cancellables_.clear();
  combineCancellables_.clear();
  formStateStorage_.clear();
  activeFormAnswers_.clear();
  formUploads_.clear();
  handoverFeedbackShown_ = false;
  ui::NotificationCenter::defaultCenter()->removeObserver(this);
  presenter_.reset();
}

std::shared_ptr<ChatViewController> ChatViewController::self() { return sharedAs<ChatViewController>(); }

std::weak_ptr<ChatViewController> ChatViewController::weakSelf() { return self(); }

// Views made on first use -----------------------------------------------------

const std::shared_ptr<ChatDataSource>& ChatViewController::dataSource() {
  if (!dataSource_) {
    std::weak_ptr<ChatViewController> weak = weakSelf();
    dataSource_ = std::make_shared<ChatDataSource>(
        tableView_, [weak](ui::TableView& table, const ui::IndexPath& indexPath, const ChatRow& row) {
          auto screen = weak.lock();
          if (!screen) {
            auto cell = ui::TableViewCell::make();
            cell->setBackgroundColor(ui::Color::clear());
            cell->contentView()->setBackgroundColor(ui::Color::clear());
            return cell;
          }
          return screen->provideCell(table, indexPath, row);
        });
    dataSource_->setDefaultRowAnimation(ui::RowAnimation::fade);
  }
  return dataSource_;
}

const std::shared_ptr<ui::View>& ChatViewController::toolbarView() {
  if (!toolbarView_) {
    toolbarView_ = ui::View::make();
    toolbarView_->setBackgroundColor(backgroundColour());
  }
  return toolbarView_;
}

const std::shared_ptr<ui::View>& ChatViewController::toolbarBorder() {
  if (!toolbarBorder_) {
    toolbarBorder_ = ui::View::make();
    toolbarBorder_->setBackgroundColor(ui::Color::black().withAlpha(0.1));
    toolbarBorder_->setUserInteractionEnabled(false);
  }
  return toolbarBorder_;
}

// Loading and set-up ------------------------------------------------------------

void ChatViewController::loadView() {
  ui::ViewController::loadView();
  const auto& root = view();
  root->setBackgroundColor(backgroundColour());
  auto place = [](ui::View& parent, const std::vector<std::shared_ptr<ui::View>>& children) {
    for (const auto& child : children) {
      child->setTranslatesAutoresizingMaskIntoConstraints(false);
      parent.addSubview(child);
    }
  };
  place(*root, {tableView_, toolbarView(), loadingView_});
  place(*toolbarView(), {inputTextView_, submitButton(), attachmentButton(), toolbarBorder()});
}

void ChatViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  print("ChatViewController: viewDidLoad");
  auto service = std::make_shared<AttachmentService>(std::make_shared<const HTTPClient>(256));
  presenter_ = ChatPresenter::make(self(), std::move(service));
  navigationItem()->setBackButtonDisplayMode(ui::BackButtonDisplayMode::minimal);
  setTitle("Chat");
  setupStatusBars();
  setupConstraints();
  setupTableView();
  setupNavigationBar();
  setupSendAction();
  observeBot();
}

void ChatViewController::setupStatusBars() {
  statusBarManager_->setup(view(), tableView_, *view()->safeAreaLayoutGuide());
  statusBarManager_->registerStatusBar(maintenanceModeView_);
  statusBarManager_->registerStatusBar(connectionErrorView_);
  statusBarManager_->registerStatusBar(handoverStateView_);
  statusBarManager_->registerStatusBar(noInternetView_);
  connectionErrorView_->retryAction = [weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->retryConnection();
  };
}

void ChatViewController::setupConstraints() {
  const auto& root = view();
  const auto& safeArea = root->safeAreaLayoutGuide();
  const auto& bar = toolbarView();
  const auto& text = inputTextView_;
  const auto& send = submitButton();
  const auto& attach = attachmentButton();
  const auto& border = toolbarBorder();

  toolbarBottomConstraint_ = bar->bottomAnchor().equalTo(safeArea->bottomAnchor(), restingToolbarOffset);
  pinInputViewToSubmitButton_ = text->trailingAnchor().equalTo(send->leadingAnchor());
  pinInputViewToEdge_ = text->trailingAnchor().equalTo(bar->trailingAnchor(), -20);
  pinInputViewToAttachmentButton_ = text->leadingAnchor().equalTo(attach->trailingAnchor());
  pinInputViewToLeftEdge_ = text->leadingAnchor().equalTo(bar->leadingAnchor(), 20);

  ui::LayoutConstraint::activate({
      toolbarBottomConstraint_,
      tableView_->widthAnchor().equalTo(root->widthAnchor()),
      tableView_->centerXAnchor().equalTo(root->centerXAnchor()),
      bar->topAnchor().equalTo(tableView_->bottomAnchor()),
      bar->widthAnchor().equalTo(root->widthAnchor()),
      bar->centerXAnchor().equalTo(root->centerXAnchor()),
      text->topAnchor().equalTo(bar->topAnchor(), 16),
      text->bottomAnchor().equalTo(bar->bottomAnchor(), -16),
      text->centerYAnchor().equalTo(bar->centerYAnchor()),
      send->bottomAnchor().equalTo(text->bottomAnchor()),
      send->trailingAnchor().equalTo(bar->trailingAnchor()),
      send->widthAnchor().equalToConstant(62),
      send->heightAnchor().equalToConstant(40),
      attach->bottomAnchor().equalTo(text->bottomAnchor()),
      attach->leadingAnchor().equalTo(bar->leadingAnchor(), 20),
      attach->widthAnchor().equalToConstant(50),
      attach->heightAnchor().equalToConstant(40),
      border->topAnchor().equalTo(bar->topAnchor()),
      border->widthAnchor().equalTo(bar->widthAnchor()),
      border->heightAnchor().equalToConstant(1),
      border->centerXAnchor().equalTo(bar->centerXAnchor()),
      loadingView_->topAnchor().equalTo(safeArea->topAnchor()),
      loadingView_->bottomAnchor().equalTo(safeArea->bottomAnchor()),
      loadingView_->leadingAnchor().equalTo(root->leadingAnchor()),
      loadingView_->trailingAnchor().equalTo(root->trailingAnchor()),
  });
  // Both buttons start hidden: the text view spans the bar.
  ui::LayoutConstraint::activate({pinInputViewToLeftEdge_, pinInputViewToEdge_});
}

void ChatViewController::setupTableView() {
  (void)dataSource();
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  tableView_->setBackgroundColor(backgroundColour());
  auto inset = tableView_->contentInset();
  inset.top = 16;
  inset.bottom = 16;
  tableView_->setContentInset(inset);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
  tableView_->setKeyboardDismissMode(ui::KeyboardDismissMode::onDrag);
  tableView_->setDragInteractionEnabled(false);
  tableView_->setRowHeight(ui::TableView::automaticDimension);

  auto tap = ui::TapGestureRecognizer::make([weak = weakSelf()](ui::GestureRecognizer&) {
    if (auto screen = weak.lock()) screen->handleTableViewTap();
  });
  tap->setCancelsTouchesInView(false);
  tableView_->addGestureRecognizer(tap);

  tableView_->registerClass<AttachmentCell>("AttachmentCell");
  tableView_->registerClass<ButtonGroupCell>("ButtonGroupCell");
  tableView_->registerClass<ImageCarouselCell>("ImageCarouselCell");
  tableView_->registerClass<IncomingMessageCell>("IncomingMessageCell");
  tableView_->registerClass<SentMessageCell>("SentMessageCell");
  tableView_->registerClass<TypingIndicatorCell>("TypingIndicatorCell");
  tableView_->registerClass<VideoCell>("VideoCell");
  tableView_->registerClass<SystemMessageCell>("SystemMessageCell");
  tableView_->registerClass<FormCell>("FormCell");

  std::weak_ptr<ChatViewController> weak = weakSelf();
  tableUpdater_ = ChatTableUpdater::make({
      .screenView = view(),
      .tableView = tableView_,
      .dataSource = dataSource_,
      .currentMessages = sessionMessages,
      .botAllowsTyping =
          [] {
            auto bot = Session::bot().value();
            return !bot || bot->shouldDisplayTypingIndicator;
          },
  });
}

void ChatViewController::observeBot() {
  cancellables_.insert(Session::bot().publisher().sink([weak = weakSelf()](const std::optional<Bot>&) {
    if (auto screen = weak.lock()) screen->updateBotTitle();
  }));
}

void ChatViewController::updateBotTitle() {
  auto bot = Session::bot().value();
  std::string name = bot ? bot->name : "";
  std::weak_ptr<ChatViewController> weak = weakSelf();
  auto setPlainTitle = [weak, name] {
    platform::dispatch::Queue::main()->async([weak, name] {
      auto screen = weak.lock();
      if (!screen) return;
      // A title view would cover the title.
      screen->navigationItem()->setTitleView(nullptr);
      screen->setTitle(name);
    });
  };
  if (!bot || !bot->avatarURL) {
    setPlainTitle();
    return;
  }
  const auto avatarURL = *bot->avatarURL;
  // An avatar that arrives after the bot changed belongs to no title any more.
  const auto stillShown = [name, avatarURL] {
    auto current = Session::bot().value();
    return current && current->name == name && current->avatarURL == avatarURL;
  };
  ChatAPI::fetchImage(avatarURL)
      .then(platform::dispatch::Queue::main(),
            [weak, name, stillShown](const std::shared_ptr<ui::Image>& image) {
              platform::dispatch::Queue::main()->async([weak, name, image, stillShown] {
                auto screen = weak.lock();
                if (screen && stillShown()) setTitleView(*screen->navigationItem(), image, name, 28);
              });
            })
      .catchError([setPlainTitle, stillShown](const Error&) {
        print("Error fetching bot avatar");
        if (stillShown()) setPlainTitle();
      });
}

// Appearance ------------------------------------------------------------------

void ChatViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  print("ChatViewController: viewWillAppear");
  registerKeyboardObservers();
  if (Session::handoverState().value().state == HandoverState::started) {
    if (auto client = Session::shared()->talvikChatClient()) client->fetchLatestMessages();
  }
}

void ChatViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  print("ChatViewController: viewDidAppear");
  combineCancellables_ = platform::reactive::CancellableSet();
  setupSubscriptions();
  platform::dispatch::Queue::main()->async([weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->reloadAfterAppearing();
  });
  if (sessionMessages().empty()) showTypingIndicator(false);
}

void ChatViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  print("ChatViewController: viewWillDisappear");
  if (tableUpdater_) tableUpdater_->cancelPendingUpdates();
  combineCancellables_ = platform::reactive::CancellableSet();
  removeKeyboardObservers();
}

void ChatViewController::viewDidDisappear(bool animated) {
  ui::ViewController::viewDidDisappear(animated);
  print("ChatViewController: viewDidDisappear");
}

void ChatViewController::setupSubscriptions() {
  auto main = platform::dispatch::Queue::main();
  std::weak_ptr<ChatViewController> weak = weakSelf();
  combineCancellables_.insert(
      // The session publishes on the main queue, where this screen lives.
      Session::shared()->messagesPublisher().sink([weak](const MessageList& messages) {
        if (auto screen = weak.lock()) screen->scheduleDataSourceUpdate(messages);
      }));
  combineCancellables_.insert(
      Session::connectionState().publisher().receiveOn(main).sink([weak](const ChatConnectionState& state) {
        if (auto screen = weak.lock()) screen->handleConnectionStateChange(state);
      }));
  combineCancellables_.insert(
      Session::handoverState().publisher().receiveOn(main).sink([weak](const HandoverStatus& status) {
        if (auto screen = weak.lock()) screen->handleHandoverStateChange(status.state);
      }));
  combineCancellables_.insert(Session::supportsAttachments().publisher().receiveOn(main).sink([weak](const bool& on) {
    auto screen = weak.lock();
    if (!screen) return;
    screen->attachmentButton()->setHidden(!on);
    screen->updateInputConstraints();
  }));
}

// What the presenter asks of the table -------------------------------------------

void ChatViewController::scheduleDataSourceUpdate(const MessageList& messages) {
  if (tableUpdater_) tableUpdater_->scheduleDataSourceUpdate(messages);
}

void ChatViewController::showTypingIndicator(bool scrollToBottom) {
  if (tableUpdater_) tableUpdater_->showTypingIndicator(scrollToBottom);
}

void ChatViewController::hideTypingIndicator() {
  if (tableUpdater_) tableUpdater_->hideTypingIndicator();
}

bool ChatViewController::shouldShowTypingIndicator() const {
  return tableUpdater_ && tableUpdater_->shouldShowTypingIndicator();
}

void ChatViewController::scrollToBottom(bool animated) {
  if (tableUpdater_) tableUpdater_->scrollToBottom(animated);
}

bool ChatViewController::isAtBottom() const { return tableUpdater_ ? tableUpdater_->isAtBottom() : true; }

void ChatViewController::refreshMessages() {
  platform::dispatch::Queue::main()->async([weak = weakSelf()] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->scheduleDataSourceUpdate(sessionMessages());
    if (!screen->isAtBottom()) return;
    platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(ChatTableUpdater::scrollCheckDelay),
                                                  [weak] {
                                                    auto later = weak.lock();
                                                    if (!later || !later->isAtBottom()) return;
                                                    print("📍 Scrolling for attachment insertion");
                                                    later->scrollToBottom(true);
                                                  });
  });
}

void ChatViewController::reloadFromSession() { scheduleDataSourceUpdate(sessionMessages()); }

void ChatViewController::openLink(const platform::URL& url) {
  auto& application = ui::Application::shared();
  if (application.canOpenURL(url)) {
    application.open(url);
    return;
  }
  AlertHelper::showAlert(url.absoluteString(), "Failed to open link", ui::AlertControllerStyle::alert,
                         {AlertHelper::AlertButton("OK", ui::AlertActionStyle::default_)});
}

void ChatViewController::presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) {
  present(controller, animated);
}

}  // namespace talvik

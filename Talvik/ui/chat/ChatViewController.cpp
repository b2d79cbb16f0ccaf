#include "Talvik/ui/chat/ChatViewController.hpp"

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/ui/chat/MainQueueStep.hpp"
#include "Talvik/ui/kit/AlertHelper.hpp"
#include "Talvik/ui/kit/AttachmentOptions.hpp"
#include "Talvik/ui/kit/NavigationTitleView.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

// Construction, the parts and what each is handed, the life cycle, the
// screen's subscriptions and what the presenter asks of the table. Every
// other operation forwards to the part that does it.

namespace talvik {

namespace {

using WeakScreen = ui::Weak<ChatViewController>;

void print(const std::string& line) { platform::Console::print(line); }

std::function<std::shared_ptr<ui::ViewController>()> screenOf(WeakScreen weak) {
  return [weak] { return std::shared_ptr<ui::ViewController>(weak.lock()); };
}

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
            if (auto shown = presenter()) shown->sendMessage(text);
          },
      .showTypingIndicator =
          [weak](bool scroll) {
            if (auto screen = weak.lock()) screen->showTypingIndicator(scroll);
          },
      .scrollToBottom =
          [weak](bool animated) {
            if (auto screen = weak.lock()) screen->scrollToBottom(animated);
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
            if (auto screen = weak.lock()) screen->scheduleDataSourceUpdate(messages);
          },
  });
}

}  // namespace

ChatViewController::ChatViewController() : ChatViewController(ChatScreenServices::current()) {}

ChatViewController::ChatViewController(ChatScreenServices services)
    : ToolkitChatView(services.session()),
      services_(std::move(services)),
      tableView_(ui::TableView::make({}, ui::TableViewStyle::plain)),
      composer_(makeComposer(WeakScreen(this), services_)),
      banners_(makeBanners(WeakScreen(this), services_)),
      pickers_(ChatPickers::make({services_, screenOf(WeakScreen(this)), presenterOf(WeakScreen(this))})),
      menu_(makeMenu(WeakScreen(this), services_, banners_)),
      forms_(makeForms(WeakScreen(this), services_, tableView_)),
      cells_(std::make_shared<ChatCellProvider>(ChatCellProvider::Environment{presenterOf(WeakScreen(this)), forms_})),
      title_(ChatTitle::make({services_, screenOf(WeakScreen(this))})) {}

ChatViewController::~ChatViewController() {
  print("ChatViewController: deinit");
  if (tableUpdater_) tableUpdater_->cancelPendingUpdates();
  combineCancellables_.clear();
  ui::NotificationCenter::defaultCenter()->removeObserver(this);
  presenter_.reset();
}

std::shared_ptr<ChatViewController> ChatViewController::self() { return sharedAs<ChatViewController>(); }

std::weak_ptr<ChatViewController> ChatViewController::weakSelf() { return self(); }

const std::shared_ptr<ChatDataSource>& ChatViewController::dataSource() {
  if (!dataSource_) dataSource_ = ChatCellProvider::makeDataSource(tableView_, cells_);
  return dataSource_;
}

// Loading and set-up ------------------------------------------------------------

void ChatViewController::loadView() {
  ui::ViewController::loadView();
  const auto& root = view();
  root->setBackgroundColor(services_.background());
  tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(tableView_);
  composer_->install(*root);
  loadingView()->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(loadingView());
}

void ChatViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  print("ChatViewController: viewDidLoad");
  auto service = std::make_shared<AttachmentService>(std::make_shared<const HTTPClient>(256));
  presenter_ = ChatPresenter::make(self(), std::move(service), services_.session());
  navigationItem()->setBackButtonDisplayMode(ui::BackButtonDisplayMode::minimal);
  setTitle("Chat");
  banners_->install(view(), tableView_);
  setupConstraints();
  setupTableView();
  menu_->setupNavigationBar();
  composer_->setupSendAction();
  addKeyCommand({"Send message", "\r", ui::KeyModifierFlags::command, "didPressSendMessage", "Send message"});
  composer()->setEditingDelegate(std::static_pointer_cast<ui::TextStorageDelegate>(self()));
  title_->followBot();
}

void ChatViewController::setupConstraints() {
  const auto& root = view();
  const auto& safeArea = root->safeAreaLayoutGuide();
  const auto& cover = loadingView();
  composer_->activateConstraints(root, tableView_);
  ui::LayoutConstraint::activate({
      tableView_->widthAnchor().equalTo(root->widthAnchor()),
      tableView_->centerXAnchor().equalTo(root->centerXAnchor()),
      cover->topAnchor().equalTo(safeArea->topAnchor()),
      cover->bottomAnchor().equalTo(safeArea->bottomAnchor()),
      cover->leadingAnchor().equalTo(root->leadingAnchor()),
      cover->trailingAnchor().equalTo(root->trailingAnchor()),
  });
}

void ChatViewController::setupTableView() {
  (void)dataSource();
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  tableView_->setBackgroundColor(services_.background());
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
  ChatCellProvider::registerCells(*tableView_);

  tableUpdater_ = ChatTableUpdater::make({
      .screenView = view(),
      .tableView = tableView_,
      .dataSource = dataSource_,
      .currentMessages = [services = services_] { return services.messages(); },
      .botAllowsTyping =
          [bots = services_.bot] {
            auto bot = bots().value();
            return !bot || bot->shouldDisplayTypingIndicator;
          },
  });
}

// Appearance ------------------------------------------------------------------

void ChatViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  print("ChatViewController: viewWillAppear");
  registerKeyboardObservers();
  if (services_.state()->handoverState.value().state == HandoverState::started) {
    if (auto client = services_.session()->talvikChatClient()) client->fetchLatestMessages();
  }
}

void ChatViewController::registerKeyboardObservers() {
  removeKeyboardObservers();
  auto center = ui::NotificationCenter::defaultCenter();
  auto screen = self();
  center->addObserver(screen, &ChatViewController::keyboardWillShow, ui::notifications::keyboardWillShow);
  center->addObserver(screen, &ChatViewController::keyboardWillHide, ui::notifications::keyboardWillHide);
}

void ChatViewController::removeKeyboardObservers() {
  auto center = ui::NotificationCenter::defaultCenter();
  center->removeObserver(this, ui::notifications::keyboardWillShow);
  center->removeObserver(this, ui::notifications::keyboardWillHide);
}

void ChatViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  print("ChatViewController: viewDidAppear");
  combineCancellables_ = platform::reactive::CancellableSet();
  setupSubscriptions();
  onMainWhileAlive(self(), 0, [](ChatViewController& screen) { screen.reloadAfterAppearing(); });
  if (services_.messages().empty()) showTypingIndicator(false);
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
  auto chat = services_.state();
  combineCancellables_.insert(
      // The session publishes on the main queue, where this screen lives.
      services_.session()->messagesPublisher().sink([weak](const MessageList& messages) {
        if (auto screen = weak.lock()) screen->scheduleDataSourceUpdate(messages);
      }));
  combineCancellables_.insert(
      chat->connectionState.publisher().receiveOn(main).sink([weak](const ChatConnectionState& state) {
        if (auto screen = weak.lock()) screen->handleConnectionStateChange(state);
      }));
  combineCancellables_.insert(
      chat->handoverState.publisher().receiveOn(main).sink([weak](const HandoverStatus& status) {
        if (auto screen = weak.lock()) screen->handleHandoverStateChange(status.state);
      }));
  combineCancellables_.insert(chat->supportsAttachments.publisher().receiveOn(main).sink(
      [composer = std::weak_ptr<ChatComposer>(composer_)](const bool& on) {
        if (auto bar = composer.lock()) bar->setAttachmentsSupported(on);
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

void ChatViewController::presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) {
  present(controller, animated);
}

// Forwards to the parts -----------------------------------------------------------

void ChatViewController::refreshMessages() {
  if (tableUpdater_) tableUpdater_->refreshMessages();
}
void ChatViewController::reloadAfterAppearing() {
  if (tableUpdater_) tableUpdater_->reloadAndScrollToBottom(appearScrollDelay);
}
void ChatViewController::updateBotTitle() { title_->update(); }
void ChatViewController::openLink(const platform::URL& url) { pickers_->openLink(url); }
void ChatViewController::didPressAttachmentButton() { pickers_->presentAttachmentOptions(composer()); }

void ChatViewController::retryConnection() { banners_->retryConnection(); }
void ChatViewController::handleConnectionStateChange(ChatConnectionState state) {
  banners_->handleConnectionStateChange(state);
}
void ChatViewController::handleHandoverStateChange(HandoverState state) { banners_->handleHandoverStateChange(state); }
void ChatViewController::setNoInternetViewVisible(bool visible) { banners_->setNoInternetViewVisible(visible); }
void ChatViewController::setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) {
  banners_->setMaintenanceModeVisible(visible, std::move(model));
}
void ChatViewController::updateHandoverState(HandoverState state, std::optional<std::string> agentName) {
  banners_->updateHandoverState(state, std::move(agentName));
}

void ChatViewController::didPressSendMessage() { composer_->didPressSendMessage(); }
void ChatViewController::updateInputConstraints() { composer_->updateInputConstraints(); }
void ChatViewController::keyboardWillShow(const ui::Notification& notification) {
  composer_->keyboardWillShow(notification);
}
void ChatViewController::keyboardWillHide(const ui::Notification& notification) {
  composer_->keyboardWillHide(notification);
}
void ChatViewController::handleTableViewTap() { view()->endEditing(true); }
void ChatViewController::didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask,
                                           ui::TextRange, long) {
  composer_->didProcessEditing(storage, editedMask);
}

std::vector<MenuAction> ChatViewController::makeMenuActions() { return menu_->makeMenuActions(); }
void ChatViewController::openSettings() { menu_->openSettings(); }
void ChatViewController::cancelChat() { menu_->cancelChat(); }
void ChatViewController::endChatAndDismiss() { menu_->endChatAndDismiss(); }

void ChatViewController::presentCamera() { pickers_->presentCamera(); }
void ChatViewController::presentPhotoLibraryPicker() { pickers_->presentPhotoLibraryPicker(); }
void ChatViewController::presentDocumentPicker() { pickers_->presentDocumentPicker(); }
void ChatViewController::didFinishPicking(ui::PhotoPickerViewController& picker,
                                          const std::vector<ui::PhotoPickerResult>& results) {
  pickers_->didFinishPicking(picker, results);
}
void ChatViewController::didPickDocuments(ui::DocumentPickerViewController& picker,
                                          const std::vector<platform::URL>& urls) {
  pickers_->didPickDocuments(picker, urls);
}
void ChatViewController::presentImagePreview(const ImagePreview& preview) { pickers_->presentImagePreview(preview); }
void ChatViewController::presentFilePreview(const Attachment& attachment) { pickers_->presentFilePreview(attachment); }

void ChatViewController::handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell) {
  forms_->handleFormCancel(form, cell);
}
void ChatViewController::handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                                          const std::string& formKey) {
  forms_->handleFormSubmit(form, cell, formKey);
}
void ChatViewController::handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form,
                                                 const std::shared_ptr<FormCell>& cell, const std::string& messageId,
                                                 const std::map<std::string, std::string>& displayValues,
                                                 const std::string& formKey, bool withUploads) {
  forms_->handleFormSubmitSuccess(form, cell, messageId, displayValues, formKey, withUploads);
}
void ChatViewController::handleFormSubmitFailure(const std::shared_ptr<FormCell>& cell) {
  forms_->handleFormSubmitFailure(cell);
}
void ChatViewController::didEndDisplaying(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
  forms_->didEndDisplaying(cell);
}

}  // namespace talvik

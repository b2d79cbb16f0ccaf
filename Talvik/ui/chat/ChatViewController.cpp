#include "Talvik/ui/chat/ChatViewController.hpp"

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/Session.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/app/Application.hpp"

// Construction and the parts, each handed what it uses, and the life cycle,
// which calls the parts in order. Every other operation forwards to the part
// that does it.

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
      // Inside the keyboard's animation: at once, not after a waiting list.
      .scrollToBottom =
          [weak](bool animated) {
            auto screen = weak.lock();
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
      title_(ChatTitle::make({services_, screenOf(WeakScreen(this))})),
      dataSource_(ChatCellProvider::makeDataSource(tableView_, cells_)),
      assembly_({services_, tableView_, composer_, banners_}) {}

ChatViewController::~ChatViewController() {
  print("ChatViewController: deinit");
  if (tableUpdater_) tableUpdater_->cancelPendingUpdates();
  combineCancellables_.clear();
  ui::NotificationCenter::defaultCenter()->removeObserver(this);
  presenter_.reset();
}

std::shared_ptr<ChatViewController> ChatViewController::self() { return sharedAs<ChatViewController>(); }

std::weak_ptr<ChatViewController> ChatViewController::weakSelf() { return self(); }

// Loading and set-up ------------------------------------------------------------

void ChatViewController::loadView() {
  ui::ViewController::loadView();
  assembly_.installViews(*view());
}

void ChatViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  print("ChatViewController: viewDidLoad");
  auto service = std::make_shared<AttachmentService>(std::make_shared<const HTTPClient>(256));
  presenter_ = ChatPresenter::make(self(), std::move(service), services_.session());
  menu_->setupNavigationBar();
  assembly_.layOut(view());
  assembly_.styleTable(std::static_pointer_cast<ui::TableViewDelegate>(self()), [weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->handleTableViewTap();
  });
  tableUpdater_ = assembly_.makeTableUpdater(view(), dataSource_);
  composer_->setupSendAction();
  addKeyCommand({"Send message", "\r", ui::KeyModifierFlags::command, "didPressSendMessage", "Send message"});
  composer()->setEditingDelegate(std::static_pointer_cast<ui::TextStorageDelegate>(self()));
  title_->followBot();
}

// Appearance ------------------------------------------------------------------

void ChatViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  print("ChatViewController: viewWillAppear");
  registerKeyboardObservers();
  assembly_.fetchLatestDuringHandover();
}

// The screen itself hears the keyboard, so its observers live and end with it.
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
  combineCancellables_.clear();
  combineCancellables_ = assembly_.subscribe(tableUpdater_);
  tableUpdater_->didAppear(appearScrollDelay);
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
  if (tableUpdater_) tableUpdater_->requestScrollToBottom(animated);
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
void ChatViewController::handleTableViewTap() { endEditing(); }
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

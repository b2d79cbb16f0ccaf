#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/ui/chat/ChatBannerStack.hpp"
#include "Talvik/ui/chat/ChatCellProvider.hpp"
#include "Talvik/ui/chat/ChatComposer.hpp"
#include "Talvik/ui/chat/ChatFormsHost.hpp"
#include "Talvik/ui/chat/ChatMenu.hpp"
#include "Talvik/ui/chat/ChatPickers.hpp"
#include "Talvik/ui/chat/ChatScreenAssembly.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "Talvik/ui/chat/ChatTableUpdater.hpp"
#include "Talvik/ui/kit/ToolkitChatView.hpp"
#include "Talvik/ui/chat/ChatTitle.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

// The native chat screen: the message table fed in batches from the session,
// the composer bar below it, the stack of status banners above it and a
// loading cover until the conversation is ready. It creates and owns its
// presenter, which drives it through ChatView, and its parts (composer,
// banners, pickers, menu, forms, cells), handing each what it uses. Main
// thread only; every closure that outlives a call holds the screen weakly.
class ChatViewController : public ui::ViewController,
                           public ToolkitChatView,
                           public LoggableDefaults,
                           public ui::TextStorageDelegate,
                           public ui::TableViewDelegate,
                           public ui::PhotoPickerViewControllerDelegate,
                           public ui::DocumentPickerDelegate {
public:
  static constexpr double appearScrollDelay = 0.5;

  ChatViewController();
  explicit ChatViewController(ChatScreenServices services);
  static std::shared_ptr<ChatViewController> make() { return std::make_shared<ChatViewController>(); }
  static std::shared_ptr<ChatViewController> make(ChatScreenServices services) {
    return std::make_shared<ChatViewController>(std::move(services));
  }
  ~ChatViewController() override;
  std::string typeName() const override { return "ChatViewController"; }

  // Lifecycle.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ChatView.
  std::shared_ptr<ui::TextView> inputTextView() override { return composer_->inputTextView(); }
  void showTypingIndicator(bool scrollToBottom) override;
  void hideTypingIndicator() override;
  void refreshMessages() override;
  void scheduleDataSourceUpdate(const MessageList& messages) override;
  void scrollToBottom(bool animated) override;
  void openLink(const platform::URL& url) override;
  void didPressAttachmentButton() override;
  void setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) override;
  void setNoInternetViewVisible(bool visible) override;
  void updateHandoverState(HandoverState state, std::optional<std::string> agentName) override;
  std::shared_ptr<ui::View> rootView() override { return view(); }
  void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) override;

  // Screen operations.
  void updateBotTitle();
  bool isAtBottom() const;
  bool shouldShowTypingIndicator() const;
  void retryConnection();
  void handleConnectionStateChange(ChatConnectionState state);
  void handleHandoverStateChange(HandoverState state);
  void endChatAndDismiss();

  // Composer.
  void didPressSendMessage();
  void updateInputConstraints();
  void keyboardWillShow(const ui::Notification& notification);
  void keyboardWillHide(const ui::Notification& notification);
  void handleTableViewTap();
  void didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask, ui::TextRange editedRange,
                         long changeInLength) override;

  // Menu.
  std::vector<MenuAction> makeMenuActions();
  void openSettings();
  void cancelChat();

  // Pickers and previews.
  void presentCamera();
  void presentPhotoLibraryPicker();
  void presentDocumentPicker();
  void didFinishPicking(ui::PhotoPickerViewController& picker,
                        const std::vector<ui::PhotoPickerResult>& results) override;
  void didPickDocuments(ui::DocumentPickerViewController& picker, const std::vector<platform::URL>& urls) override;
  void presentImagePreview(const ImagePreview& preview) override;
  void presentFilePreview(const Attachment& attachment) override;

  // Forms.
  void handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell);
  void handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                        const std::string& formKey);
  void reloadAfterAppearing();
  void handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                               const std::string& messageId, const std::map<std::string, std::string>& displayValues,
                               const std::string& formKey, bool withUploads);
  void handleFormSubmitFailure(const std::shared_ptr<FormCell>& cell);

  // The table keeps what an active form row's user typed when its cell leaves the screen.
  void didEndDisplaying(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;

  // State, for the navigation layer and tests.
  const std::shared_ptr<ChatPresenter>& presenter() const { return presenter_; }
  const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<InputTextView>& composer() const { return composer_->inputTextView(); }
  const std::shared_ptr<ChatDataSource>& dataSource() const { return dataSource_; }
  const std::shared_ptr<ChatTableUpdater>& tableUpdater() const { return tableUpdater_; }
  const std::shared_ptr<ui::View>& toolbarView() { return composer_->toolbarView(); }
  const std::shared_ptr<ui::View>& toolbarBorder() { return composer_->toolbarBorder(); }
  const std::shared_ptr<ui::Button>& submitButton() { return composer_->submitButton(); }
  const std::shared_ptr<ui::Button>& attachmentButton() { return composer_->attachmentButton(); }
  const std::shared_ptr<ui::View>& loadingView() const { return banners_->loadingView(); }
  const std::shared_ptr<NoInternetView>& noInternetView() const { return banners_->noInternetView(); }
  const std::shared_ptr<MaintenanceModeView>& maintenanceModeView() const { return banners_->maintenanceModeView(); }
  const std::shared_ptr<HandoverStateView>& handoverStateView() const { return banners_->handoverStateView(); }
  const std::shared_ptr<ConnectionErrorView>& connectionErrorView() const { return banners_->connectionErrorView(); }
  const std::shared_ptr<StatusBarManager>& statusBarManager() const { return banners_->statusBarManager(); }
  const std::shared_ptr<ui::LayoutConstraint>& toolbarBottomConstraint() const {
    return composer_->toolbarBottomConstraint();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToEdge() const { return composer_->pinInputViewToEdge(); }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToSubmitButton() const {
    return composer_->pinInputViewToSubmitButton();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToAttachmentButton() const {
    return composer_->pinInputViewToAttachmentButton();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToLeftEdge() const {
    return composer_->pinInputViewToLeftEdge();
  }
  const std::map<std::string, std::shared_ptr<FormDTO>>& formStateStorage() const { return forms_->formStateStorage(); }
  bool handoverFeedbackShown() const { return banners_->handoverFeedbackShown(); }
  std::size_t screenSubscriptionCount() const { return combineCancellables_.size(); }

private:
  std::shared_ptr<ChatViewController> self();
  std::weak_ptr<ChatViewController> weakSelf();

  void registerKeyboardObservers();
  void removeKeyboardObservers();

  const ChatScreenServices services_;
  std::shared_ptr<ChatPresenter> presenter_;
  platform::reactive::CancellableSet combineCancellables_;
  std::shared_ptr<ChatTableUpdater> tableUpdater_;
  const std::shared_ptr<ui::TableView> tableView_;
  const std::shared_ptr<ChatComposer> composer_;
  const std::shared_ptr<ChatBannerStack> banners_;
  const std::shared_ptr<ChatPickers> pickers_;
  const std::shared_ptr<ChatMenu> menu_;
  const std::shared_ptr<ChatFormsHost> forms_;
  const std::shared_ptr<ChatCellProvider> cells_;
  const std::shared_ptr<ChatTitle> title_;
  const std::shared_ptr<ChatDataSource> dataSource_;
  const ChatScreenAssembly assembly_;
};

}  // namespace talvik

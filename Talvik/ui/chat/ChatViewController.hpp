#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/client/ChatView.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/client/ImagePreview.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "Talvik/ui/chat/ChatTableUpdater.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "Talvik/ui/chat/InputTextView.hpp"
#include "Talvik/ui/chat/MenuAction.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "Talvik/ui/kit/ConnectionErrorView.hpp"
#include "Talvik/ui/kit/HandoverStateView.hpp"
#include "Talvik/ui/kit/MaintenanceModeView.hpp"
#include "Talvik/ui/kit/NoInternetView.hpp"
#include "Talvik/ui/kit/StatusBarManager.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/DocumentPickerViewController.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/NotificationCenter.hpp"
#include "platform/ui/PhotoPickerViewController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextStorage.hpp"
#include "platform/ui/ViewController.hpp"

namespace talvik {

// The native chat screen: the message table fed in batches from the session,
// the composer bar below it, the stack of status banners above it and a
// loading cover until the conversation is ready. It creates and owns its
// presenter, which drives it through ChatView. Main thread only; every
// closure that outlives a call holds the screen weakly.
class ChatViewController : public ui::ViewController,
                           public ChatView,
                           public LoggableDefaults,
                           public ui::TextStorageDelegate,
                           public ui::TableViewDelegate,
                           public ui::PhotoPickerViewControllerDelegate,
                           public ui::DocumentPickerDelegate {
public:
  using FormAnswers = std::map<std::string, std::optional<FormCell::FieldValue>>;
  static constexpr double sendDelay = 0.05;
  static constexpr double sendButtonLockTime = 0.8;
  static constexpr double keyboardDefaultDuration = 0.25;
  static constexpr double restingToolbarOffset = -16;
  static constexpr double formReloadDelay = 0.1;
  static constexpr double appearScrollDelay = 0.5;
  static constexpr double handoverFeedbackDelay = 2.0;
  static constexpr std::size_t handoverFeedbackMessageCount = 3;
  static constexpr std::size_t cancelFeedbackMessageCount = 3;
  // The development backend's form dialogue, for the local debug entry.
  inline static const std::string debugFormDialogueId = "5f8e2c1a-7b3d-4e6f-9a0b-1c2d3e4f5a6b";

  ChatViewController();
  static std::shared_ptr<ChatViewController> make() { return std::make_shared<ChatViewController>(); }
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
  std::shared_ptr<ui::TextView> inputTextView() override { return inputTextView_; }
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
  void presentImagePreview(const ImagePreview& preview);
  void presentFilePreview(const Attachment& attachment);

  // Forms.
  void handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell);
  void handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                        const std::string& formKey);
  void reloadAfterAppearing();
  // Runs the finished submission's success steps: the form is SUBMITTED with
  // `displayValues` as its shown answers. The cell is null once it is gone.
  void handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                               const std::string& messageId, const std::map<std::string, std::string>& displayValues,
                               const std::string& formKey, bool withUploads);
  void handleFormSubmitFailure(const std::shared_ptr<FormCell>& cell);

  // The table keeps what an active form row's user typed when its cell leaves the screen.
  void didEndDisplaying(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;

  // State, for the navigation layer and tests.
  const std::shared_ptr<ChatPresenter>& presenter() const { return presenter_; }
  const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<InputTextView>& composer() const { return inputTextView_; }
  const std::shared_ptr<ChatDataSource>& dataSource();
  const std::shared_ptr<ChatTableUpdater>& tableUpdater() const { return tableUpdater_; }
  const std::shared_ptr<ui::View>& toolbarView();
  const std::shared_ptr<ui::View>& toolbarBorder();
  const std::shared_ptr<ui::Button>& submitButton();
  const std::shared_ptr<ui::Button>& attachmentButton();
  const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
  const std::shared_ptr<NoInternetView>& noInternetView() const { return noInternetView_; }
  const std::shared_ptr<MaintenanceModeView>& maintenanceModeView() const { return maintenanceModeView_; }
  const std::shared_ptr<HandoverStateView>& handoverStateView() const { return handoverStateView_; }
  const std::shared_ptr<ConnectionErrorView>& connectionErrorView() const { return connectionErrorView_; }
  const std::shared_ptr<StatusBarManager>& statusBarManager() const { return statusBarManager_; }
  const std::shared_ptr<ui::LayoutConstraint>& toolbarBottomConstraint() const { return toolbarBottomConstraint_; }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToEdge() const { return pinInputViewToEdge_; }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToSubmitButton() const {
    return pinInputViewToSubmitButton_;
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToAttachmentButton() const {
    return pinInputViewToAttachmentButton_;
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToLeftEdge() const { return pinInputViewToLeftEdge_; }
  const std::map<std::string, std::shared_ptr<FormDTO>>& formStateStorage() const { return formStateStorage_; }
  bool handoverFeedbackShown() const { return handoverFeedbackShown_; }
  std::size_t screenSubscriptionCount() const { return combineCancellables_.size(); }

private:
  std::shared_ptr<ChatViewController> self();
  std::weak_ptr<ChatViewController> weakSelf();

  void setupStatusBars();
  void setupConstraints();
  void setupTableView();
  void setupNavigationBar();
  void setupSendAction();
  void observeBot();
  void setupSubscriptions();
  void registerKeyboardObservers();
  void removeKeyboardObservers();
  void sendCurrentText();
  void offerHandoverFeedback();
  void publishHandoverReset();

  // Cells.
  std::shared_ptr<ui::TableViewCell> provideCell(ui::TableView& table, const ui::IndexPath& indexPath,
                                                 const ChatRow& row);
  std::shared_ptr<ui::TableViewCell> provideFormCell(ui::TableView& table, const ui::IndexPath& indexPath,
                                                     const ChatRow::Form& row);
  void installFormCallbacks(FormCell& cell, const std::shared_ptr<FormDTO>& form, const std::string& formKey);
  void logFormStates(const std::string& heading) const;
  void reloadFromSession();

  void handlePhotoLibraryImage(const std::shared_ptr<ui::Image>& image,
                               const std::optional<std::string>& suggestedName);

  std::shared_ptr<ChatPresenter> presenter_;
  platform::reactive::CancellableSet cancellables_;
  platform::reactive::CancellableSet combineCancellables_;
  std::shared_ptr<ChatDataSource> dataSource_;
  std::shared_ptr<ChatTableUpdater> tableUpdater_;
  const std::shared_ptr<ui::TableView> tableView_;
  const std::shared_ptr<InputTextView> inputTextView_;
  std::map<std::string, std::shared_ptr<FormDTO>> formStateStorage_;
  // What the user entered in an active form, by message id, while its row has no cell.
  std::map<std::string, FormAnswers> activeFormAnswers_;
  // The uploads of a form whose submission failed, by message id, so a retry sends only what is missing.
  std::map<std::string, std::shared_ptr<FormSubmission::Uploads>> formUploads_;
  bool handoverFeedbackShown_ = false;
  std::shared_ptr<ui::View> toolbarView_;
  std::shared_ptr<ui::View> toolbarBorder_;
  std::shared_ptr<ui::Button> submitButton_;
  std::shared_ptr<ui::Button> attachmentButton_;
  const std::shared_ptr<NoInternetView> noInternetView_;
  const std::shared_ptr<MaintenanceModeView> maintenanceModeView_;
  const std::shared_ptr<HandoverStateView> handoverStateView_;
  const std::shared_ptr<ConnectionErrorView> connectionErrorView_;
  const std::shared_ptr<ui::View> loadingView_;
  const std::shared_ptr<StatusBarManager> statusBarManager_;
  std::shared_ptr<ui::LayoutConstraint> toolbarBottomConstraint_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToEdge_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToSubmitButton_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToAttachmentButton_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToLeftEdge_;
};

}  // namespace talvik

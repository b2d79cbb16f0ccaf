/*
 * Declares the chat screen as one object with three faces: the presenter drives it through
 * ChatView, the toolkit calls its life cycle and delegate methods, and navigation or tests read
 * its accessors. It keeps little state of its own. The parts last as long as the screen, the
 * presenter and table updater are null until viewDidLoad, and the subscriptions span a single
 * appearance.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/ui/chat/ChatScreenParts.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/ChatTableUpdater.hpp"
#include "Talvik/ui/kit/ToolkitChatView.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

// The native chat screen: the message table fed in batches from the session,
// the composer bar below it, the stack of status banners above it and a
// loading cover until the conversation is ready. It creates and owns its
// presenter, which drives it through ChatView, and its parts (composer,
// banners, pickers, menu, forms, cells; ChatScreenParts makes them). Main
// thread only; every closure that outlives a call holds the screen weakly.
class ChatViewController : public ui::ViewController,
                           public ToolkitChatView,
                           public LoggableDefaults,
                           public ui::TextStorageDelegate,
                           public ui::TableViewDelegate,
                           public ui::PhotoPickerViewControllerDelegate,
                           public ui::DocumentPickerDelegate {
public:
  // Shared by viewDidAppear and reloadAfterAppearing, so both ask for the end of the list half a
  // second later. With an empty list there is no such scroll.
  static constexpr double appearScrollDelay = 0.5;

  // Uses whatever ChatScreenServices::current() returns at the time of the call; the other
  // constructor takes the services from the caller.
  ChatViewController();
  explicit ChatViewController(ChatScreenServices services);
  // Create the screen through make() or another shared_ptr, not as a local object: viewDidLoad,
  // viewWillAppear and others call self(), which needs a shared owner.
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
  // Must follow viewDidLoad, because it uses the table updater without checking for null.
  void viewDidAppear(bool animated) override;
  // Undoes what viewWillAppear and viewDidAppear set up. Anything new that is started in those two
  // and should stop off screen belongs here as well.
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ChatView.
  std::shared_ptr<ui::TextView> inputTextView() override { return parts_.composer->inputTextView(); }
  // Ignored, not queued, when called before viewDidLoad, as are the other table requests in this
  // group.
  void showTypingIndicator(bool scrollToBottom) override;
  void hideTypingIndicator() override;
  void refreshMessages() override;
  // Lists are batched by the updater, so the table still shows the old rows when this returns. A
  // list sent before viewDidLoad is discarded; the first appearance reads the session's list
  // instead.
  void scheduleDataSourceUpdate(const MessageList& messages) override;
  // A request rather than an immediate move: it waits for a list that is on its way to the table.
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
  // The toolkit reports to the screen, which is the delegate by type, but the pickers part handles
  // the result. State about a pick therefore belongs in that part.
  void didFinishPicking(ui::PhotoPickerViewController& picker,
                        const std::vector<ui::PhotoPickerResult>& results) override;
  void didPickDocuments(ui::DocumentPickerViewController& picker, const std::vector<platform::URL>& urls) override;
  void presentImagePreview(const ImagePreview& preview) override;
  void presentFilePreview(const Attachment& attachment) override;

  // Forms.
  void handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell);
  void handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                        const std::string& formKey);
  // Does the list and scroll half of viewDidAppear without renewing the subscriptions.
  void reloadAfterAppearing();
  void handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                               const std::string& messageId, const std::map<std::string, std::string>& displayValues,
                               const std::string& formKey, bool withUploads);
  // Accepts a null cell, in which case the form is null too.
  void handleFormSubmitFailure(const std::shared_ptr<FormCell>& cell);

  // The table keeps what an active form row's user typed when its cell leaves the screen.
  void didEndDisplaying(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;

  // State, for the navigation layer and tests.
  const std::shared_ptr<ChatPresenter>& presenter() const { return presenter_; }
  // This accessor and the ones after it that return a reference give access to a pointer held by
  // the screen or its parts, so the reference is valid only while the screen lives. Copy the
  // shared_ptr to keep the object longer.
  const std::shared_ptr<ui::TableView>& tableView() const { return parts_.tableView; }
  // Returns the input text view, not the composer part. It is the same object that inputTextView()
  // returns, but with its concrete type.
  const std::shared_ptr<InputTextView>& composer() const { return parts_.composer->inputTextView(); }
  const std::shared_ptr<ChatDataSource>& dataSource() const { return parts_.dataSource; }
  // Null until viewDidLoad, and set nowhere else.
  const std::shared_ptr<ChatTableUpdater>& tableUpdater() const { return tableUpdater_; }
  const std::shared_ptr<ui::View>& toolbarView() { return parts_.composer->toolbarView(); }
  const std::shared_ptr<ui::View>& toolbarBorder() { return parts_.composer->toolbarBorder(); }
  const std::shared_ptr<ui::Button>& submitButton() { return parts_.composer->submitButton(); }
  const std::shared_ptr<ui::Button>& attachmentButton() { return parts_.composer->attachmentButton(); }
  const std::shared_ptr<ui::View>& loadingView() const { return parts_.banners->loadingView(); }
  const std::shared_ptr<NoInternetView>& noInternetView() const { return parts_.banners->noInternetView(); }
  const std::shared_ptr<MaintenanceModeView>& maintenanceModeView() const {
    return parts_.banners->maintenanceModeView();
  }
  const std::shared_ptr<HandoverStateView>& handoverStateView() const { return parts_.banners->handoverStateView(); }
  const std::shared_ptr<ConnectionErrorView>& connectionErrorView() const {
    return parts_.banners->connectionErrorView();
  }
  const std::shared_ptr<StatusBarManager>& statusBarManager() const { return parts_.banners->statusBarManager(); }
  const std::shared_ptr<ui::LayoutConstraint>& toolbarBottomConstraint() const {
    return parts_.composer->toolbarBottomConstraint();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToEdge() const {
    return parts_.composer->pinInputViewToEdge();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToSubmitButton() const {
    return parts_.composer->pinInputViewToSubmitButton();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToAttachmentButton() const {
    return parts_.composer->pinInputViewToAttachmentButton();
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToLeftEdge() const {
    return parts_.composer->pinInputViewToLeftEdge();
  }
  // Gives the forms part's own map, not a copy, so its contents can change while a caller holds
  // the reference.
  const std::map<std::string, std::shared_ptr<FormDTO>>& formStateStorage() const {
    return parts_.forms->formStateStorage();
  }
  bool handoverFeedbackShown() const { return parts_.banners->handoverFeedbackShown(); }
  // Zero before the first appearance and again after viewWillDisappear, which makes it a direct
  // check that leaving the screen dropped its subscriptions.
  std::size_t screenSubscriptionCount() const { return combineCancellables_.size(); }

private:
  std::shared_ptr<ChatViewController> self();

  // Paired calls: registering happens in viewWillAppear and removal in viewWillDisappear, so
  // keyboard changes do not reach the composer while another screen is in front.
  void registerKeyboardObservers();
  void removeKeyboardObservers();

  // Made in viewDidLoad with a pointer to the screen, and released explicitly in the destructor
  // before the parts go.
  std::shared_ptr<ChatPresenter> presenter_;
  // Replaced as a whole on each appearance; it does not include the title's subscription, which
  // the title part owns.
  platform::reactive::CancellableSet combineCancellables_;
  // Null until viewDidLoad. A new method that can be called earlier must check it first, as the
  // existing forwards do.
  std::shared_ptr<ChatTableUpdater> tableUpdater_;
  // Declared last, so it is built after the other members and destroyed before them. The const
  // fixes which parts the screen has, while the objects they point to still change.
  const ChatScreenParts parts_;
};

}  // namespace talvik

/*
 * Runs the chat screen by handing work to parts built in the constructor, while the presenter and
 * the table updater are made only in viewDidLoad. Until then, requests about the table are ignored
 * or answered with a default. Each appearance renews the screen's subscriptions and tells the
 * updater to read the session's list; leaving cancels waiting updates and empties the
 * subscriptions. Keyboard observers are paired the same way, from viewWillAppear to
 * viewWillDisappear.
 */
#include "Talvik/ui/chat/ChatViewController.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/system/NotificationCenter.hpp"

// The life cycle, which calls the parts (ChatScreenParts makes them) in
// order. Every other operation forwards to the part that does it.

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }

}  // namespace

ChatViewController::ChatViewController() : ChatViewController(ChatScreenServices::current()) {}

// No shared_ptr owns the screen while its constructor runs, so the parts get a weak handle built
// from the bare pointer. The services are copied from, not moved, because the base class and the
// parts both read them.
ChatViewController::ChatViewController(ChatScreenServices services)
    : ToolkitChatView(services.session()),
      parts_(ChatScreenParts::make(services, ui::Weak<ChatViewController>(this))) {}

ChatViewController::~ChatViewController() {
  print("ChatViewController: deinit");
  // The updater is null when the view never loaded. Other holders can keep it alive after the
  // screen, so its waiting batch is cancelled rather than left to the member's destruction.
  if (tableUpdater_) tableUpdater_->cancelPendingUpdates();
  combineCancellables_.clear();
  // Takes the bare pointer, since self() can no longer give a shared_ptr once destruction has
  // begun.
  ui::NotificationCenter::defaultCenter()->removeObserver(this);
  // Lets go of the presenter while the parts still exist. Left to member order, parts_ would be
  // destroyed first, because it is declared last.
  presenter_.reset();
}

// Needs a shared_ptr that already owns the screen, so it must not be called from the constructor
// or the destructor.
std::shared_ptr<ChatViewController> ChatViewController::self() { return sharedAs<ChatViewController>(); }

// Loading and set-up ------------------------------------------------------------

void ChatViewController::loadView() {
  // The base call comes first because the next line dereferences the view.
  ui::ViewController::loadView();
  parts_.assembly.installViews(*view());
}

void ChatViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  print("ChatViewController: viewDidLoad");
  // The presenter exists before the table updater does, so a table request it makes during the
  // steps in between meets the null checks further down and does nothing.
  presenter_ = parts_.assembly.makePresenter(self());
  parts_.menu->setupNavigationBar();
  parts_.assembly.layOut(view());
  // The cast selects one delegate base of the screen; the resulting pointer still shares ownership
  // of the whole screen.
  parts_.assembly.styleTable(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  // The updater keeps the root view weakly and works on the same data source as the parts, so it
  // can be made only once the view is loaded.
  tableUpdater_ = parts_.assembly.makeTableUpdater(view(), parts_.dataSource);
  parts_.composer->setupSendAction(*this, std::static_pointer_cast<ui::TextStorageDelegate>(self()));
  // Done once per load and not undone on disappearing, so the title goes on following the bot
  // while the screen is covered.
  parts_.title->followBot();
}

// Appearance ------------------------------------------------------------------

void ChatViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  print("ChatViewController: viewWillAppear");
  registerKeyboardObservers();
  parts_.assembly.fetchLatestDuringHandover();
}

void ChatViewController::registerKeyboardObservers() { parts_.composer->observeKeyboard(self()); }

void ChatViewController::removeKeyboardObservers() { parts_.composer->stopObservingKeyboard(this); }

void ChatViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  print("ChatViewController: viewDidAppear");
  // Empties the set before subscribing again. With the assignment alone, the old subscriptions
  // would live until the new ones had been made, and both would be active for a moment if the
  // screen appeared twice without disappearing.
  combineCancellables_.clear();
  combineCancellables_ = parts_.assembly.subscribe(tableUpdater_);
  // There is no null check here: this relies on viewDidLoad having run, which the view life cycle
  // ensures before a screen appears.
  tableUpdater_->didAppear(appearScrollDelay);
}

void ChatViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  print("ChatViewController: viewWillDisappear");
  // A list that arrived 0.05 s ago is still inside the 0.15 s batch delay and is dropped here. The
  // next viewDidAppear makes up for it, because didAppear reads the session's list again.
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

// Answers false until the updater exists, whereas isAtBottom answers true.
bool ChatViewController::shouldShowTypingIndicator() const {
  return tableUpdater_ && tableUpdater_->shouldShowTypingIndicator();
}

void ChatViewController::scrollToBottom(bool animated) {
  // Calls requestScrollToBottom, not the updater's own scrollToBottom, which moves the table at
  // once. With a list still waiting in its batch, the request is held until that list lands, so a
  // new message causes one scroll instead of two.
  if (tableUpdater_) tableUpdater_->requestScrollToBottom(animated);
}

// Before there is an updater nobody can have scrolled away from the end, so callers are told the
// reader is at the bottom.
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
void ChatViewController::updateBotTitle() { parts_.title->update(); }
void ChatViewController::openLink(const platform::URL& url) { parts_.pickers->openLink(url); }
void ChatViewController::didPressAttachmentButton() { parts_.pickers->presentAttachmentOptions(composer()); }

void ChatViewController::retryConnection() { parts_.banners->retryConnection(); }
void ChatViewController::handleConnectionStateChange(ChatConnectionState state) {
  parts_.banners->handleConnectionStateChange(state);
}
void ChatViewController::handleHandoverStateChange(HandoverState state) {
  parts_.banners->handleHandoverStateChange(state);
}
void ChatViewController::setNoInternetViewVisible(bool visible) { parts_.banners->setNoInternetViewVisible(visible); }
void ChatViewController::setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) {
  parts_.banners->setMaintenanceModeVisible(visible, std::move(model));
}
void ChatViewController::updateHandoverState(HandoverState state, std::optional<std::string> agentName) {
  parts_.banners->updateHandoverState(state, std::move(agentName));
}

void ChatViewController::didPressSendMessage() { parts_.composer->didPressSendMessage(); }
void ChatViewController::updateInputConstraints() { parts_.composer->updateInputConstraints(); }
void ChatViewController::keyboardWillShow(const ui::Notification& notification) {
  parts_.composer->keyboardWillShow(notification);
}
void ChatViewController::keyboardWillHide(const ui::Notification& notification) {
  parts_.composer->keyboardWillHide(notification);
}
void ChatViewController::handleTableViewTap() { endEditing(); }
// The edited range and the change in length are not passed on: the composer works from the storage
// and the edit mask alone.
void ChatViewController::didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask,
                                           ui::TextRange, long) {
  parts_.composer->didProcessEditing(storage, editedMask);
}

std::vector<MenuAction> ChatViewController::makeMenuActions() { return parts_.menu->makeMenuActions(); }
void ChatViewController::openSettings() { parts_.menu->openSettings(); }
void ChatViewController::cancelChat() { parts_.menu->cancelChat(); }
void ChatViewController::endChatAndDismiss() { parts_.menu->endChatAndDismiss(); }

void ChatViewController::presentCamera() { parts_.pickers->presentCamera(); }
void ChatViewController::presentPhotoLibraryPicker() { parts_.pickers->presentPhotoLibraryPicker(); }
void ChatViewController::presentDocumentPicker() { parts_.pickers->presentDocumentPicker(); }
void ChatViewController::didFinishPicking(ui::PhotoPickerViewController& picker,
                                          const std::vector<ui::PhotoPickerResult>& results) {
  parts_.pickers->didFinishPicking(picker, results);
}
void ChatViewController::didPickDocuments(ui::DocumentPickerViewController& picker,
                                          const std::vector<platform::URL>& urls) {
  parts_.pickers->didPickDocuments(picker, urls);
}
void ChatViewController::presentImagePreview(const ImagePreview& preview) {
  parts_.pickers->presentImagePreview(preview);
}
void ChatViewController::presentFilePreview(const Attachment& attachment) {
  parts_.pickers->presentFilePreview(attachment);
}

void ChatViewController::handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell) {
  parts_.forms->handleFormCancel(form, cell);
}
void ChatViewController::handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                                          const std::string& formKey) {
  parts_.forms->handleFormSubmit(form, cell, formKey);
}
void ChatViewController::handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form,
                                                 const std::shared_ptr<FormCell>& cell, const std::string& messageId,
                                                 const std::map<std::string, std::string>& displayValues,
                                                 const std::string& formKey, bool withUploads) {
  parts_.forms->handleFormSubmitSuccess(form, cell, messageId, FormSubmission::Success{displayValues, withUploads},
                                        formKey);
}
void ChatViewController::handleFormSubmitFailure(const std::shared_ptr<FormCell>& cell) {
  // The form is read from the cell, so a null cell is accepted and gives the forms part a null
  // form as well.
  parts_.forms->handleFormSubmitFailure(cell ? cell->form : nullptr, cell);
}
void ChatViewController::didEndDisplaying(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
  // Only the cell is passed on, so the forms part must work out from the cell itself which form it
  // was showing.
  parts_.forms->didEndDisplaying(cell);
}

}  // namespace talvik

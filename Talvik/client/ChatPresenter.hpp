#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/client/ChatRow.hpp"
#include "Talvik/client/ChatSection.hpp"
#include "Talvik/client/ChatView.hpp"
#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/ObservableDictionary.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/AttachmentUploadContext.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "platform/net/path/PathMonitor.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/reactive/PassthroughSubject.hpp"

namespace talvik {

class Session;

// Asynchronous closures check the screen without taking ownership of it off
// the main queue, and only use it on the main queue.
void onView(const std::weak_ptr<ChatView>& weakView, std::function<void(ChatView&)> call);

// Between the chat screen and the client: sends what the user types, picks
// and taps, and keeps the screen told about maintenance, hand-over, new
// messages and the device's connectivity. The screen owns it; everything
// asynchronous holds it and the screen weakly. Entry points run on the main
// thread.
class ChatPresenter : public ChatInteractionDelegate,
                      public LoggableDefaults,
                      public std::enable_shared_from_this<ChatPresenter> {
public:
  using Data = std::vector<std::uint8_t>;

  // Builds the presenter for a chat screen: starts watching the network and
  // installs the subscriptions. `session` is the conversation it shows.
  static std::shared_ptr<ChatPresenter> make(const std::shared_ptr<ChatView>& view,
                                             std::shared_ptr<AttachmentServiceProtocol> attachmentService,
                                             std::shared_ptr<Session> session);
  // Use make(): the subscriptions need the finished object.
  ChatPresenter(const std::shared_ptr<ChatView>& view, std::shared_ptr<AttachmentServiceProtocol> attachmentService,
                std::shared_ptr<Session> session);
  ~ChatPresenter() override;
  ChatPresenter(const ChatPresenter&) = delete;
  ChatPresenter& operator=(const ChatPresenter&) = delete;

  // Echoes the text at once and sends it 50 ms later, or once what the user
  // sent before it was answered or failed, whichever comes last.
  void sendMessage(const std::string& text);
  // A picked photo: named after the suggestion or made up, then uploaded.
  void didSelectImage(const std::optional<Data>& data, const std::optional<std::string>& suggestedName,
                      FileFormat format);
  // Uploads in the pending upload context, or as a file of the composer, once
  // what the user sent before it was answered or failed.
  void uploadFile(const Data& data, const std::string& filename, FileFormat format);

  void didTapButton(const ChatButton& button, const ChatMessage& message) override;
  // Does what didTapButton does, and tells how the press's report to the
  // backend ended: fulfilled once taken, rejected with the failure (whose
  // alert shows as for a tap).
  Promise<> pressButton(const ChatButton& button, const ChatMessage& message);
  void didTapImage(const ImagePreview& image) override;
  void didTapLink(const platform::URL& url) override;
  void didTapAttachment(const AttachmentCellState& state) override;

  std::shared_ptr<ChatView> view() const { return view_.lock(); }
  const std::shared_ptr<AttachmentServiceProtocol>& attachmentService() const { return attachmentService_; }
  // The session's line, which the texts, button reports and uploads sent
  // from this screen take; a form's submission takes it too.
  const std::shared_ptr<OutgoingQueue>& outgoingQueue() const { return outgoing_; }

  // Where the next upload comes from; taken by the next uploadFile. Main thread.
  std::optional<AttachmentUploadContext> currentUploadContext;

  // The table's content, written and read by the chat screen; every change
  // of tableData is signalled on tableDataAntenna.
  ObservableDictionary<ChatSection, std::vector<ChatRow>> tableData;
  platform::reactive::PassthroughSubject<Void> tableDataAntenna;
  std::vector<ChatSection> orderedSections;

private:
  void startNetworkMonitoring();
  void setupBindings();
  void bindMaintenanceAlert();
  void bindMaintenanceDismissed();
  void bindHandoverState();
  void bindNewMessages();
  void bindChatCleared();

  void performLocalAction(ButtonType type, const std::string& value);
  Promise<> reportButtonPress(const ChatButton& button, const ChatMessage& message);
  void openInAppBrowser(const platform::URL& url);
  void showFilePreview(const Attachment& attachment);

  std::weak_ptr<ChatView> view_;
  std::shared_ptr<AttachmentServiceProtocol> attachmentService_;
  const std::shared_ptr<Session> session_;
  platform::reactive::CancellableSet cancellables_;
  // What the user sends leaves one at a time, in the order the user acted,
  // also across screens: the session's, not the presenter's own.
  const std::shared_ptr<OutgoingQueue> outgoing_;
  // Kept for the presenter's life: nothing else owns a started monitor.
  std::shared_ptr<platform::net::PathMonitor> pathMonitor_;
};

}  // namespace talvik

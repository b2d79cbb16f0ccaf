#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClientDelegate.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/coding/RawValues.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Trimming.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/system/NotificationFeedbackGenerator.hpp"

// What the user sends and taps: typed text, picked files, and the taps the
// message cells report.

namespace talvik {

namespace {

void log(const std::string& line) { LogHelper::log<ChatPresenter>({line}); }

void showFailureAlert(const std::weak_ptr<ChatView>& weakView, std::string title,
                      std::optional<std::string> message = std::nullopt) {
  onView(weakView, [title = std::move(title), message = std::move(message)](ChatView& view) {
    view.showFailureAlert(title, message);
  });
}

std::string newLowercaseUUID() { return platform::UUID::make().lowercaseString(); }

std::string formatName(FileFormat format) { return std::string(platform::coding::rawValue(format)); }

std::string describe(const AttachmentUploadContext& context) {
  struct Description {
    std::string operator()(const AttachmentUploadContext::Form& form) const {
      return "form(chatMessageId: \"" + form.chatMessageId + "\")";
    }
    std::string operator()(const AttachmentUploadContext::Button& button) const {
      return "button(temporaryChatMessageId: \"" + button.temporaryChatMessageId + "\", exchangeId: \"" +
             button.exchangeId + "\")";
    }
    std::string operator()(const AttachmentUploadContext::InputField& field) const {
      return "inputField(temporaryChatMessageId: \"" + field.temporaryChatMessageId + "\")";
    }
  };
  return std::visit(Description{}, context.value);
}

std::string asciiLowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// A picked image keeps a picture name; anything else gets the format's extension.
std::string imageFilename(const std::optional<std::string>& suggestedName, FileFormat format) {
  std::string extension = format == FileFormat::png ? ".png" : ".jpg";
  if (!suggestedName) return "image-" + newLowercaseUUID() + extension;
  auto lowered = asciiLowercased(*suggestedName);
  for (auto pictureExtension : {".jpg", ".jpeg", ".png"}) {
    if (lowered.ends_with(pictureExtension)) return *suggestedName;
  }
  return *suggestedName + extension;
}

// The echo of a message the user sent, by the local id it keeps after its rename.
std::shared_ptr<ChatMessage> listedEcho(const Session& session, const std::string& localId) {
  for (const auto& message : session.messages()) {
    if (message->persistentLocalId == localId) return message;
  }
  return nullptr;
}

// Applies on the main queue, where the list is emptied for the next chat: an
// echo neither listed nor on its way went with its chat, and the answer's
// server id may name a message of the next chat, so nothing of the answer is
// kept. The server's time reaches a listed echo whether or not the session
// has applied the id change yet.
void recordDelivery(const std::shared_ptr<Session>& session, const std::string& localId,
                    const SentMessageResponse& answer) {
  runOnMain([session, localId, answer] {
    auto echo = listedEcho(*session, localId);
    if (!echo && !session->isQueued(localId)) {
      log("Dropped the delivery of message " + localId + ": its chat has ended");
      return;
    }
    log("Updated local message ID from " + localId + " to " + answer.id);
    if (auto client = session->sharedState()->client()) client->setMessageIdMapping(answer.id, localId);
    // The answer decides the echo's id and time, whatever copy its words met before.
    session->enqueue(MessageOperation::updateId(localId, answer.id, answer.created));
    if (echo) echo->setCreated(answer.created);
  });
}

// The send's answer was lost, but the server's copy had already met the
// echo and given it its id: delivered, as if answered. Main queue.
void recordDeliveryByCopy(const Session& session, const std::string& localId) {
  auto echo = listedEcho(session, localId);
  if (!echo) return;
  log("Message " + localId + " was delivered as " + echo->id() + ": its copy came before its send failed");
  if (auto client = session.sharedState()->client()) client->setMessageIdMapping(echo->id(), localId);
}

void presentImagePreview(const std::weak_ptr<ChatView>& weakView, const ImagePreview& image) {
  onView(weakView, [image](ChatView& view) { view.presentImagePreview(image); });
}

bool isWebAddress(const platform::URL& url) {
  auto scheme = asciiLowercased(url.scheme());
  return scheme == "http" || scheme == "https";
}

// The screen of the chat the user acted in; none once that chat has ended,
// so an answer of an ended chat shows nothing in the next. Main queue.
std::shared_ptr<ChatView> screenOfChat(const std::weak_ptr<ChatView>& weakView, const Session& session,
                                       std::uint64_t chatGeneration) {
  return session.chatGeneration().value() == chatGeneration ? weakView.lock() : nullptr;
}

}  // namespace

// Sending ---------------------------------------------------------------------

namespace {

// Typed as its chat was cleared, the echo was queued behind the clear and
// shows in the next chat, so the text goes there too.
bool echoWentIntoNextChat(const Session& session, const std::string& localId) {
  return session.isQueued(localId) || listedEcho(session, localId) != nullptr;
}

void sendText(const std::shared_ptr<Session>& session, const std::weak_ptr<ChatView>& weakView, const std::string& text,
              const std::string& localId, const OutgoingQueue::Finished& finished) {
  const auto chatGeneration = session->chatGeneration().value();
  ChatAPI::sendMessage(UserMessage{text, std::nullopt})
      .then([session, localId, finished](const SentMessageResponse& answer) {
        recordDelivery(session, localId, answer);
        finished();
      })
      .catchError([weakView, session, localId, chatGeneration, finished](const Error&) {
        // Told once the copies that came before the failure have met their
        // echoes: one whose copy came was stored, only its answer was lost.
        session->enqueue(
            MessageOperation::echoNotSent(localId, [weakView, session, localId, chatGeneration](bool delivered) {
              if (delivered) return recordDeliveryByCopy(*session, localId);
              // The echo stays, with its local id; a chat that has ended since hears nothing of it.
              auto view = screenOfChat(weakView, *session, chatGeneration);
              if (!view) return;
              view->showFailureAlert("Failed to send message", "The message could not be delivered.");
              view->hideTypingIndicator();
            }));
        finished();
      });
}

// A text sent in its turn; it goes into the next chat only along with its echo.
OutgoingQueue::Outgoing outgoingText(const std::shared_ptr<Session>& session, const std::weak_ptr<ChatView>& weakView,
                                     const std::string& text, const std::string& localId) {
  return {
      .chatGeneration = session->chatGeneration().value(),
      .send = [session, weakView, text, localId](
                  const OutgoingQueue::Finished& finished) { sendText(session, weakView, text, localId, finished); },
      .dropped = {},
      .wentIntoNextChat = [session, localId] { return echoWentIntoNextChat(*session, localId); },
  };
}

}  // namespace

void ChatPresenter::sendMessage(const std::string& text) {
  auto trimmed = platform::trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return;
  auto chatView = view();
  if (chatView) {
    chatView->clearComposer();
  }
  auto echo = ChatMessage::fromUserText(trimmed);
  session_->enqueue(MessageOperation::addUserEcho(echo));
  if (chatView) chatView->showTypingIndicator(true);
  // The presenter is held until the text is in line.
  platform::dispatch::Queue::main()->asyncAfter(
      std::chrono::milliseconds(50),
      [self = shared_from_this(), outgoing = outgoingText(session_, view_, trimmed, echo->id())]() mutable {
        self->outgoing_->enqueue(std::move(outgoing));
      });
}

// Uploads ----------------------------------------------------------------------

void ChatPresenter::didSelectImage(const std::optional<Data>& data, const std::optional<std::string>& suggestedName,
                                   FileFormat format) {
  log("ChatPresenter.didSelectImage called with data: " + std::to_string(data ? data->size() : 0) +
      " bytes, suggestedName: " + suggestedName.value_or("nil") + ", format: " + formatName(format));
  if (!data) {
    log("ChatPresenter.didSelectImage - ERROR: data is nil");
    showFailureAlert(view_, "Failed to upload image");
    return;
  }
  auto filename = imageFilename(suggestedName, format);
  log("ChatPresenter.didSelectImage - calling uploadFile with filename: " + filename);
  uploadFile(*data, filename, format);
}

void ChatPresenter::uploadFile(const Data& data, const std::string& filename, FileFormat format) {
  log("ChatPresenter.uploadFile called with data: " + std::to_string(data.size()) + " bytes, filename: " + filename +
      ", format: " + formatName(format));
  if (auto chatView = view()) {
    chatView->refreshMessages();
    runOnMain([weakView = view_] {
      if (auto view = weakView.lock()) view->scrollToBottom(true);
    });
  }

  auto context = AttachmentUploadContext::inputField("");
  if (currentUploadContext) {
    context = *currentUploadContext;
    currentUploadContext.reset();
  } else {
    context = AttachmentUploadContext::inputField(newLowercaseUUID());
  }
  const auto chatGeneration = session_->chatGeneration().value();
  outgoing_->enqueue(
      {.chatGeneration = chatGeneration,
       .send = [request = AttachmentRequest{data, filename, format}, context, weakView = view_, session = session_,
                chatGeneration](const OutgoingQueue::Finished& finished) {
         log("ChatPresenter.uploadFile - calling API.uploadFile with context: " + describe(context));
         ChatAPI::uploadFile(request, context)
             .then([weakView, session, chatGeneration, finished](const AttachmentUploadResponse&) {
               log("ChatPresenter.uploadFile - upload successful");
               runOnMain([weakView, session, chatGeneration] {
                 if (screenOfChat(weakView, *session, chatGeneration)) {
                   ui::NotificationFeedbackGenerator().notificationOccurred(ui::NotificationFeedbackType::success);
                 }
               });
               finished();
             })
             .catchError([weakView, session, chatGeneration, finished](const Error& error) {
               log("ChatPresenter.uploadFile - upload failed with error: " + error.description());
               runOnMain([weakView, session, chatGeneration] {
                 auto view = screenOfChat(weakView, *session, chatGeneration);
                 if (!view) return;
                 view->refreshMessages();
                 view->scheduleDataSourceUpdate(session->messages());
                 ui::NotificationFeedbackGenerator().notificationOccurred(ui::NotificationFeedbackType::error);
               });
               finished();
             });
       }});
}

// Cell taps ---------------------------------------------------------------------

void ChatPresenter::didTapButton(const ChatButton& button, const ChatMessage& message) {
  pressButton(button, message);
}

Promise<> ChatPresenter::pressButton(const ChatButton& button, const ChatMessage& message) {
  auto client = session_->talvikChatClient();
  if (auto delegate = client ? client->hostDelegate() : nullptr) {
    std::vector<ExternalChatMessage> chatLog;
    for (const auto& logged : session_->messages()) chatLog.push_back(ExternalChatMessage::from(*logged));
    delegate->didPressButton(ExternalChatButton::from(button), chatLog);
  }
  performLocalAction(button.type, button.value.value_or(""));
  return reportButtonPress(button, message);
}

void ChatPresenter::performLocalAction(ButtonType type, const std::string& value) {
  auto chatView = view();
  switch (type) {
    case ButtonType::abortFollowup:
    case ButtonType::dialogueTrigger:
    case ButtonType::quickReply:
      if (chatView) chatView->showTypingIndicator(true);
      break;
    case ButtonType::email:
      if (auto url = platform::URL::parse("mailto:" + value); url && chatView) chatView->openLink(*url);
      break;
    case ButtonType::phone: {
      std::string number = value;
      std::erase(number, ' ');
      if (auto url = platform::URL::parse("tel:" + number); url && chatView) chatView->openLink(*url);
      break;
    }
    case ButtonType::link:
      if (auto url = platform::URL::parse(value); url && chatView) openInAppBrowser(*url);
      break;
    case ButtonType::takeoverRequest:
      if (chatView) chatView->showTypingIndicator(true);
      ui::NotificationCenter::defaultCenter()->post("TalvikSDK-Handover");
      break;
    case ButtonType::uploadAttachment:
      currentUploadContext = AttachmentUploadContext::button(newLowercaseUUID(), newLowercaseUUID());
      if (chatView) {
        chatView->endEditing();
        chatView->didPressAttachmentButton();
      }
      break;
    case ButtonType::suggestionDialogueTrigger:
    case ButtonType::unknown: break;
  }
}

Promise<> ChatPresenter::reportButtonPress(const ChatButton& button, const ChatMessage& message) {
  Promise<> outcome;
  const auto chatGeneration = session_->chatGeneration().value();
  outgoing_->enqueue({.chatGeneration = chatGeneration,
                      .send =
                          [interaction = ButtonInteractionDTO::clicking(button, message), weakView = view_, outcome,
                           session = session_, chatGeneration](const OutgoingQueue::Finished& finished) {
                            ChatAPI::clickButton(interaction)
                                .then([outcome, finished](const Void&) {
                                  outcome.fulfill();
                                  finished();
                                })
                                .catchError([weakView, outcome, finished, session, chatGeneration](const Error& error) {
                                  // Settled once its alert is on its way, so a host that leaves on the refusal still
                                  // shows it; what waits behind it goes only then, as it does behind a press that was
                                  // taken. A chat that has ended since shows nothing of it.
                                  runOnMain([weakView, outcome, error, finished, session, chatGeneration] {
                                    if (auto view = screenOfChat(weakView, *session, chatGeneration)) {
                                      view->showFailureAlert("Failed to select button", std::nullopt);
                                    }
                                    outcome.reject(error);
                                    finished();
                                  });
                                });
                          },
                      .dropped = [outcome] { outcome.reject(TalvikSDKError::generic("The press's chat has ended")); }});
  return outcome;
}

void ChatPresenter::didTapImage(const ImagePreview& image) { presentImagePreview(view_, image); }

void ChatPresenter::didTapLink(const platform::URL& url) {
  if (view()) openInAppBrowser(url);
}

// The in-app browser shows web pages only; other addresses (mail, phone,
// app links) go to the application, and a relative reference goes nowhere.
void ChatPresenter::openInAppBrowser(const platform::URL& url) {
  auto chatView = view();
  if (!chatView) return;
  if (isWebAddress(url)) {
    chatView->presentWebPage(url);
  } else if (!url.scheme().empty()) {
    chatView->openLink(url);
  }
}

void ChatPresenter::didTapAttachment(const AttachmentCellState& state) {
  if (std::holds_alternative<AttachmentCellState::Uploading>(state.value)) return;
  if (const auto* failed = std::get_if<AttachmentCellState::UploadFailed>(&state.value)) {
    uploadFile(failed->retryRequest.payload, failed->retryRequest.filename, failed->retryRequest.format);
    return;
  }
  const auto& attachment = std::get<AttachmentCellState::Content>(state.value).attachment;
  if (attachment.format == FileFormat::jpeg || attachment.format == FileFormat::png) {
    ChatAPI::fetchAttachment(attachment.storagePath).then([weakView = view_](const Data& bytes) {
      presentImagePreview(weakView, ImagePreview::data(bytes));
    });
    return;
  }
  showFilePreview(attachment);
}

void ChatPresenter::showFilePreview(const Attachment& attachment) {
  onView(view_, [attachment, state = session_->sharedState()](ChatView& view) {
    if (!state->chatToken()) {
      log("ChatPresenter: Cannot open the file preview of attachment " + attachment.id +
          " - the conversation has no chat token");
      return;
    }
    view.presentFilePreview(attachment);
  });
}

}  // namespace talvik

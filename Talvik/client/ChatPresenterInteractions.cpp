#include <algorithm>
#include <chrono>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClientDelegate.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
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
    session->enqueue(MessageOperation::updateId(localId, answer.id));
    if (echo) echo->setCreated(answer.created);
  });
}

void presentImagePreview(const std::weak_ptr<ChatView>& weakView, const ImagePreview& image) {
  onView(weakView, [image](ChatView& view) { view.presentImagePreview(image); });
}

bool isWebAddress(const platform::URL& url) {
  auto scheme = asciiLowercased(url.scheme());
  return scheme == "http" || scheme == "https";
}

void fireFeedback(const std::weak_ptr<ChatView>& weakView, ui::NotificationFeedbackType type) {
  runOnMain([weakView, type] {
    if (weakView.lock()) ui::NotificationFeedbackGenerator().notificationOccurred(type);
  });
}

}  // namespace

// Sending ---------------------------------------------------------------------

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
  platform::dispatch::Queue::main()->asyncAfter(
      std::chrono::milliseconds(50),
      [self = shared_from_this(), text = OutgoingText{trimmed, echo->id(), session_->chatGeneration().value()}] {
        self->queueSend(text);
      });
}

void ChatPresenter::queueSend(OutgoingText text) {
  waitingTexts_.push_back(std::move(text));
  if (!waitsForTextInFlight()) sendNext();
}

bool ChatPresenter::waitsForTextInFlight() const {
  return textInFlight_ && textInFlight_->chatGeneration == session_->chatGeneration().value();
}

// A text typed into a chat that has ended since goes nowhere: its echo went
// with that chat. Typed as the chat was cleared, its echo was queued behind
// the clear and shows in the next chat, so the text goes there too.
bool ChatPresenter::belongsToEndedChat(const OutgoingText& text) const {
  if (text.chatGeneration == session_->chatGeneration().value()) return false;
  if (session_->isQueued(text.localId)) return false;
  const auto messages = session_->messages();
  return std::none_of(messages.begin(), messages.end(),
                      [&](const auto& message) { return message && message->persistentLocalId == text.localId; });
}

void ChatPresenter::sendNext() {
  while (!waitingTexts_.empty() && belongsToEndedChat(waitingTexts_.front())) waitingTexts_.pop_front();
  if (waitingTexts_.empty()) return;
  const auto number = ++textsSent_;
  textInFlight_ = TextInFlight{number, session_->chatGeneration().value()};
  auto text = std::move(waitingTexts_.front());
  waitingTexts_.pop_front();
  send(text, number);
}

void ChatPresenter::send(const OutgoingText& outgoing, std::uint64_t number) {
  // An answer that comes after a later text went out (its chat ended) moves nothing on.
  auto sendFinished = [self = shared_from_this(), number] {
    runOnMain([self, number] {
      if (!self->textInFlight_ || self->textInFlight_->number != number) return;
      self->textInFlight_.reset();
      self->sendNext();
    });
  };
  const auto chatGeneration = session_->chatGeneration().value();
  ChatAPI::sendMessage(UserMessage{outgoing.text, std::nullopt})
      .then([session = session_, localId = outgoing.localId, sendFinished](const SentMessageResponse& answer) {
        recordDelivery(session, localId, answer);
        sendFinished();
      })
      .catchError([weakView = view_, session = session_, localId = outgoing.localId, chatGeneration,
                   sendFinished](const Error&) {
        session->enqueue(MessageOperation::echoNotSent(localId));
        sendFinished();
        // The echo stays, with its local id; a chat that has ended since hears nothing of it.
        runOnMain([weakView, session, chatGeneration] {
          if (weakView.expired() || session->chatGeneration().value() != chatGeneration) return;
          showFailureAlert(weakView, "Failed to send message", "The message could not be delivered.");
          if (auto view = weakView.lock()) view->hideTypingIndicator();
        });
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
  log("ChatPresenter.uploadFile - calling API.uploadFile with context: " + describe(context));

  ChatAPI::uploadFile(AttachmentRequest{data, filename, format}, context)
      .then([weakView = view_](const AttachmentUploadResponse&) {
        log("ChatPresenter.uploadFile - upload successful");
        fireFeedback(weakView, ui::NotificationFeedbackType::success);
      })
      .catchError([weakView = view_, session = session_](const Error& error) {
        log("ChatPresenter.uploadFile - upload failed with error: " + error.description());
        runOnMain([weakView, session] {
          auto view = weakView.lock();
          if (!view) return;
          view->refreshMessages();
          view->scheduleDataSourceUpdate(session->messages());
          ui::NotificationFeedbackGenerator().notificationOccurred(ui::NotificationFeedbackType::error);
        });
      });
}

// Cell taps ---------------------------------------------------------------------

void ChatPresenter::didTapButton(const ChatButton& button, const ChatMessage& message) {
  auto client = session_->talvikChatClient();
  if (auto delegate = client ? client->hostDelegate() : nullptr) {
    std::vector<ExternalChatMessage> chatLog;
    for (const auto& logged : session_->messages()) chatLog.push_back(ExternalChatMessage::from(*logged));
    delegate->didPressButton(ExternalChatButton::from(button), chatLog);
  }
  performLocalAction(button.type, button.value.value_or(""));
  reportButtonPress(button, message);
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

void ChatPresenter::reportButtonPress(const ChatButton& button, const ChatMessage& message) {
  ChatAPI::clickButton(ButtonInteractionDTO::clicking(button, message)).catchError([weakView = view_](const Error&) {
    showFailureAlert(weakView, "Failed to select button");
  });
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

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Talvik/api/ChatSessionSource.hpp"
#include "Talvik/api/HTTPClientProtocol.hpp"
#include "Talvik/api/ImageDecoding.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogMessage.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/conversation/AttachmentUploadContext.hpp"
#include "Talvik/model/conversation/AttachmentUploadRequest.hpp"
#include "Talvik/model/conversation/AttachmentUploadResponse.hpp"
#include "Talvik/model/conversation/ButtonInteractionDTO.hpp"
#include "Talvik/model/conversation/ConnectionDTO.hpp"
#include "Talvik/model/conversation/DownloadFormat.hpp"
#include "Talvik/model/conversation/EndHandoverRequest.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "Talvik/model/conversation/NotificatonServicesResponse.hpp"
#include "Talvik/model/conversation/OEmbedRespnse.hpp"
#include "Talvik/model/conversation/SentMessageResponse.hpp"
#include "Talvik/model/conversation/TriggerDialogueRequest.hpp"
#include "Talvik/model/conversation/TextAnswers.hpp"
#include "Talvik/model/conversation/UserMessage.hpp"
#include "Talvik/model/settings/ConfigDTO.hpp"
#include "Talvik/model/settings/SubmitFeedbackRequest.hpp"
#include "Talvik/model/settings/SubmitFormRequest.hpp"
#include "Talvik/model/settings/SubmitFormResponse.hpp"
#include "platform/coding/Coding.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/VisibleText.hpp"

namespace talvik {

// Decodes an answer; on failure prints "Error decoding data: " and the error
// and gives nothing.
template <class T>
std::optional<T> decodeJSON(const Data& data) {
  try {
    return platform::coding::decodeJSON<T>(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  } catch (const std::exception& error) {
    platform::Console::print("Error decoding data: " + platform::excerpt(error.what()));
    return std::nullopt;
  }
}

// The calls of the chat backend's REST interface. Every call returns its
// promise at once; decoding and settling run on the "promises" queue. The
// calls bound to a chat refuse with tokenMissing, sending nothing, while the
// session holds no chat token.
class ChatAPI {
public:
  using Success = HTTPClientProtocol::Success;
  using Failure = HTTPClientProtocol::Failure;

  // The shared transport (an HTTPClient).
  static const HTTPClientProtocol& httpClient();

  // The chat client installs its values here; this also makes the backend's
  // push registration available to the core services. Never null: before an
  // installation it is a source without a chat.
  static void setSessionSource(std::shared_ptr<ChatSessionSource> source);
  static std::shared_ptr<ChatSessionSource> sessionSource();

  static void setImageDecoding(std::shared_ptr<ImageDecoding> decoding);
  static void setSVGRenderer(std::shared_ptr<SVGRenderer> renderer);

  // The configured API path; nothing when it is not an absolute URL.
  static std::optional<platform::URL> baseURL();

  // Base URL + path, sent from HTTPClient::backgroundQueue.
  static Promise<Data> makeRequest(std::string_view path, HTTPMethod method, HTTPHeaders headers = {},
                                   std::vector<platform::URLQueryItem> queryItems = {},
                                   std::optional<Data> body = std::nullopt, bool useCache = false);
  // An absolute URL; a failure is handed to the crash reporter first.
  static void performRequest(const platform::URL& url, HTTPMethod method, HTTPHeaders headers,
                             std::vector<platform::URLQueryItem> queryItems, std::optional<Data> body, bool useCache,
                             Success success, Failure failure);
  // Nothing (after "Error encoding model: ") when the value cannot be written.
  template <class T>
  static std::optional<Data> encodeJSON(const T& value) {
    try {
      auto text = platform::coding::encodeJSON(value);
      return Data(text.begin(), text.end());
    } catch (const std::exception& error) {
      platform::Console::print(std::string("Error encoding model: ") + error.what());
      return std::nullopt;
    }
  }

  // Conversation.
  static Promise<ConnectionDTO> connect(std::optional<std::string> languageCode = std::nullopt,
                                        std::optional<std::string> triggerDialogueSlug = std::nullopt,
                                        std::optional<bool> includeGreeting = std::nullopt,
                                        std::optional<bool> shouldGreet = std::nullopt);
  // The token exactly as given; an empty one still sends "Bearer ".
  static Promise<> authenticateChat(const std::string& token);
  // The "auth" signature for subscribing to the private channel.
  static Promise<std::string> authenticatePusher(const std::string& socketId, const std::string& channelName);
  static Promise<SentMessageResponse> sendMessage(const UserMessage& message);
  // `since`: a server timestamp text.
  static Promise<LatestMessageDTO> fetchLatestMessages(const std::string& since);
  static Promise<> clickButton(const ButtonInteractionDTO& interaction);
  static Promise<TriggerDialogueResponseModel> triggerDialogue(const TriggerDialogueRequest& request);
  static Promise<SubmitFormResponse> submitForm(const SubmitFormRequest& request);
  static Promise<> submitFeedback(const SubmitFeedbackRequest& request);
  static Promise<> endHandover(const EndHandoverRequest& request);
  static Promise<> endChat();
  static Promise<> deleteChat();
  // The transcript, left at `destination` (an older file there is replaced).
  static Promise<std::filesystem::path> exportChat(DownloadFormat format, const std::filesystem::path& destination);
  static Promise<NotificatonServicesResponse> registerNotificationService(const std::string& deviceToken);
  // `id`: the attachment's id or storage path. Answered from the URL cache when fetched before.
  static Promise<Data> fetchAttachment(const std::string& id);
  // The same with the chat token the caller holds; an empty one refuses with tokenMissing.
  static Promise<Data> fetchAttachment(const std::string& id, const std::string& token);
  // The bot's remote settings document.
  static Promise<ConfigDTO> fetchSettings(const std::string& botKey);

  // Attachments: announce, upload the bytes to the storage URL, complete,
  // each step in the chat that was open when the upload started. A payload
  // over AttachmentRequest::maximumPayloadSize is refused with
  // AttachmentError::fileTooLarge before anything is sent. When the
  // announcement's answer lists several attachments, the file is up once
  // one of them is uploaded and completed, and the upload fails only when
  // none was; an upload URL among them that is not one fails it with
  // invalidUploadURL before any bytes are sent.
  static Promise<AttachmentUploadResponse> uploadFile(const AttachmentRequest& request,
                                                      const AttachmentUploadContext& context);
  static Promise<AttachmentUploadResponse> createAttachments(const AttachmentUploadRequest& request);
  // Any failure becomes AttachmentError::googleUploadFailed.
  static Promise<> uploadFile(const platform::URL& to, const Data& data, const std::string& contentType,
                              const std::string& botID, const std::string& chatID);
  static Promise<> completeUpload(const std::string& attachmentID, const AttachmentUploadContext& context);

  // Media outside the chat backend.
  static Promise<OEmbedRespnse> fetchVideoMetadata(const platform::URL& endpoint, const platform::URL& videoURL);
  static Promise<std::shared_ptr<ui::Image>> fetchImage(const platform::URL& from);

  static const platform::log::Logger& logger() { return LogConstants::networkingLogger(); }
  static LogType defaultLogLevel() { return LogType::debug; }
};

}  // namespace talvik

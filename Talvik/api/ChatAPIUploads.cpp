#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/model/conversation/UploadSucceededDTO.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

UploadSucceededDTO completionBody(const std::string& attachmentID, const AttachmentUploadContext& context) {
  UploadSucceededDTO body{{attachmentID}, std::nullopt, std::nullopt, std::nullopt};
  if (const auto* form = std::get_if<AttachmentUploadContext::Form>(&context.value)) {
    body.chatMessageId = form->chatMessageId;
  } else if (const auto* button = std::get_if<AttachmentUploadContext::Button>(&context.value)) {
    body.temporaryChatMessageId = button->temporaryChatMessageId;
    body.exchangeId = button->exchangeId;
  } else if (const auto* input = std::get_if<AttachmentUploadContext::InputField>(&context.value)) {
    body.temporaryChatMessageId = input->temporaryChatMessageId;
  }
  return body;
}

HTTPHeaders jsonTokenHeaders(const std::string& token) {
  return HTTPHeaders{{"talvik-chatbubble-token", token}, {"Content-Type", "application/json"}};
}

struct TokenAndBody {
  std::string token;
  Data body;
};

// What an upload call sends to the chat of `token`, or nothing once `result` is
// rejected: for a missing token, or with the encoding error, which is reported
// (and printed after `failureLine` when one is given).
template <class T, class Body>
std::optional<TokenAndBody> tokenAndBody(const Promise<T>& result, std::optional<std::string> token, const Body& body,
                                         std::string_view failureLine = {}) {
  if (!token) {
    result.reject(TalvikSDKError::tokenMissing());
    return std::nullopt;
  }
  try {
    const auto text = platform::coding::encodeJSON(body);
    return TokenAndBody{std::move(*token), Data(text.begin(), text.end())};
  } catch (const std::exception& error) {
    SentryHelper::reportError(Error::current());
    if (!failureLine.empty()) platform::Console::print(std::string(failureLine) + error.what());
    result.reject(Error::current());
    return std::nullopt;
  }
}

struct UploadIds {
  std::string botId;
  std::string chatId;
};

Promise<AttachmentUploadResponse> createAttachmentsIn(std::optional<std::string> token,
                                                     const AttachmentUploadRequest& request) {
  Promise<AttachmentUploadResponse> result;
  const auto call = tokenAndBody(result, std::move(token), request, "Failed to upload file. Error message: ");
  if (!call) return result;
  ChatAPI::makeRequest("attachment/create", HTTPMethod::post, jsonTokenHeaders(call->token), {}, call->body)
      .whenFulfilled(promisesQueue(),
                     [result](const Data& data) {
                       try {
                         result.fulfill(platform::coding::decodeJSON<AttachmentUploadResponse>(
                             std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
                       } catch (...) {
                         result.reject(Error::current());
                       }
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

Promise<> completeUploadIn(std::optional<std::string> token, const std::string& attachmentID,
                           const AttachmentUploadContext& context) {
  Promise<> result;
  const auto call = tokenAndBody(result, std::move(token), completionBody(attachmentID, context));
  if (!call) return result;
  ChatAPI::makeRequest("attachment/uploads-complete", HTTPMethod::post, jsonTokenHeaders(call->token), {},
                       call->body)
      .whenFulfilled(promisesQueue(), [result](const Data&) { result.fulfill(); })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

// The attachments of one announcement carry the same file: it is up once
// any of them is uploaded and completed, and failed only when none was, with
// the first failure's error. Reported as failed while the backend has the
// file, it would be sent again by the retry.
class AttachmentUploads {
public:
  AttachmentUploads(std::size_t count, Promise<AttachmentUploadResponse> result, AttachmentUploadResponse created)
      : left_(count), result_(std::move(result)), created_(std::move(created)) {}

  void completed() { result_.fulfill(created_); }
  void failed(const Error& error) {
    std::lock_guard lock(mutex_);
    if (!firstError_) firstError_ = error;
    if (--left_ == 0) result_.reject(*firstError_);
  }

private:
  std::mutex mutex_;
  std::size_t left_;
  std::optional<Error> firstError_;
  const Promise<AttachmentUploadResponse> result_;
  const AttachmentUploadResponse created_;
};

// Puts one announced attachment's bytes to its storage URL and completes it
// in the chat of `token`.
void uploadAndComplete(const platform::URL& target, const AttachmentResponseDTO& attachment, const Data& payload,
                       const UploadIds& ids, const std::string& token, const AttachmentUploadContext& context,
                       const std::shared_ptr<AttachmentUploads>& uploads) {
  auto id = attachment.id;
  ChatAPI::uploadFile(target, payload, attachment.type, ids.botId, ids.chatId)
      .whenFulfilled(promisesQueue(),
                     [id, token, context, uploads] {
                       completeUploadIn(token, id, context)
                           .whenFulfilled(promisesQueue(), [uploads] { uploads->completed(); })
                           .whenRejected(promisesQueue(), [uploads](const Error& error) { uploads->failed(error); });
                     })
      .whenRejected(promisesQueue(), [uploads](const Error& error) { uploads->failed(error); });
}

// Every attachment's upload URL, or none when one is not a URL: then nothing
// is put, and the retry is the only copy the backend gets.
std::optional<std::vector<platform::URL>> uploadTargets(const AttachmentUploadResponse& created) {
  std::vector<platform::URL> targets;
  for (const auto& attachment : created.attachments) {
    auto target = platform::URL::parse(attachment.uploadURL.value_or(""));
    if (!target || target->scheme().empty()) return std::nullopt;
    targets.push_back(std::move(*target));
  }
  return targets;
}

}  // namespace

Promise<AttachmentUploadResponse> ChatAPI::uploadFile(const AttachmentRequest& request,
                                                      const AttachmentUploadContext& context) {
  Promise<AttachmentUploadResponse> result;
  auto source = sessionSource();
  auto botId = source->botId();
  auto chatId = source->chatId();
  if (!botId) {
    result.reject(TalvikSDKError::generic("Bot ID missing"));
    return result;
  }
  if (!chatId) {
    result.reject(TalvikSDKError::generic("Chat ID missing"));
    return result;
  }
  // Every step goes to the chat the upload started in, even when another
  // one is open by the time the step is taken.
  auto token = source->chatToken();
  if (!token) {
    result.reject(TalvikSDKError::tokenMissing());
    return result;
  }
  if (request.payload.size() > AttachmentRequest::maximumPayloadSize) {
    result.reject(AttachmentError(AttachmentError::Case::fileTooLarge));
    return result;
  }
  auto announcement = AttachmentUploadRequest::announcing(request, context);
  if (!announcement) {
    result.reject(AttachmentError(AttachmentError::Case::invalidFormat));
    return result;
  }
  // The payload is shared by the steps instead of copied into each of them.
  auto payload = std::make_shared<const Data>(request.payload);
  UploadIds ids{*botId, *chatId};
  createAttachmentsIn(token, *announcement)
      .whenFulfilled(promisesQueue(),
                     [payload, ids, token = *token, context, result](const AttachmentUploadResponse& created) {
                       // Nothing to upload to would otherwise leave the caller waiting for ever.
                       if (created.attachments.empty()) {
                         result.reject(AttachmentError(AttachmentError::Case::rejected));
                         return;
                       }
                       const auto targets = uploadTargets(created);
                       if (!targets) {
                         result.reject(AttachmentError(AttachmentError::Case::invalidUploadURL));
                         return;
                       }
                       auto uploads = std::make_shared<AttachmentUploads>(targets->size(), result, created);
                       for (std::size_t index = 0; index < targets->size(); ++index) {
                         uploadAndComplete((*targets)[index], created.attachments[index], *payload, ids, token, context,
                                           uploads);
                       }
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

Promise<AttachmentUploadResponse> ChatAPI::createAttachments(const AttachmentUploadRequest& request) {
  return createAttachmentsIn(sessionSource()->chatToken(), request);
}

Promise<> ChatAPI::uploadFile(const platform::URL& to, const Data& data, const std::string& contentType,
                              const std::string& botID, const std::string& chatID) {
  Promise<> result;
  HTTPHeaders headers{
      {"x-goog-upload-bot-id", botID}, {"x-goog-upload-chat-id", chatID}, {"Content-Type", contentType}};
  performRequest(
      to, HTTPMethod::put, headers, {}, data, false, [result](Data) { result.fulfill(); },
      [result](Error) { result.reject(AttachmentError(AttachmentError::Case::googleUploadFailed)); });
  return result;
}

Promise<> ChatAPI::completeUpload(const std::string& attachmentID, const AttachmentUploadContext& context) {
  return completeUploadIn(sessionSource()->chatToken(), attachmentID, context);
}

}  // namespace talvik

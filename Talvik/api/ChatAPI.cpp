/*
 * Makes REST calls for the chat and hands back promises. Calls bound to a chat first read the
 * token from the installed session source and reject at once without one; then they encode a body
 * if they have one and pass a request to settle or makeRequest. Both rely on send, which joins the
 * path to the configured base URL and picks the thread. Settings go through performRequest with a
 * full URL instead, and exports use the client's download. The session source and the HTTP client
 * are shared, so a source has to be installed before token calls can succeed.
 */
#include "Talvik/api/ChatAPI.hpp"

#include "Talvik/api/BackendNotificationRegistrar.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "Talvik/model/conversation/ConnectRequestModel.hpp"
#include "Talvik/model/conversation/PusherAuthRequestDTO.hpp"
#include "Talvik/model/conversation/TextAnswers.hpp"
#include "Talvik/model/conversation/APNSDTO.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/system/Device.hpp"
#include "platform/foundation/Immortal.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {

// The token header stands for one chat, the bot key header for the bot. Of the two, connect and
// authenticateChat send just the bot key, endChat sends both, and the other token-bound calls send
// just the token.
constexpr std::string_view tokenHeader = "talvik-chatbubble-token";
constexpr std::string_view botKeyHeader = "talvik-bot-key";
constexpr std::string_view jsonContentType = "application/json";

// The source in place before the chat client installs its own: no chat.
class NoChatSession final : public ChatSessionSource {
public:
  std::optional<std::string> chatToken() const override { return std::nullopt; }
  std::optional<std::string> chatId() const override { return std::nullopt; }
  std::optional<std::string> botId() const override { return std::nullopt; }
  std::string botKey() const override { return ""; }
  std::optional<std::map<std::string, std::string>> newContext() const override { return std::nullopt; }
  void clearNewContext() override {}
  std::optional<std::string> languageCode() const override { return std::nullopt; }
};

platform::Slot<std::shared_ptr<ChatSessionSource>> installedSource;

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

// A body the coding kit writes; its error propagates.
template <class T>
Data encodeBody(const T& value) {
  return bytes(platform::coding::encodeJSON(value));
}

HTTPHeaders tokenHeaders(const std::string& token, bool json) {
  HTTPHeaders headers{{std::string(tokenHeader), token}};
  if (json) headers.set("Content-Type", std::string(jsonContentType));
  return headers;
}

// One REST call of the chat, not sent yet.
struct Request {
  // Appended to the base URL, so it is relative and has no leading slash, as in "auth/pusher".
  std::string path;
  HTTPMethod method;
  HTTPHeaders headers = {};
  std::vector<platform::URLQueryItem> queryItems = {};
  std::optional<Data> body = std::nullopt;
  // True makes mayWait answer yes, so a call from the main thread is moved to a worker.
  bool useCache = false;
};

// Whether sending may wait: a host token in use may need a renewal, which
// waits for the host, and a cached answer is read from disk.
bool mayWait(const Request& request) {
  if (request.useCache) return true;
  auto authenticator = HTTPClient::authenticator();
  return authenticator && authenticator->isConnected() && authenticator->isAuthenticated();
}

// Sends the request from a worker where it may wait; from the main thread it
// goes out at once otherwise, a worker hand-over fewer. The callbacks run
// where the answer arrives (on "promises").
void send(Request request, HTTPClientProtocol::Success success, HTTPClientProtocol::Failure failure) {
  // A missing base URL is reported on the caller's thread before send returns, so `failure` must
  // not rely on running later.
  auto base = ChatAPI::baseURL();
  if (!base) return failure(TalvikSDKError::invalidURL());
  auto url = base->appendingPathComponent(request.path);
  // Decided while `request` is still whole: the lambda below moves it away, and mayWait would then
  // look at a moved-from object. Off the main thread this is false, so a call made on a worker
  // still goes through the queue.
  const bool sendsHere = platform::dispatch::MainLoop::isMainThread() && !mayWait(request);
  auto go = [url = std::move(url), request = std::move(request), success, failure] {
    try {
      ChatAPI::httpClient().request(url, request.method, request.queryItems, request.headers, request.body,
                                    request.useCache, success, failure);
    } catch (...) {
      // On a worker the code that started the call is no longer there to catch, so whatever the
      // client throws has to become a failure for the promise to learn of it.
      failure(Error::current());
    }
  };
  if (sendsHere) return go();
  HTTPClient::backgroundQueue()->async(std::move(go));
}

// Settles `result` from the request: the data through `decode`, a failure
// after `failureLine` (when given) and the error's description. The answer is
// decoded where it arrives, so it takes no further hand-over.
template <class T, class Decode>
void settle(Request request, const Promise<T>& result, Decode decode,
            std::optional<std::string> failureLine = std::nullopt) {
  send(
      std::move(request),
      [result, decode](Data data) {
        // Decoders signal a bad answer by throwing; catching it here turns that into a rejection.
        // `failureLine` is logged for failed requests, not for answers that cannot be decoded.
        try {
          result.fulfill(decode(data));
        } catch (...) {
          result.reject(Error::current());
        }
      },
      [result, failureLine](Error error) {
        if (failureLine) LogHelper::log<ChatAPI>({*failureLine + error.description()}, LogType::debug);
        result.reject(std::move(error));
      });
}

// The decoding error itself rejects.
template <class T>
T decodeStrictly(const Data& data) {
  return platform::coding::decodeJSON<T>(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// After the "Error decoding data: " line, invalidData rejects.
template <class T>
T decodeOrInvalid(const Data& data) {
  // decodeJSON reports a failure as an empty optional, so it has to become a throw for settle to
  // turn it into a rejection.
  auto value = decodeJSON<T>(data);
  if (!value) throw TalvikSDKError::invalidData();
  return std::move(*value);
}

// Serves as the decoder where a successful answer is enough, so a body that is not JSON still
// fulfils the promise.
Void ignoreAnswer(const Data&) { return Void{}; }

// The common start of the calls bound to a chat: the token, or a promise
// already rejected with tokenMissing.
template <class T>
std::optional<std::string> requireToken(const Promise<T>& result) {
  // The promise is rejected here, so a caller that gets nothing back returns `result` as it is.
  auto token = ChatAPI::sessionSource()->chatToken();
  if (!token) result.reject(TalvikSDKError::tokenMissing());
  return token;
}

// The host's new context, when set, goes in place of the caller's.
std::optional<std::map<std::string, std::string>> preferredContext(
    const std::optional<std::map<std::string, std::string>>& callers) {
  // The stored context replaces the caller's as a whole; the two are not merged. With {"plan":
  // "pro"} stored and {"page": "home"} passed in, just "plan" is sent. A stored but empty map wins
  // as well, since the test is on the optional and not on its contents.
  auto stored = ChatAPI::sessionSource()->newContext();
  return stored ? stored : callers;
}

// A call bound to the chat that posts a JSON body: the token, the body from
// `encode` (what it throws rejects), the request and its settling.
template <class T, class Encode, class Decode>
Promise<T> postToChat(std::string_view path, Encode encode, Decode decode,
                      std::optional<std::string> failureLine = std::nullopt) {
  Promise<T> result;
  auto token = requireToken(result);
  if (!token) return result;
  Data body;
  try {
    // `encode` runs before postToChat returns, so callers may pass lambdas that capture their
    // locals by reference. `decode` runs when the answer arrives, when those locals may be gone,
    // and has to own what it uses.
    body = encode();
  } catch (...) {
    result.reject(Error::current());
    return result;
  }
  settle(Request{std::string(path), HTTPMethod::post, tokenHeaders(*token, true), {}, body}, result, decode,
         std::move(failureLine));
  return result;
}

std::string bundleIdentifier() {
  auto package = platform::HostApplication::info().package;
  // "unknown" stands for an identifier the host never gave.
  return package == "unknown" ? "" : package;
}

}  // namespace

const HTTPClientProtocol& ChatAPI::httpClient() {
  static const platform::Immortal<HTTPClient> shared(256);
  return *shared;
}

void ChatAPI::setSessionSource(std::shared_ptr<ChatSessionSource> source) {
  // The source goes in before the registrar, because a registration ends in
  // registerNotificationService, which asks the source for the chat token.
  installedSource.set(std::move(source));
  TalvikUtils::setNotificationRegistrar(std::make_shared<BackendNotificationRegistrar>());
}

std::shared_ptr<ChatSessionSource> ChatAPI::sessionSource() {
  // Callers dereference the result without a null check. Until a source is installed they get
  // NoChatSession, whose missing token makes requireToken reject instead of letting a request go
  // out.
  return installedSource.getOrMake([] { return std::make_shared<NoChatSession>(); });
}

std::optional<platform::URL> ChatAPI::baseURL() {
  // Parsed anew on each call. A path such as "api/v1" is a valid reference but has neither scheme
  // nor host, so it gives nothing, and send then fails with invalidURL.
  auto url = platform::URL::parse(Config::API_PATH());
  // A configuration without a host would give a relative reference.
  if (!url || url->scheme().empty() || !url->host()) return std::nullopt;
  return url;
}

Promise<Data> ChatAPI::makeRequest(std::string_view path, HTTPMethod method, HTTPHeaders headers,
                                   std::vector<platform::URLQueryItem> queryItems, std::optional<Data> body,
                                   bool useCache) {
  Promise<Data> result;
  send(
      Request{std::string(path), method, std::move(headers), std::move(queryItems), std::move(body), useCache},
      [result](Data data) { result.fulfill(std::move(data)); },
      [result](Error error) { result.reject(std::move(error)); });
  return result;
}

void ChatAPI::performRequest(const platform::URL& url, HTTPMethod method, HTTPHeaders headers,
                             std::vector<platform::URLQueryItem> queryItems, std::optional<Data> body, bool useCache,
                             Success success, Failure failure) {
  // Unlike send, this takes a complete URL and goes through the background queue even where
  // nothing would wait.
  HTTPClient::backgroundQueue()->async(
      [=, headers = std::move(headers), queryItems = std::move(queryItems), body = std::move(body)] {
        httpClient().request(url, method, queryItems, headers, body, useCache, success, [failure](Error error) {
          SentryHelper::reportError(error);
          failure(std::move(error));
        });
      });
}

Promise<ConnectionDTO> ChatAPI::connect(std::optional<std::string> languageCode,
                                        std::optional<std::string> triggerDialogueSlug,
                                        std::optional<bool> includeGreeting, std::optional<bool> shouldGreet) {
  Promise<ConnectionDTO> result;
  auto source = sessionSource();
  // The time zone is always sent; the optional parameters are left out when unset. A language of
  // "de" and a shouldGreet of false give tz, language_code=de and should_greet=false, so an
  // explicit false is sent while an unset flag is not.
  std::vector<platform::URLQueryItem> query{{"tz", platform::Device::timeZoneIdentifier()}};
  if (languageCode) query.push_back({"language_code", *languageCode});
  if (triggerDialogueSlug) query.push_back({"trigger_dialogue_slug", *triggerDialogueSlug});
  auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  if (includeGreeting) query.push_back({"include_greeting", flag(*includeGreeting)});
  if (shouldGreet) query.push_back({"should_greet", flag(*shouldGreet)});

  std::optional<Data> body;
  // Without a new context the request has no body. The context is read but not cleared here, so a
  // following sendMessage or clickButton can send it again.
  if (auto context = source->newContext()) {
    try {
      body = encodeBody(ConnectRequestModel{context});
    } catch (...) {
      // The conversation is still opened, without the context.
      result.reject(Error::current());
    }
  }
  HTTPHeaders headers{{std::string(botKeyHeader), source->botKey()}, {"Content-Type", std::string(jsonContentType)}};
  settle(Request{"connect", HTTPMethod::post, headers, query, body}, result, decodeOrInvalid<ConnectionDTO>);
  return result;
}

Promise<> ChatAPI::authenticateChat(const std::string& token) {
  Promise<> result;
  HTTPHeaders headers{{std::string(botKeyHeader), sessionSource()->botKey()},
                      {"Content-Type", std::string(jsonContentType)},
                      {"Authorization", "Bearer " + token}};
  settle(Request{"auth/chat", HTTPMethod::post, headers}, result, ignoreAnswer);
  return result;
}

Promise<std::string> ChatAPI::authenticatePusher(const std::string& socketId, const std::string& channelName) {
  Promise<std::string> result;
  auto token = requireToken(result);
  if (!token) return result;
  Data body;
  try {
    body = encodeBody(PusherAuthRequestDTO{socketId, channelName});
  } catch (...) {
    result.reject(Error::current());
    return result;
  }
  // Only the `auth` member of the answer is passed on; an answer that does not decode rejects with
  // the decoding error itself.
  settle(
      Request{"auth/pusher", HTTPMethod::post, tokenHeaders(*token, true), {}, body}, result,
      [](const Data& data) { return decodeStrictly<PusherAuthResponseDTO>(data).auth; }, "Failed to get pusher auth: ");
  return result;
}

Promise<SentMessageResponse> ChatAPI::sendMessage(const UserMessage& message) {
  UserMessage body = message;
  body.newContext = preferredContext(message.newContext);
  return postToChat<SentMessageResponse>(
      "message", [&] { return encodeBody(body); },
      [](const Data& data) {
        // Any answer means the context reached the backend.
        sessionSource()->clearNewContext();
        // The context is cleared before decoding, so an unreadable answer clears it too. A request
        // that fails does not reach this decoder, so the context stays for the next message.
        try {
          return decodeStrictly<SentMessageResponse>(data);
        } catch (const std::exception& error) {
          LogHelper::log<ChatAPI>({std::string("Failed to decode sent message response: ") + error.what()},
                                  LogType::error);
          throw;
        }
      });
}

Promise<LatestMessageDTO> ChatAPI::fetchLatestMessages(const std::string& since) {
  Promise<LatestMessageDTO> result;
  auto token = requireToken(result);
  if (!token) return result;
  settle(Request{"latest", HTTPMethod::get, tokenHeaders(*token, true), {{"timestamp", since}}}, result,
         decodeOrInvalid<LatestMessageDTO>, "Failed to get latest messages: ");
  return result;
}

Promise<> ChatAPI::clickButton(const ButtonInteractionDTO& interaction) {
  ButtonInteractionDTO body = interaction;
  body.newContext = preferredContext(interaction.newContext);
  return postToChat<Void>(
      "button/click", [&] { return encodeBody(body); },
      [](const Data&) {
        // As in sendMessage, the context is dropped once an answer arrives and kept when the
        // request fails, to go with the next attempt.
        sessionSource()->clearNewContext();
        return Void{};
      },
      "Failed to submit button press: ");
}

Promise<TriggerDialogueResponseModel> ChatAPI::triggerDialogue(const TriggerDialogueRequest& request) {
  return postToChat<TriggerDialogueResponseModel>(
      "trigger", [&] { return encodeBody(request); }, decodeOrInvalid<TriggerDialogueResponseModel>,
      "Failed to submit button press: ");
}

Promise<SubmitFormResponse> ChatAPI::submitForm(const SubmitFormRequest& request) {
  return postToChat<SubmitFormResponse>(
      "form/submit",
      [&] {
        auto encoded = encodeJSON(request);
        // encodeJSON gives an empty optional on failure; the throw lets postToChat reject with
        // invalidData before anything is sent.
        if (!encoded) throw TalvikSDKError::invalidData();
        return std::move(*encoded);
      },
      decodeOrInvalid<SubmitFormResponse>);
}

Promise<> ChatAPI::submitFeedback(const SubmitFeedbackRequest& request) {
  Promise<> result;
  auto token = requireToken(result);
  if (!token) return result;
  auto encoded = encodeJSON(request);
  // This body is encoded outside postToChat, so a failed encoding has to reject here; returning
  // early keeps a request without a body from going out.
  if (!encoded) {
    result.reject(TalvikSDKError::invalidData());
    return result;
  }
  settle(Request{"feedback", HTTPMethod::post, tokenHeaders(*token, true), {}, encoded}, result, ignoreAnswer,
         "Failed to submit feedback: ");
  return result;
}

Promise<> ChatAPI::endHandover(const EndHandoverRequest& request) {
  return postToChat<Void>(
      "handover_cancel", [&] { return encodeBody(request); }, ignoreAnswer, "Failed to submit button press: ");
}

Promise<> ChatAPI::endChat() {
  Promise<> result;
  auto token = requireToken(result);
  if (!token) return result;
  HTTPHeaders headers{{std::string(tokenHeader), *token}, {std::string(botKeyHeader), sessionSource()->botKey()}};
  // Sent through makeRequest rather than settle, so the handlers below run on promisesQueue and a
  // failure is logged at error level instead of debug.
  auto request = makeRequest("user_left", HTTPMethod::patch, headers);
  request.whenFulfilled(promisesQueue(), [result](const Data&) { result.fulfill(); });
  request.whenRejected(promisesQueue(), [result](const Error& error) {
    LogHelper::log<ChatAPI>({"Failed to end chat " + error.description()}, LogType::error);
    result.reject(error);
  });
  return result;
}

Promise<> ChatAPI::deleteChat() {
  Promise<> result;
  auto token = requireToken(result);
  if (!token) return result;
  auto request = makeRequest("privacy/delete", HTTPMethod::delete_, tokenHeaders(*token, false));
  request.whenFulfilled(promisesQueue(), [result](const Data&) { result.fulfill(); });
  request.whenRejected(promisesQueue(), [result](const Error& error) {
    platform::Console::print("Failed to delete chat: " + error.description());
    result.reject(error);
  });
  return result;
}

Promise<std::filesystem::path> ChatAPI::exportChat(DownloadFormat format, const std::filesystem::path& destination) {
  Promise<std::filesystem::path> result;
  auto token = requireToken(result);
  if (!token) return result;
  auto base = baseURL();
  // The download goes straight to the client and bypasses send, so the base URL has to be checked
  // here.
  if (!base) {
    result.reject(TalvikSDKError::invalidURL());
    return result;
  }
  auto url =
      base->appendingPathComponent(format == DownloadFormat::json ? "privacy/export/json" : "privacy/export/html");
  httpClient().download(url, tokenHeaders(*token, false), destination).pipe(result);
  return result;
}

Promise<NotificatonServicesResponse> ChatAPI::registerNotificationService(const std::string& deviceToken) {
  Promise<NotificatonServicesResponse> result;
  auto token = requireToken(result);
  if (!token) return result;
  Data encoded;
  try {
    encoded = encodeBody(APNSDTO{deviceToken, bundleIdentifier(), Config::isProduction()});
  } catch (...) {
    // Reported as well as rejected; a request that fails further down is only rejected here.
    SentryHelper::reportError(Error::current());
    result.reject(Error::current());
    return result;
  }
  settle(Request{"auth/notification_services", HTTPMethod::post, tokenHeaders(*token, true), {}, encoded}, result,
         decodeOrInvalid<NotificatonServicesResponse>);
  return result;
}

Promise<Data> ChatAPI::fetchAttachment(const std::string& id) {
  Promise<Data> result;
  auto token = requireToken(result);
  if (!token) return result;
  return fetchAttachment(id, *token);
}

Promise<Data> ChatAPI::fetchAttachment(const std::string& id, const std::string& token) {
  Promise<Data> result;
  // requireToken tests just for a missing token, so an empty one is caught here before it goes out
  // as a header.
  if (token.empty()) {
    result.reject(TalvikSDKError::tokenMissing());
    return result;
  }
  // The trailing true is useCache, so the call is handed to a worker even from the main thread, as
  // the answer may come from disk.
  settle(Request{"attachment/" + id, HTTPMethod::get, tokenHeaders(token, false), {}, std::nullopt, true}, result,
         [](const Data& data) { return data; });
  return result;
}

Promise<ConfigDTO> ChatAPI::fetchSettings(const std::string& botKey) {
  Promise<ConfigDTO> result;
  auto url = ConfigService::settingsURL(botKey);
  if (!url) {
    result.reject(TalvikSDKError::invalidURL());
    return result;
  }
  // performRequest reports a failed request to SentryHelper; an answer that does not decode only
  // rejects the promise.
  performRequest(
      *url, HTTPMethod::get, {}, {}, std::nullopt, false,
      [result](Data data) {
        try {
          result.fulfill(decodeStrictly<ConfigDTO>(data));
        } catch (...) {
          result.reject(Error::current());
        }
      },
      [result](Error error) { result.reject(std::move(error)); });
  return result;
}

}  // namespace talvik

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Talvik/api/ChatAuthenticator.hpp"
#include "Talvik/api/HTTPClientProtocol.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogMessage.hpp"
#include "platform/foundation/HostApplication.hpp"
#include "platform/net/session/DataTaskSession.hpp"
#include "platform/net/http/URLRequest.hpp"

namespace talvik {

using HostAppInfo = platform::HostApplicationInfo;

// The one transport of the chat backend's REST interface and of the few
// absolute-URL fetches. Adds the seven default headers to every request, runs
// it on the shared session, classifies the status, logs the exchange and
// hooks the host-token renewal into the request path. Keeps no state between
// requests: copies are interchangeable.
class HTTPClient final : public HTTPClientProtocol {
public:
  // Seconds a request may go with nothing sent or received before it fails.
  static constexpr double requestTimeout = 60.0;

  // Carried with every request; nothing reads it.
  std::int64_t longResponseCharLimit = 256;

  HTTPClient() = default;
  explicit HTTPClient(std::int64_t charLimit) : longResponseCharLimit(charLimit) {}

  void request(const platform::URL& url, HTTPMethod method, const std::vector<platform::URLQueryItem>& queryItems,
               const HTTPHeaders& headers, std::optional<Data> body, bool useCache, Success success,
               Failure failure) const override;
  Promise<std::filesystem::path> download(const platform::URL& url, const HTTPHeaders& headers,
                                          const std::filesystem::path& destination) const override;

  // The steps of a request, callable on their own.

  // "talvik-chat-client" and the six identity fields, made again only after
  // the host's details change.
  static HTTPHeaders defaultHeaders();
  // The items replace any query of the URL; an empty list leaves it as it is.
  static std::optional<platform::URL> applyQueryItems(const std::vector<platform::URLQueryItem>& queryItems,
                                                      const platform::URL& url);
  // Logs "🌍 Fired Request → " and builds the request. request() then sends
  // it, unless this is the "auth/chat" request itself after an expired host
  // token is renewed (no thread waits for that).
  platform::net::URLRequest makeURLRequest(const platform::URL& url, HTTPMethod method, const HTTPHeaders& headers,
                                           const std::optional<Data>& body) const;
  // The body of a finished exchange; throws httpError for a status from 400 to
  // 599 and invalidData when a good answer brought no body.
  Data validate(const std::optional<Data>& data, const platform::net::HTTPURLResponse& response,
                const platform::net::URLRequest& request, bool useCache) const;
  static void handleErrorStatus(int statusCode);
  static void logExchange(const platform::net::URLRequest& request,
                          const std::optional<platform::net::HTTPURLResponse>& response,
                          const std::optional<Data>& data, const std::optional<Error>& error);
  // Nothing (after "Error decoding data: ") for text that is not JSON, and
  // nothing for JSON that is not an object.
  static std::optional<nlohmann::json> jsonDictionary(const Data& data);

  // The queue the REST layer runs its request work on.
  static DispatchQueue backgroundQueue();
  // Exchange log blocks are written only when the log filter lets this pass.
  static LogType logLevel() { return LogType::default_; }

  // Where requests go: the shared URL session unless a test puts another.
  static std::shared_ptr<platform::net::DataTaskSession> session();
  static void setSession(std::shared_ptr<platform::net::DataTaskSession> session);
  // The client's authentication hooks; without them no token is renewed and
  // a 401 asks for nothing.
  static std::shared_ptr<ChatAuthenticator> authenticator();
  static void setAuthenticator(std::shared_ptr<ChatAuthenticator> authenticator);

  static const platform::log::Logger& logger() { return LogConstants::networkingLogger(); }
  static LogType defaultLogLevel() { return LogType::default_; }

private:
  void send(platform::net::URLRequest urlRequest, bool useCache, Success success, Failure failure) const;
};

}  // namespace talvik

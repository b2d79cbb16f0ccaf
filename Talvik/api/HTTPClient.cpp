/*
 * Carries a REST call from its arguments to one of two callbacks. request() forms the URL and the
 * request, answers from the URL cache if allowed, and otherwise lets the token refresher decide
 * when send() runs. send() passes the request to the session, and its completion calls validate(),
 * which turns a bad status or a missing body into an exception that ends in the failure callback.
 * download() goes to the session directly, with no cache lookup and no wait for a renewal, and
 * settles a promise instead. The session and the authenticator are held once for the whole
 * process, so setting either affects every HTTPClient.
 */
#include "Talvik/api/HTTPClient.hpp"

#include "Talvik/api/TokenRefresher.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/coding/JSONText.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/net/session/URLSession.hpp"
#include "platform/foundation/Immortal.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

using platform::net::DataTaskResult;
using platform::net::DownloadTaskResult;
using platform::net::HTTPURLResponse;
using platform::net::NetworkError;
using platform::net::URLRequest;

namespace {

platform::Slot<std::shared_ptr<platform::net::DataTaskSession>> installedSession;
platform::Slot<std::shared_ptr<ChatAuthenticator>> installedAuthenticator;

// The refresher is given a lookup rather than an authenticator, so one set after the refresher was
// made is still found.
TokenRefresher& tokenRefresher() {
  static platform::Immortal<TokenRefresher> refresher([] { return HTTPClient::authenticator(); });
  return *refresher;
}

const std::string& sdkVersion() {
  static const platform::Immortal<std::string> version(Config::VERSION());
  return *version;
}

// The renewal's own request must never wait for a renewal.
bool isAuthenticationRequest(const platform::URL& url) {
  // The slash put before the path keeps longer names out: "/v1/auth/chat" matches, "/oauth/chat"
  // does not.
  constexpr std::string_view path = "auth/chat";
  auto full = url.path();
  return full == path || full.ends_with("/" + std::string(path));
}

// Nothing for bytes that are not valid UTF-8, so binary bodies do not reach the log as text.
std::optional<std::string> utf8Text(const Data& bytes) {
  if (!platform::isValidUtf8(bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// An empty text stands for anything but a JSON object. Exceptions of the writer end here, because
// validate() logs on the request path and a failed log text would otherwise fail the request.
std::string prettyJSON(const Data& data) {
  auto object = HTTPClient::jsonDictionary(data);
  if (!object) return "";
  try {
    return object->dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return "";
  }
}

// Log text is built only when the system log or a log subscriber takes it.
bool logIsTaken(LogType type) { return LogHelper::shouldLog(type) || LogUtils::logStream().subscriberCount() > 0; }

void logIfAllowed(const URLRequest& request, const std::optional<HTTPURLResponse>& response,
                  const std::optional<Data>& data, const std::optional<Error>& error) {
  if (LogHelper::shouldLog(HTTPClient::logLevel())) HTTPClient::logExchange(request, response, data, error);
}

HTTPHeaders makeDefaultHeaders() {
  auto host = platform::HostApplication::info();
  return HTTPHeaders{
      {"talvik-chat-client", "ios"},
      {"talvik-chat-uuid", platform::HostApplication::deviceIdentifier()},
      {"talvik-chat-version", sdkVersion()},
      {"talvik-host-app-name", host.name},
      {"talvik-host-app-package", host.package},
      {"talvik-host-app-version", host.version},
      {"talvik-host-app-version-code", host.versionCode},
  };
}

// Made again only after the host's details change.
std::shared_ptr<const HTTPHeaders> sharedDefaultHeaders() {
  struct Kept {
    std::uint64_t revision = 0;
    std::shared_ptr<const HTTPHeaders> headers;
  };
  static platform::Slot<Kept> kept;
  // Read before the headers are made. If the host's details change in between, the kept set
  // carries the older revision and is made again on the next call; read afterwards, it could mark
  // stale headers as current.
  const auto revision = platform::HostApplication::revision();
  // The null check is needed because an empty Kept has revision 0, which may equal the host's own
  // revision.
  if (auto current = kept.get(); current.headers && current.revision == revision) return current.headers;
  auto headers = std::make_shared<const HTTPHeaders>(makeDefaultHeaders());
  kept.set(Kept{revision, headers});
  return headers;
}

void setHeaders(URLRequest& request, const HTTPHeaders& headers) {
  // Assigns the whole map, so it has to come before the loop; afterwards it would wipe the
  // per-call fields.
  request.allHTTPHeaderFields = *sharedDefaultHeaders();
  for (const auto& [name, value] : headers) request.setValue(value, name);
  // The chat token, the bot key and the user's token: never redirected to another host.
  request.credentialHeaderFields = {"talvik-chatbubble-token", "talvik-bot-key", "Authorization"};
}

}  // namespace

HTTPHeaders HTTPClient::defaultHeaders() { return *sharedDefaultHeaders(); }

std::optional<platform::URL> HTTPClient::applyQueryItems(const std::vector<platform::URLQueryItem>& queryItems,
                                                         const platform::URL& url) {
  if (queryItems.empty()) return url;
  return url.withQueryItems(queryItems);
}

URLRequest HTTPClient::makeURLRequest(const platform::URL& url, HTTPMethod method, const HTTPHeaders& headers,
                                      const std::optional<Data>& body) const {
  if (logIsTaken(LogType::debug)) {
    LogHelper::log<HTTPClient>({"🌍 Fired Request → " + std::string(methodString(method)) + ": " + url.absoluteString()},
                               LogType::debug);
  }
  URLRequest request(url, requestTimeout);
  request.httpMethod = std::string(methodString(method));
  request.httpBody = body;
  // Only the calls that ask for it use the URL cache, and they look it up themselves.
  request.cachePolicy = URLRequest::CachePolicy::reloadIgnoringLocalCacheData;
  setHeaders(request, headers);
  return request;
}

void HTTPClient::request(const platform::URL& url, HTTPMethod method,
                         const std::vector<platform::URLQueryItem>& queryItems, const HTTPHeaders& headers,
                         std::optional<Data> body, bool useCache, Success success, Failure failure) const {
  auto target = applyQueryItems(queryItems, url);
  if (!target) {
    failure(TalvikSDKError::invalidURL());
    return;
  }
  auto urlRequest = makeURLRequest(*target, method, headers, body);
  if (useCache) {
    // Looked up with the finished request, headers included, as validate() stores answers under
    // that same request. A hit ends the call here: no token is waited for and no exchange is
    // logged.
    if (auto cached = platform::net::URLCache::shared()->cachedResponse(urlRequest)) {
      success(std::move(cached->data));
      return;
    }
  }
  // A request waiting for a token renewal goes out when it has settled.
  const bool isAuthentication = isAuthenticationRequest(*target);
  // The closure may run after the caller's HTTPClient is gone, so it holds a copy of the client
  // and owns the request and both callbacks. It is mutable so that it can move them on into
  // send().
  tokenRefresher().whenFresh(isAuthentication, [client = *this, urlRequest = std::move(urlRequest), useCache,
                                                success = std::move(success), failure = std::move(failure)]() mutable {
    client.send(std::move(urlRequest), useCache, std::move(success), std::move(failure));
  });
}

// The completion runs on "promises" itself: validation and the callbacks need
// no further hand-over.
void HTTPClient::send(URLRequest urlRequest, bool useCache, Success success, Failure failure) const {
  // The session takes its own copy, because the completion needs the request again for the log and
  // the cache. The copy is made in a statement of its own: the order in which the arguments below
  // are evaluated is not fixed, and one of them moves urlRequest away.
  auto sent = urlRequest;
  session()
      ->dataTask(
          std::move(sent),
          [client = *this, urlRequest = std::move(urlRequest), useCache, success = std::move(success),
           failure = std::move(failure)](DataTaskResult result) {
            // A transport failure has no status to classify, so it goes to the caller as it is,
            // without validate().
            if (result.error) {
              Error error(*result.error);
              logIfAllowed(urlRequest, std::nullopt, std::nullopt, error);
              failure(error);
              return;
            }
            // Guards the dereference of the response below when the session reports neither an
            // error nor an answer.
            if (!result.response) {
              failure(NetworkError{NetworkError::Kind::badServerResponse, 0, "no response"});
              return;
            }
            Data data;
            try {
              // What validate() throws is caught here and handed to failure, so it does not escape
              // into the queue that runs the completion.
              data = client.validate(result.data, *result.response, urlRequest, useCache);
            } catch (...) {
              failure(Error::current());
              return;
            }
            // Called outside the try block: an exception thrown by the success callback must not
            // lead to the failure callback as well.
            success(std::move(data));
          },
          promisesQueue())
      ->resume();
}

Data HTTPClient::validate(const std::optional<Data>& data, const HTTPURLResponse& response, const URLRequest& request,
                          bool useCache) const {
  if (response.isErrorStatus()) {
    logIfAllowed(request, response, data, std::nullopt);
    // Runs before the throw, so for a 401 the renewal has been asked for by the time the caller
    // hears of the failure.
    handleErrorStatus(response.statusCode);
    throw TalvikSDKError::httpError(response.statusCode);
  }
  logIfAllowed(request, response, data, std::nullopt);
  // Only an absent body is an error; one that is present but has no bytes passes and is returned
  // empty.
  if (!data) {
    SentryHelper::reportError(std::nullopt);
    throw TalvikSDKError::invalidData();
  }
  // Stored after both checks, so error answers and answers without a body never enter the cache
  // from here.
  if (useCache) platform::net::URLCache::shared()->storeCachedResponse({response, *data}, request);
  return *data;
}

// A 401 is treated as a sign of an outdated token and is not reported; any other status passed in,
// such as 500, goes to Sentry.
void HTTPClient::handleErrorStatus(int statusCode) {
  if (statusCode != 401) {
    SentryHelper::reportError(Error(TalvikSDKError::httpError(statusCode)));
    return;
  }
  // The failed request is not repeated; the next one carries the new token.
  auto hooks = authenticator();
  // Asks for a renewal only for a user who is signed in. The local pointer keeps the authenticator
  // alive through the call even if another is set meanwhile.
  if (hooks && hooks->isAuthenticated()) hooks->refreshAuthToken();
}

// Builds the whole block first and logs it as one message, at error level for a failed exchange. A
// failure is a transport error or an error status, and it replaces the response section with an
// error section.
void HTTPClient::logExchange(const URLRequest& request, const std::optional<HTTPURLResponse>& response,
                             const std::optional<Data>& data, const std::optional<Error>& error) {
  const bool failed = error.has_value() || (response && response->isErrorStatus());
  std::string text = "------- ";
  text += failed ? "\U0001F534 " : "\U0001F7E2 ";
  text += request.url ? request.url->path() : "";
  text += failed ? " ------- [Failure]\n" : " ------- [Success]\n";

  text += "--- Request\n";
  text += "[" + (request.httpMethod.empty() ? std::string("n/a") : request.httpMethod) + "] " +
          (request.url ? request.url->absoluteString() : std::string("n/a")) + "\n";
  text += "--- Headers\n";
  text += (request.allHTTPHeaderFields.empty() ? std::string("n/a")
                                               : platform::net::describe(request.allHTTPHeaderFields)) +
          "\n";
  text += "--- Body\n";
  // A missing body and one that is not UTF-8 both show as "n/a".
  std::optional<std::string> body = request.httpBody ? utf8Text(*request.httpBody) : std::nullopt;
  text += body.value_or("n/a") + "\n";

  if (failed) {
    text += "--- Error\n";
    // A bad status arrives here without an Error, so its section has only the heading.
    if (error) text += error->description() + "\n";
  } else {
    // Without a response the status shows as 0.
    text += "--- Response [" + std::to_string(response ? response->statusCode : 0) + "]\n";
    // prettyJSON gives an empty text for a body such as [1,2], so nothing follows the status line
    // then.
    if (data) text += data->empty() ? std::string("Empty response body") : prettyJSON(*data);
  }
  LogHelper::log<HTTPClient>({text}, failed ? LogType::error : LogType::default_);
}

std::optional<nlohmann::json> HTTPClient::jsonDictionary(const Data& data) {
  nlohmann::json value;
  try {
    // The strict reader refuses nesting too deep for the recursive writer of the log.
    value = platform::coding::parseJSONText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  } catch (const platform::coding::CodingError& error) {
    platform::Console::print("Error decoding data: " + platform::excerpt(error.reason()));
    return std::nullopt;
  }
  // Valid JSON of another kind, such as an array, is turned away without the console message.
  if (!value.is_object()) return std::nullopt;
  return value;
}

Promise<std::filesystem::path> HTTPClient::download(const platform::URL& url, const HTTPHeaders& headers,
                                                    const std::filesystem::path& destination) const {
  if (logIsTaken(LogType::debug)) {
    LogHelper::log<HTTPClient>({"⬇️ Downloading from " + url.absoluteString()}, LogType::debug);
  }
  URLRequest urlRequest(url, requestTimeout);
  urlRequest.httpMethod = "GET";
  urlRequest.cachePolicy = URLRequest::CachePolicy::reloadIgnoringLocalCacheData;
  // Gives a download the same default and credential fields as a REST call.
  setHeaders(urlRequest, headers);

  // The session writes to a temporary file and renames it over the
  // destination only after a good answer, so a failure leaves an older file
  // there untouched.
  Promise<std::filesystem::path> result;
  // The completion holds a copy of result that settles the promise returned below, so this call
  // returns without waiting for the file.
  session()
      ->downloadTask(
          urlRequest, destination,
          [result, urlRequest](DownloadTaskResult outcome) {
            // The session reports a bad status of a download as an error whose code is the status.
            // It is turned into the same httpError that validate() throws, and a 401 asks for a
            // renewal here too.
            if (outcome.error && outcome.error->kind == NetworkError::Kind::httpStatus) {
              logIfAllowed(urlRequest, outcome.response, std::nullopt, std::nullopt);
              handleErrorStatus(outcome.error->code);
              result.reject(TalvikSDKError::httpError(outcome.error->code));
            } else if (outcome.error) {
              // Other errors have no HTTP status, so they reject the promise unchanged and skip
              // handleErrorStatus().
              result.reject(*outcome.error);
            } else if (!outcome.location) {
              // Keeps the last branch from reading a location that is not there.
              result.reject(TalvikSDKError::invalidURL());
            } else {
              result.fulfill(*outcome.location);
            }
          },
          promisesQueue())
      ->resume();
  return result;
}

DispatchQueue HTTPClient::backgroundQueue() { return platform::dispatch::Queue::global(); }

std::shared_ptr<platform::net::DataTaskSession> HTTPClient::session() {
  // The shared session is put in the slot on first use, unless setSession() filled it before.
  return installedSession.getOrMake([] { return platform::net::URLSession::shared(); });
}

// send() and download() ask for the session on each call, so a new one serves later requests while
// those already started stay where they are.
void HTTPClient::setSession(std::shared_ptr<platform::net::DataTaskSession> session) {
  installedSession.set(std::move(session));
}

// Null until one is set, so callers test the result before using it.
std::shared_ptr<ChatAuthenticator> HTTPClient::authenticator() { return installedAuthenticator.get(); }

void HTTPClient::setAuthenticator(std::shared_ptr<ChatAuthenticator> authenticator) {
  installedAuthenticator.set(std::move(authenticator));
}

}  // namespace talvik

/*
 * Carries one HTTP or HTTPS task from its request to its completion. start() tries the cache,
 * checks the URL, builds the header lists and hands the task to the transfer loop; attach() then
 * puts the request on an easy handle, whose callbacks collect the headers and send the body to
 * memory or a temporary file. The outcome arrives through finish() or fail(), which let go of the
 * handle and deliver only if claimCompletion() agrees. A callback that stops the transfer leaves
 * its reason in callbackError_, which finish() prefers to libcurl's own error. Completions run on
 * the task's queue.
 */
#include "platform/net/session/CurlTransfer.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/session/CurlHandle.hpp"
#include "platform/net/io/ServerTrust.hpp"
#include "platform/net/session/TransferLoop.hpp"
#include "platform/net/session/URLSession.hpp"

namespace platform::net {

namespace {

using Kind = NetworkError::Kind;

NetworkError systemError(Kind kind, const std::string& what, int code) {
  return NetworkError{kind, code, what + ": " + std::strerror(code)};
}

bool isTokenCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating null of its string, so '\0' has to be ruled out by itself or
  // it would pass as a token character.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Used for methods and field names: "X-Id" passes, while "X Id" fails on its space and an empty
// text fails too, although all_of alone would accept it.
bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter); }

// A field value may not end the line early or smuggle in another field.
bool isSafeFieldValue(std::string_view text) {
  // The explicit length 3 keeps the null character in the set; built from the literal alone, the
  // view would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool equalsIgnoringCaseAny(std::string_view text, std::initializer_list<std::string_view> candidates) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](std::string_view candidate) { return equalsIgnoringCase(text, candidate); });
}

// Returns a view into the caller's text, valid only as long as that text. The end also loses CR
// and LF, because libcurl hands over a header line with its line ending.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Sorts libcurl's codes into the kinds a caller can act on and keeps the code as the number. The
// text in the handle's error buffer is preferred as it is more specific; when it is empty, the
// general text for the code stands in. Codes not listed, such as a failed send or receive, become
// io.
NetworkError errorFor(CURLcode code, const char* detail) {
  const std::string message = (detail != nullptr && detail[0] != '\0') ? detail : curl_easy_strerror(code);
  const int number = static_cast<int>(code);
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return {Kind::badURL, number, message};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return {Kind::resolution, number, message};
    case CURLE_COULDNT_CONNECT: return {Kind::connection, number, message};
    case CURLE_OPERATION_TIMEDOUT: return {Kind::timedOut, number, message};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return {Kind::tls, number, message};
    case CURLE_TOO_MANY_REDIRECTS: return {Kind::tooManyRedirects, number, message};
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return {Kind::badServerResponse, number, message};
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR: return {Kind::file, number, message};
    // A callback that refuses a request sets callbackError_ as well, and finish() uses that first,
    // so such a refusal is not reported as a cancellation.
    case CURLE_ABORTED_BY_CALLBACK: return {Kind::cancelled, number, message};
    default: return {Kind::io, number, message};
  }
}

// One line per field. "Name:" would remove a field libcurl adds itself;
// "Name;" sends it empty. An empty Expect is meant as the removal. Null when
// memory runs out.
curl_slist* headerLines(const HeaderMap& fields) {
  // For example, Accept with "text/html" becomes "Accept: text/html", Accept with no value becomes
  // "Accept;", and Expect with no value becomes "Expect:". The caller owns the list and frees it
  // with curl_slist_free_all. No fields at all also give null.
  curl_slist* list = nullptr;
  for (const auto& [name, value] : fields) {
    const bool remove = value.empty() && equalsIgnoringCase(name, "Expect");
    const std::string line = value.empty() ? name + (remove ? ":" : ";") : name + ": " + value;
    auto* extended = curl_slist_append(list, line.c_str());
    if (extended == nullptr) {
      // A failed append leaves the earlier list as it was, so it still has to be freed here;
      // assigning the result straight to `list` would lose it.
      curl_slist_free_all(list);
      return nullptr;
    }
    list = extended;
  }
  return list;
}

NetworkError outOfMemory() { return NetworkError{Kind::io, 0, "out of memory"}; }

// Fills in the scheme's default, so that an https URL without a port and one that spells out 443
// count as the same origin in sameOrigin().
int portOf(const URL& url) { return url.port().value_or(equalsIgnoringCase(url.scheme(), "https") ? 443 : 80); }

bool sameOrigin(const URL& a, const URL& b) {
  return equalsIgnoringCase(a.scheme(), b.scheme()) &&
         equalsIgnoringCase(a.host().value_or(""), b.host().value_or("")) && portOf(a) == portOf(b);
}

// Copies the text, since libcurl owns the string and may replace it later. Empty when libcurl
// reports none.
std::string effectiveURL(CURL* easy) {
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  return url != nullptr ? url : "";
}

// Once this has passed, the later steps read originalRequest().url without testing it, so it has
// to run before the task goes to the loop.
std::optional<NetworkError> checkURL(const URLRequest& request) {
  if (!request.url) return NetworkError{Kind::badURL, 0, "the request has no URL"};
  const auto& scheme = request.url->scheme();
  if (!equalsIgnoringCaseAny(scheme, {"http", "https"}) || !request.url->host()) {
    return NetworkError{Kind::badURL, 0, "not an http or https URL: " + request.url->absoluteString()};
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<CurlTransfer> CurlTransfer::make(TaskPlan plan,
                                                 std::shared_ptr<const URLSessionConfiguration> configuration) {
  // deliverError() picks the type of result by the completion held, and finish() by the plan's
  // kind. The two must agree, or a result would meet a completion of the other type and deliver()
  // would drop it.
  if ((plan.kind == TaskPlan::Kind::download) != std::holds_alternative<DownloadCompletion>(plan.completion)) {
    throw std::invalid_argument("a download task takes a download completion, other tasks a data completion");
  }
  return std::make_shared<CurlTransfer>(nextTaskIdentifier(), std::move(plan), std::move(configuration));
}

// The base takes the request out of `plan` before the rest is moved into plan_, so the request is
// read through originalRequest() from here on. queue_ is built from plan_ and configuration_, not
// from the emptied parameters, and relies on being declared after both.
CurlTransfer::CurlTransfer(std::uint64_t identifier, TaskPlan plan,
                           std::shared_ptr<const URLSessionConfiguration> configuration)
    : URLSessionTask(identifier, std::move(plan.request)),
      plan_(std::move(plan)),
      configuration_(std::move(configuration)),
      queue_(plan_.queue ? plan_.queue : configuration_->callbackQueue) {}

// The header lists are freed only here because libcurl keeps pointers to them and makes no copy.
// An upload's descriptor also stays open until now, whatever the outcome, while a temporary file
// left over is deleted.
CurlTransfer::~CurlTransfer() {
  curl_slist_free_all(headerList_);
  curl_slist_free_all(headerListWithoutCredentials_);
  if (uploadFd_ >= 0) ::close(uploadFd_);
  removeTemporaryFile();
}

// Caller's thread: everything that needs no network is settled here.
void CurlTransfer::start() {
  // A hit ends the task here, before any header is built and without the loop being involved.
  if (answerFromCache()) return;
  auto error = checkURL(originalRequest());
  if (!error) error = prepareHeaders();
  if (error) {
    if (claimCompletion()) deliverError(std::move(*error));
    return;
  }
  urlText_ = originalRequest().url->absoluteString();
  // The fragment is for the client alone and is not sent: "/list#top" is requested as "/list".
  if (const auto fragment = urlText_.find('#'); fragment != std::string::npos) urlText_.resize(fragment);
  caFile_ = configuration_->extraCAFile ? configuration_->extraCAFile : ServerTrust::extraCAFile();
  // Zero or a negative interval means 60 seconds. The limit is on silence, not on the whole
  // transfer: the callbacks move lastActivity_ forward, and idleDeadline() adds this interval to
  // it.
  const double seconds = originalRequest().timeoutInterval > 0 ? originalRequest().timeoutInterval : 60.0;
  idleTimeout_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  TransferLoop::shared().add(std::static_pointer_cast<CurlTransfer>(shared_from_this()));
}

void CurlTransfer::stop() {
  // Raised before the loop is told, so that a cancel which gets there ahead of the task can still
  // be seen on the task itself.
  cancelRequested_ = true;
  TransferLoop::shared().cancel(std::static_pointer_cast<CurlTransfer>(shared_from_this()));
}

void CurlTransfer::deliverCancelled() { deliverError(cancellation()); }

bool CurlTransfer::answerFromCache() {
  const auto& request = originalRequest();
  if (plan_.kind != TaskPlan::Kind::data || !configuration_->urlCache ||
      request.cachePolicy != URLRequest::CachePolicy::returnCacheDataElseLoad) {
    return false;
  }
  auto cached = configuration_->urlCache->cachedResponse(request);
  if (!cached) return false;
  // The result is true even when claimCompletion() says no: the task is already settled then, and
  // start() must not go on to the network.
  if (claimCompletion()) deliver(DataTaskResult{std::move(cached->data), std::move(cached->response), std::nullopt});
  return true;
}

std::optional<NetworkError> CurlTransfer::prepareHeaders() {
  const auto& request = originalRequest();
  if (!isToken(request.httpMethod)) {
    return NetworkError{Kind::invalidRequest, 0, "invalid method: " + request.httpMethod};
  }
  HeaderMap fields = configuration_->httpAdditionalHeaders;
  // The request's fields go in after the session's, so that they have the last word on a name both
  // of them set.
  for (const auto& [name, value] : request.allHTTPHeaderFields) fields.set(name, value);
  // Looks at the merged fields, so a credential that comes from the session's additional headers
  // counts too. A name that is listed but has no field does not, and such a request may follow
  // redirects without the origin check.
  carriesCredentials_ = std::any_of(request.credentialHeaderFields.begin(), request.credentialHeaderFields.end(),
                                    [&](const std::string& name) { return fields.contains(name); });
  // libcurl would otherwise hold back a large body for a "100 Continue".
  if (!fields.contains("Expect")) fields.set("Expect", "");
  // Runs on the merged fields before a line is built, so the session's own headers are held to the
  // same rule as the request's.
  for (const auto& [name, value] : fields) {
    if (!isToken(name) || !isSafeFieldValue(value)) {
      return NetworkError{Kind::invalidRequest, 0, "invalid header field: " + name};
    }
  }
  headerList_ = headerLines(fields);
  // Expect is among the fields by now, so the list has at least one line and null can only mean
  // that memory ran out.
  if (headerList_ == nullptr) return outOfMemory();
  // Built ahead for downloads alone. followWithoutCredentials() takes a null list as the sign that
  // credentials may not be dropped, which is how other tasks with credentials are kept to their
  // origin.
  if (carriesCredentials_ && plan_.kind == TaskPlan::Kind::download) {
    for (const auto& name : request.credentialHeaderFields) fields.remove(name);
    headerListWithoutCredentials_ = headerLines(fields);
    if (headerListWithoutCredentials_ == nullptr) return outOfMemory();
  }
  return std::nullopt;
}

std::optional<NetworkError> CurlTransfer::attach(CurlHandle& handle) {
  // Has to come first: it may reset the handle, which would wipe the options set below.
  setSessionOptions(handle);
  handle_ = &handle;
  handle.transfer = this;
  // Clears the previous transfer's text; errorFor() would otherwise report it for a failure that
  // libcurl gives no detail on.
  handle.errorBuffer[0] = '\0';
  // The idle time starts to count here and not at start(), so waiting for a handle does not use it
  // up.
  lastActivity_ = Clock::now();
  CURL* easy = handle.easy();
  curl_easy_setopt(easy, CURLOPT_URL, urlText_.c_str());
  // libcurl copies the URL but only points at the header list, so the list must outlive the
  // transfer; the task holds it until its destructor.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);
  // What was asked for over https is never sent again in clear.
  const bool secure = equalsIgnoringCase(originalRequest().url->scheme(), "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  if (auto error = setUpBody(easy)) return error;
  if (plan_.kind == TaskPlan::Kind::download) return openDownloadFile();
  return std::nullopt;
}

// The handle's callbacks find the transfer using it through the handle.
void CurlTransfer::setSharedOptions(CurlHandle& handle) {
  CURL* easy = handle.easy();
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // Keeps libcurl from using signals for its time-outs, which do not mix with a process of several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
  // The callbacks get the CurlHandle and not the transfer, so these pointers stay right when the
  // handle passes to another task; attach() only has to change handle.transfer.
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &handle);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &handle);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlTransfer::onUploadRead);
  curl_easy_setopt(easy, CURLOPT_READDATA, &handle);
  curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &CurlTransfer::onUploadSeek);
  curl_easy_setopt(easy, CURLOPT_SEEKDATA, &handle);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlTransfer::onRequestReady);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &handle);
  handle.configured = true;
}

// What a session may choose differently from another one.
void CurlTransfer::setSessionOptions(CurlHandle& handle) const {
  // Only a reset takes an extra CA away again; the system's roots stay in
  // use through the CA directory either way.
  if (handle.caFile && handle.caFile != caFile_) handle.reset();
  // Also true right after the reset above, which cleared `configured`. A handle that last used CA
  // file A and now needs B is reset, gets the shared options again and then B; one that needs A
  // again skips all of it.
  if (!handle.configured) setSharedOptions(handle);
  CURL* easy = handle.easy();
  // A reset leaves -1 as the remembered value, so a session limit of 5, say, is then set again.
  if (handle.maximumRedirects != configuration_->maximumRedirects) {
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, configuration_->maximumRedirects);
    handle.maximumRedirects = configuration_->maximumRedirects;
  }
  if (caFile_ && handle.caFile != caFile_) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_->c_str());
    handle.caFile = caFile_;
  }
}

// The handle keeps the previous transfer's method and body settings: every
// request sets the whole of them.
std::optional<NetworkError> CurlTransfer::setUpBody(void* handle) {
  // Chooses one of three forms: HEAD, a method without a body, or a request with one. The handle
  // may come from any of the others, so each form also undoes what it does not use.
  CURL* easy = handle;
  const auto& request = originalRequest();
  const auto& method = request.httpMethod;
  const std::vector<std::uint8_t>* bytes = request.httpBody ? &*request.httpBody : nullptr;
  const std::filesystem::path* file = nullptr;
  // An upload replaces the request's httpBody. get_if gives null for the alternative not held, so
  // at most one of `bytes` and `file` is set after this.
  if (plan_.upload) {
    bytes = std::get_if<std::vector<std::uint8_t>>(&*plan_.upload);
    file = std::get_if<std::filesystem::path>(&*plan_.upload);
  }
  const bool hasBody = bytes != nullptr || file != nullptr;
  if (!hasBody && method == "HEAD") {
    // Null takes away a method name left by an earlier request, which would otherwise be sent in
    // place of HEAD.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return std::nullopt;
  }
  if (!hasBody && (method == "GET" || equalsIgnoringCaseAny(method, {"DELETE", "OPTIONS", "TRACE"}))) {
    // Selecting GET also turns off the no-body setting of an earlier HEAD. DELETE and its like are
    // sent as a GET whose method word is replaced on the next line.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
    return std::nullopt;
  }
  // Every other request carries a body, an empty one at least, with its length.
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method == "POST" ? nullptr : method.c_str());
  if (file != nullptr) {
    // Not blocking: opening a pipe would wait for a writer. Streamed blocking once checked.
    uploadFd_ = ::open(file->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    // Directories, pipes and devices are refused, because the length is announced up front and the
    // body may have to be read again from an offset. A descriptor that was opened stays in
    // uploadFd_ for the destructor to close.
    if (uploadFd_ < 0 || ::fstat(uploadFd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      const int code = uploadFd_ < 0 ? errno : EINVAL;
      return systemError(Kind::file, "cannot read " + file->string(), code);
    }
    const int flags = ::fcntl(uploadFd_, F_GETFL);
    if (flags < 0 || ::fcntl(uploadFd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return systemError(Kind::file, "cannot read " + file->string(), errno);
    }
    // Serves twice: as the length announced to the server and as the upper bound in
    // onUploadSeek().
    uploadSize_ = status.st_size;
    // No fields: libcurl reads the body through the read callback.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(uploadSize_));
    return std::nullopt;
  }
  // Static because libcurl keeps the pointer after this method returns. An empty body needs an
  // address that is not null: with null, libcurl would ask the read callback, which has no file
  // here.
  static const char empty = '\0';
  // libcurl reads the bytes where they are; the task owns them until it ends.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes ? bytes->size() : 0));
  // An empty vector may return null from data(), so it is treated like no bytes at all.
  const void* start = bytes && !bytes->empty() ? static_cast<const void*>(bytes->data()) : &empty;
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, start);
  return std::nullopt;
}

std::optional<NetworkError> CurlTransfer::openDownloadFile() {
  const auto& destination = plan_.destination;
  // A bare file name has no parent path and goes to the current directory.
  const auto directory = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  // Beside the destination, so the final rename stays on one file system.
  std::string name(".");
  // For a destination "export.zip" the pattern is ".export.zip.download-XXXXXX".
  name.append(destination.filename().string()).append(".download-XXXXXX");
  std::string pattern = (directory / name).string();
  // mkostemp writes the name it chose over the six X, so `pattern` holds the real file name
  // afterwards. From here on, downloadFd_ not being negative is what makes onBody() store to disk.
  downloadFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (downloadFd_ < 0) return systemError(Kind::file, "cannot write beside " + destination.string(), errno);
  temporaryFile_ = pattern;
  return std::nullopt;
}

// libcurl calls this once for each header line. Returning less than `length` would abort the
// transfer, so lines without a usable name, such as the blank one that ends the head, are passed
// over and still counted.
std::size_t CurlTransfer::onHeader(char* buffer, std::size_t size, std::size_t count, void* handle) {
  auto& transfer = *static_cast<CurlHandle*>(handle)->transfer;
  const std::size_t length = size * count;
  transfer.lastActivity_ = Clock::now();
  const std::string_view line(buffer, length);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer or a redirect came before.
    transfer.responseHeaders_ = HeaderMap();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    // "Content-Length: 42\r\n" is split into "Content-Length" and "42". Only the first colon
    // divides, so a value may contain more of them.
    const auto name = trimmed(line.substr(0, colon));
    const auto value = trimmed(line.substr(colon + 1));
    transfer.responseHeaders_.add(name, value);
    if (equalsIgnoringCase(name, "Content-Length")) transfer.expectBody(value);
  }
  return length;
}

// One allocation for the usual body; a compressed answer's length is a lower bound.
void CurlTransfer::expectBody(std::string_view contentLength) {
  constexpr std::size_t reserveLimit = 16 * 1024 * 1024;
  std::size_t length = 0;
  // The whole value must be a number that fits: "12x" or one too large leaves the body to grow as
  // it arrives. So does a length above 16 MiB, which keeps a server from claiming memory by its
  // header alone.
  const auto [end, error] = std::from_chars(contentLength.data(), contentLength.data() + contentLength.size(), length);
  if (downloadFd_ < 0 && error == std::errc() && end == contentLength.data() + contentLength.size() &&
      length <= reserveLimit) {
    body_.reserve(length);
  }
}

std::size_t CurlTransfer::onBody(char* buffer, std::size_t size, std::size_t count, void* handle) {
  auto& transfer = *static_cast<CurlHandle*>(handle)->transfer;
  const std::size_t length = size * count;
  transfer.lastActivity_ = Clock::now();
  if (transfer.downloadFd_ < 0) {
    // Counted as decoded: a small compressed answer may inflate without end.
    if (length > maximumInMemoryBodySize - transfer.body_.size()) {
      transfer.callbackError_ = NetworkError{
          Kind::badServerResponse, 0,
          "the answer's body is larger than " + std::to_string(maximumInMemoryBodySize) + " bytes once decoded"};
      // A count other than `length` makes libcurl stop with a write error; finish() then reports
      // callbackError_ in its place.
      return 0;
    }
    transfer.body_.insert(transfer.body_.end(), buffer, buffer + length);
    return length;
  }
  return transfer.writeDownload(buffer, length);
}

std::size_t CurlTransfer::writeDownload(const char* buffer, std::size_t length) {
  // Counted as decoded, as it is stored.
  if (length > maximumDownloadSize - downloaded_) {
    callbackError_ = NetworkError{Kind::badServerResponse, 0,
                                  "the download is larger than its cap of " +
                                      std::to_string(maximumDownloadSize / (1024 * 1024)) + " MiB (" +
                                      std::to_string(maximumDownloadSize) + " bytes)"};
    return 0;
  }
  downloaded_ += length;
  // write may take only part of the data: of 10 bytes it may store 4, and the next round continues
  // with the other 6. An interrupted call is repeated without moving on.
  for (std::size_t written = 0; written < length;) {
    const auto result = ::write(downloadFd_, buffer + written, length - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      callbackError_ = systemError(Kind::file, "cannot write " + temporaryFile_.string(), errno);
      return 0;
    }
    written += static_cast<std::size_t>(result);
  }
  return length;
}

std::size_t CurlTransfer::onUploadRead(char* buffer, std::size_t size, std::size_t count, void* handle) {
  auto& transfer = *static_cast<CurlHandle*>(handle)->transfer;
  transfer.lastActivity_ = Clock::now();
  for (;;) {
    // Reads at uploadOffset_ and leaves the descriptor's own position alone, so that a seek is
    // nothing more than a new offset. At the end of the file pread gives 0, which tells libcurl
    // that the body is complete.
    const auto result = ::pread(transfer.uploadFd_, buffer, size * count, transfer.uploadOffset_);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) {
      transfer.callbackError_ = systemError(Kind::file, "cannot read the upload", errno);
      return CURL_READFUNC_ABORT;
    }
    transfer.uploadOffset_ += result;
    return static_cast<std::size_t>(result);
  }
}

// libcurl asks for this when it must send the body again, for instance after a redirect that keeps
// the method. With a size of 100, offsets 0 to 100 are accepted, and 101 is refused.
int CurlTransfer::onUploadSeek(void* handle, long long offset, int origin) {
  auto& transfer = *static_cast<CurlHandle*>(handle)->transfer;
  if (origin != SEEK_SET || offset < 0 || offset > transfer.uploadSize_) return CURL_SEEKFUNC_FAIL;
  transfer.uploadOffset_ = offset;
  return CURL_SEEKFUNC_OK;
}

// Called before every request of the transfer, the first one and each
// redirect's: a credential goes only to the origin the request named.
int CurlTransfer::onRequestReady(void* handle, char*, char*, int, int) {
  auto& curlHandle = *static_cast<CurlHandle*>(handle);
  auto& transfer = *curlHandle.transfer;
  if (!transfer.carriesCredentials_) return CURL_PREREQFUNC_OK;
  // At this point the effective URL is that of the request about to go, not the one the task
  // started with. If it cannot be parsed, the request is refused.
  const auto target = effectiveURL(curlHandle.easy());
  const auto url = URL::parse(target);
  if (url && sameOrigin(*url, *transfer.originalRequest().url)) return CURL_PREREQFUNC_OK;
  if (url && transfer.followWithoutCredentials(*url)) return CURL_PREREQFUNC_OK;
  transfer.callbackError_ = NetworkError{
      Kind::redirectRefused, 0, "a request with credentials may not be redirected to another origin: " + target};
  return CURL_PREREQFUNC_ABORT;
}

// A download (the chat's export, say) may be handed on to storage elsewhere:
// it follows over https with its credentials taken out, for the rest of the
// transfer. libcurl writes each request's fields from the list it holds when
// the request is about to go, which is now.
bool CurlTransfer::followWithoutCredentials(const URL& target) {
  const auto& request = originalRequest();
  // The list exists only for a download with credentials, so this one test covers both conditions.
  if (headerListWithoutCredentials_ == nullptr || request.httpMethod != "GET" || request.httpBody ||
      !equalsIgnoringCase(target.scheme(), "https")) {
    return false;
  }
  if (curl_easy_setopt(handle_->easy(), CURLOPT_HTTPHEADER, headerListWithoutCredentials_) != CURLE_OK) return false;
  // Cleared only once libcurl has taken the other list. Later redirects then pass onRequestReady()
  // at once, and even one back to the first origin goes without the credentials.
  carriesCredentials_ = false;
  return true;
}

// libcurl refuses a redirect to a scheme the transfer does not allow with the
// error of an unsupported scheme, and an answer that is not HTTP with the same
// one: only a target of another scheme tells the first.
std::optional<NetworkError> CurlTransfer::refusedRedirect(int curlCode) const {
  if (curlCode != CURLE_UNSUPPORTED_PROTOCOL) return std::nullopt;
  // Needs the attached handle, so finish() calls this before it lets go of handle_.
  const auto target = effectiveURL(handle_->easy());
  const auto url = URL::parse(target);
  const auto& scheme = originalRequest().url->scheme();
  // From https only https is allowed, from http both, matching what attach() set. An http request
  // sent to http or https therefore returns nothing here, and finish() falls back to errorFor().
  const bool allowed = url && (equalsIgnoringCase(url->scheme(), "https") ||
                               (equalsIgnoringCase(url->scheme(), "http") && !equalsIgnoringCase(scheme, "https")));
  if (allowed) return std::nullopt;
  return NetworkError{Kind::redirectRefused, curlCode, "a request to " + scheme + " may not be redirected to " + target};
}

std::optional<HTTPURLResponse> CurlTransfer::responseHead() const {
  long status = 0;
  curl_easy_getinfo(handle_->easy(), CURLINFO_RESPONSE_CODE, &status);
  // The status is 0 when no HTTP answer arrived; callers take the empty result as just that.
  if (status <= 0) return std::nullopt;
  char* effective = nullptr;
  curl_easy_getinfo(handle_->easy(), CURLINFO_EFFECTIVE_URL, &effective);
  auto url = effective != nullptr ? URL::parse(effective) : std::nullopt;
  return HTTPURLResponse{url.value_or(*originalRequest().url), static_cast<int>(status), responseHeaders_};
}

void CurlTransfer::finish(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  // The response and a refused redirect are both read from the handle, so they come before handle_
  // is cleared. It is cleared even if the completion was claimed elsewhere. The local copy stays
  // usable for its error buffer because the handle is not recycled until this method has returned.
  auto response = responseHead();
  auto error = callbackError_ ? callbackError_ : refusedRedirect(curlCode);
  const auto* handle = std::exchange(handle_, nullptr);
  if (!claimCompletion()) return;
  if (code != CURLE_OK) {
    return deliverError(error.value_or(errorFor(code, handle->errorBuffer)), std::move(response));
  }
  if (!response) return deliverError(NetworkError{Kind::badServerResponse, 0, "no HTTP answer"});
  if (plan_.kind == TaskPlan::Kind::download) return finishDownload(std::move(response));
  DataTaskResult result{std::move(body_), std::move(response), std::nullopt};
  // Stored before the result is moved away, and so also before the completion can run and ask for
  // the same request again.
  storeInCache(result);
  deliver(std::move(result));
}

void CurlTransfer::fail(NetworkError error) {
  // A task ended before attach() has no handle and so no response. One stopped midway still passes
  // on the status and headers it has received.
  auto response = handle_ != nullptr ? responseHead() : std::nullopt;
  handle_ = nullptr;
  if (claimCompletion()) deliverError(std::move(error), std::move(response));
}

void CurlTransfer::storeInCache(const DataTaskResult& result) const {
  const auto& request = originalRequest();
  if (!configuration_->urlCache || request.cachePolicy != URLRequest::CachePolicy::returnCacheDataElseLoad) return;
  // Reads the response without testing it; finish() calls this only with a response and a body in
  // place. Only 200 to 299 is kept, so an error answer is not replayed from the cache.
  if (result.response->statusCode < 200 || result.response->statusCode > 299) return;
  configuration_->urlCache->storeCachedResponse(CachedURLResponse{*result.response, *result.data}, request);
}

void CurlTransfer::finishDownload(std::optional<HTTPURLResponse> response) {
  // The body of an error answer went into the temporary file like any other; it is deleted, and
  // the destination stays untouched.
  if (response->isErrorStatus()) {
    removeTemporaryFile();
    const int status = response->statusCode;
    return deliverError(NetworkError{Kind::httpStatus, status, "the server answered " + std::to_string(status)},
                        std::move(response));
  }
  // Flushing and renaming may wait on the disk: not on the network loop.
  auto self = std::static_pointer_cast<CurlTransfer>(shared_from_this());
  dispatch::Queue::global()->async([self, response = std::move(response)]() mutable {
    // Taken out of the member so that removeTemporaryFile() cannot close the same number again,
    // which by then might belong to another file.
    const int fd = std::exchange(self->downloadFd_, -1);
    // The data must be on disk before the rename; otherwise a crash could leave the destination's
    // name on a file with missing content. The error is saved at once because close may change
    // errno.
    const bool flushed = ::fdatasync(fd) == 0;
    const int flushError = errno;
    ::close(fd);
    std::error_code renameError;
    if (flushed) std::filesystem::rename(self->temporaryFile_, self->plan_.destination, renameError);
    if (!flushed || renameError) {
      self->downloadFd_ = -1;
      self->removeTemporaryFile();
      const int code = flushed ? renameError.value() : flushError;
      return self->deliverError(systemError(Kind::file, "cannot store " + self->plan_.destination.string(), code),
                                std::move(response));
    }
    // The name now belongs to no file of this task, so the destructor must not unlink it.
    self->temporaryFile_.clear();
    self->deliver(DownloadTaskResult{self->plan_.destination, std::move(response), std::nullopt});
  });
}

// May be called repeatedly, as deliverError() and the destructor both do: descriptor and name are
// emptied as they are used, and a second call finds nothing to do.
void CurlTransfer::removeTemporaryFile() {
  if (downloadFd_ >= 0) ::close(std::exchange(downloadFd_, -1));
  if (!temporaryFile_.empty()) {
    ::unlink(temporaryFile_.c_str());
    temporaryFile_.clear();
  }
}

void CurlTransfer::deliverError(NetworkError error, std::optional<HTTPURLResponse> response) {
  removeTemporaryFile();
  // The completion has to be still in place here, since its type decides which result is built;
  // deliver() takes it out only later, on the queue.
  if (std::holds_alternative<DownloadCompletion>(plan_.completion)) {
    deliver(DownloadTaskResult{std::nullopt, std::move(response), std::move(error)});
  } else {
    deliver(DataTaskResult{std::nullopt, std::move(response), std::move(error)});
  }
}

void CurlTransfer::deliver(DataTaskResult result) {
  // The shared pointer keeps the task alive until the queue has run the completion, even if the
  // loop and the caller have dropped it.
  auto self = std::static_pointer_cast<CurlTransfer>(shared_from_this());
  queue_->async([self, result = std::move(result)]() mutable {
    // Taken out first: the completion may hold the task, which holds it.
    auto completion = std::exchange(self->plan_.completion, DataCompletion());
    if (auto* call = std::get_if<DataCompletion>(&completion); call && *call) (*call)(std::move(result));
  });
}

void CurlTransfer::deliver(DownloadTaskResult result) {
  auto self = std::static_pointer_cast<CurlTransfer>(shared_from_this());
  queue_->async([self, result = std::move(result)]() mutable {
    // Leaves an empty DataCompletion behind, so a second delivery would find no download
    // completion to call.
    auto completion = std::exchange(self->plan_.completion, DataCompletion());
    if (auto* call = std::get_if<DownloadCompletion>(&completion); call && *call) (*call)(std::move(result));
  });
}

}  // namespace platform::net

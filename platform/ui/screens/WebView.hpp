#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/URL.hpp"
#include "platform/net/http/URLRequest.hpp"
#include "platform/ui/app/Error.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/controls/ScrollView.hpp"

namespace ui {

class WebView;
class UserContentController;

struct ScriptMessage {
  std::string name;
  nlohmann::json body;
};

class ScriptMessageHandler {
public:
  virtual ~ScriptMessageHandler() = default;
  virtual void didReceiveScriptMessage(UserContentController& controller, const ScriptMessage& message) = 0;
};

// The page's bridge: handlers reachable as window.webkit.messageHandlers.<name>.
// Handlers are held strongly, as the platform does.
class UserContentController : public Object {
public:
  static std::shared_ptr<UserContentController> make() { return std::make_shared<UserContentController>(); }
  void add(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
  void removeScriptMessageHandler(const std::string& name) { handlers_.erase(name); }
  void removeAllScriptMessageHandlers() { handlers_.clear(); }
  std::vector<std::string> handlerNames() const;
  std::shared_ptr<ScriptMessageHandler> handler(const std::string& name) const;
  void addUserScript(std::string source) { userScripts_.push_back(std::move(source)); }
  const std::vector<std::string>& userScripts() const { return userScripts_; }

private:
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
  std::vector<std::string> userScripts_;
};

struct WebPreferences {
  bool javaScriptEnabled = true;
  bool javaScriptCanOpenWindowsAutomatically = false;
};

class WebViewConfiguration : public Object {
public:
  static std::shared_ptr<WebViewConfiguration> make() { return std::make_shared<WebViewConfiguration>(); }
  bool allowsInlineMediaPlayback = false;
  WebPreferences preferences;
  std::shared_ptr<UserContentController> userContentController = UserContentController::make();
};

// One navigation, as the delegate hears of it.
class Navigation : public Object {
public:
  explicit Navigation(std::uint64_t identifier) : identifier_(identifier) {}
  std::uint64_t identifier() const { return identifier_; }

private:
  std::uint64_t identifier_;
};

enum class NavigationType { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };
enum class NavigationActionPolicy { cancel, allow };

struct NavigationAction {
  platform::URL url;
  NavigationType navigationType = NavigationType::other;
  bool targetsMainFrame = true;
};

class WebViewNavigationDelegate {
public:
  virtual ~WebViewNavigationDelegate() = default;
  virtual void didStartProvisionalNavigation(WebView&, const Navigation&) {}
  virtual void didCommit(WebView&, const Navigation&) {}
  virtual void didFinish(WebView&, const Navigation&) {}
  virtual void didFail(WebView&, const Navigation&, const Error&) {}
  virtual void didFailProvisionalNavigation(WebView&, const Navigation&, const Error&) {}
  virtual void decidePolicy(WebView&, const NavigationAction&, std::function<void(NavigationActionPolicy)> decide) {
    decide(NavigationActionPolicy::allow);
  }
};

enum class URLRequestCachePolicy {
  useProtocolCachePolicy,
  reloadIgnoringLocalCacheData,
  returnCacheDataElseLoad,
  returnCacheDataDontLoad
};

// What the web view was asked to show, in order.
struct WebViewLoad {
  enum class Kind { htmlString, request, fileURL, data };
  Kind kind = Kind::htmlString;
  std::string content;                   // the HTML text or the data
  std::optional<platform::URL> url;      // the request's or file's URL
  std::optional<platform::URL> baseURL;  // HTML and data loads
  std::optional<platform::URL> readAccessURL;
  URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
  double timeoutInterval = 0;
  std::string mimeType;
  std::string characterEncodingName;
};

// A web view without a web engine. It records loads, script evaluations and
// snapshot requests; tests and hosts drive what a page would do: navigation
// callbacks, script results, messages from the page, snapshot results. The
// only thing it draws itself is SVG content, for snapshots (with librsvg).
class WebView : public View {
public:
  using ScriptCompletion = std::function<void(std::optional<nlohmann::json> result, std::optional<Error> error)>;
  using SnapshotCompletion = std::function<void(std::shared_ptr<Image> image, std::optional<Error> error)>;
  // Answers a script at once, or nothing to leave it pending.
  using ScriptResponder = std::function<std::optional<nlohmann::json>(WebView&, const std::string& script)>;

  explicit WebView(Rect frame = {}, std::shared_ptr<WebViewConfiguration> configuration = WebViewConfiguration::make());
  static std::shared_ptr<WebView> make(
      Rect frame = {}, std::shared_ptr<WebViewConfiguration> configuration = WebViewConfiguration::make()) {
    return std::make_shared<WebView>(frame, std::move(configuration));
  }
  std::string typeName() const override { return "WebView"; }

  const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }
  const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
  std::shared_ptr<WebViewNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  void setNavigationDelegate(std::weak_ptr<WebViewNavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
  }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  bool allowsLinkPreview() const { return allowsLinkPreview_; }
  void setAllowsLinkPreview(bool allows) { allowsLinkPreview_ = allows; }
  std::optional<platform::URL> url() const { return url_; }
  bool isLoading() const { return loading_; }

  // Loads; each starts a navigation and is recorded.
  std::shared_ptr<Navigation> loadHTMLString(const std::string& html, std::optional<platform::URL> baseURL);
  std::shared_ptr<Navigation> load(const platform::net::URLRequest& request,
                                   URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy);
  std::shared_ptr<Navigation> loadFileURL(const platform::URL& url, const platform::URL& readAccessURL);
  std::shared_ptr<Navigation> load(const std::string& data, const std::string& mimeType,
                                   const std::string& characterEncodingName, std::optional<platform::URL> baseURL);
  const std::vector<WebViewLoad>& loads() const { return loads_; }
  void stopLoading() { loading_ = false; }

  // Scripts: recorded in order; pending until answered (or the responder answers).
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  std::size_t pendingScriptCount() const { return pendingScripts_.size(); }
  // Completes the oldest pending script; false when none is pending.
  bool finishScript(std::optional<nlohmann::json> result, std::optional<Error> error = std::nullopt);
  void setScriptResponder(ScriptResponder responder) { scriptResponder_ = std::move(responder); }

  // SVG content is drawn at the view's size and the completion runs on the
  // main queue; anything else waits for finishSnapshot().
  void takeSnapshot(SnapshotCompletion completion);
  std::size_t pendingSnapshotCount() const { return pendingSnapshots_.size(); }
  bool finishSnapshot(std::shared_ptr<Image> image, std::optional<Error> error = std::nullopt);
  // The size of the SVG document in the current content, if there is one.
  std::optional<Size> svgDocumentSize() const;

  // What a page does. Each call reaches the navigation delegate at once.
  void simulateStartProvisionalNavigation();
  void simulateCommit();
  void simulateFinish();
  // Start, commit and finish of the current navigation.
  void simulateCompletedNavigation();
  void simulateFailure(const Error& error, bool provisional);
  // Asks the delegate about a link; when allowed it becomes a recorded load.
  void simulateNavigationAction(const NavigationAction& action,
                                std::function<void(NavigationActionPolicy)> decided = nullptr);
  // A message the page posts to a handler; false when no handler has the name.
  bool simulateScriptMessage(const std::string& name, nlohmann::json body);

  // Answers the scripts that ask for the document's scroll width and height
  // from the SVG content, as a page holding only that SVG would.
  static ScriptResponder svgDocumentMetricsResponder();
  // When on, web views made afterwards finish their navigations on their
  // own on the next main-loop turns and answer the SVG metric scripts: a
  // host without a web engine still gets SVG snapshots. Off by default.
  static void setHeadlessEngineEnabled(bool enabled);

private:
  std::shared_ptr<Navigation> begin(WebViewLoad load, std::optional<platform::URL> url);
  std::optional<std::string> svgContent() const;

  std::shared_ptr<WebViewConfiguration> configuration_;
  std::shared_ptr<ScrollView> scrollView_;
  std::weak_ptr<WebViewNavigationDelegate> navigationDelegate_;
  bool opaque_ = true;
  bool allowsLinkPreview_ = true;
  std::optional<platform::URL> url_;
  bool loading_ = false;
  bool automatic_ = false;
  std::vector<WebViewLoad> loads_;
  std::shared_ptr<Navigation> navigation_;
  std::uint64_t nextNavigation_ = 1;
  std::vector<std::string> scripts_;
  std::vector<ScriptCompletion> pendingScripts_;
  ScriptResponder scriptResponder_;
  std::vector<SnapshotCompletion> pendingSnapshots_;
};

}  // namespace ui

/*
 * Stands in for a page without an engine: each load goes through begin, which records it and makes
 * it the current navigation, while script and snapshot completions wait in queues that are emptied
 * oldest first. The simulate calls play the page's part and reach the delegate or message handler
 * synchronously. Views made while the headless switch is on also finish their own navigations and
 * answer SVG size scripts through the main queue. Work posted there holds the view weakly, so it
 * does nothing once the view is gone.
 */
#include "platform/ui/screens/WebView.hpp"

#include <atomic>

#include "platform/dispatch/Queue.hpp"
#include "platform/graphics/ImageContext.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/app/SvgRenderer.hpp"

namespace ui {

namespace {

// Read only by the constructor, so switching it leaves existing views as they were.
std::atomic<bool> headlessEngine{false};

const std::string webViewErrorDomain = "WebViewErrorDomain";

}  // namespace

void UserContentController::add(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) {
  // A null handler is ignored and leaves an earlier registration in place; a second handler under
  // the same name replaces the first.
  if (handler) handlers_[name] = std::move(handler);
}

std::vector<std::string> UserContentController::handlerNames() const {
  std::vector<std::string> names;
  for (const auto& entry : handlers_) names.push_back(entry.first);
  return names;
}

std::shared_ptr<ScriptMessageHandler> UserContentController::handler(const std::string& name) const {
  auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : found->second;
}

// A null configuration is replaced by a default one, so configuration_ can be used without a
// check.
WebView::WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : View(frame),
      configuration_(configuration ? std::move(configuration) : WebViewConfiguration::make()),
      scrollView_(ScrollView::make(bounds())) {
  addSubview(scrollView_);
  if (headlessEngine) {
    automatic_ = true;
    scriptResponder_ = svgDocumentMetricsResponder();
  }
}

void WebView::setHeadlessEngineEnabled(bool enabled) { headlessEngine = enabled; }

std::shared_ptr<Navigation> WebView::begin(WebViewLoad load, std::optional<platform::URL> url) {
  loads_.push_back(std::move(load));
  url_ = std::move(url);
  loading_ = true;
  navigation_ = std::make_shared<Navigation>(nextNavigation_++);
  if (automatic_) {
    // Remembers which navigation the posted step belongs to. With two loads in one main-loop turn,
    // the first step finds navigation_ already replaced and does nothing; only the second load
    // completes. stopLoading() before the step runs also prevents completion, through loading_.
    std::weak_ptr<Navigation> started = navigation_;
    Weak<WebView> self(this);
    platform::dispatch::Queue::main()->async([self, started] {
      auto view = self.lock();
      if (view && started.lock() == view->navigation_ && view->loading_) view->simulateCompletedNavigation();
    });
  }
  return navigation_;
}

std::shared_ptr<Navigation> WebView::loadHTMLString(const std::string& html, std::optional<platform::URL> baseURL) {
  WebViewLoad load;
  load.content = html;
  load.baseURL = baseURL;
  // Without a base URL, url() reports about:blank, but the recorded load keeps its base URL empty.
  return begin(std::move(load), baseURL ? baseURL : platform::URL::parse("about:blank"));
}

std::shared_ptr<Navigation> WebView::load(const platform::net::URLRequest& request, URLRequestCachePolicy cachePolicy) {
  WebViewLoad load;
  load.kind = WebViewLoad::Kind::request;
  load.url = request.url;
  load.cachePolicy = cachePolicy;
  load.timeoutInterval = request.timeoutInterval;
  return begin(std::move(load), request.url);
}

std::shared_ptr<Navigation> WebView::loadFileURL(const platform::URL& url, const platform::URL& readAccessURL) {
  WebViewLoad load;
  load.kind = WebViewLoad::Kind::fileURL;
  load.url = url;
  load.readAccessURL = readAccessURL;
  return begin(std::move(load), url);
}

std::shared_ptr<Navigation> WebView::load(const std::string& data, const std::string& mimeType,
                                          const std::string& characterEncodingName,
                                          std::optional<platform::URL> baseURL) {
  WebViewLoad load;
  load.kind = WebViewLoad::Kind::data;
  load.content = data;
  load.baseURL = baseURL;
  load.mimeType = mimeType;
  load.characterEncodingName = characterEncodingName;
  return begin(std::move(load), baseURL);
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  scripts_.push_back(script);
  // Queued even when the completion is empty: finishScript matches results to scripts by order
  // alone, so each script needs its own place.
  pendingScripts_.push_back(std::move(completion));
  if (!scriptResponder_) return;
  auto answer = scriptResponder_(*this, script);
  if (!answer) return;
  // The answer is posted and not delivered inside this call, so the caller's code after
  // evaluateJavaScript runs before a completion on the main queue.
  Weak<WebView> self(this);
  platform::dispatch::Queue::main()->async([self, answer = std::move(*answer)] {
    if (auto view = self.lock()) view->finishScript(answer);
  });
}

bool WebView::finishScript(std::optional<nlohmann::json> result, std::optional<Error> error) {
  if (pendingScripts_.empty()) return false;
  // Taken out of the queue before it is called, so a completion may evaluate another script or
  // finish the next one without meeting itself again.
  auto completion = std::move(pendingScripts_.front());
  pendingScripts_.erase(pendingScripts_.begin());
  if (completion) completion(std::move(result), std::move(error));
  return true;
}

// Looks only at the latest load, and only at kinds that carry text; request and file loads record
// just a URL. The cut runs from the first "<svg" through the last "</svg>", whose length is the 6.
// In "<p><svg></svg></p>" these are at 3 and 8, so 11 characters from 3 are kept.
std::optional<std::string> WebView::svgContent() const {
  if (loads_.empty()) return std::nullopt;
  const WebViewLoad& last = loads_.back();
  if (last.kind != WebViewLoad::Kind::htmlString && last.kind != WebViewLoad::Kind::data) return std::nullopt;
  auto start = last.content.find("<svg");
  auto end = last.content.rfind("</svg>");
  if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
  return last.content.substr(start, end + 6 - start);
}

std::optional<Size> WebView::svgDocumentSize() const {
  auto svg = svgContent();
  return svg ? SvgRenderer::intrinsicSize(*svg) : std::nullopt;
}

WebView::ScriptResponder WebView::svgDocumentMetricsResponder() {
  return [](WebView& view, const std::string& script) -> std::optional<nlohmann::json> {
    auto size = view.svgDocumentSize();
    if (!size) return std::nullopt;
    // Only these two exact strings get an answer; with other scripts, or without an SVG size, the
    // script stays pending.
    if (script == "document.documentElement.scrollWidth") return size->width;
    if (script == "document.documentElement.scrollHeight") return size->height;
    return std::nullopt;
  };
}

void WebView::takeSnapshot(SnapshotCompletion completion) {
  // Queued before the content is examined, so without SVG it simply stays pending until
  // finishSnapshot is called.
  pendingSnapshots_.push_back(std::move(completion));
  auto svg = svgContent();
  if (!svg) return;
  std::shared_ptr<Image> snapshot;
  const Size size = bounds().size;
  auto drawing = SvgRenderer::render(*svg, std::nullopt, Screen::main().scale());
  if (drawing && size.width > 0 && size.height > 0) {
    ImageContext::begin(size, false, Screen::main().scale());
    // Drawn at its own size from the origin, while the context has the view's size: the SVG is not
    // stretched to fit the view.
    drawing->draw({{0, 0}, drawing->size()});
    // The image has to be read before end() closes the context.
    if (auto picture = ImageContext::currentImage())
      snapshot = Image::fromBitmap(*picture->bitmap(), picture->scale(), ImageOrientation::up, std::nullopt,
                                   {ImageProvenance::Kind::snapshot, {}});
    ImageContext::end();
  }
  std::optional<Error> error;
  // Empty bounds, a failed render and a missing context image all end here, so the completion gets
  // an image or an error.
  if (!snapshot) error = Error{webViewErrorDomain, 1, "The web view could not draw its content"};
  Weak<WebView> self(this);
  platform::dispatch::Queue::main()->async([self, snapshot, error] {
    if (auto view = self.lock()) view->finishSnapshot(snapshot, error);
  });
}

bool WebView::finishSnapshot(std::shared_ptr<Image> image, std::optional<Error> error) {
  if (pendingSnapshots_.empty()) return false;
  auto completion = std::move(pendingSnapshots_.front());
  pendingSnapshots_.erase(pendingSnapshots_.begin());
  if (completion) completion(std::move(image), std::move(error));
  return true;
}

void WebView::simulateStartProvisionalNavigation() {
  // Lets a host start a navigation without a load; loads_ and url_ stay as they are.
  if (!navigation_) navigation_ = std::make_shared<Navigation>(nextNavigation_++);
  loading_ = true;
  // The local copy keeps the navigation alive during the callback, where the delegate may start
  // another load and replace navigation_.
  auto navigation = navigation_;
  if (auto delegate = navigationDelegate()) delegate->didStartProvisionalNavigation(*this, *navigation);
}

void WebView::simulateCommit() {
  if (!navigation_) return;
  auto navigation = navigation_;
  if (auto delegate = navigationDelegate()) delegate->didCommit(*this, *navigation);
}

void WebView::simulateFinish() {
  if (!navigation_) return;
  // Cleared first, so isLoading() is already false inside didFinish.
  loading_ = false;
  auto navigation = navigation_;
  if (auto delegate = navigationDelegate()) delegate->didFinish(*this, *navigation);
}

void WebView::simulateCompletedNavigation() {
  // Start comes first because it supplies a navigation when there is none; commit and finish do
  // nothing without one.
  simulateStartProvisionalNavigation();
  simulateCommit();
  simulateFinish();
}

void WebView::simulateFailure(const Error& error, bool provisional) {
  if (!navigation_) navigation_ = std::make_shared<Navigation>(nextNavigation_++);
  loading_ = false;
  auto navigation = navigation_;
  auto delegate = navigationDelegate();
  if (!delegate) return;
  if (provisional)
    delegate->didFailProvisionalNavigation(*this, *navigation, error);
  else
    delegate->didFail(*this, *navigation, error);
}

void WebView::simulateNavigationAction(const NavigationAction& action,
                                       std::function<void(NavigationActionPolicy)> decided) {
  Weak<WebView> self(this);
  // The delegate may keep this closure and answer later, so it owns copies of the action and the
  // callback. An allowed action is loaded before `decided` runs, which can therefore already see
  // the recorded load. `decided` still runs when the view is gone.
  auto decide = [self, action, decided = std::move(decided)](NavigationActionPolicy policy) {
    if (auto view = self.lock(); view && policy == NavigationActionPolicy::allow)
      view->load(platform::net::URLRequest(action.url));
    if (decided) decided(policy);
  };
  if (auto delegate = navigationDelegate())
    delegate->decidePolicy(*this, action, std::move(decide));
  else
    decide(NavigationActionPolicy::allow);
}

bool WebView::simulateScriptMessage(const std::string& name, nlohmann::json body) {
  auto& controller = configuration_->userContentController;
  // Held by a shared pointer for the call, so a handler may unregister itself while it receives
  // the message.
  auto handler = controller ? controller->handler(name) : nullptr;
  if (!handler) return false;
  handler->didReceiveScriptMessage(*controller, {name, std::move(body)});
  return true;
}

}  // namespace ui

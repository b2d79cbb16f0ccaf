/*
 * Runs a ChatPresenter against scripted surroundings: the fixture starts a client on a virtual
 * clock, routes HTTP to a fake session and supplies a view that writes down what it is told to do.
 * A test scripts replies on the backend, acts on the presenter, moves the clock, then reads the
 * requests from the backend and the calls from the view. The base constructor makes no presenter,
 * so replies and session state can be set up before makePresenter(). Queued work shows its effect
 * after settle() or advance(), so expectations come after one of these.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/ui/kit/PreviewScreens.hpp"
#include "Talvik/ui/kit/ToolkitChatView.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/system/NotificationFeedbackGenerator.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/FakePathMonitor.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/support/OwnFileLocations.hpp"

namespace talvik::testing {

// The chat screen as a list of the calls its presenter made, each written as
// "name(arguments)", and whether every one came on the main thread.
class RecordingChatView : public ToolkitChatView {
public:
  RecordingChatView() : ToolkitChatView(Session::shared()) {}

  // Holds the controller itself, so a test can inspect it after the call; `animated` is kept here
  // because the recorded text leaves it out.
  struct Presentation {
    std::shared_ptr<ui::ViewController> controller;
    bool animated;
  };

  // Asking for the composer counts as a call, so a test that expects calls() to be empty also
  // rules out a look at the input.
  std::shared_ptr<ui::TextView> inputTextView() override {
    record("inputTextView()");
    return input;
  }
  void showTypingIndicator(bool scrollToBottom) override {
    record("showTypingIndicator(" + flag(scrollToBottom) + ")");
  }
  void hideTypingIndicator() override { record("hideTypingIndicator()"); }
  void refreshMessages() override { record("refreshMessages()"); }
  // Records just the size of the list: two messages give "scheduleDataSourceUpdate(2)".
  void scheduleDataSourceUpdate(const MessageList& messages) override {
    record("scheduleDataSourceUpdate(" + std::to_string(messages.size()) + ")");
  }
  void scrollToBottom(bool animated) override { record("scrollToBottom(" + flag(animated) + ")"); }
  void openLink(const platform::URL& url) override { record("openLink(" + url.absoluteString() + ")"); }
  void didPressAttachmentButton() override { record("didPressAttachmentButton()"); }
  void setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) override {
    record("setMaintenanceModeVisible(" + flag(visible) + ", " + (model ? "model" : "nil") + ")");
  }
  void setNoInternetViewVisible(bool visible) override { record("setNoInternetViewVisible(" + flag(visible) + ")"); }
  void updateHandoverState(HandoverState state, std::optional<std::string> agentName) override {
    // Indexed by the enum's numeric value, so the names must stay in HandoverState's order and a
    // new state needs a name here, or the lookup reads past the end. Value 2 without an agent
    // gives "updateHandoverState(started, nil)".
    static const char* names[] = {"none", "requested", "started", "ended"};
    record(std::string("updateHandoverState(") + names[static_cast<int>(state)] + ", " + agentName.value_or("nil") +
           ")");
  }
  std::shared_ptr<ui::View> rootView() override {
    record("rootView()");
    return root;
  }
  void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) override {
    record("present(" + controller->typeName() + ")");
    // Locked only after record() has returned: record() takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(mutex_);
    presentations_.push_back({controller, animated});
  }

  // Returns a copy made under the lock, so the caller can walk it while further calls are
  // recorded.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls whose text begins with `start`.
  std::vector<std::string> callsTo(const std::string& start) const {
    std::vector<std::string> found;
    for (const auto& call : calls()) {
      // A find limited to position 0 is a prefix test: "hideTypingIndicator" matches
      // "hideTypingIndicator()", and a start that several names share matches them all.
      if (call.rfind(start, 0) == 0) found.push_back(call);
    }
    return found;
  }
  std::vector<Presentation> presentations() const {
    std::lock_guard lock(mutex_);
    return presentations_;
  }
  std::vector<std::string> offMainCalls() const {
    std::lock_guard lock(mutex_);
    return offMainCalls_;
  }
  // Leaves offMainCalls_ alone, so the check at teardown still covers calls made before a clear.
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    presentations_.clear();
  }

  std::shared_ptr<ui::TextView> input = std::make_shared<ui::TextView>();
  std::shared_ptr<ui::View> root = ui::View::make();

private:
  static std::string flag(bool value) { return value ? "true" : "false"; }
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    // Copies the text before the next line moves it away.
    if (!platform::dispatch::MainLoop::isMainThread()) offMainCalls_.push_back(call);
    calls_.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<Presentation> presentations_;
  std::vector<std::string> offMainCalls_;
};

// A started client with a chat token on virtual time, a backend answered from
// a script, a fake path monitor, a key window for alerts, and a presenter made
// on demand for a recording view.
// Where the fake storage takes an upload's bytes.
inline const std::string storageURL = "http://127.0.0.1:9/storage/a-1";

class ChatPresenterTest : public ClientTest {
protected:
  ChatPresenterTest() {
    startClient();
    Session::setChatToken("chat-token");
    Session::setChatId("chat-1");
    Session::setBotId("1001");
    // The HTTP session is set process-wide, which is why the destructor puts null back.
    HTTPClient::setSession(backend);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    LifecycleVars::maintenanceAlert().send(nullptr);
    LifecycleVars::setMaintenanceAlertDismissed(false);
    ui::NotificationFeedbackGenerator::resetRecord();
    window->setRootViewController(ui::ViewController::make());
    window->makeKeyAndVisible();
  }

  ~ChatPresenterTest() override {
    // Dropping the presenter first and then draining the clock lets work it left behind reach the
    // view before the thread check below.
    presenter.reset();
    clock.runUntilIdle();
    if (view) {
      auto offMain = view->offMainCalls();
      // The streamed part is evaluated only on failure, so front() is never called on an empty
      // list.
      EXPECT_TRUE(offMain.empty()) << "view called off the main thread: " << offMain.front();
    }
    view.reset();
    HTTPClient::setSession(nullptr);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    PreviewScreens::setShared(nullptr);
    LifecycleVars::maintenanceAlert().send(nullptr);
    LifecycleVars::setMaintenanceAlertDismissed(false);
    ui::Application::shared().reset();
  }

  // Uses the current `view`, so a test that reopens the screen must replace the view first.
  // Draining the clock finishes the work that making the presenter queued.
  void makePresenter() {
    presenter = ChatPresenter::make(view, std::make_shared<AttachmentService>(), Session::shared());
    clock.runUntilIdle();
  }

  // Runs what is due now; work set for later, such as a text's 50 ms delay, keeps waiting.
  void settle() { clock.runUntilIdle(); }

  // Advances virtual time in small steps so that work scheduled along the way
  // (the session's 10 ms pauses) runs at its time.
  void advance(double seconds) {
    // The last step is cut to fit: 0.025 runs as 0.01, 0.01 and 0.005. The 1e-9 absorbs rounding
    // in the sum, which could otherwise add a tiny extra step.
    for (double done = 0; done < seconds - 1e-9; done += 0.01) clock.advance(std::min(0.01, seconds - done));
    settle();
  }

  static std::string endpoint(const std::string& path) {
    return ChatAPI::baseURL()->appendingPathComponent(path).absoluteString();
  }

  // The backend accepts an upload's announcement, the storage takes the
  // bytes, and the completion is acknowledged.
  void acceptUploads() {
    // The raw string is split to insert storageURL, so the upload goes to the very address that is
    // given a reply below.
    backend->setReply(endpoint("attachment/create"), test::ScriptedReply::json(R"({"attachments": [{
        "name": "f", "type": "image/png", "status": "PROCESSING", "sender": "USER", "temporary_id": "t",
        "size_kb": 0, "storage_path": "files/a-1", "id": "a-1", "upload_url": ")" +
                                                                               storageURL + R"("}]})"));
    backend->setReply(storageURL, test::ScriptedReply::status(200));
    backend->setReply(endpoint("attachment/uploads-complete"), test::ScriptedReply::status(200));
  }

  // The requests sent to one endpoint, in order.
  std::vector<test::FakeURLSession::Call> requestsTo(const std::string& path) const {
    std::vector<test::FakeURLSession::Call> found;
    for (const auto& call : backend->calls()) {
      // Compares the whole URL, so a request with a query string would not match, nor do uploads
      // to storageURL.
      if (call.request.url && call.request.url->absoluteString() == endpoint(path)) found.push_back(call);
    }
    return found;
  }

  static nlohmann::json bodyOf(const test::FakeURLSession::Call& call) {
    const auto& body = call.request.httpBody;
    // A request without a body gives a null JSON value; a body that is not JSON, such as an
    // upload's raw bytes, makes parse throw.
    return body ? nlohmann::json::parse(body->begin(), body->end()) : nlohmann::json();
  }

  // The alert shown over the key window's root, if any.
  std::shared_ptr<ui::AlertController> shownAlert() const {
    // Null when nothing is presented and also when what is presented is not an alert.
    return std::dynamic_pointer_cast<ui::AlertController>(window->rootViewController()->presentedViewController());
  }

  void dismissAlert() {
    if (auto alert = shownAlert()) alert->tapAction(0);
    // The half second passes even when no alert was up, so other timers may fire here too.
    advance(0.5);
  }

  void clearStreamedLines() {
    std::lock_guard lock(streamMutex);
    streamed.clear();
  }

  std::vector<std::string> presenterLines() {
    std::vector<std::string> lines;
    for (const auto& line : streamedLines()) {
      if (line.rfind("ChatPresenter", 0) == 0 || line.rfind("Updated local message ID", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  bool streamedLine(const std::string& line) {
    // Searches a local copy for the whole line; a partial match does not count.
    auto lines = streamedLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Made before the client starts in the constructor, after the run ended.
  OwnFileLocations fileLocations;
  test::BackendConfig config{9};
  test::FakePathMonitorFactory paths;
  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<RecordingChatView> view = std::make_shared<RecordingChatView>();
  std::shared_ptr<ChatPresenter> presenter;
};

}  // namespace talvik::testing

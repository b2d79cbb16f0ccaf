/*
 * Runs the ChatAPI calls against a controllable test backend and compares what was sent, how the
 * promise settled and what was logged. Tests that need the chat token call connectChat first, then
 * make their call, wait for it and read the backend's record of requests. Failures are staged on
 * the backend just before the call that should meet them. The host details, the time zone and the
 * HTTP authenticator are shared state, so tests that change them put them back.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/api/ApiTestSupport.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/HostApplication.hpp"
#include "platform/log/LogCapture.hpp"
#include "platform/system/Device.hpp"

namespace talvik::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using json = nlohmann::json;

using ChatAPITest = BackendTest;

// The backend records a query as a list of name and value pairs, so comparing it also checks their
// order.
json queryOf(const json& request) { return request.at("query"); }

// Any promise as pass or fail, for tables of calls.
struct Outcome {
  bool fulfilled = false;
  // Empty for other kinds of rejection too, such as a decoding error, so an empty value does not
  // by itself mean success.
  std::optional<TalvikSDKError::Case> sdkError;
  int httpStatus = 0;
};

// Blocks until the promise settles, then drops the value and keeps the status. That removes T, so
// calls answering different types can share one table.
template <class T>
Outcome outcomeOf(const Promise<T>& promise) {
  auto settled = waitFor(promise);
  return {settled.fulfilled(), settled.sdkError(), settled.httpStatus()};
}

struct NamedCall {
  std::string name;
  std::function<Outcome()> call;
};

// Lists calls expected to refuse without a chat token. Many arguments are empty or made up,
// because the refusal has to come before they matter.
std::vector<NamedCall> tokenBoundCalls() {
  // Captured by value below, because the lambda runs after this function has returned. The export
  // is expected to refuse before it writes here.
  const auto destination = std::filesystem::temp_directory_path() / "talvik-never-written.json";
  return {
      {"auth/pusher", [] { return outcomeOf(ChatAPI::authenticatePusher("1.2", "private-chatbubble-x")); }},
      {"message",
       [] {
         return outcomeOf(ChatAPI::sendMessage({"hi", std::nullopt}));
       }},
      {"latest", [] { return outcomeOf(ChatAPI::fetchLatestMessages("2024-03-05T14:07:09Z")); }},
      {"button/click", [] { return outcomeOf(ChatAPI::clickButton({})); }},
      {"trigger", [] { return outcomeOf(ChatAPI::triggerDialogue({"joke"})); }},
      {"form/submit",
       [] {
         return outcomeOf(ChatAPI::submitForm({"s", {}, FormSate::submitted}));
       }},
      {"feedback", [] { return outcomeOf(ChatAPI::submitFeedback({})); }},
      {"handover_cancel", [] { return outcomeOf(ChatAPI::endHandover({})); }},
      {"user_left", [] { return outcomeOf(ChatAPI::endChat()); }},
      {"privacy/delete", [] { return outcomeOf(ChatAPI::deleteChat()); }},
      {"privacy/export", [destination] { return outcomeOf(ChatAPI::exportChat(DownloadFormat::json, destination)); }},
      {"auth/notification_services", [] { return outcomeOf(ChatAPI::registerNotificationService("t")); }},
      {"attachment", [] { return outcomeOf(ChatAPI::fetchAttachment("a")); }},
      {"attachment/create", [] { return outcomeOf(ChatAPI::createAttachments({})); }},
      {"attachment/uploads-complete",
       [] { return outcomeOf(ChatAPI::completeUpload("a", AttachmentUploadContext::inputField("t"))); }},
  };
}

// There is no connectChat here, so the session has no token. The error must be tokenMissing rather
// than an HTTP status: the client itself refuses, before sending, and logs nothing.
TEST_F(ChatAPITest, CallsBoundToAChatRefuseWithoutTokenAndSendNothing) {
  platform::log::LogCapture log;
  for (const auto& [name, call] : tokenBoundCalls()) {
    auto outcome = call();
    EXPECT_FALSE(outcome.fulfilled) << name;
    EXPECT_EQ(outcome.sdkError, TalvikSDKError::Case::tokenMissing) << name;
  }
  EXPECT_TRUE(backend().control("GET", "requests").at("requests").empty());
  EXPECT_TRUE(log.messages().empty());
}

// The host details are set just before connecting, so the headers have to reflect the current
// values rather than ones read at start-up.
TEST_F(ChatAPITest, EveryRequestCarriesTheSevenDefaultHeaders) {
  platform::HostApplication::setInfo({"Shop", "com.example.shop", "2.1", "210"});
  connectChat();
  // The connect request is already recorded, so the details can be reset. Doing it before the
  // checks matters because at() throws on a missing header, which would skip a reset placed at the
  // end.
  platform::HostApplication::setInfo({});
  auto request = backend().requests("connect").at(0);
  const auto& headers = request.at("headers");
  EXPECT_EQ(headers.at("talvik-chat-client"), "ios");
  EXPECT_EQ(headers.at("talvik-chat-uuid"), platform::HostApplication::deviceIdentifier());
  EXPECT_EQ(headers.at("talvik-chat-version"), "9.8.7");
  EXPECT_EQ(headers.at("talvik-host-app-name"), "Shop");
  EXPECT_EQ(headers.at("talvik-host-app-package"), "com.example.shop");
  EXPECT_EQ(headers.at("talvik-host-app-version"), "2.1");
  EXPECT_EQ(headers.at("talvik-host-app-version-code"), "210");
  EXPECT_EQ(headers.at("talvik-bot-key"), "test-bot");
  EXPECT_EQ(headers.at("content-type"), "application/json");
  EXPECT_EQ(request.at("path"), "/api/connect");
}

// Covers no options, all four, and one alone. An argument of nullopt adds no query item, while
// false does: the second case sends include_greeting=false, and the third leaves out should_greet.
// The time zone goes out in all three.
TEST_F(ChatAPITest, ConnectSendsItsQueryItemsInOrderOnlyWhenGiven) {
  platform::Device::setTimeZoneIdentifier("Europe/Helsinki");
  struct Case {
    std::function<Promise<ConnectionDTO>()> call;
    json query;
  };
  // json::array keeps the pairs as an ordered list. Plain braces around pairs of strings would
  // make a JSON object, which sorts its keys and loses the order under test.
  const Case cases[] = {
      {[] { return ChatAPI::connect(); }, json::array({{"tz", "Europe/Helsinki"}})},
      {[] { return ChatAPI::connect("de", "joke", false, false); }, json::array({{"tz", "Europe/Helsinki"},
                                                                                 {"language_code", "de"},
                                                                                 {"trigger_dialogue_slug", "joke"},
                                                                                 {"include_greeting", "false"},
                                                                                 {"should_greet", "false"}})},
      {[] { return ChatAPI::connect(std::nullopt, std::nullopt, true, std::nullopt); },
       json::array({{"tz", "Europe/Helsinki"}, {"include_greeting", "true"}})},
  };
  for (const auto& c : cases) {
    // Forget the previous case's connect, so that at(0) below is the request made by this one.
    backend().control("DELETE", "requests");
    auto connected = waitFor(c.call());
    ASSERT_TRUE(connected.fulfilled());
    EXPECT_FALSE(connected.value->token.empty());
    EXPECT_EQ(connected.value->botName, "Talvik Demo Bot");
    auto request = backend().requests("connect").at(0);
    EXPECT_EQ(request.at("method"), "POST");
    EXPECT_EQ(queryOf(request), c.query);
    EXPECT_TRUE(request.at("body").is_null()) << "no body without a new context";
  }
  platform::Device::setTimeZoneIdentifier(std::nullopt);
}

// Connecting sends the pending context but must not consume it, in contrast to sendMessage and
// clickButton, which clear it once they succeed.
TEST_F(ChatAPITest, ConnectSendsTheHostsNewContextAndLeavesItForTheClientToClear) {
  session_->setContext(std::map<std::string, std::string>{{"plan", "gold"}});
  connectChat();
  EXPECT_EQ(backend().requests("connect").at(0).at("body"), json({{"context", {{"plan", "gold"}}}}));
  EXPECT_TRUE(session_->newContext().has_value());
}

// Needs no connectChat, since the call presents a JWT as bearer token instead of the chat token.
// Both attempts must reach the backend, hence the count of two: the client does not judge the
// token itself.
TEST_F(ChatAPITest, AuthenticateChatSendsTheBearerTokenAndMapsRefusalTo401) {
  auto issued = backend().control("POST", "jwt", json{{"sub", "user-1"}});
  auto accepted = waitFor(ChatAPI::authenticateChat(issued.at("token")));
  EXPECT_TRUE(accepted.fulfilled());
  auto refused = waitFor(ChatAPI::authenticateChat("not-a-token"));
  EXPECT_EQ(refused.httpStatus(), 401);

  auto requests = backend().requests("auth/chat");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].at("headers").at("authorization"), "Bearer " + issued.at("token").get<std::string>());
  EXPECT_EQ(requests[0].at("headers").at("talvik-bot-key"), "test-bot");
  EXPECT_TRUE(requests[0].at("body").is_null());
}

// The signature is granted for a channel ending in this chat's own token, and refused with 403 for
// one ending in "other". The token travels in a header, socket and channel in the body.
TEST_F(ChatAPITest, PusherAuthorizationAnswersTheSignature) {
  auto chat = connectChat();
  auto channel = "private-chatbubble-" + chat.token;
  auto auth = waitFor(ChatAPI::authenticatePusher("123.456", channel));
  ASSERT_TRUE(auth.fulfilled());
  EXPECT_THAT(*auth.value, ::testing::StartsWith("talvik-dev-key:"));
  auto request = backend().requests("auth/pusher").at(0);
  EXPECT_EQ(request.at("body"), json({{"socket_id", "123.456"}, {"channel_name", channel}}));
  EXPECT_EQ(request.at("headers").at("talvik-chatbubble-token"), chat.token);

  platform::log::LogCapture log;
  auto refused = waitFor(ChatAPI::authenticatePusher("123.456", "private-chatbubble-other"));
  EXPECT_EQ(refused.httpStatus(), 403);
  EXPECT_THAT(log.messages(), ::testing::Contains(HasSubstr("Failed to get pusher auth: httpError")));
}

// The first send has both contexts and uses the host's, from=host. Its answer clears that one, so
// the second send falls back to the caller's, from=caller.
TEST_F(ChatAPITest, MessagePrefersTheHostsContextAndClearsItOnceAnswered) {
  connectChat();
  session_->setContext(std::map<std::string, std::string>{{"from", "host"}});
  auto first = waitFor(ChatAPI::sendMessage({"hello", std::map<std::string, std::string>{{"from", "caller"}}}));
  ASSERT_TRUE(first.fulfilled());
  EXPECT_THAT(first.value->id, ::testing::StartsWith("msg-"));
  EXPECT_FALSE(session_->newContext().has_value());
  auto second = waitFor(ChatAPI::sendMessage({"again", std::map<std::string, std::string>{{"from", "caller"}}}));
  ASSERT_TRUE(second.fulfilled());

  auto requests = backend().requests("message");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].at("body"), json({{"message", "hello"}, {"new_context", {{"from", "host"}}}}));
  EXPECT_EQ(requests[1].at("body"), json({{"message", "again"}, {"new_context", {{"from", "caller"}}}}));
}

// A dialogue is triggered first so that the chat has something to return, and the timestamp lies
// far enough back to include it.
TEST_F(ChatAPITest, LatestIsAGetWithJsonContentTypeAndTimestamp) {
  connectChat();
  waitFor(ChatAPI::triggerDialogue({"buttons"}));
  auto latest = waitFor(ChatAPI::fetchLatestMessages("2020-01-01T00:00:00.000Z"));
  ASSERT_TRUE(latest.fulfilled());
  EXPECT_FALSE(latest.value->chatMessages.empty());
  auto request = backend().requests("latest").at(0);
  EXPECT_EQ(request.at("method"), "GET");
  EXPECT_EQ(request.at("headers").at("content-type"), "application/json");
  EXPECT_EQ(queryOf(request), json::array({{"timestamp", "2020-01-01T00:00:00.000Z"}}));
}

// Triggers a dialogue with buttons, finds its message and clicks the same button twice. The staged
// 500 hits the first click only, so the second goes out with the context still pending, and only
// its success clears it.
TEST_F(ChatAPITest, ButtonClickCarriesTheHostsContextAndKeepsItWhenItFails) {
  connectChat();
  auto triggered = waitFor(ChatAPI::triggerDialogue({"buttons"}));
  ASSERT_TRUE(triggered.fulfilled());
  auto latest = waitFor(ChatAPI::fetchLatestMessages("2020-01-01T00:00:00Z"));
  ASSERT_TRUE(latest.fulfilled());
  std::shared_ptr<const ChatMessageDTO> withButtons;
  for (const auto& message : latest.value->chatMessages) {
    // Buttons may be absent or an empty list, and front() below needs at least one. If several
    // messages qualify, the last one is used.
    if (message->buttons && !message->buttons->empty()) withButtons = message;
  }
  ASSERT_TRUE(withButtons);
  const auto& button = withButtons->buttons->front();
  ButtonInteractionDTO click;
  // The fetched button carries its type as optional text, while the click needs the enum. A
  // missing type and one the enum does not know both end up as ButtonType::unknown.
  click.button = {
      button.id,
      platform::coding::fromRawValue<ButtonType>(button.buttonType.value_or("unknown")).value_or(ButtonType::unknown),
      button.value.value_or(""), std::nullopt};
  click.chatMessage = {withButtons->id, ChatMessageSender::bot};
  session_->setContext(std::map<std::string, std::string>{{"step", "2"}});

  platform::log::LogCapture log;
  backend().fail("button/click", 500);
  auto failed = waitFor(ChatAPI::clickButton(click));
  EXPECT_EQ(failed.httpStatus(), 500);
  EXPECT_TRUE(session_->newContext().has_value()) << "a failed click keeps the context";
  EXPECT_THAT(log.messages(), ::testing::Contains(HasSubstr("Failed to submit button press: httpError")));

  auto clicked = waitFor(ChatAPI::clickButton(click));
  EXPECT_TRUE(clicked.fulfilled());
  EXPECT_FALSE(session_->newContext().has_value());
  // The failed click is recorded too, so take the last request; its status of 200 confirms that it
  // is the retry.
  auto request = backend().requests("button/click").back();
  EXPECT_EQ(request.at("status"), 200);
  EXPECT_EQ(request.at("body").at("new_context"), json({{"step", "2"}}));
}

TEST_F(ChatAPITest, FormSubmissionAnswersTheSubmission) {
  connectChat();
  ASSERT_TRUE(waitFor(ChatAPI::triggerDialogue({"form"})).fulfilled());
  // The bot sends the form a moment after the trigger is answered.
  std::optional<std::string> submission;
  // Polls up to 100 times with 20 ms between attempts, so it gives up after about two seconds plus
  // the time the requests take. The first attempt does not wait.
  for (int attempt = 0; attempt < 100 && !submission; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto latest = waitFor(ChatAPI::fetchLatestMessages("2020-01-01T00:00:00Z"));
    ASSERT_TRUE(latest.fulfilled());
    for (const auto& message : latest.value->chatMessages) {
      if (message->form) submission = message->form->submissionId;
    }
  }
  ASSERT_TRUE(submission);
  auto submitted = waitFor(ChatAPI::submitForm({*submission, {{"name", "Ada"}}, FormSate::submitted}));
  ASSERT_TRUE(submitted.fulfilled());
  EXPECT_EQ(backend().requests("form/submit").at(0).at("body"),
            json({{"submission_id", *submission}, {"context", {{"name", "Ada"}}}, {"state", "SUBMITTED"}}));
}

// These answers carry nothing to check, so the recorded requests are the evidence. Deleting the
// chat has to come last, because the backend answers its token with 401 afterwards.
TEST_F(ChatAPITest, CallsWithoutAnswerBodiesSendTheirShapes) {
  auto chat = connectChat();
  SubmitFeedbackRequest feedback;
  feedback.feedback.language_code = "en";
  feedback.feedback.rating = "5";
  feedback.feedback.sentiment = "positive";
  EXPECT_TRUE(waitFor(ChatAPI::submitFeedback(feedback)).fulfilled());
  EXPECT_TRUE(waitFor(ChatAPI::endHandover({})).fulfilled());
  EXPECT_TRUE(waitFor(ChatAPI::endChat()).fulfilled());

  EXPECT_EQ(backend().requests("feedback").at(0).at("body").at("feedback").at("rating"), "5");
  EXPECT_EQ(backend().requests("handover_cancel").at(0).at("body"), json({{"source", "end-user"}}));
  auto left = backend().requests("user_left").at(0);
  EXPECT_EQ(left.at("method"), "PATCH");
  EXPECT_EQ(left.at("headers").at("talvik-chatbubble-token"), chat.token);
  EXPECT_EQ(left.at("headers").at("talvik-bot-key"), "test-bot");

  platform::ConsoleCapture console;
  EXPECT_TRUE(waitFor(ChatAPI::deleteChat()).fulfilled());
  EXPECT_EQ(backend().requests("privacy/delete").at(0).at("method"), "DELETE");
  auto gone = waitFor(ChatAPI::deleteChat());
  EXPECT_EQ(gone.httpStatus(), 401) << "the chat no longer exists";
  EXPECT_TRUE(console.contains("Failed to delete chat: httpError(statusCode: 401)"));
}

// The bundle id is expected as an empty string rather than a missing key, so all three fields are
// present in the body.
TEST_F(ChatAPITest, NotificationRegistrationSendsTheTokenAndDecodesTheSecrets) {
  connectChat();
  auto registered = waitFor(ChatAPI::registerNotificationService("device-token"));
  ASSERT_TRUE(registered.fulfilled());
  EXPECT_FALSE(registered.value->encryptionKey.empty());
  EXPECT_EQ(backend().requests("auth/notification_services").at(0).at("body"),
            json({{"notification_token", "device-token"}, {"bundle_id", ""}, {"production", false}}));
}

// The upload takes its token from the keychain. Lowering the flag first makes the upload necessary
// and keeps earlier state from deciding the outcome; success raises the flag and stores an
// encryption key.
TEST_F(ChatAPITest, TheCoreServicesRegisterThePushTokenThroughTheBackend) {
  connectChat();
  KeychainService(std::string(KeychainService::apnsTokenKey)).save("apns-token");
  TalvikUtils::setIsAPNSTokenUploaded(false);
  ASSERT_TRUE(waitFor(TalvikUtils::uploadAPNSTokenIfNeeded()).fulfilled());
  EXPECT_TRUE(TalvikUtils::isAPNSTokenUploaded());
  EXPECT_TRUE(KeychainService(std::string(KeychainService::encryptionKeyKey)).read().has_value());
  EXPECT_EQ(backend().requests("auth/notification_services").at(0).at("body").at("notification_token"), "apns-token");
  KeychainService(std::string(KeychainService::apnsTokenKey)).remove();
  TalvikUtils::setIsAPNSTokenUploaded(false);
}

// The staged answer is a 200 with a body of the wrong shape, so only decoding can fail. Callers
// then see either invalidData plus a console line, or the decoding error passed through with no
// SDK error case. The table fixes which call does which.
TEST_F(ChatAPITest, AnswersThatDoNotDecodeReject) {
  connectChat();
  struct Case {
    std::string endpoint;
    std::function<Outcome()> call;
    bool invalidData;  // else the decoding error itself
  };
  // connect runs first, and its bad answer must leave the token from connectChat in place:
  // otherwise the next cases would reject with tokenMissing instead.
  const Case cases[] = {
      {"connect", [] { return outcomeOf(ChatAPI::connect()); }, true},
      {"latest", [] { return outcomeOf(ChatAPI::fetchLatestMessages("2024-03-05T14:07:09Z")); }, true},
      {"trigger", [] { return outcomeOf(ChatAPI::triggerDialogue({"joke"})); }, true},
      {"auth/notification_services", [] { return outcomeOf(ChatAPI::registerNotificationService("t")); }, true},
      {"message",
       [] {
         return outcomeOf(ChatAPI::sendMessage({"hi", std::nullopt}));
       },
       false},
      {"auth/pusher", [] { return outcomeOf(ChatAPI::authenticatePusher("1.2", "c")); }, false},
      {"attachment/create",
       [] {
         return outcomeOf(ChatAPI::createAttachments(*AttachmentUploadRequest::announcing(
             {Data(3, 'x'), "a.txt", FileFormat::txt}, AttachmentUploadContext::inputField("t"))));
       },
       false},
  };
  for (const auto& c : cases) {
    // New captures in each round, so that a line from an earlier case cannot satisfy this one's
    // check.
    platform::ConsoleCapture console;
    platform::log::LogCapture log;
    backend().control("POST", "fail", json{{"endpoint", c.endpoint}, {"status", 200}, {"body", {{"unexpected", 1}}}});
    auto outcome = c.call();
    EXPECT_FALSE(outcome.fulfilled) << c.endpoint;
    if (c.invalidData) {
      EXPECT_EQ(outcome.sdkError, TalvikSDKError::Case::invalidData) << c.endpoint;
      EXPECT_THAT(console.lines(), ::testing::Contains(::testing::StartsWith("Error decoding data: "))) << c.endpoint;
    } else {
      EXPECT_FALSE(outcome.sdkError.has_value()) << c.endpoint << ": the decoding error itself";
    }
    if (c.endpoint == "message") {
      EXPECT_THAT(log.messages(), ::testing::Contains(HasSubstr("Failed to decode sent message response: ")));
    }
  }
}

// Exports both formats over a file that already exists. The endpoint ends in the format's name, so
// one string serves for the file extension and the request.
TEST_F(ChatAPITest, ExportReplacesTheFileAtTheDestination) {
  connectChat();
  const auto directory = platform::FileLocations::cachesDirectory();
  for (auto [format, name] : {std::pair{DownloadFormat::json, "json"}, std::pair{DownloadFormat::html, "html"}}) {
    auto destination = directory / (std::string("downloaded_chat.") + name);
    // The temporary stream is destroyed at the end of this statement, so the old text is written
    // and the file closed before the export starts.
    std::ofstream(destination) << "old";
    auto exported = waitFor(ChatAPI::exportChat(format, destination));
    ASSERT_TRUE(exported.fulfilled()) << name;
    EXPECT_EQ(*exported.value, destination);
    // An unreadable file becomes an empty string, which passes the comparison with "old" but fails
    // the content check after it.
    auto text = platform::readWholeFile(destination).value_or("");
    EXPECT_NE(text, "old");
    EXPECT_THAT(text, HasSubstr(format == DownloadFormat::json ? "\"messages\"" : "<html>"));
    EXPECT_EQ(backend().requests(std::string("privacy/export/") + name).size(), 1u);
  }
}

// Three failing statuses are tried over an existing file, which must read the same afterwards. The
// 401 also makes the client ask the authenticator for a refresh, yet the call still rejects with
// 401; 404 and 500 must not ask, so the count ends at one.
TEST_F(ChatAPITest, AFailedExportRejectsAndLeavesTheOlderFile) {
  connectChat();
  auto authenticator = std::make_shared<FakeAuthenticator>();
  HTTPClient::setAuthenticator(authenticator);
  // A directory of its own, so that the listing at the end sees only what these exports leave
  // behind.
  auto directory = platform::FileLocations::cachesDirectory() / "failed-export";
  std::filesystem::create_directories(directory);
  auto destination = directory / "downloaded_chat.json";
  for (int status : {404, 401, 500}) {
    std::ofstream(destination, std::ios::trunc) << "older transcript";
    platform::log::LogCapture log;
    backend().fail("privacy/export/json", status);
    auto exported = waitFor(ChatAPI::exportChat(DownloadFormat::json, destination));
    EXPECT_FALSE(exported.fulfilled());
    EXPECT_EQ(exported.httpStatus(), status);
    EXPECT_EQ(platform::readWholeFile(destination), "older transcript");
    EXPECT_THAT(log.messages(), ::testing::Contains(HasSubstr("/api/privacy/export/json ------- [Failure]")));
  }
  EXPECT_EQ(authenticator->refreshes, 1) << "a 401 asks the host for a new token";
  HTTPClient::setAuthenticator(nullptr);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(destination.parent_path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(left, ::testing::ElementsAre("downloaded_chat.json")) << "no temporary file stays";
}

// A failing status leaves two traces in the log: the block for the exchange, and a line from the
// call itself that includes the status, for example httpError(statusCode: 503).
TEST_F(ChatAPITest, ErrorStatusesRejectWithHttpErrorAndLogAFailureBlock) {
  connectChat();
  for (int status : {400, 404, 500, 503}) {
    platform::log::LogCapture log;
    backend().fail("latest", status);
    auto latest = waitFor(ChatAPI::fetchLatestMessages("2024-03-05T14:07:09Z"));
    EXPECT_EQ(latest.httpStatus(), status);
    auto messages = log.messages();
    EXPECT_THAT(messages, ::testing::Contains(HasSubstr("------- \U0001F534 /api/latest ------- [Failure]")));
    EXPECT_THAT(messages, ::testing::Contains(HasSubstr(
                              "Failed to get latest messages: httpError(statusCode: " + std::to_string(status) + ")")));
  }
}

TEST_F(ChatAPITest, AFiredRequestAndItsExchangeAreLogged) {
  connectChat();
  platform::log::LogCapture log;
  ASSERT_TRUE(waitFor(ChatAPI::fetchLatestMessages("2024-03-05T14:07:09Z")).fulfilled());
  auto messages = log.messages();
  // The timestamp's colons are percent-encoded in the logged URL: 14:07:09 becomes 14%3A07%3A09.
  auto url = backend().url("/api/latest?timestamp=2024-03-05T14%3A07%3A09Z");
  EXPECT_THAT(messages, ::testing::Contains(HasSubstr("🌍 Fired Request → GET: " + url)));
  auto block = std::find_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("[Success]") != std::string::npos; });
  ASSERT_NE(block, messages.end());
  // Pins the start of the block and leaves the remaining headers open, since values such as the
  // device identifier vary.
  EXPECT_THAT(*block, HasSubstr("------- \U0001F7E2 /api/latest ------- [Success]\n--- Request\n[GET] " + url +
                                "\n--- Headers\n{talvik-chat-client: ios, "));
  // "n/a" marks a request without a body, and the brace followed by a line break shows that the
  // response is printed over several lines.
  EXPECT_THAT(*block, HasSubstr("\n--- Body\nn/a\n--- Response [200]\n{\n"));
}

// The file is uploaded first to get an id the backend knows. Both fetches must give the 2048 bytes
// back, while the single recorded request means that the second never reached the backend.
TEST_F(ChatAPITest, AnAttachmentFetchedTwiceIsAnsweredFromTheCache) {
  connectChat();
  AttachmentRequest file{Data(2048, 'x'), "notes.txt", FileFormat::txt};
  auto uploaded = waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp-1")));
  ASSERT_TRUE(uploaded.fulfilled());
  auto id = uploaded.value->attachments.at(0).id;
  for (int i = 0; i < 2; ++i) {
    auto bytes = waitFor(ChatAPI::fetchAttachment(id));
    ASSERT_TRUE(bytes.fulfilled());
    EXPECT_EQ(*bytes.value, file.payload);
  }
  EXPECT_EQ(backend().requests("attachment").size(), 1u);
}

}  // namespace
}  // namespace talvik::test

/*
 * Follows a file through the three requests of an upload: attachment/create announces it, a PUT
 * carries the bytes to storage, and attachment/uploads-complete closes it. AttachmentUploadTest
 * runs them against the dev backend and reads its request log. ScriptedUploadTest puts a fake
 * session under HTTPClient instead, for answers and timing the backend does not offer. An upload
 * needs bot id, chat id and token in the session, so tests start with connectChat() or set them by
 * hand.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/api/AttachmentService.hpp"

namespace talvik::test {
namespace {

using json = nlohmann::json;

// Gives nothing both without an error and for an error of another type, so comparing with a case
// also fails when the library's general error arrives instead.
std::optional<AttachmentError::Case> attachmentError(const std::optional<Error>& error) {
  if (!error) return std::nullopt;
  if (auto found = error->as<AttachmentError>()) return found->errorCase;
  return std::nullopt;
}

using AttachmentUploadTest = BackendTest;

TEST_F(AttachmentUploadTest, AnInputFieldUploadAnnouncesPutsAndCompletes) {
  auto chat = connectChat();
  AttachmentService service;
  // 2048 bytes, announced below as 2 kilobytes and put in full.
  AttachmentRequest file{Data(2048, 'p'), "scan.png", FileFormat::png};
  auto uploaded = waitFor(service.uploadFile(file, AttachmentUploadContext::inputField("tmp-7")));
  ASSERT_TRUE(uploaded.fulfilled());
  ASSERT_EQ(uploaded.value->attachments.size(), 1u);
  const auto& record = uploaded.value->attachments[0];

  auto created = backend().requests("attachment/create").at(0).at("body");
  EXPECT_EQ(created.at("attachments").size(), 1u);
  const auto& announced = created.at("attachments")[0];
  EXPECT_EQ(announced.at("name"), "scan.png");
  EXPECT_EQ(announced.at("type"), "image/png");
  EXPECT_EQ(announced.at("status"), "PROCESSING");
  EXPECT_EQ(announced.at("sender"), "USER");
  EXPECT_EQ(announced.at("sizeKb"), 2);
  // The caller's id is held back for the completion, where the last check of this test finds it.
  EXPECT_NE(created.at("temporaryChatMessageId"), "tmp-7") << "a fresh id is announced";

  auto put = backend().requests("storage").at(0);
  EXPECT_EQ(put.at("method"), "PUT");
  EXPECT_EQ(put.at("status"), 200);
  EXPECT_EQ(put.at("bodyBytes"), 2048);
  EXPECT_EQ(put.at("headers").at("x-goog-upload-bot-id"), "1001");
  EXPECT_EQ(put.at("headers").at("x-goog-upload-chat-id"), chat.chatID);
  EXPECT_EQ(put.at("headers").at("content-type"), "image/png");
  // Storage gets the bot and chat ids in headers of its own, but not the chat token.
  EXPECT_FALSE(put.at("headers").contains("talvik-chatbubble-token"));

  // The completion names the id that the backend gave the attachment, tying it to the
  // announcement.
  EXPECT_EQ(backend().requests("attachment/uploads-complete").at(0).at("body"),
            json({{"attachmentIds", {record.id}}, {"temporaryChatMessageId", "tmp-7"}}));
}

TEST_F(AttachmentUploadTest, TheContextDecidesTheIdsOfAnnouncementAndCompletion) {
  connectChat();
  struct Case {
    AttachmentUploadContext context;
    bool announcesTemporaryId;
    json completion;  // without attachmentIds
  };
  // A form upload names a chat message and announces no temporary id. A button upload announces
  // one, and its completion carries the exchange id besides the caller's temporary id.
  const Case cases[] = {
      {AttachmentUploadContext::form("msg-form"), false, {{"chatMessageId", "msg-form"}}},
      {AttachmentUploadContext::button("tmp-b", "exchange-9"),
       true,
       {{"temporaryChatMessageId", "tmp-b"}, {"exchangeId", "exchange-9"}}},
  };
  for (const auto& c : cases) {
    // Empties the log, so that at(0) below finds this round's request and not the first round's.
    backend().control("DELETE", "requests");
    // One byte short of a kilobyte, so the division gives 0 where rounding would give 1.
    AttachmentRequest file{Data(1023, 't'), "notes.txt", FileFormat::txt};
    ASSERT_TRUE(waitFor(ChatAPI::uploadFile(file, c.context)).fulfilled());
    auto created = backend().requests("attachment/create").at(0).at("body");
    EXPECT_EQ(created.contains("temporaryChatMessageId"), c.announcesTemporaryId);
    EXPECT_EQ(created.at("attachments")[0].at("sizeKb"), 0) << "whole kilobytes, remainder dropped";
    auto completion = backend().requests("attachment/uploads-complete").at(0).at("body");
    // The ids are assigned by the backend; without them the rest can be compared as a whole.
    completion.erase("attachmentIds");
    EXPECT_EQ(completion, c.completion);
  }
}

TEST_F(AttachmentUploadTest, AStorageRefusalIsAnUploadFailureNotAnHttpError) {
  connectChat();
  // Only the put is refused; the announcement before it still succeeds.
  backend().fail("storage", 403);
  AttachmentRequest file{Data(10, 'j'), "photo.jpg", FileFormat::jpeg};
  auto uploaded = waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp")));
  EXPECT_EQ(attachmentError(uploaded.error), AttachmentError::Case::googleUploadFailed);
  // A file that never reached storage must not be reported as complete.
  EXPECT_TRUE(backend().requests("attachment/uploads-complete").empty());
}

TEST_F(AttachmentUploadTest, MissingIdsAFormatOrAFileTooLargeRefuseBeforeAnythingIsSent) {
  AttachmentRequest file{Data(10, 'x'), "f.txt", FileFormat::txt};
  auto context = AttachmentUploadContext::inputField("tmp");

  // Each step below adds just what the previous refusal asked for, which fixes the order of the
  // checks: bot id, chat id, token, format, size. Swapping two checks in the library would change
  // the error seen here.
  auto noBot = waitFor(ChatAPI::uploadFile(file, context));
  ASSERT_EQ(noBot.sdkError(), TalvikSDKError::Case::generic);
  EXPECT_EQ(noBot.error->as<TalvikSDKError>()->text(), "Bot ID missing");
  session_->bot = "1001";
  auto noChat = waitFor(ChatAPI::uploadFile(file, context));
  ASSERT_EQ(noChat.sdkError(), TalvikSDKError::Case::generic);
  EXPECT_EQ(noChat.error->as<TalvikSDKError>()->text(), "Chat ID missing");
  session_->id = "chat";
  EXPECT_EQ(waitFor(ChatAPI::uploadFile(file, context)).sdkError(), TalvikSDKError::Case::tokenMissing);
  session_->token = "token";
  file.format = FileFormat::unsupported;
  EXPECT_EQ(attachmentError(waitFor(ChatAPI::uploadFile(file, context)).error), AttachmentError::Case::invalidFormat);
  file.format = FileFormat::txt;
  // One byte over the limit, the smallest payload that has to be refused.
  file.payload.assign(AttachmentRequest::maximumPayloadSize + 1, 'x');
  EXPECT_EQ(attachmentError(waitFor(ChatAPI::uploadFile(file, context)).error), AttachmentError::Case::fileTooLarge);

  // Not even an announcement may have gone out, otherwise the backend would hold a record without
  // a file.
  EXPECT_TRUE(backend().control("GET", "requests").at("requests").empty());
}

// Answers the dev backend does not give: scripted.
class ScriptedUploadTest : public BackendTest {
protected:
  void SetUp() override {
    // The base goes first: it creates session_ and clears the HTTP session, so ids and fake set
    // before it would be lost.
    BackendTest::SetUp();
    session_->token = "token";
    session_->id = "chat";
    session_->bot = "1001";
    HTTPClient::setSession(fake_);
  }
  void TearDown() override {
    HTTPClient::setSession(nullptr);
    BackendTest::TearDown();
  }
  // gtest builds a new fixture for each test, so the list of calls starts empty.
  std::shared_ptr<FakeURLSession> fake_ = FakeURLSession::make();
};

TEST_F(ScriptedUploadTest, ACreationAnswerWithoutAttachmentsRejects) {
  fake_->enqueueReply(ScriptedReply::json(R"({"attachments": []})"));
  AttachmentRequest file{Data(10, 'x'), "f.txt", FileFormat::txt};
  auto uploaded = waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp")), 5.0);
  EXPECT_EQ(attachmentError(uploaded.error), AttachmentError::Case::rejected);
  // The single call is the announcement; with no attachment in the answer there is nowhere to put
  // the file.
  EXPECT_EQ(fake_->calls().size(), 1u);
}

TEST_F(ScriptedUploadTest, AnAttachmentWithoutUploadURLSendsNoPut) {
  // Complete except for the upload URL, so the rejection can only come from that.
  fake_->enqueueReply(ScriptedReply::json(
      R"({"attachments": [{"name": "f.txt", "type": "text/*", "status": "PROCESSING", "sender": "USER",
          "temporary_id": "t", "size_kb": 0, "storage_path": "p", "id": "a-1"}]})"));
  AttachmentRequest file{Data(10, 'x'), "f.txt", FileFormat::txt};
  auto uploaded = waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp")));
  EXPECT_EQ(attachmentError(uploaded.error), AttachmentError::Case::invalidUploadURL);
  EXPECT_EQ(fake_->calls().size(), 1u);
}

// An answer may list several attachments for the one file. The file is up
// once any of them is uploaded and completed; an upload URL that is not one
// ends the upload before anything is put, so that the retry is the only copy
// the backend gets.
TEST_F(ScriptedUploadTest, SeveralAttachmentsOfOneAnswerFailOnlyWhenNoneReachesTheBackend) {
  // Builds one attachment of a creation answer; without a url the upload_url member is left out
  // altogether, as opposed to being null.
  const auto record = [](const std::string& id, std::optional<std::string> url) {
    auto json = nlohmann::json{{"name", "f.txt"},     {"type", "text/*"}, {"status", "PROCESSING"}, {"sender", "USER"},
                               {"temporary_id", "t"}, {"size_kb", 0},     {"storage_path", "p"},    {"id", id}};
    if (url) json["upload_url"] = *url;
    return json;
  };
  // The fake answers by URL, so no server is needed behind these two. They differ so that one put
  // can be accepted and another refused within the same upload.
  const std::string good = "http://127.0.0.1:9/storage/good";
  const std::string refused = "http://127.0.0.1:9/storage/refused";
  struct Case {
    const char* name;
    nlohmann::json attachments;
    std::optional<AttachmentError::Case> error;  // none: fulfilled
  };
  // The bad URL stands first in one case and last in the other. The second catches an upload that
  // puts the good attachment before it has looked at the rest.
  const Case cases[] = {
      {"a bad upload URL first",
       {record("a-1", std::nullopt), record("a-2", good)},
       AttachmentError::Case::invalidUploadURL},
      {"a bad upload URL last",
       {record("a-1", good), record("a-2", "not a url")},
       AttachmentError::Case::invalidUploadURL},
      {"the first put refused", {record("a-1", refused), record("a-2", good)}, std::nullopt},
      {"every put refused",
       {record("a-1", refused), record("a-2", refused)},
       AttachmentError::Case::googleUploadFailed},
  };
  // The fake finds replies by absolute URL, so these have to match the library's requests exactly.
  // The base URL is there because SetUp() has already pointed the library at the backend.
  const auto create = ChatAPI::baseURL()->appendingPathComponent("attachment/create").absoluteString();
  const auto complete = ChatAPI::baseURL()->appendingPathComponent("attachment/uploads-complete").absoluteString();
  fake_->setReply(good, ScriptedReply::status(200));
  fake_->setReply(refused, ScriptedReply::status(403));
  fake_->setReply(complete, ScriptedReply::json("{}"));
  // What the backend got of the file: the puts it took and the completions.
  const auto received = [&] {
    // Starts at zero for both counts. Refused puts are left out, as the backend kept nothing from
    // them.
    std::pair<std::size_t, std::size_t> count;
    for (const auto& call : fake_->calls()) {
      const auto url = call.request.url->absoluteString();
      count.first += url == good ? 1 : 0;
      count.second += url == complete ? 1 : 0;
    }
    return count;
  };
  AttachmentRequest file{Data(10, 'x'), "f.txt", FileFormat::txt};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake's calls add up over all cases, so each case is judged by the difference.
    const auto before = received();
    fake_->setReply(create, ScriptedReply::json(nlohmann::json{{"attachments", c.attachments}}.dump()));
    auto uploaded = waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp")));
    EXPECT_EQ(attachmentError(uploaded.error), c.error);
    if (c.error) {
      // The retry, answered with one good attachment.
      fake_->setReply(create, ScriptedReply::json(nlohmann::json{{"attachments", {record("a-3", good)}}}.dump()));
      ASSERT_TRUE(waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp"))).fulfilled());
    }
    const auto after = received();
    // With the bad URL last, the first attempt puts nothing and the retry puts a-3, which makes
    // one; an early put of a-1 would make two. With only the first put refused there is no retry,
    // and a-2 is the one.
    EXPECT_EQ(after.first - before.first, 1u) << "the file was put more than once";
    EXPECT_EQ(after.second - before.second, 1u) << "the file was completed more than once";
  }
}

// A chat that ends while its upload is on its way: the later steps still name
// that chat, never the one open by then.
TEST_F(ScriptedUploadTest, EveryStepGoesToTheChatTheUploadStartedIn) {
  // Answers wait until completeNext() lets them go, which leaves room to change the session while
  // the upload is under way.
  fake_->holdCompletions(true);
  // Queued in the order of the requests: announcement, put, completion.
  fake_->enqueueReply(ScriptedReply::json(
      R"({"attachments": [{"name": "f.txt", "type": "text/*", "status": "PROCESSING", "sender": "USER",
          "temporary_id": "t", "size_kb": 0, "storage_path": "p", "id": "a-1",
          "upload_url": "http://127.0.0.1:9/storage"}]})"));
  fake_->enqueueReply(ScriptedReply::status(200));
  fake_->enqueueReply(ScriptedReply::json("{}"));
  AttachmentRequest file{Data(10, 'x'), "f.txt", FileFormat::txt};
  auto uploaded = ChatAPI::uploadFile(file, AttachmentUploadContext::form("msg-form"));
  // Stands for another chat opening before the first answer is in. The upload must have settled on
  // its token by the time uploadFile() returns.
  session_->token = "next";
  for (std::size_t answered = 0; answered < 3; ++answered) {
    // The next request goes out only after the previous answer has been handled on another thread,
    // so the loop polls for it: at most 500 * 10 ms, 5 seconds a step.
    for (int wait = 0; wait < 500 && fake_->pendingCount() == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fake_->completeNext()) << "step " << answered << " never went out";
  }
  ASSERT_TRUE(waitFor(uploaded).fulfilled());

  std::vector<std::string> tokens;
  for (const auto& call : fake_->calls()) {
    tokens.push_back(call.request.value("talvik-chatbubble-token").value_or("none"));
  }
  // The put carries no chat token, hence "none". A "next" in third place would mean that the
  // completion had read the session again.
  EXPECT_EQ(tokens, (std::vector<std::string>{"token", "none", "token"}));
}

}  // namespace
}  // namespace talvik::test

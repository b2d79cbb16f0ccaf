/*
 * Drives a fake URL session through the same calls that real loading code makes and checks what
 * comes back. Replies are scripted before the requests start, either tied to a URL or queued for
 * whichever request comes next. One test loads to completion and then reads the recorded calls;
 * the other holds completions and releases them by hand.
 */
#include "tests/support/FakeURLSession.hpp"

#include <gmock/gmock.h>

#include "tests/platform/net/LoadingHelpers.hpp"

namespace platform::net {
namespace {

using namespace platform::net::testing;
using talvik::test::FakeURLSession;
using talvik::test::ScriptedReply;

TEST(FakeURLSessionTest, RecordsRequestsAndAnswersFromItsScript) {
  const auto session = FakeURLSession::make();
  session->setReply("https://api.test/settings/bot.json", ScriptedReply::json(R"({"id":42})"));
  session->enqueueReply(ScriptedReply::status(500));
  session->enqueueReply(ScriptedReply::failure(NetworkError{NetworkError::Kind::timedOut, 0, "slow"}));

  // The query is not part of the scripted URL, yet the reply matches, and the queued 500 is left
  // for the next request.
  const auto settings = load(*session, requestFor("https://api.test/settings/bot.json?v=1"));
  EXPECT_EQ(textOf(settings.data), R"({"id":42})");
  EXPECT_EQ(settings.response->value("content-type"), "application/json");
  EXPECT_EQ(load(*session, requestFor("https://api.test/message", "POST")).response->statusCode, 500);
  EXPECT_EQ(errorKind(load(*session, requestFor("https://api.test/latest")).error), NetworkError::Kind::timedOut);
  // Both queued replies are used up by now, so an unscripted request fails as a connection error.
  EXPECT_EQ(errorKind(load(*session, requestFor("https://api.test/latest")).error), NetworkError::Kind::connection);

  const auto calls = session->calls();
  // Stops the test here on a wrong count, since calls[1] below would otherwise read out of range.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].request.httpMethod, "POST");
  EXPECT_EQ(calls[1].request.url->path(), "/message");
}

TEST(FakeURLSessionTest, HeldTasksCompleteWhenTheTestSaysSo) {
  const auto session = FakeURLSession::make();
  session->holdCompletions(true);
  session->enqueueReply(ScriptedReply::status(200, "first"));
  session->enqueueReply(ScriptedReply::status(200, "second"));
  Outcome<DataTaskResult> first;
  Outcome<DataTaskResult> second;
  Outcome<DataTaskResult> cancelled;
  session->dataTask(requestFor("https://api.test/1"), first.completion())->resume();
  session->dataTask(requestFor("https://api.test/2"), second.completion())->resume();
  const auto third = session->dataTask(requestFor("https://api.test/3"), cancelled.completion());
  third->resume();
  // Cancelling completes the task even while completions are held, leaving two pending.
  third->cancel();
  EXPECT_EQ(errorKind(cancelled.wait().error), NetworkError::Kind::cancelled);

  // Lets any completion already posted to the main loop run, so that the zero count below proves
  // it was held.
  dispatch::MainLoop::shared().runUntilIdle();
  EXPECT_EQ(first.calls(), 0);
  EXPECT_EQ(session->pendingCount(), 2u);
  EXPECT_TRUE(session->completeNext());
  EXPECT_EQ(textOf(first.wait().data), "first");
  EXPECT_EQ(second.calls(), 0);
  session->completeAll();
  EXPECT_EQ(textOf(second.wait().data), "second");
  // With nothing pending, completeNext() reports false.
  EXPECT_FALSE(session->completeNext());
}

}  // namespace
}  // namespace platform::net

#include "Talvik/client/OutgoingQueue.hpp"

#include <utility>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "platform/dispatch/Queue.hpp"

namespace talvik {

std::shared_ptr<OutgoingQueue> OutgoingQueue::make(ChatGeneration chatGeneration) {
  return std::make_shared<OutgoingQueue>(std::move(chatGeneration),
                                         platform::dispatch::seconds(HTTPClient::requestTimeout));
}

OutgoingQueue::OutgoingQueue(ChatGeneration chatGeneration, platform::dispatch::Duration holdLimit)
    : chatGeneration_(std::move(chatGeneration)), holdLimit_(holdLimit) {}

std::uint64_t OutgoingQueue::currentChat() const { return chatGeneration_.value(); }

void OutgoingQueue::enqueue(Outgoing outgoing) {
  // A text goes in line a moment after it was typed, so it can come after the
  // run's end; sent then, it would go into whatever chat is open next.
  if (closed_) return drop(outgoing);
  const auto chat = outgoing.chatGeneration.value_or(currentChat());
  waiting_.push_back(Waiting{chat, std::move(outgoing)});
  if (!waitsForSendInFlight()) sendNext();
}

bool OutgoingQueue::waitsForSendInFlight() const { return inFlight_ && inFlight_->chatGeneration == currentChat(); }

bool OutgoingQueue::belongsToEndedChat(const Waiting& waiting) const {
  if (waiting.chatGeneration == currentChat()) return false;
  return !waiting.outgoing.wentIntoNextChat || !waiting.outgoing.wentIntoNextChat();
}

void OutgoingQueue::drop(Outgoing& outgoing) {
  auto dropped = std::move(outgoing.dropped);
  if (dropped) dropped();
}

void OutgoingQueue::close() {
  closed_ = true;
  auto waiting = std::exchange(waiting_, {});
  for (auto& each : waiting) drop(each.outgoing);
}

void OutgoingQueue::sendNext() {
  while (!waiting_.empty() && belongsToEndedChat(waiting_.front())) {
    auto ended = std::move(waiting_.front());
    waiting_.pop_front();
    drop(ended.outgoing);
  }
  if (waiting_.empty()) return;
  const auto number = ++sent_;
  inFlight_ = InFlight{number, currentChat()};
  auto send = std::move(waiting_.front().outgoing.send);
  waiting_.pop_front();

  std::weak_ptr<OutgoingQueue> weakSelf = weak_from_this();
  platform::dispatch::Queue::main()->asyncAfter(holdLimit_, [weakSelf, number] {
    if (auto self = weakSelf.lock()) self->releaseIfStillHeld(number);
  });
  // The queue lives while a send is on its way, so its answer finds it even
  // after the session that owns it was let go.
  send([self = shared_from_this(), number] { runOnMain([self, number] { self->finish(number); }); });
}

// An answer that comes after what follows went on (its chat ended, or it took
// too long) moves nothing on.
void OutgoingQueue::finish(std::uint64_t number) {
  if (!inFlight_ || inFlight_->number != number) return;
  inFlight_.reset();
  sendNext();
}

// A hung request holds what follows no longer than a request may take.
void OutgoingQueue::releaseIfStillHeld(std::uint64_t number) {
  if (!inFlight_ || inFlight_->number != number) return;
  LogHelper::log<OutgoingQueue>({"OutgoingQueue: A send is still unanswered after " +
                                 std::to_string(static_cast<int>(platform::dispatch::toSeconds(holdLimit_))) +
                                 " s; what the user sent after it goes now"});
  finish(number);
}

}  // namespace talvik

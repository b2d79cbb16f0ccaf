#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "Talvik/core/Loggable.hpp"
#include "platform/dispatch/Time.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"

namespace talvik {

// What the user sends (texts, the reports of button presses, uploads, form
// submissions) leaves one at a time in the order the user acted, so that the
// backend takes it in that order: each goes once the one before it was
// answered or failed. A send that hangs holds what follows for the request
// timeout at most, counted from when it went out. A send of a chat that has
// ended holds up nothing of the next chat, and one still waiting when its
// chat ends is dropped rather than sent into the next. One per session, so
// the order holds across the chat screens it shows. Main queue.
class OutgoingQueue : public std::enable_shared_from_this<OutgoingQueue>, public LoggableDefaults {
public:
  // Called once by a send whose requests are over, answered or failed; any thread.
  using Finished = std::function<void()>;

  struct Outgoing {
    // The session's chat count when the user acted; the current one when not given.
    std::optional<std::uint64_t> chatGeneration;
    // Starts the requests and calls the given Finished when they are over.
    std::function<void(Finished)> send;
    // Runs in place of `send` when its chat ended before its turn came.
    std::function<void()> dropped = {};
    // Made just as its chat was cleared: whether it went along into the next chat.
    std::function<bool()> wentIntoNextChat = {};
  };

  using ChatGeneration = platform::reactive::CurrentValueSubject<std::uint64_t>;

  // `chatGeneration` is the session's chat count. The queue holds that, not
  // the session: the session owns the queue.
  static std::shared_ptr<OutgoingQueue> make(ChatGeneration chatGeneration);
  OutgoingQueue(ChatGeneration chatGeneration, platform::dispatch::Duration holdLimit);

  // Sends at once when nothing sent before it is still unanswered.
  void enqueue(Outgoing outgoing);
  // For the end of the run: drops what still waits its turn, and whatever is
  // handed over later, each as if its chat had ended; the send on its way
  // finishes.
  void close();

private:
  struct Waiting {
    std::uint64_t chatGeneration;
    Outgoing outgoing;
  };
  struct InFlight {
    std::uint64_t number;
    std::uint64_t chatGeneration;
  };
  std::uint64_t currentChat() const;
  bool waitsForSendInFlight() const;
  bool belongsToEndedChat(const Waiting& waiting) const;
  static void drop(Outgoing& outgoing);
  void sendNext();
  void finish(std::uint64_t number);
  void releaseIfStillHeld(std::uint64_t number);

  const ChatGeneration chatGeneration_;
  const platform::dispatch::Duration holdLimit_;
  std::deque<Waiting> waiting_;
  std::optional<InFlight> inFlight_;
  std::uint64_t sent_ = 0;
  bool closed_ = false;
};

}  // namespace talvik

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/client/AuthTokenCallback.hpp"
#include "Talvik/client/BehaviorTypeEnum.hpp"
#include "Talvik/client/ChatContext.hpp"
#include "Talvik/client/ChatPresentation.hpp"
#include "Talvik/model/conversation/ConnectionDTO.hpp"

namespace talvik {

// The result of the last user authentication.
enum class ChatAuthState { none = 0, authenticated = 1, failed = 2 };

using ConfigServiceFactory = std::function<std::shared_ptr<ConfigServiceProtocol>()>;

// The chat client's values that outlive a start: a later start keeps them.
struct ClientState {
  BehaviorTypeEnum behaviorType = BehaviorTypeEnum::native;
  ChatAuthState authState = ChatAuthState::none;
  // The backend accepted a user token since the chat was connected.
  bool userTokenAccepted = false;
  std::optional<std::map<std::string, std::string>> newContext;
  std::optional<std::string> pendingTriggerDialogueId;
  std::optional<bool> pendingIncludeGreeting;
  std::optional<bool> pendingShouldGreet;
  std::optional<ConnectionDTO> connectionResponse;
  // Made from the default factory on first use, handed `screens`.
  std::shared_ptr<ChatPresentation> presentation;
  ChatContext screens;
  ConfigServiceFactory configServiceFactory;
  // The host's token callback of the last start.
  AuthTokenCallback authTokenCallback;

  void clearPendingTrigger() {
    pendingTriggerDialogueId.reset();
    pendingIncludeGreeting.reset();
    pendingShouldGreet.reset();
  }
};

// The runtime's one ClientState, handed to each client it makes and on to
// the client's connector. Read and written from the host's thread, the main
// queue and the promise queues.
class ClientStateStore {
public:
  template <class F>
  auto with(F&& body) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(body)(state_);
  }

  void setPendingTrigger(std::optional<std::string> dialogueId, std::optional<bool> includeGreeting,
                         std::optional<bool> shouldGreet) {
    with([&](ClientState& s) {
      s.pendingTriggerDialogueId = std::move(dialogueId);
      s.pendingIncludeGreeting = includeGreeting;
      s.pendingShouldGreet = shouldGreet;
    });
  }

  // Forgets the pending trigger once its dialogue has been asked for.
  void clearPendingTrigger() {
    with([](ClientState& s) {
      if (s.pendingTriggerDialogueId) s.clearPendingTrigger();
    });
  }

private:
  std::mutex mutex_;
  ClientState state_;
};

}  // namespace talvik

#pragma once

#include <mutex>
#include <vector>

#include "Talvik/client/ChatPresentation.hpp"

namespace talvik {

// Records what the client asked to show and hide; no screen exists.
class HeadlessChatPresentation : public ChatPresentation {
public:
  enum class Request { presentNative, presentWeb, close };

  void presentChat(BehaviorTypeEnum behaviorType) override;
  void closeChat() override;

  std::vector<Request> requests() const;
  // A chat counts as shown from a present until the next close.
  bool isPresenting() const;

private:
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  bool isPresenting_ = false;
};

}  // namespace talvik

#pragma once

#include <memory>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/ui/navigation/ChatSettingsView.hpp"

namespace talvik {

// Which rows the settings screen has and what each does.
class ChatSettingsPresenter {
public:
  ChatSettingsPresenter(std::weak_ptr<ChatSettingsView> view, ChatContext chat)
      : view_(std::move(view)), chat_(std::move(chat)) {}

  // The language row only when the chat offers at least two languages.
  void loadOptions();
  void didSelect(ChatSettingsOption option);
  // Runs once the user confirmed: the log is deleted on the backend, the
  // chat ends and the chat screen closes. A failure leaves everything as it is.
  void deleteChatLog();

private:
  void startOver();

  std::weak_ptr<ChatSettingsView> view_;
  const ChatContext chat_;
};

}  // namespace talvik

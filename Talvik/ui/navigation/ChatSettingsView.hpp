#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace talvik {

// The action behind a row of the settings screen.
enum class ChatSettingsOption : std::uint8_t { changeLanguage = 0, deleteChatLog = 1, downloadChat = 2, startOver = 3 };

// What the settings presenter asks of its screen.
class ChatSettingsView {
public:
  virtual ~ChatSettingsView() = default;
  virtual void addOption(const std::string& title, const std::string& iconName, ChatSettingsOption option) = 0;
  virtual void showDeleteConfirmation() = 0;
  virtual void showDownloadFormatPicker() = 0;
  // Pushes the language screen onto the screen's navigation controller.
  virtual void showLanguageScreen() = 0;
  // Back at the chat screen after a restart.
  virtual void returnToChat() = 0;
};

}  // namespace talvik

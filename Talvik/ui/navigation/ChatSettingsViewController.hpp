#pragma once

#include <memory>
#include <string>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/model/conversation/DownloadFormat.hpp"
#include "Talvik/ui/navigation/ChatSettingsPresenter.hpp"
#include "Talvik/ui/navigation/ChatSettingsView.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The chat's settings: a column of actions (change language, start over,
// delete the chat log, download the chat) over the "Powered by" footer and
// the library version. Pushed onto the chat's navigation controller.
class ChatSettingsViewController : public ui::ViewController, public ChatSettingsView {
public:
  explicit ChatSettingsViewController(ChatContext chat) : chat_(std::move(chat)) {}
  std::string typeName() const override { return "ChatSettingsViewController"; }

  void viewDidLoad() override;

  void addOption(const std::string& title, const std::string& iconName, ChatSettingsOption option) override;
  void showDeleteConfirmation() override;
  void showDownloadFormatPicker() override;
  void showLanguageScreen() override;
  void returnToChat() override;

  const std::shared_ptr<ChatSettingsPresenter>& presenter() const { return presenter_; }
  const std::shared_ptr<ui::StackView>& buttonStackView();
  const std::shared_ptr<ui::Label>& poweredByLabel();
  const std::shared_ptr<ui::Label>& versionLabel();

private:
  void layoutContent();
  void showTranscript(DownloadFormat format);
  void presentSheet(const std::shared_ptr<ui::AlertController>& sheet);

  std::shared_ptr<ChatSettingsPresenter> presenter_;
  const ChatContext chat_;
  std::shared_ptr<ui::StackView> buttonStackView_;
  std::shared_ptr<ui::Label> poweredByLabel_;
  std::shared_ptr<ui::Label> versionLabel_;
};

}  // namespace talvik

#pragma once

#include <map>
#include <memory>
#include <string>

#include "Talvik/api/Language.hpp"
#include "Talvik/client/ChatContext.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// Switches the conversation to another of the chat's languages: one button
// per language, the current one marked; a confirmed choice restarts the
// conversation in that language behind a blocking overlay and returns to
// the chat screen.
class LanguageViewController : public ui::ViewController {
public:
  explicit LanguageViewController(ChatContext chat) : chat_(std::move(chat)) {}
  std::string typeName() const override { return "LanguageViewController"; }

  void viewDidLoad() override;
  void updateButtonStyles();
  void languageTapped(const Language& language);
  void changeLanguage(const Language& language);

  const std::shared_ptr<ui::StackView>& buttonStackView();
  const std::shared_ptr<ui::Label>& infoLabel();
  const std::shared_ptr<ui::Label>& poweredByLabel();
  const std::map<std::string, std::shared_ptr<ActionButton>>& languageButtons() const { return languageButtons_; }

  // The chat's language, "en" when none is set.
  std::string currentLanguageCode() const;

private:
  void layoutContent();
  void addLanguageButton(const Language& language);

  std::shared_ptr<ui::StackView> buttonStackView_;
  std::shared_ptr<ui::Label> infoLabel_;
  std::map<std::string, std::shared_ptr<ActionButton>> languageButtons_;
  std::shared_ptr<ui::Label> poweredByLabel_;
  const ChatContext chat_;
};

}  // namespace talvik

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Talvik/api/appearance/Theme.hpp"
#include "Talvik/ui/chat/InputTextView.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/lists/TableView.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/text/TextStorage.hpp"

namespace talvik {

// The composer bar below the chat table: the text view, the send and
// attachment buttons, which of them the text view is pinned to, sending, and
// the bar riding on the keyboard. Owned by the chat screen; every delayed
// step holds it weakly.
class ChatComposer : public std::enable_shared_from_this<ChatComposer> {
public:
  static constexpr double sendDelay = 0.05;
  static constexpr double sendButtonLockTime = 0.8;
  static constexpr double keyboardDefaultDuration = 0.25;
  static constexpr double restingToolbarOffset = -16;

  struct Environment {
    std::function<ThemeColor()> background;
    std::function<std::shared_ptr<ui::View>()> screenView;  // the screen's root view, once loaded
    std::function<void(const std::string&)> send;           // hands the text to the presenter
    std::function<void(bool scrollToBottom)> showTypingIndicator;
    std::function<void(bool animated)> scrollToBottom;
    std::function<void()> attachmentPressed;
  };

  static std::shared_ptr<ChatComposer> make(Environment environment);
  explicit ChatComposer(Environment environment);
  ChatComposer(const ChatComposer&) = delete;
  ChatComposer& operator=(const ChatComposer&) = delete;

  // Puts the bar into `root`; its constraints then hang it below `table`.
  void install(ui::View& root);
  void activateConstraints(const std::shared_ptr<ui::View>& root, const std::shared_ptr<ui::TableView>& table);
  // The send button's action and the ⌘↩ key command of `screen`, whose
  // `editing` side hears each edit of the text.
  void setupSendAction(ui::ViewController& screen, std::weak_ptr<ui::TextStorageDelegate> editing);

  void didPressSendMessage();
  void didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask);
  void updateInputConstraints();
  void setAttachmentsSupported(bool supported);

  // The bar rides on the keyboard while `screen` is shown. The observers are
  // registered under the screen, so they are its own and end with it;
  // observing again replaces the earlier ones.
  void observeKeyboard(const std::shared_ptr<void>& screen);
  void stopObservingKeyboard(const void* screen);
  void keyboardWillShow(const ui::Notification& notification);
  void keyboardWillHide(const ui::Notification& notification);

  const std::shared_ptr<InputTextView>& inputTextView() const { return inputTextView_; }
  const std::shared_ptr<ui::View>& toolbarView();
  const std::shared_ptr<ui::View>& toolbarBorder();
  const std::shared_ptr<ui::Button>& submitButton();
  const std::shared_ptr<ui::Button>& attachmentButton();
  const std::shared_ptr<ui::LayoutConstraint>& toolbarBottomConstraint() const { return toolbarBottomConstraint_; }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToEdge() const { return pinInputViewToEdge_; }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToSubmitButton() const {
    return pinInputViewToSubmitButton_;
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToAttachmentButton() const {
    return pinInputViewToAttachmentButton_;
  }
  const std::shared_ptr<ui::LayoutConstraint>& pinInputViewToLeftEdge() const { return pinInputViewToLeftEdge_; }

private:
  void sendCurrentText();
  void animateLayout(double duration, bool thenScroll);

  Environment env_;
  const std::shared_ptr<InputTextView> inputTextView_;
  std::shared_ptr<ui::View> toolbarView_;
  std::shared_ptr<ui::View> toolbarBorder_;
  std::shared_ptr<ui::Button> submitButton_;
  std::shared_ptr<ui::Button> attachmentButton_;
  std::shared_ptr<ui::LayoutConstraint> toolbarBottomConstraint_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToEdge_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToSubmitButton_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToAttachmentButton_;
  std::shared_ptr<ui::LayoutConstraint> pinInputViewToLeftEdge_;
};

}  // namespace talvik

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/ChatView.hpp"
#include "platform/ui/text/TextView.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

class Session;

// A chat view made of toolkit controls: what the presenter asks for is done
// with the composer, the root view and presenting over the screen.
class ToolkitChatView : public ChatView {
public:
  // `session` is the conversation shown, whose chat token opens file previews.
  explicit ToolkitChatView(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  virtual std::shared_ptr<ui::TextView> inputTextView() = 0;
  // As a view controller: its root view, and presenting another controller
  // over it (a view controller answers with view() and present()).
  virtual std::shared_ptr<ui::View> rootView() = 0;
  virtual void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) = 0;

  void clearComposer() override;
  void endEditing() override;
  // In the in-app browser.
  void presentWebPage(const platform::URL& url) override;
  // The previews come from PreviewScreens, each in a navigation controller of its own.
  void presentImagePreview(const ImagePreview& image) override;
  // Nothing without a chat token.
  void presentFilePreview(const Attachment& attachment) override;
  // Through AlertHelper, in alert style.
  void showFailureAlert(const std::string& title, const std::optional<std::string>& message) override;

private:
  void presentWrapped(const std::shared_ptr<ui::ViewController>& screen);

  const std::shared_ptr<Session> session_;
};

}  // namespace talvik

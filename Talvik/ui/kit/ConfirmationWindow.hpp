#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/Button.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// A yes-or-no card that fades in at the bottom of whatever the application
// shows, over a dimmed background: icon, bold title, description, confirm and
// cancel. Its content comes from the interface file "ConfirmationWindow" of
// the library's bundle. Confirm, cancel and a tap on the background each close
// the card they belong to.
class ConfirmationWindow : public ui::View {
public:
  using Callback = std::function<void(bool confirmed)>;
  static constexpr const char* xibName = "ConfirmationWindow";
  static constexpr const char* backgroundIdentifier = "ComponentBackgroundView";

  explicit ConfirmationWindow(ui::Rect frame = {});
  std::string typeName() const override { return "ConfirmationWindow"; }

  // Shows a new card over the top-most controller of the key window; without
  // one nothing is shown and the callback never runs.
  static void show(std::shared_ptr<ui::Image> icon, const std::string& title, const std::string& description,
                   const std::string& confirmTitle, const std::string& cancelTitle, Callback callback);
  // The card shown last, until it is dismissed.
  static std::shared_ptr<ConfirmationWindow> current();

  void setupContentView();
  void applyStyle();
  void configure(std::shared_ptr<ui::Image> icon, const std::string& title, const std::string& description,
                 const std::string& confirmTitle, const std::string& cancelTitle);
  // Fades the card and its background out over 0.3 s, then removes them.
  void dismiss();

  // The interface file's content: a root view with the identifier "default"
  // whose outlets carry their names as accessibility identifiers.
  static std::vector<std::shared_ptr<ui::Object>> makeInterfaceFile();

  std::shared_ptr<ui::View> contentView;
  std::shared_ptr<ui::ImageView> imageview_icon;
  std::shared_ptr<ui::Label> label_title;
  std::shared_ptr<ui::Label> label_description;
  std::shared_ptr<ui::Button> button_confirm;
  std::shared_ptr<ui::Button> button_cancel;
  std::shared_ptr<ui::StackView> stackview_buttonContainer;
  Callback callback;

private:
  void finish(bool confirmed);
  void connectOutlets();
  void attachBackground(ui::View& host);

  ui::Weak<ui::View> background_;
};

}  // namespace talvik

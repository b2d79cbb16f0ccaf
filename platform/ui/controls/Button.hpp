#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/Control.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"

namespace ui {

enum class ButtonType { custom, system, close, detailDisclosure, contactAdd };

// A push button with per-state title, colours and images. A state without
// its own value uses the normal state's.
class Button : public Control {
public:
  explicit Button(ButtonType type = ButtonType::custom, Rect frame = {});
  static std::shared_ptr<Button> make(ButtonType type = ButtonType::custom) { return std::make_shared<Button>(type); }
  // A system button whose primary action is `action`.
  static std::shared_ptr<Button> make(ButtonType type, const std::shared_ptr<Action>& primaryAction);
  std::string typeName() const override { return "Button"; }

  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, ControlState state = ControlState::normal);
  std::optional<std::string> title(ControlState state = ControlState::normal) const;
  // Shown in place of the plain title of the same state when set.
  void setAttributedTitle(std::optional<AttributedString> title, ControlState state = ControlState::normal);
  std::optional<AttributedString> attributedTitle(ControlState state = ControlState::normal) const;
  void setTitleColor(std::optional<Color> color, ControlState state = ControlState::normal);
  // Without any title colour: the tint for system buttons, white for custom ones.
  Color titleColor(ControlState state = ControlState::normal) const;
  void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::normal);
  std::shared_ptr<Image> image(ControlState state = ControlState::normal) const;
  void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::normal);
  std::shared_ptr<Image> backgroundImage(ControlState state = ControlState::normal) const;

  std::optional<std::string> currentTitle() const { return title(state()); }
  std::optional<AttributedString> currentAttributedTitle() const { return attributedTitle(state()); }
  Color currentTitleColor() const { return titleColor(state()); }
  std::shared_ptr<Image> currentImage() const { return image(state()); }

  // Created on first use and shown once there is a title (or image).
  const std::shared_ptr<Label>& titleLabel();
  const std::shared_ptr<ImageView>& imageView();

  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(EdgeInsets insets);
  EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(EdgeInsets insets) { imageEdgeInsets_ = insets; }
  EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(EdgeInsets insets) { titleEdgeInsets_ = insets; }

  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
  bool showsMenuAsPrimaryAction() const { return showsMenuAsPrimaryAction_; }
  void setShowsMenuAsPrimaryAction(bool shows) { showsMenuAsPrimaryAction_ = shows; }

  void setEnabled(bool enabled) override;
  void setHighlighted(bool highlighted) override;
  void setSelected(bool selected) override;

  // Title width by the metric model plus the content insets.
  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override {
    (void)size;
    return intrinsicContentSize();
  }

private:
  template <class T>
  static std::optional<T> lookup(const std::map<unsigned, T>& values, ControlState state);
  void refreshContent();

  ButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, AttributedString> attributedTitles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, std::shared_ptr<Image>> images_;
  std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentEdgeInsets_;
  EdgeInsets imageEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  std::shared_ptr<Menu> menu_;
  bool showsMenuAsPrimaryAction_ = false;
};

}  // namespace ui

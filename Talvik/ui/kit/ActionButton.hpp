#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/Button.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik {

// The library's standard push button: rounded, shadowed and coloured from the
// current theme when it is made, slightly transparent while pressed and grey
// while disabled. A later change of theme does not repaint it.
class ActionButton : public ui::Button {
public:
  // The background to return to when enabled again: nothing remembered yet,
  // or the colour (none meaning no background).
  using RememberedBackground = std::optional<std::optional<ui::Color>>;

  explicit ActionButton(ui::Rect frame = {});
  static std::shared_ptr<ActionButton> make() { return std::make_shared<ActionButton>(); }
  std::string typeName() const override { return "ActionButton"; }

  using ui::Button::setTitle;
  // An attributed title with the icon, tinted in the theme's button-text
  // colour, in front; without an icon, the plain title.
  void setTitle(const std::string& title, const std::shared_ptr<ui::Image>& icon);

  void setHighlighted(bool highlighted) override;
  void setEnabled(bool enabled) override;

  const RememberedBackground& originalBackgroundColor() const { return originalBackgroundColor_; }
  void setOriginalBackgroundColor(RememberedBackground color) { originalBackgroundColor_ = std::move(color); }

protected:
  void layoutSubviews() override;

private:
  void applyEnabledLook();

  RememberedBackground originalBackgroundColor_;
};

}  // namespace talvik

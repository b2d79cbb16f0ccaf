/*
 * Stores visual settings as plain values, together with a tree of sublayers and a list of keyed
 * animations. A parent owns its sublayers through shared pointers and a child points back weakly,
 * so the two do not keep each other alive; addSublayer() and removeFromSuperlayer() update both
 * sides together. The setters only store what they are given and start no drawing or layout.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/app/Animation.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Object.hpp"
#include "platform/ui/app/Path.hpp"

namespace ui {

class View;

// The layer of a view: corner, border and shadow settings, sublayers and the
// animations recorded on it. Nothing is composited.
class Layer : public Object {
public:
  static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  const std::optional<Color>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<Color> color) { borderColor_ = std::move(color); }

  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color) { shadowColor_ = std::move(color); }
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { shadowOffset_ = offset; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius) { shadowRadius_ = radius; }
  const std::optional<Path>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<Path> path) { shadowPath_ = std::move(path); }

  double zPosition() const { return zPosition_; }
  void setZPosition(double z) { zPosition_ = z; }
  Rect frame() const { return frame_; }
  void setFrame(Rect frame) { frame_ = frame; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // The view this layer backs, if any.
  View* view() const { return view_.get(); }

  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  // Null for a layer that was never added or has been removed, and also once the parent is
  // destroyed.
  std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  void removeFromSuperlayer();

  // Animations by key; adding under a key in use replaces that animation.
  void addAnimation(LayerAnimation animation, std::string key);
  // Flags the animation's transaction, if it has one, as interrupted before dropping the entry; an
  // unknown key changes nothing.
  void removeAnimation(const std::string& key);
  void removeAllAnimations();
  // The result points into animations_, so use it before animations are next added or removed; it
  // is null when the key is not in use.
  const LayerAnimation* animation(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  const std::vector<std::pair<std::string, LayerAnimation>>& animations() const { return animations_; }

private:
  friend class View;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  std::optional<Color> borderColor_;
  std::optional<Color> shadowColor_;
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::optional<Path> shadowPath_;
  double zPosition_ = 0;
  Rect frame_;
  std::string name_;
  Weak<View> view_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  Weak<Layer> superlayer_;
  // Searched linearly and kept in the order of adding. Replacing a key moves it to the end: with
  // keys a and b, adding a again gives b, a.
  std::vector<std::pair<std::string, LayerAnimation>> animations_;
};

}  // namespace ui

/*
 * Describes a blur or vibrancy effect and a view that carries one along with a content view. The
 * effect is plain data here: setting it stores the value and does nothing else.
 */
#pragma once

#include <optional>

#include "platform/ui/app/View.hpp"

namespace ui {

enum class BlurStyle {
  light,
  dark,
  extraLight,
  regular,
  prominent,
  systemMaterial,
  systemMaterialDark,
  systemMaterialLight,
  systemThinMaterial,
  systemUltraThinMaterial,
  systemChromeMaterial
};

// The effect a visual effect view shows: a blur, or vibrancy over a blur.
struct VisualEffect {
  enum class Kind { blur, vibrancy };
  Kind kind = Kind::blur;
  // Kept for both kinds, since vibrancy also sits over a blur.
  BlurStyle blurStyle = BlurStyle::regular;
  bool operator==(const VisualEffect&) const = default;
};

class VisualEffectView : public View {
public:
  explicit VisualEffectView(std::optional<VisualEffect> effect = std::nullopt)
      : effect_(effect), contentView_(std::make_shared<View>()) {
    // The content view is made once and never replaced, so references to it stay valid when the
    // effect changes.
    addSubview(contentView_);
  }
  static std::shared_ptr<VisualEffectView> make(std::optional<VisualEffect> effect = std::nullopt) {
    return std::make_shared<VisualEffectView>(effect);
  }
  std::string typeName() const override { return "VisualEffectView"; }

  const std::optional<VisualEffect>& effect() const { return effect_; }
  void setEffect(std::optional<VisualEffect> effect) { effect_ = effect; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }

private:
  // Empty means no effect, which is also the default.
  std::optional<VisualEffect> effect_;
  std::shared_ptr<View> contentView_;
};

}  // namespace ui

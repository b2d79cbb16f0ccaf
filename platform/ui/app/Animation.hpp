#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

enum class AnimationOptions : unsigned {
  none = 0,
  allowUserInteraction = 1u << 0,
  beginFromCurrentState = 1u << 1,
  repeat = 1u << 2,
  autoreverse = 1u << 3,
  curveEaseIn = 1u << 4,
  curveEaseOut = 1u << 5,
  curveLinear = 1u << 6,
  transitionCrossDissolve = 1u << 7,
  calculationModeLinear = 1u << 8,
  calculationModePaced = 1u << 9,
};
template <>
struct IsOptionSet<AnimationOptions> : std::true_type {};

// One frame of a keyframe animation as it leaves the view: the transform and
// alpha its block set.
struct Keyframe {
  double relativeStartTime = 0;
  double relativeDuration = 0;
  AffineTransform transform;
  double alpha = 1;
  bool operator==(const Keyframe&) const = default;
};

// Shared by the records one animation call leaves on layers; removing the
// records interrupts the call, which then completes unfinished.
struct AnimationTransaction {
  bool interrupted = false;
};

// An animation recorded on a layer. Nothing is interpolated: the final values
// are set at once and the record says how they would have moved.
struct LayerAnimation {
  std::string keyPath;  // "opacity", "transform", "position", "bounds", "backgroundColor", "keyframes", ...
  double duration = 0;
  double delay = 0;
  AnimationOptions options = AnimationOptions::none;
  std::vector<Keyframe> keyframes;
  std::shared_ptr<AnimationTransaction> transaction;

  bool repeats() const { return contains(options, AnimationOptions::repeat); }
};

// What one animate call asked for, in call order (see View::animate).
struct AnimationRequest {
  enum class Kind { basic, keyframes, transition };
  Kind kind = Kind::basic;
  double duration = 0;
  double delay = 0;
  AnimationOptions options = AnimationOptions::none;
  bool hasCompletion = false;
};

}  // namespace ui

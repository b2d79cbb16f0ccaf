/*
 * Names the choices for aligning text and for wrapping or cutting lines.
 */
#pragma once

namespace ui {

enum class TextAlignment { natural, left, center, right, justified };
enum class LineBreakMode {
  byWordWrapping,
  byCharWrapping,
  byClipping,
  byTruncatingHead,
  byTruncatingTail,
  byTruncatingMiddle
};

}  // namespace ui

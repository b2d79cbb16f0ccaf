#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// Small additions to views that every screen of the library uses.

// Makes the view tappable and runs the closure on each tap; each call adds a
// recognizer. The closure lives as long as the view and must not own it.
void onTap(ui::View& view, std::function<void()> action);
// The long-press counterpart; the closure gets the firing recognizer.
void onLongTap(ui::View& view, std::function<void(ui::LongPressGestureRecognizer&)> action);
void removeAllGestureRecognizers(ui::View& view);
// A half-black backdrop added to `host` and pinned to its edges, for cards shown
// over a screen; a tap on it runs the closure, which must not own the backdrop.
std::shared_ptr<ui::View> addDimmedBackground(ui::View& host, const std::string& identifier,
                                              std::function<void()> onTapped);

// A layer shadow: black, opacity 0.5, offset (2, 2), radius 4 unless given;
// the layer stops clipping to its bounds.
void addShadow(ui::View& view, std::optional<ui::Color> color = std::nullopt,
               std::optional<double> opacity = std::nullopt, std::optional<ui::Size> offset = std::nullopt,
               std::optional<double> radius = std::nullopt);

// Depth-first through the descendants; the receiver's own tag does not count.
bool containsSubview(const ui::View& view, int tag);

// Adds the views to `parent` in order, laid out by constraints only.
void addConstrainedSubviews(ui::View& parent, const std::vector<std::shared_ptr<ui::View>>& views);

// Ties the view's four edges to those of `to`, each `insets` inwards.
void pinToEdges(const ui::LayoutItem& view, const ui::LayoutItem& to, ui::DirectionalEdgeInsets insets = {});

enum class Edge { top, leading, trailing, bottom };
// Ties the listed edges of `item` to the same edges of `to`, with no gap.
void pinEdges(const ui::LayoutItem& item, const ui::LayoutItem& to, std::initializer_list<Edge> edges);

// Puts `content` into `host` across its whole bounds, both taking touches;
// false, doing nothing, when a view with the content's tag is already inside.
bool fillWithContent(ui::View& host, const std::shared_ptr<ui::View>& content);

// Leading and trailing 20 points in from `other`: right-aligned fixes the
// trailing edge and lets the leading one float, left-aligned the reverse.
void pinHorizontally(ui::View& view, const ui::View& other, bool alignedRight);

// Holds the item at a fixed width and height.
void fixSize(const ui::LayoutItem& item, double width, double height);

// Takes every arranged subview out of the arrangement and off the stack.
void removeAllArrangedSubviews(ui::StackView& stack);

}  // namespace talvik

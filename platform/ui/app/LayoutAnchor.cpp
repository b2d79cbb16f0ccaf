/*
 * Creates the anchors of a layout item and turns them into constraints. Each anchor combines the
 * item with one attribute, and its C++ type tells horizontal, vertical and size attributes apart.
 * make() then joins an anchor with an optional second one into a new LayoutConstraint.
 */
#include "platform/ui/app/LayoutAnchor.hpp"

namespace ui {

std::shared_ptr<LayoutConstraint> LayoutAnchorBase::make(LayoutRelation relation, const LayoutAnchorBase* other,
                                                         double multiplier, double constant) const {
  LayoutConstraint::ItemRef second;
  LayoutAttribute secondAttribute = LayoutAttribute::notAnAttribute;
  // With a null `other` the second item stays default-constructed and its attribute
  // notAnAttribute, so the constraint names no second anchor.
  if (other) {
    second = other->ref();
    secondAttribute = other->attribute_;
  }
  return std::make_shared<LayoutConstraint>(ref(), attribute_, relation, std::move(second), secondAttribute, multiplier,
                                            constant);
}

XAxisAnchor LayoutItem::leadingAnchor() const { return {this, LayoutAttribute::leading}; }
XAxisAnchor LayoutItem::trailingAnchor() const { return {this, LayoutAttribute::trailing}; }
// Left and right stay attributes of their own; nothing here maps them to leading or trailing.
XAxisAnchor LayoutItem::leftAnchor() const { return {this, LayoutAttribute::left}; }
XAxisAnchor LayoutItem::rightAnchor() const { return {this, LayoutAttribute::right}; }
XAxisAnchor LayoutItem::centerXAnchor() const { return {this, LayoutAttribute::centerX}; }
YAxisAnchor LayoutItem::topAnchor() const { return {this, LayoutAttribute::top}; }
YAxisAnchor LayoutItem::bottomAnchor() const { return {this, LayoutAttribute::bottom}; }
YAxisAnchor LayoutItem::centerYAnchor() const { return {this, LayoutAttribute::centerY}; }
YAxisAnchor LayoutItem::firstBaselineAnchor() const { return {this, LayoutAttribute::firstBaseline}; }
YAxisAnchor LayoutItem::lastBaselineAnchor() const { return {this, LayoutAttribute::lastBaseline}; }
Dimension LayoutItem::widthAnchor() const { return {this, LayoutAttribute::width}; }
Dimension LayoutItem::heightAnchor() const { return {this, LayoutAttribute::height}; }

}  // namespace ui

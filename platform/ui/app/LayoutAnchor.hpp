/*
 * Builds layout constraints from typed anchors. An item hands out anchors, each a pair of item and
 * attribute, and an anchor's comparison methods pass relation, other anchor, multiplier and
 * constant to the shared make(), which returns the constraint. The anchor's type decides what it
 * may be compared with, so tying a horizontal edge to a vertical one fails to compile. Anchors
 * don't own their item; they carry its lifetime token beside the raw pointer.
 */
#pragma once

#include <memory>

#include "platform/ui/app/LayoutConstraint.hpp"

namespace ui {

class View;
class XAxisAnchor;
class YAxisAnchor;
class Dimension;

// Anything constraints can tie: a view or a layout guide.
class LayoutItem {
public:
  virtual ~LayoutItem() = default;
  // The view itself, or the view that owns a guide.
  virtual View* owningView() const = 0;
  // Token that expires with the item. Anchors and constraints keep a raw item pointer, so this is
  // how they learn that it may no longer be used.
  virtual std::weak_ptr<void> itemLifetime() const = 0;

  XAxisAnchor leadingAnchor() const;
  XAxisAnchor trailingAnchor() const;
  XAxisAnchor leftAnchor() const;
  XAxisAnchor rightAnchor() const;
  XAxisAnchor centerXAnchor() const;
  YAxisAnchor topAnchor() const;
  YAxisAnchor bottomAnchor() const;
  YAxisAnchor centerYAnchor() const;
  YAxisAnchor firstBaselineAnchor() const;
  YAxisAnchor lastBaselineAnchor() const;
  Dimension widthAnchor() const;
  Dimension heightAnchor() const;
};

class LayoutAnchorBase {
public:
  // The item must not be null, as its lifetime token is fetched here.
  LayoutAnchorBase(const LayoutItem* item, LayoutAttribute attribute)
      : item_(item), lifetime_(item->itemLifetime()), attribute_(attribute) {}
  const LayoutItem* item() const { return lifetime_.expired() ? nullptr : item_; }
  LayoutAttribute attribute() const { return attribute_; }

protected:
  // Passes the raw pointer on even when the item is gone. A constraint can then tell a lost item
  // (pointer set, token expired) from one that was never given.
  LayoutConstraint::ItemRef ref() const { return {item_, lifetime_}; }
  std::shared_ptr<LayoutConstraint> make(LayoutRelation relation, const LayoutAnchorBase* other, double multiplier,
                                         double constant) const;

private:
  const LayoutItem* item_;
  std::weak_ptr<void> lifetime_;
  LayoutAttribute attribute_;
};

// Anchors of one kind constrain only anchors of the same kind.
template <class Self>
class TypedAnchor : public LayoutAnchorBase {
public:
  using LayoutAnchorBase::LayoutAnchorBase;
  std::shared_ptr<LayoutConstraint> equalTo(const Self& other, double constant = 0) const {
    return make(LayoutRelation::equal, &other, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> greaterThanOrEqualTo(const Self& other, double constant = 0) const {
    return make(LayoutRelation::greaterThanOrEqual, &other, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> lessThanOrEqualTo(const Self& other, double constant = 0) const {
    return make(LayoutRelation::lessThanOrEqual, &other, 1, constant);
  }
};

class XAxisAnchor : public TypedAnchor<XAxisAnchor> {
public:
  using TypedAnchor::TypedAnchor;
};

class YAxisAnchor : public TypedAnchor<YAxisAnchor> {
public:
  using TypedAnchor::TypedAnchor;
};

// The overloads below would hide the inherited ones of the same name, hence the using
// declarations. equalTo(other, 8) takes 8 as the constant, while equalTo(other, 2, 8) takes 2 as
// the multiplier.
class Dimension : public TypedAnchor<Dimension> {
public:
  using TypedAnchor::equalTo;
  using TypedAnchor::greaterThanOrEqualTo;
  using TypedAnchor::lessThanOrEqualTo;
  using TypedAnchor::TypedAnchor;
  // With multiplier 2 and constant 8, an other dimension of 100 asks for 2 x 100 + 8 = 208.
  std::shared_ptr<LayoutConstraint> equalTo(const Dimension& other, double multiplier, double constant) const {
    return make(LayoutRelation::equal, &other, multiplier, constant);
  }
  std::shared_ptr<LayoutConstraint> greaterThanOrEqualTo(const Dimension& other, double multiplier,
                                                         double constant) const {
    return make(LayoutRelation::greaterThanOrEqual, &other, multiplier, constant);
  }
  std::shared_ptr<LayoutConstraint> lessThanOrEqualTo(const Dimension& other, double multiplier,
                                                      double constant) const {
    return make(LayoutRelation::lessThanOrEqual, &other, multiplier, constant);
  }
  // The null anchor marks a constraint without a second item.
  std::shared_ptr<LayoutConstraint> equalToConstant(double constant) const {
    return make(LayoutRelation::equal, nullptr, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> greaterThanOrEqualToConstant(double constant) const {
    return make(LayoutRelation::greaterThanOrEqual, nullptr, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> lessThanOrEqualToConstant(double constant) const {
    return make(LayoutRelation::lessThanOrEqual, nullptr, 1, constant);
  }
};

}  // namespace ui

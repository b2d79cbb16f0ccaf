#pragma once

#include <memory>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

enum class ScrollDirection { vertical, horizontal };

// How a collection view places its items.
class CollectionViewLayout : public Object {
public:
  // Item size that asks each cell for its own size.
  static constexpr Size automaticSize{-1, -1};
};

// Items in lines: rows that wrap when scrolling vertically, one row when
// scrolling horizontally. A plain record; the collection view reads it.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
  static std::shared_ptr<CollectionViewFlowLayout> make() { return std::make_shared<CollectionViewFlowLayout>(); }

  ScrollDirection scrollDirection = ScrollDirection::vertical;
  Size itemSize{50, 50};
  // Zero: every item has itemSize. Otherwise (also automaticSize) cells size themselves.
  Size estimatedItemSize{0, 0};
  EdgeInsets sectionInset;
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
};

}  // namespace ui

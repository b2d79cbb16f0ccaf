#pragma once

#include <memory>
#include <string>

#include "platform/ui/lists/TableViewCell.hpp"

namespace talvik {

// What every chat row cell shares: it is made with, and named by, its reuse identifier.
template <class Cell>
class RowCell : public ui::TableViewCell {
public:
  using ui::TableViewCell::TableViewCell;

  static std::shared_ptr<Cell> make() {
    return std::make_shared<Cell>(ui::TableViewCellStyle::default_, Cell::identifier);
  }
  std::string typeName() const override { return Cell::identifier; }
};

}  // namespace talvik

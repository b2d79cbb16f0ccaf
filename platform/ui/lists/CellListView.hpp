#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/lists/CellStore.hpp"

namespace ui {

// What a table and a collection have alike: a data source and a delegate, both
// held weakly, that are told about `List` itself, and a store of reusable cells.
template <class List, class Cell, class DataSource, class Delegate>
class CellListView : public ScrollView {
public:
  using CellFactory = typename CellStore<Cell>::Factory;
  using ScrollView::ScrollView;

  DataSource* dataSource() const { return dataSource_.get(); }
  void setDataSource(const std::shared_ptr<DataSource>& source) { setDataSource(source.get(), source); }
  // For a source that registers itself while it is being built.
  void setDataSource(DataSource* source, std::weak_ptr<void> lifetime) {
    dataSource_ = Weak<DataSource>(source, std::move(lifetime));
    sourcesChanged();
    setNeedsLayout();
  }
  std::shared_ptr<Delegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<Delegate> delegate) {
    ScrollView::setDelegate(delegate);
    delegate_ = std::move(delegate);
    sourcesChanged();
  }

  void registerCell(CellFactory factory, const std::string& reuseIdentifier) {
    cells_.registerCell(std::move(factory), reuseIdentifier);
  }
  bool isRegistered(const std::string& reuseIdentifier) const { return cells_.isRegistered(reuseIdentifier); }

  long numberOfSections() const {
    auto* source = dataSource();
    return source ? std::max(0L, source->numberOfSections(list())) : 0;
  }

protected:
  // The data source's count of rows or items in `section`; none outside its sections.
  long countIn(long section, long (DataSource::*count)(List&, long)) const {
    auto* source = dataSource();
    if (!source || section < 0 || section >= numberOfSections()) return 0;
    return std::max(0L, (source->*count)(list(), section));
  }
  // The data source or the delegate was replaced.
  virtual void sourcesChanged() {}
  // Data sources and delegates take the list as non-const, even for a count.
  List& list() const { return const_cast<List&>(static_cast<const List&>(*this)); }

  CellStore<Cell> cells_;

private:
  Weak<DataSource> dataSource_;
  std::weak_ptr<Delegate> delegate_;
};

}  // namespace ui

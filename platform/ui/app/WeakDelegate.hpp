#pragma once

#include <memory>
#include <utility>

namespace ui {

// The delegate of a toolkit object, held weakly: the screen that is the
// delegate usually owns the object, so a strong hold would be a cycle.
template <class Delegate>
class WeakDelegate {
public:
  std::shared_ptr<Delegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }

protected:
  ~WeakDelegate() = default;

private:
  std::weak_ptr<Delegate> delegate_;
};

}  // namespace ui

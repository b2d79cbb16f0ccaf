#pragma once

#include <memory>
#include <vector>

#include "platform/ui/screens/NavigationController.hpp"

namespace talvik {

// Something that owns a navigation controller and drives what it shows.
class Coordinator {
public:
  virtual ~Coordinator() = default;
  virtual const std::vector<std::shared_ptr<Coordinator>>& childCoordinators() const = 0;
  virtual void setChildCoordinators(std::vector<std::shared_ptr<Coordinator>> coordinators) = 0;
  virtual const std::shared_ptr<ui::NavigationController>& navigationController() const = 0;
  virtual void setNavigationController(std::shared_ptr<ui::NavigationController> controller) = 0;
  virtual void start() = 0;
};

}  // namespace talvik

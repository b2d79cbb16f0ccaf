/*
 * Finds one view among the top-level objects of an interface file by its accessibility identifier,
 * reporting a programming error when that fails.
 */
#include "Talvik/ui/kit/NibUtils.hpp"

#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/ui/app/ProgrammingError.hpp"

namespace talvik {

std::shared_ptr<ui::View> NibUtils::loadView(const std::string& nibName, const std::string& identifier,
                                             const ui::Object* owner) {
  // The owner is only tested for null to choose the bundle; it is not passed on to the loading.
  const auto& bundle = owner ? frameworkBundle() : ui::Bundle::main();
  std::shared_ptr<ui::View> found;
  for (const auto& object : bundle->loadNib(nibName)) {
    auto view = std::dynamic_pointer_cast<ui::View>(object);
    if (!view) {
      ui::ProgrammingError::report("Interface file \"" + nibName + "\" holds an object that is not a view");
      return nullptr;
    }
    // The loop goes on after a match, so a non-view further down still makes the whole load fail.
    // Among equal identifiers the first wins.
    if (!found && view->accessibilityIdentifier() == identifier) found = view;
  }
  if (!found) {
    ui::ProgrammingError::report("Interface file \"" + nibName + "\" has no view with the identifier \"" + identifier +
                                 "\"");
  }
  return found;
}

}  // namespace talvik

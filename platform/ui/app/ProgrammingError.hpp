#pragma once

#include <functional>
#include <string>

namespace ui {

// Misuse that the platform treats as fatal (duplicate snapshot identifiers, a
// cell provider without a cell). By default the message goes to the console
// and the process aborts; tests and hosts may install a handler instead, and
// when it returns the toolkit carries on with a consistent state.
class ProgrammingError {
public:
  using Handler = std::function<void(const std::string& message)>;

  static void report(const std::string& message);
  // Returns the handler it replaces; an empty one restores the default.
  static Handler setHandler(Handler handler);
};

}  // namespace ui

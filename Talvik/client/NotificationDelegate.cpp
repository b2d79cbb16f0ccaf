/*
 * Logs each notification the host reports, passes its payload to the client's callback, and then
 * calls the host's completion if there is one.
 */
#include "Talvik/client/NotificationDelegate.hpp"

#include "Talvik/core/LogHelper.hpp"

namespace talvik {

void NotificationDelegate::willPresent(const nlohmann::json& userInfo, const PresentCompletion& completion) const {
  LogHelper::log<NotificationDelegate>({"Received notification: " + userInfo.dump()}, LogType::default_);
  // Must be set: calling an empty std::function throws, and the completion would not run.
  client_.received(userInfo);
  if (completion) completion({PresentationOption::banner, PresentationOption::sound});
}

void NotificationDelegate::didReceive(const nlohmann::json& userInfo, const std::function<void()>& completion) const {
  LogHelper::log<NotificationDelegate>({"Clicked notification: " + userInfo.dump()}, LogType::default_);
  client_.opened(userInfo);
  if (completion) completion();
}

}  // namespace talvik

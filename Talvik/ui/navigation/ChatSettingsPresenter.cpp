/*
 * Fills the settings screen with its rows and turns a selected row into a call on the view or the
 * chat client. Restarting and deleting finish later: their success handlers start on the promises
 * queue and move to the main thread before touching the screen. Neither handler captures the
 * presenter, so it may be gone by then.
 */
#include "Talvik/ui/navigation/ChatSettingsPresenter.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/QueueExecutor.hpp"

namespace talvik {

namespace {

struct Row {
  LocalizationKey title;
  const char* iconName;
  ChatSettingsOption option;
};

}  // namespace

void ChatSettingsPresenter::loadOptions() {
  std::vector<Row> rows;
  // With one language the screen gets three rows, with two it gets four, the language row first.
  if (chat_.session->sharedState()->languages().size() >= 2) {
    rows.push_back({LocalizationKey::changeLanguageButton, "icon_language", ChatSettingsOption::changeLanguage});
  }
  rows.push_back({LocalizationKey::startOverButton, "icon_restart", ChatSettingsOption::startOver});
  rows.push_back({LocalizationKey::deleteButton, "icon_trash", ChatSettingsOption::deleteChatLog});
  rows.push_back({LocalizationKey::downloadButton, "icon_download", ChatSettingsOption::downloadChat});
  for (const auto& row : rows) {
    auto view = view_.lock();
    // The view is held weakly, and once it is gone the remaining rows have nowhere to go.
    if (!view) return;
    view->addOption(localizedText(row.title), row.iconName, row.option);
  }
}

void ChatSettingsPresenter::didSelect(ChatSettingsOption option) {
  auto view = view_.lock();
  if (!view) return;
  switch (option) {
    case ChatSettingsOption::changeLanguage: view->showLanguageScreen(); break;
    case ChatSettingsOption::deleteChatLog: view->showDeleteConfirmation(); break;
    case ChatSettingsOption::downloadChat: view->showDownloadFormatPicker(); break;
    case ChatSettingsOption::startOver: startOver(); break;
  }
}

// The conversation restarts in the current language; a failure is logged by
// the client and the screen stays.
void ChatSettingsPresenter::startOver() {
  auto client = chat_.client();
  if (!client) return;
  // The weak pointer keeps a pending restart from holding the screen alive; if the user has left,
  // nothing happens.
  client->restartChat().whenFulfilled(promisesQueue(), [weakView = view_] {
    runOnMain([weakView] {
      if (auto view = weakView.lock()) view->returnToChat();
    });
  });
}

void ChatSettingsPresenter::deleteChatLog() {
  auto client = chat_.client();
  if (!client) return;
  // What is captured is the function that finds the client, not the client found above, so the
  // chat is closed on whichever client exists after the deletion.
  client->deleteChat().whenFulfilled(promisesQueue(), [latest = chat_.client] {
    runOnMain([latest] {
      if (auto running = latest()) running->closePresentedChat();
    });
  });
}

}  // namespace talvik

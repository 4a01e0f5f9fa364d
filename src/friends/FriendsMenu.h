#pragma once
// The menu's friends screen: one scrolling list of the back-end friends (status, challenge,
// remove) and the social-network friends (invite, with its reward), a name filter, and the
// remove confirmation. Rows keep their creation order; hidden rows take no room in the list,
// and only rows inside the viewport are switched on, so a long list costs what a short one does.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Text.h"
#include "platform/services/AccountClient.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/SocialClient.h"
#include "state/FriendsScreen.h"
#include "state/GameSession.h"

namespace rl {

class AccountSession;

namespace menu {
class FriendPictures;
}

// The data of a back-end friend's row.
class AccountFriendRow : public engine::Component {
 public:
  std::string accountId;
  Ref<engine::Image> statusIndicator;
  Ref<engine::Text> statusIndicatorText;
};

// What the screen asks of the services. An empty hook reaches the signed-in managers of the
// session; tests put their own in.
struct FriendsHooks {
  using Fail = std::function<void(const std::string& why)>;
  // Removes a back-end friend; `why` is the back end's error code.
  std::function<void(const std::string& accountId, std::function<void()> ok, Fail fail)> removeFriend;
  // A friend's public record; `why` is the error message.
  std::function<void(const std::string& accountId, std::function<void(const services::UserData&)> ok, Fail fail)>
      readRecord;
  // A friend's round picture; null when it could not be had.
  std::function<void(const std::string& url, std::function<void(engine::TexturePtr)> done)> loadPicture;
  // A social-network game request.
  std::function<void(const std::string& message, const std::vector<std::string>& to,
                     std::function<void(const services::DialogResult&)> done)>
      gameRequest;
  // The daemon pays a sent invitation, once per invited friend.
  std::function<void(const std::string& invitee)> inviteReward;
  // Shows the table selection, ready for a challenge.
  std::function<void()> openTableSelection;
};

// A sent game request pays the invite reward unless it was cancelled or failed.
bool inviteRewardDue(const services::DialogResult& r);

class FriendsMenu : public FriendsScreen {
 public:
  ScreenObject list;               // the rows' parent, the content of the scroll view "FriendsMask"
  engine::Prefab friendTemplate;   // a social-network friend's row
  engine::Prefab friendTemplate2;  // a back-end friend's row
  ScreenObject friendsMenu;        // the friends screen
  ScreenObject mainMenu;           // hidden while the friends screen shows; may be empty
  Ref<engine::InputField> filterInputField;
  Ref<AccountSession> accountSession;
  ScreenObject confirmDialog;
  Ref<engine::Text> confirmDialogText;
  Ref<engine::Button> confirmDialogButton;
  std::vector<ScreenObject> friendsObjects;
  static engine::Ref<FriendsMenu> Install;

  Ref<engine::ScrollRect> scroll;
  Ref<engine::Text> emptyText;  // says why the list is empty
  float rowSpacing = 0.9f;      // world units from one row to the next
  float rowHeight = 0.8f;
  int nameChars =
      0;  // longer names show shortened with an ellipsis (the filter and the remove question use them whole); 0: never
  FriendsHooks hooks;

  FriendsMenu();
  ~FriendsMenu() override;

  // After the scroll view has moved the content this frame.
  int executionOrder() const override { return 100; }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  void addAccountFriends(const std::vector<std::string>& accountIds, const std::vector<std::string>& displayNames,
                         const std::vector<std::string>& socialIds) override;
  void updateName(int i, const std::string& text, const std::string& id) override;
  void updateFriendStatus(int status, const std::string& id) override;
  void showFriends(const std::vector<std::string>& friendsNames, const std::vector<std::string>& friendsIDs,
                   const std::vector<std::string>& friendsAvatars) override;
  void AddSocialFriend(const std::string& name, const std::string& id, const std::string& avatarUrl) override;

  void getFriendImageUrl(const std::string& id, Ref<engine::Image> image, ScreenObject holder);
  void RemoveFriend(const std::string& id, const std::string& name, ScreenObject row);
  void removeFriendRequest(const std::string& id, ScreenObject row);
  void hideFriends();
  void FilterFriends();
  void InviteFriend(const std::string& id);
  void ChallengeFriend(const std::string& id);
  void loadImage(const std::string& url, Ref<engine::Image> image);
  void scrollToTop();

  // The rows shown in the list (named and not filtered out or removed), in order.
  std::vector<engine::GameObject*> shownRows() const;
  // Rows whose drawing is switched on this frame (inside the viewport).
  int drawnRows() const { return drawnRows_; }

 private:
  FriendsHooks resolved();
  void placePicture(engine::GameObject& row, const std::string& key, const std::string& name);
  void layoutRows();
  void showScreen();

  std::unique_ptr<services::HttpTransport> http_;
  std::unique_ptr<menu::FriendPictures> pictures_;
  engine::Engine::PumpId pumpId_ = 0;
  int drawnRows_ = 0;
  int lastShown_ = -1;
};

}  // namespace rl

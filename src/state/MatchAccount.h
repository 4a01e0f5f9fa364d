#pragma once
// What the table asks of the signed-in account while a frame runs. The account layer
// implements it; the table reaches it through the game session.

namespace rl {

class MatchAccount {
 public:
  virtual ~MatchAccount() = default;
  // Reads the balance again from the daemon, which holds the stakes and pays the prize.
  virtual void refreshCoins() = 0;
  // The room may drop the player at once when the app goes to the background.
  virtual void clearRoomBackgroundTimeout() = 0;
  // Leaves the frame's room; the player owns no room afterwards.
  virtual void leaveMatchRoom() = 0;
  virtual bool signedInWithFacebook() const = 0;
};

}  // namespace rl

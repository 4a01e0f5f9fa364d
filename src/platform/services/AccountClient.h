#pragma once
// The game's client of the account back end. Every request takes a success and a failure handler;
// both run from the transport's poll(), never from inside the call. The session ticket of the
// last sign-in is kept in memory only and sent with every later request.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/services/HttpTransport.h"
#include "platform/services/ServiceError.h"

namespace rl::services {

struct SignInResult {
  std::string accountId;
  bool newlyCreated = false;
};

struct RoomTicket {
  std::string token;
  std::vector<std::uint16_t> roomPorts;  // the room hosts to enter through; empty from an older daemon
  std::vector<std::uint16_t> chatPorts;  // the same for the chat hosts
};

struct FriendInfo {
  std::string accountId;
  std::string displayName;
  std::string socialUserId;  // empty unless the friend signs in through the social network
};

using UserData = std::map<std::string, std::string>;  // key -> text value

// The coin ledger's answer: the balance the daemon holds after the request.
struct CoinReply {
  long long balance = 0, amount = 0;
  bool replayed = false;  // the request id had been applied before: its first answer
  std::string owned;      // a purchase: the owned list after it
};

// What the ledger pays for (the daemon knows how much).
enum class CoinReward { Advert, Gift, Share, Invite };

class AccountClient {
 public:
  using Done = std::function<void()>;
  // `baseUrl` like "https://host:7350", no trailing slash.
  AccountClient(HttpTransport& http, std::string baseUrl);
  // Moving or destroying a client drops the replies of its requests still in flight.
  AccountClient(AccountClient&&) = default;
  AccountClient(const AccountClient&) = delete;
  AccountClient& operator=(const AccountClient&) = delete;

  void loginWithCustomId(const std::string& customId, bool createAccount, std::function<void(const SignInResult&)> ok,
                         FailureHandler fail);
  void loginWithEmail(const std::string& email, const std::string& password,
                      std::function<void(const SignInResult&)> ok, FailureHandler fail);
  // Fails with code and message "EmailAddressNotAvailable" when the address is taken.
  void registerEmail(const std::string& email, const std::string& password, std::function<void(const SignInResult&)> ok,
                     FailureHandler fail);
  void loginWithSocial(const std::string& accessToken, bool createAccount, std::function<void(const SignInResult&)> ok,
                       FailureHandler fail);
  void sendRecoveryEmail(const std::string& email, Done ok, FailureHandler fail);

  // The rest need a signed-in session.
  void updateDisplayName(const std::string& name, Done ok, FailureHandler fail);
  // Writes whole values for the given keys; the record's other keys stay as they are.
  void updateUserData(const UserData& values, bool isPublic, Done ok, FailureHandler fail);
  // The record of `accountId` (empty: one's own); another account shows its public keys only.
  void getUserData(const std::string& accountId, std::function<void(const UserData&)> ok, FailureHandler fail);
  void getFriends(bool includeSocialFriends, std::function<void(const std::vector<FriendInfo>&)> ok,
                  FailureHandler fail);
  void addFriend(const std::string& accountId, Done ok, FailureHandler fail);
  void removeFriend(const std::string& accountId, Done ok, FailureHandler fail);
  // A short-lived token for the room and chat services.
  void getRoomToken(const std::string& appId, std::function<void(const std::string&)> ok, FailureHandler fail);
  // The same, with the room hosts the daemon hands out beside it.
  void getRoomTicket(const std::string& appId, std::function<void(const RoomTicket&)> ok, FailureHandler fail);

  // The coin ledger. `requestId` (newRequestId(), once per action) goes with every attempt: a
  // request the transport lost is sent again with it, up to twice, and applies once.
  void coinBalance(std::function<void(const CoinReply&)> ok, FailureHandler fail);
  // Priced by the daemon from its catalogue; `cue` false: a chat pack.
  void buyItem(bool cue, int index, const std::string& requestId, std::function<void(const CoinReply&)> ok,
               FailureHandler fail);
  // `invitee` only for an invite reward.
  void claimCoins(CoinReward reward, const std::string& requestId, const std::string& invitee,
                  std::function<void(const CoinReply&)> ok, FailureHandler fail);
  static std::string newRequestId();

  bool signedIn() const { return !ticket_.empty(); }
  // The chat hosts named with the latest room token (empty before one, or from an older daemon).
  const std::vector<std::uint16_t>& chatPorts() const { return chatPorts_; }
  const std::string& accountId() const { return accountId_; }
  void signOut();

 private:
  void signIn(const char* path, const nlohmann::json& body, std::function<void(const SignInResult&)> ok,
              FailureHandler fail);
  // Posts `body`; without a session it fails (from poll) before anything is sent.
  void authed(const char* path, const nlohmann::json& body, std::function<void(const nlohmann::json&)> ok,
              FailureHandler fail);

  void coinCall(const char* path, const nlohmann::json& body, int retries, std::function<void(const CoinReply&)> ok,
                FailureHandler fail);

  HttpTransport& http_;
  std::string base_;
  std::string ticket_, accountId_;
  std::vector<std::uint16_t> chatPorts_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();  // replies after destruction are dropped
};

}  // namespace rl::services

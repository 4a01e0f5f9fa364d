#pragma once
// HTTP paths and limits shared by the daemon and the game's clients.
// Every request and reply body is JSON. Replies: 200 with the result object, or
// 4xx/5xx with {"error": <code>, "message": <text>}.

#include <cstddef>

namespace rl::wire::http {

inline constexpr std::size_t kMaxBody = 64 * 1024;       // request body bytes
inline constexpr std::size_t kMaxDataValue = 10 * 1024;  // one record value
inline constexpr std::size_t kMaxDataKeys = 64;          // keys in one record
inline constexpr std::size_t kMaxKey = 64;

// Account back end; all but the sign-ins and recovery need "Authorization: Bearer <session ticket>".
inline constexpr const char* kLoginCustom = "/account/login/custom";     // {customId, createAccount}
inline constexpr const char* kLoginEmail = "/account/login/email";       // {email, password}
inline constexpr const char* kRegisterEmail = "/account/register";       // {email, password}
inline constexpr const char* kLoginSocial = "/account/login/social";     // {accessToken, createAccount}
inline constexpr const char* kRecovery = "/account/recovery";            // {email}
inline constexpr const char* kDisplayName = "/account/display-name";     // {displayName}
inline constexpr const char* kUpdateData = "/account/data/update";       // {data: {key: text}, permission}
inline constexpr const char* kGetData = "/account/data/get";             // {accountId}
inline constexpr const char* kFriends = "/account/friends/list";         // {includeSocialFriends}
inline constexpr const char* kAddFriend = "/account/friends/add";        // {accountId}
inline constexpr const char* kRemoveFriend = "/account/friends/remove";  // {accountId}
inline constexpr const char* kRoomToken = "/account/room-token";         // {appId}

// The coin ledger: the daemon holds the balance. Every coin-moving request carries a `requestId`
// the client picks once per action and sends again with each retry of it; the same id again
// returns the first result. Replies: {balance, amount, replayed} (a purchase adds price and owned).
inline constexpr const char* kCoinsBalance = "/account/coins/balance";    // {}
inline constexpr const char* kCoinsPurchase = "/account/coins/purchase";  // {requestId, kind: cue|chat, index}
inline constexpr const char* kCoinsAdvert = "/account/coins/advert";      // {requestId}
inline constexpr const char* kCoinsGift = "/account/coins/gift";          // {requestId}
inline constexpr const char* kCoinsShare = "/account/coins/share";        // {requestId}
inline constexpr const char* kCoinsInvite = "/account/coins/invite";      // {requestId, invitee?}

// Remote configuration: GET, no ticket. {"source": "remote", "entries": {name: json text}}
inline constexpr const char* kRemoteConfig = "/config";

// Social stand-in. Log-in: POST {userId, password, permissions}; graph: GET kGraph + path with
// "Authorization: Bearer <access token>"; game requests and shares: POST with the same header.
inline constexpr const char* kSocialLogin = "/social/login";
inline constexpr const char* kGraph = "/social/graph/";
inline constexpr const char* kGameRequest = "/social/apprequests";
inline constexpr const char* kShareLink = "/social/share";

// Static files (pictures, icons).
inline constexpr const char* kFiles = "/files/";

}  // namespace rl::wire::http

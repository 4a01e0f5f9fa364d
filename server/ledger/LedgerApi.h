#pragma once
// HTTP paths of the coin ledger. All POST with "Authorization: Bearer <session ticket>"; every
// coin-moving request carries a `requestId` the client picks (the same one again returns the
// first result). Replies: {balance, amount, replayed} (a purchase adds price and owned).
// They join the paths the game shares (wire/HttpApi.h) when the game moves to them.

namespace rl::server::ledger_api {

inline constexpr const char* kBalance = "/account/coins/balance";    // {}
inline constexpr const char* kPurchase = "/account/coins/purchase";  // {requestId, kind: cue|chat, index}
inline constexpr const char* kAdvert = "/account/coins/advert";      // {requestId}
inline constexpr const char* kGift = "/account/coins/gift";          // {requestId}
inline constexpr const char* kInvite = "/account/coins/invite";      // {requestId, invitee?}

}  // namespace rl::server::ledger_api

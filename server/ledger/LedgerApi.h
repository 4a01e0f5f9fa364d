#pragma once
// HTTP paths of the coin ledger: the game's own (wire/HttpApi.h), so the two never drift apart.

#include "platform/services/wire/HttpApi.h"

namespace rl::server::ledger_api {

inline constexpr const char* kBalance = wire::http::kCoinsBalance;
inline constexpr const char* kPurchase = wire::http::kCoinsPurchase;
inline constexpr const char* kAdvert = wire::http::kCoinsAdvert;
inline constexpr const char* kGift = wire::http::kCoinsGift;
inline constexpr const char* kShare = wire::http::kCoinsShare;
inline constexpr const char* kInvite = wire::http::kCoinsInvite;

}  // namespace rl::server::ledger_api

#pragma once
// Messages of the chat service over ENet (one reliable channel).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rl::wire {

inline constexpr std::uint8_t kChatChannel = 0;
inline constexpr std::size_t kMaxChatText = 2048;

enum class ChatOp : std::uint8_t {
  // client -> daemon
  Auth = 1,           // version, username, token
  Subscribe = 2,      // names (channels)
  Publish = 3,        // channel, text
  SetStatus = 4,      // status
  AddFriends = 5,     // names (account ids)
  RemoveFriends = 6,  // names
  SendPrivate = 7,    // user (target), text
  // daemon -> client
  AuthOk = 101,          // user (own account id)
  AuthFailed = 102,      // text
  Subscribed = 103,      // names
  StatusUpdate = 104,    // user, status
  PrivateMessage = 105,  // user (sender), text
  ChannelMessage = 106,  // channel, user (sender), text
  Error = 107            // failedOp, text
};

// Status values the game uses; others pass through unchanged.
inline constexpr std::int32_t kStatusOffline = 0;
inline constexpr std::int32_t kStatusOnline = 2;

struct ChatMessage {
  ChatOp op = ChatOp::Subscribe;
  std::string version, username, token;
  std::string user, channel, text;
  std::int32_t status = 0;
  ChatOp failedOp = ChatOp::Subscribe;
  std::vector<std::string> names;
};

std::vector<std::uint8_t> encode(const ChatMessage& m);
std::optional<ChatMessage> decodeChat(const std::uint8_t* data, std::size_t size);

}  // namespace rl::wire

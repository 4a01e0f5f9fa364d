#pragma once
// The game's client of the chat service: channels, online status, watched friends and private
// messages. Every notification runs from poll() (the engine pumps it once per frame); no threads.
// Do not destroy the client from inside one of its handlers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/wire/ChatProtocol.h"

namespace rl::services {

namespace detail {
class EnetLink;
}

struct ChatCallbacks {
  std::function<void()> connected;
  std::function<void(const std::string& cause)> disconnected;
  std::function<void(const std::vector<std::string>& channels)> subscribed;
  std::function<void(const std::string& user, int status)> statusUpdate;
  std::function<void(const std::string& sender, const std::string& text)> privateMessage;  // sender as authenticated
  std::function<void(const std::string& channel, const std::string& sender, const std::string& text)> channelMessage;
  std::function<void(const std::string& message)> operationFailed;
};

class ChatClient {
 public:
  explicit ChatClient(ChatCallbacks callbacks);
  ~ChatClient();

  // The same custom authentication as the room service.
  void connect(const std::string& host, std::uint16_t port, const std::string& username, const std::string& token,
               const std::string& clientVersion);
  // The same, entering through one of `entryPorts` picked at random (the chat hosts the daemon
  // hands out with the token). The list is trusted only when it starts with `port`, the daemon's
  // first host: otherwise it describes another address mapping than ours and `port` is used.
  void connect(const std::string& host, std::uint16_t port, const std::vector<std::uint16_t>& entryPorts,
               const std::string& username, const std::string& token, const std::string& clientVersion);
  std::uint16_t port() const { return port_; }  // the one last connected to
  void disconnect();
  void poll();

  void subscribe(const std::vector<std::string>& channels);
  void publish(const std::string& channel, const std::string& text);
  void setOnlineStatus(int status);  // 2 online; watchers see 0 once the connection ends
  // The service answers each added user with a status update soon after (0 when not connected).
  void addFriends(const std::vector<std::string>& userIds);
  void removeFriends(const std::vector<std::string>& userIds);
  void sendPrivateMessage(const std::string& target, const std::string& text);

  bool connected() const { return authed_; }
  const std::string& userId() const { return userId_; }

 private:
  void send(const wire::ChatMessage& m);
  bool ready(const char* what);
  void onReceive(const std::uint8_t* data, std::size_t size);

  ChatCallbacks cb_;
  std::unique_ptr<detail::EnetLink> link_;
  std::string username_, token_, version_, userId_;
  bool authed_ = false;
  std::uint16_t port_ = 0;
  std::vector<std::string> pendingFailures_;
};

}  // namespace rl::services

#pragma once
// One client connection over ENet, serviced from poll() without waiting. Internal to the room
// and chat clients; ENet's headers stay inside the .cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rl::services::detail {

class EnetLink {
 public:
  struct Handlers {
    std::function<void()> connected;
    std::function<void(const std::uint8_t*, std::size_t)> received;
    std::function<void(const std::string& cause)> disconnected;
  };
  explicit EnetLink(Handlers h);
  ~EnetLink();
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  // Starts connecting; the outcome arrives through the handlers from poll().
  void connect(const std::string& host, std::uint16_t port);
  void send(const std::vector<std::uint8_t>& bytes);  // reliable, channel 0, in order
  void flush();
  void poll();
  // Graceful: `disconnected` fires once the daemon has acknowledged (or the peer timed out).
  void disconnect(const std::string& cause);
  // Drops the connection at once, as a network that went away would: the daemon gets a bare
  // disconnect it does not wait on; `disconnected("ConnectionLost")` fires from the next poll().
  void cut();
  bool connected() const { return state_ == State::Connected; }
  // Connected with reliable data not yet acknowledged by the other side, or not yet sent.
  bool delivering() const;
  bool idle() const { return state_ == State::Idle; }
  // How long a link may hear nothing before it gives up (wire::kLinkSilenceMs unless set; 0: that
  // default). Takes effect at the next connect.
  void setSilenceLimit(std::uint32_t ms);

 private:
  enum class State { Idle, Connecting, Connected, Closing };
  void drop(const std::string& cause);
  bool fellSilent();
  Handlers h_;
  void* host_ = nullptr;
  void* peer_ = nullptr;
  State state_ = State::Idle;
  std::string closingCause_;
  std::string pendingFailure_;  // a failure found before any traffic, reported from poll()
  std::uint32_t silenceLimitMs_;
  // In ENet's clock: when the link last heard the daemon, or began listening again.
  std::uint32_t heardAt_ = 0, lastPollAt_ = 0, lastReceiveSeen_ = 0;
};

// The port to enter through: one of `entryPorts` picked at random when that list is the hosts
// handed out for `port` (it starts with it), so users spread over them; otherwise `port`.
std::uint16_t pickEntryPort(std::uint16_t port, const std::vector<std::uint16_t>& entryPorts);

}  // namespace rl::services::detail

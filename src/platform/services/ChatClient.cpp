/*
 * Turns chat calls into wire messages over one ENet link and incoming packets into callbacks.
 * connect() only stores the credentials and starts the link; once the link is up, its handler
 * sends them as an Auth message, and the AuthOk reply sets authed_, which the other requests need.
 * Incoming packets, the end of the link and refused requests are all reported from poll(), so
 * nothing moves unless it is pumped.
 */
#include "platform/services/ChatClient.h"

#include "platform/services/EnetLink.h"

namespace rl::services {

using wire::ChatMessage;
using wire::ChatOp;

ChatClient::ChatClient(ChatCallbacks callbacks) : cb_(std::move(callbacks)) {
  link_ = std::make_unique<detail::EnetLink>(
      detail::EnetLink::Handlers{[this] {
                                   ChatMessage m;
                                   m.op = ChatOp::Auth;
                                   m.version = version_;
                                   m.username = username_;
                                   m.token = token_;
                                   send(m);
                                 },
                                 [this](const std::uint8_t* d, std::size_t n) { onReceive(d, n); },
                                 [this](const std::string& cause) {
                                   authed_ = false;
                                   // Both fields are reset before the callback runs, so a handler
                                   // that calls connect() again from there keeps the new token it
                                   // passes. The token serves one connection; the next connect()
                                   // must bring its own.
                                   token_.clear();
                                   if (cb_.disconnected) cb_.disconnected(cause);
                                 }});
}

// Defined here because the unique_ptr needs the complete EnetLink, which the header only declares.
// Destroying the link calls no handler, so `disconnected` does not fire.
ChatClient::~ChatClient() = default;

void ChatClient::connect(const std::string& host, std::uint16_t port, const std::string& username,
                         const std::string& token, const std::string& clientVersion) {
  username_ = username;
  token_ = token;
  version_ = clientVersion;
  port_ = port;
  link_->connect(host, port);
}

void ChatClient::connect(const std::string& host, std::uint16_t port, const std::vector<std::uint16_t>& entryPorts,
                         const std::string& username, const std::string& token, const std::string& clientVersion) {
  // With port 7000, the list {7000, 7001, 7002} gives one of the three, while {9000, 9001} or an
  // empty list gives 7000. port() then returns the picked one.
  connect(host, detail::pickEntryPort(port, entryPorts), username, token, clientVersion);
}

void ChatClient::disconnect() { link_->disconnect("DisconnectByClient"); }

void ChatClient::send(const ChatMessage& m) { link_->send(wire::encode(m)); }

bool ChatClient::ready(const char* what) {
  if (authed_) return true;
  // A request made before AuthOk is refused, not kept for later: the caller must repeat it after
  // `connected`. The failure waits for poll() so that no handler runs inside the caller's own
  // call.
  pendingFailures_.push_back(std::string(what) + ": not connected");
  return false;
}

void ChatClient::poll() {
  // The list is moved out first because a handler may issue another request and append to
  // pendingFailures_ during the loop; that failure is reported by the next poll().
  auto failures = std::move(pendingFailures_);
  pendingFailures_.clear();
  for (const auto& f : failures)
    if (cb_.operationFailed) cb_.operationFailed(f);
  link_->poll();
}

void ChatClient::subscribe(const std::vector<std::string>& channels) {
  if (!ready("subscribe")) return;
  ChatMessage m;
  m.op = ChatOp::Subscribe;
  m.names = channels;
  send(m);
}

void ChatClient::publish(const std::string& channel, const std::string& text) {
  if (!ready("publish")) return;
  ChatMessage m;
  m.op = ChatOp::Publish;
  m.channel = channel;
  m.text = text;
  send(m);
}

void ChatClient::setOnlineStatus(int status) {
  if (!ready("set online status")) return;
  ChatMessage m;
  m.op = ChatOp::SetStatus;
  m.status = status;
  send(m);
}

void ChatClient::addFriends(const std::vector<std::string>& userIds) {
  if (!ready("add friends")) return;
  ChatMessage m;
  m.op = ChatOp::AddFriends;
  m.names = userIds;
  send(m);
}

void ChatClient::removeFriends(const std::vector<std::string>& userIds) {
  if (!ready("remove friends")) return;
  ChatMessage m;
  m.op = ChatOp::RemoveFriends;
  m.names = userIds;
  send(m);
}

void ChatClient::sendPrivateMessage(const std::string& target, const std::string& text) {
  if (!ready("send private message")) return;
  ChatMessage m;
  m.op = ChatOp::SendPrivate;
  m.user = target;
  m.text = text;
  send(m);
}

void ChatClient::onReceive(const std::uint8_t* data, std::size_t size) {
  auto m = wire::decodeChat(data, size);
  // A packet that does not decode is dropped and the connection stays up.
  if (!m) return;
  switch (m->op) {
    case ChatOp::AuthOk:
      authed_ = true;
      userId_ = m->user;
      if (cb_.connected) cb_.connected();
      break;
    case ChatOp::AuthFailed:
      // authed_ is still false here, so `connected` never fires for this attempt. The service's
      // text, or the default when it is empty, becomes the cause given to `disconnected` once the
      // link has closed.
      link_->disconnect(m->text.empty() ? "InvalidAuthentication" : m->text);
      break;
    case ChatOp::Subscribed:
      if (cb_.subscribed) cb_.subscribed(m->names);
      break;
    case ChatOp::StatusUpdate:
      if (cb_.statusUpdate) cb_.statusUpdate(m->user, m->status);
      break;
    case ChatOp::PrivateMessage:
      if (cb_.privateMessage) cb_.privateMessage(m->user, m->text);
      break;
    case ChatOp::ChannelMessage:
      if (cb_.channelMessage) cb_.channelMessage(m->channel, m->user, m->text);
      break;
    case ChatOp::Error:
      if (cb_.operationFailed) cb_.operationFailed(m->text);
      break;
    default:
      break;
  }
}

}  // namespace rl::services

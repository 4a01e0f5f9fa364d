#include "server/social/SocialStandIn.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "platform/services/wire/HttpApi.h"
#include "server/common/Http.h"

namespace rl::server {

namespace api = rl::wire::http;
using nlohmann::json;

namespace {
// Permissions asked for at sign-in but not listed here are left out of the grant without an error.
const char* const kGrantable[] = {"public_profile", "email", "user_friends"};

struct Field {
  std::string name;
  int width = 50, height = 50;
};

// "id,name,picture.width(100).height(100)": commas inside parentheses do not split.
std::vector<Field> parseFields(const std::string& list) {
  // The example above gives three fields: id and name with the default 50 by 50, and picture with
  // 100 by 100.
  std::vector<Field> out;
  std::string cur;
  int depth = 0;
  auto flush = [&] {
    // Empty pieces are skipped, so "id,,name" gives two fields.
    if (cur.empty()) return;
    Field f;
    auto dot = cur.find('.');
    f.name = cur.substr(0, dot);
    // Each round takes the text between one dot and the next as a modifier. For "width(100)" open
    // is 5 and close is 9, so the three characters from 6 are the number.
    while (dot != std::string::npos) {
      auto next = cur.find('.', dot + 1);
      std::string mod = cur.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
      auto open = mod.find('('), close = mod.find(')');
      // Needs at least one character between the parentheses: "width()" is ignored and the default
      // stays.
      if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        int v = 0;
        try {
          v = std::stoi(mod.substr(open + 1, close - open - 1));
        } catch (...) {
          // Text that is no number, or one too large for int, becomes 0 and is then raised to 1 by
          // the clamp.
          v = 0;
        }
        v = std::clamp(v, 1, 2048);
        // Compares all the text before the parenthesis, so only the exact names count; other
        // modifiers are dropped.
        if (mod.compare(0, open, "width") == 0) f.width = v;
        if (mod.compare(0, open, "height") == 0) f.height = v;
      }
      dot = next;
    }
    out.push_back(f);
    cur.clear();
  };
  for (char c : list) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0)
      flush();
    else
      cur += c;
  }
  // The last field has no comma after it to trigger the flush.
  flush();
  return out;
}
}  // namespace

SocialStandIn::SocialStandIn(const Settings& settings, const TokenSigner& signer, SocialDirectory& directory)
    : settings_(settings), signer_(signer), dir_(directory) {}

// A full web address in the seed is returned as it is. Otherwise the path is put under the files
// route of the configured public URL or, without one, of the host the client itself used to get
// here.
std::string SocialStandIn::pictureUrl(const SocialUser& u, const HttpRequest& req) const {
  if (u.picture.rfind("http://", 0) == 0 || u.picture.rfind("https://", 0) == 0) return u.picture;
  std::string base = settings_.publicUrl;
  if (base.empty()) {
    std::string host = req.header("host");
    // The Host header comes from the client and ends up in a URL, so only characters of a host
    // name, port or bracketed IPv6 address are taken: "localhost:8080" passes, "a/b" falls back to
    // the configured base.
    bool plain = !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    bool tls = !settings_.tlsCert.empty() && !settings_.tlsKey.empty();
    base = plain ? std::string(tls ? "https://" : "http://") + host : settings_.httpBaseUrl();
  }
  return base + api::kFiles + (u.picture.empty() ? "pictures/default.png" : u.picture);
}

std::string SocialStandIn::caller(const HttpRequest& req) const {
  auto id = signer_.verify(bearerToken(req), TokenKind::Social);
  if (!id) throw HttpError{401, "InvalidAccessToken", "the access token is invalid or expired"};
  return *id;
}

// The handlers keep `this`, so this object must outlive the server's use of them.
void SocialStandIn::registerRoutes(HttpServer& server) {
  // A seeded password is an Argon2id hash: checked on the password workers, as e-mail sign-ins are.
  server.postJson(
      api::kSocialLogin,
      [this](const HttpRequest&, const json& body) {
        std::string userId = stringField(body, "userId", 1, 128);
        std::string password = optionalString(body, "password", 256);
        auto user = dir_.user(userId);
        // Guards the steps below: an unknown user leaves it false and `user` is not dereferenced.
        // The clear-text branch compares lengths first because sodium_memcmp reads the same number
        // of bytes from both.
        bool ok = user.has_value();
        // A hash as the add-user command writes it; anything else was written by hand in clear.
        if (ok && user->password.rfind("$argon2id$", 0) == 0)
          ok = verifyPassword(user->password, password);
        else if (ok && !user->password.empty())
          ok = password.size() == user->password.size() &&
               sodium_memcmp(password.data(), user->password.data(), password.size()) == 0;
        // One answer for both cases, so its text does not tell whether the id exists.
        if (!ok) throw HttpError{401, "InvalidCredentials", "unknown user or wrong password"};
        json granted = json::array();
        if (auto p = body.find("permissions"); p != body.end() && p->is_array())
          for (const auto& want : *p)
            for (const char* g : kGrantable)
              if (want.is_string() && want == g) granted.push_back(g);
        return json{{"accessToken",
                     {{"userId", user->id},
                      {"tokenString", signer_.issue(TokenKind::Social, user->id, settings_.socialTokenTtlSeconds)},
                      {"permissions", granted},
                      {"expiresIn", settings_.socialTokenTtlSeconds}}}};
      },
      Pool::Password);

  // Shared by the profile and friends routes. The user is looked up again because a token can
  // outlive its entry in the seed.
  auto graph = [this](const std::string& me, bool friendsEdge, const HttpRequest& req) {
    auto user = dir_.user(me);
    if (!user) throw HttpError{401, "InvalidAccessToken", "the user no longer exists"};
    auto fields = parseFields(req.param("fields"));
    auto describe = [&](const SocialUser& u) {
      json o{{"id", u.id}};
      // The id is present already, so asking for it adds nothing. Picture width and height only
      // echo the request; the URL does not depend on them.
      for (const auto& f : fields) {
        if (f.name == "name")
          o["name"] = u.name;
        else if (f.name == "first_name")
          o["first_name"] = u.firstName;
        else if (f.name == "picture")
          o["picture"] = {{"data",
                           {{"url", pictureUrl(u, req)},
                            {"width", f.width},
                            {"height", f.height},
                            {"is_silhouette", u.picture.empty()}}}};
        else if (f.name != "id")
          throw HttpError{400, "UnknownField", "unknown field: " + loggable(f.name)};
      }
      return o;
    };
    if (!friendsEdge) return describe(*user);
    std::size_t limit = 25;
    if (req.hasParam("limit")) {
      try {
        // A limit of 0 becomes 1 and 9000 becomes 5000; text that is no number is refused.
        limit = std::clamp<std::size_t>(std::stoul(req.param("limit")), 1, 5000);
      } catch (...) {
        throw HttpError{400, "InvalidParameter", "\"limit\" must be a number"};
      }
    }
    json data = json::array();
    auto fs = dir_.friendsOf(me);
    for (const auto& f : fs)
      if (data.size() < limit) data.push_back(describe(f));
    // The count covers all friends, not just those returned: 40 friends at the default limit give
    // 25 entries and a total_count of 40.
    return json{{"data", data}, {"summary", {{"total_count", fs.size()}}}};
  };
  // `graph` is captured by copy, as the local one is gone once registerRoutes returns.
  server.getJson(std::string(api::kGraph) + "me",
                 [this, graph](const HttpRequest& req, const json&) { return graph(caller(req), false, req); });
  server.getJson(std::string(api::kGraph) + "me/friends",
                 [this, graph](const HttpRequest& req, const json&) { return graph(caller(req), true, req); });

  server.postJson(api::kGameRequest, [this](const HttpRequest& req, const json& body) {
    std::string me = caller(req);
    // Called for its check alone; the text is not used further.
    stringField(body, "message", 1, 1024);
    auto to = body.find("to");
    if (to == body.end() || !to->is_array() || to->empty() || to->size() > 50)
      throw HttpError{400, "InvalidParameter", "\"to\" must list 1 to 50 user ids"};
    // One recipient who is not a friend refuses the whole request.
    for (const auto& r : *to)
      if (!r.is_string() || !dir_.areFriends(me, r.get<std::string>()))
        throw HttpError{400, "InvalidRecipient", "a recipient is not a friend of the sender"};
    // The reply is all that happens: the request gets a random id, and nothing is stored or passed
    // to the recipients here.
    return json{{"request", randomHex(8)}, {"to", *to}};
  });

  server.postJson(api::kShareLink, [this](const HttpRequest& req, const json& body) {
    std::string me = caller(req);
    std::string link = stringField(body, "link", 1, 2048);
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0)
      throw HttpError{400, "InvalidParameter", "\"link\" must be a web address"};
    // The link is checked but not kept; the post id is the sender's id, an underscore and a random
    // part.
    return json{{"postId", me + "_" + randomHex(8)}};
  });
}

}  // namespace rl::server

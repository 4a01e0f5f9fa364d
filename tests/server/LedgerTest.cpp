// The coin ledger: its HTTP requests, the record's "Coins", escrow of frames' stakes, and what
// survives a daemon's restart, against the real daemon on both stores.

#include <atomic>
#include <thread>

#include "TestDaemon.h"
#include "catalogue/ShopCatalogue.h"
#include "server/common/Crypto.h"
#include "server/ledger/Catalogue.h"
#include "server/ledger/Escrow.h"
#include "server/store/SqlStore.h"
#include "state/StaticStrings.h"

namespace rl::test {
namespace {

using namespace std::chrono_literals;
using server::CoinCredit;

// Runs each test against a daemon on the store named by the parameter. Players act through HTTP
// with a ticket, while grants and frames' stakes go straight to the daemon's own store and escrow,
// so a test can set up balances and then check that both views agree.
class Ledger : public StoreTest {
 protected:
  // The values tie in with the tests below: the 1 s grace is outlasted by a 1.5 s sleep in the
  // restart test, and 300 is the amount the gift test expects to be paid.
  void tweak(server::Settings& s) override {
    s.ledgerEscrowGraceSeconds = 1;
    s.ledgerStartingCoins = 0;  // every balance here starts at 0; the starting coins have their own test
    s.remoteConfig = {{"FreeCoin", {{"Android", {{"IsOpen", true}, {"Number", 300}}}}}};
  }
  // Goes through d on each call instead of keeping a reference, because some tests restart the
  // daemon and go on using the store afterwards.
  server::Store& store() { return d->daemon().store(); }
  server::Escrow& escrow() { return d->daemon().escrow(); }
  // Asks the ledger, not the record. A reply without a balance gives -1, which can't be mistaken
  // for an empty account's 0.
  std::int64_t balance(const std::string& ticket) {
    auto r = d->post("/account/coins/balance", json::object(), ticket);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("balance", std::int64_t{-1});
  }
  // Reads the copy of the balance kept in the player's record, as text. The account must already
  // have a "Coins" entry: a missing one is a JSON null, and turning that into a string throws.
  std::string recordCoins(const std::string& ticket) {
    return d->post("/account/data/get", json::object(), ticket).body["data"]["Coins"]["value"];
  }
  // Each grant gets a random reference, so several grants to one account stay separate entries.
  // The reason is an operator's, with no client request behind it.
  void grant(const std::string& account, std::int64_t coins) {
    store().creditCoins({account, server::coin_reason::Grant, "grant:" + server::randomHex(6), "", coins, {}, false});
  }
};

// Covers an advert reward and a purchase, each sent twice under one id. The repeat must carry the
// first answer's figures and be marked as replayed.
TEST_P(Ledger, ARetriedRequestAppliesOnceAndAnswersAsTheFirstTime) {
  auto [id, ticket] = d->guest("retry");
  auto first = d->post("/account/coins/advert", {{"requestId", "ad-1"}}, ticket);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["balance"], 50);
  EXPECT_FALSE(first.body["replayed"].get<bool>());
  auto again = d->post("/account/coins/advert", {{"requestId", "ad-1"}}, ticket);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["balance"], 50);
  EXPECT_EQ(again.body["amount"], 50);
  EXPECT_TRUE(again.body["replayed"].get<bool>());

  grant(id, 1000);
  auto buy = d->post("/account/coins/purchase", {{"requestId", "buy-1"}, {"kind", "cue"}, {"index", 2}}, ticket);
  ASSERT_EQ(buy.status, 200) << buy.body.dump();
  // By now the account owns cue 2, so the repeated id has to be recognised before ownership is
  // looked at; otherwise the retry would be answered 409.
  auto rebuy = d->post("/account/coins/purchase", {{"requestId", "buy-1"}, {"kind", "cue"}, {"index", 2}}, ticket);
  ASSERT_EQ(rebuy.status, 200) << "a retried purchase is not refused as owned";
  EXPECT_TRUE(rebuy.body["replayed"].get<bool>());
  EXPECT_EQ(rebuy.body["balance"], buy.body["balance"]);
  // 50 from the advert plus 1000 granted, less 500 for the cue taken once. A second charge would
  // leave 50.
  EXPECT_EQ(balance(ticket), 1050 - 500);

  // The same id for something else is a client's mistake, not a replay.
  auto other = d->post("/account/coins/purchase", {{"requestId", "ad-1"}, {"kind", "chat"}, {"index", 0}}, ticket);
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(other.body["error"], "RequestIdReused");
  EXPECT_EQ(balance(ticket), 550);
  // Ids that are refused as malformed: empty, with a space, with a colon, and with a letter
  // outside ASCII. The store's own references, such as "grant:...", contain a colon, so a client's
  // id can't look like one of them.
  for (const char* bad : {"", "has space", "x:y", "\xc3\xa9"}) {
    auto r = d->post("/account/coins/advert", {{"requestId", bad}}, ticket);
    EXPECT_EQ(r.status, 400) << bad;
  }
}

// Follows one balance through the test: 300 granted, 250 spent on cue 1, then 50 left while eight
// bad purchases are tried, then 50 more to buy a chat pack for exactly 100.
TEST_P(Ledger, PurchasesChargeTheCataloguePriceOnceAndNeverBelowZero) {
  auto [id, ticket] = d->guest("buyer");
  grant(id, 300);
  // Seeds the owned list with the starter cue, so the purchase below has a list to append to and
  // index 0 counts as owned.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Cues", "'0'"}}}}, ticket).status, 200);

  // The price a client claims changes nothing.
  auto oak =
      d->post("/account/coins/purchase", {{"requestId", "oak"}, {"kind", "cue"}, {"index", 1}, {"price", 1}}, ticket);
  ASSERT_EQ(oak.status, 200) << oak.body.dump();
  // The catalogue's 250 is charged although the request said 1, which leaves 300 - 250 = 50.
  EXPECT_EQ(oak.body["price"], 250);
  EXPECT_EQ(oak.body["balance"], 50);
  EXPECT_EQ(oak.body["owned"], "'0';'1'");
  EXPECT_EQ(recordCoins(ticket), "50") << "the record's Coins is the ledger's balance";

  // Each row is tried with 50 coins in hand and cues 0 and 1 owned. Owned or unaffordable items
  // give 409, an index outside the catalogue gives 404, and an unknown kind or a missing requestId
  // gives 400. The chat row claims a price of 0 and is still measured against the catalogue.
  struct Case {
    json body;
    int status;
    const char* error;
  } cases[] = {
      {{{"requestId", "oak-2"}, {"kind", "cue"}, {"index", 1}}, 409, "AlreadyOwned"},
      {{{"requestId", "starter"}, {"kind", "cue"}, {"index", 0}}, 409, "AlreadyOwned"},
      {{{"requestId", "cobalt"}, {"kind", "cue"}, {"index", 2}}, 409, "NotEnoughCoins"},
      {{{"requestId", "talking"}, {"kind", "chat"}, {"index", 7}, {"price", 0}}, 409, "NotEnoughCoins"},
      {{{"requestId", "nine"}, {"kind", "cue"}, {"index", 99}}, 404, "UnknownItem"},
      {{{"requestId", "neg"}, {"kind", "chat"}, {"index", -1}}, 404, "UnknownItem"},
      {{{"requestId", "hat"}, {"kind", "hat"}, {"index", 1}}, 400, "InvalidParameter"},
      {{{"kind", "cue"}, {"index", 3}}, 400, "InvalidParameter"},
  };
  for (const auto& c : cases) {
    auto r = d->post("/account/coins/purchase", c.body, ticket);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(r.body["error"], c.error) << c.body.dump();
  }
  EXPECT_EQ(balance(ticket), 50);
  auto record = d->post("/account/data/get", json::object(), ticket).body["data"];
  EXPECT_EQ(record["Cues"]["value"], "'0';'1'");
  // The refused chat purchases must not even create the "Chats" entry; the first successful one
  // below does that.
  EXPECT_FALSE(record.contains("Chats"));

  // A chat pack's price is the game's too (assets/chats.json).
  grant(id, 50);
  auto rematch = d->post("/account/coins/purchase", {{"requestId", "rematch"}, {"kind", "chat"}, {"index", 0}}, ticket);
  ASSERT_EQ(rematch.status, 200) << rematch.body.dump();
  EXPECT_EQ(rematch.body["balance"], 0);
  // With no "Chats" entry beforehand, the new item is appended to an empty list, so the text
  // starts with the separator. The cue list above had '0' in it and so shows none.
  EXPECT_EQ(rematch.body["owned"], ";'0'");

  // Nor does an operator take more than there is.
  EXPECT_THROW(store().creditCoins({id, server::coin_reason::Grant, "grant:take", "", -1, {}, false}),
               server::LedgerRefused);
  // The balance was exactly 0, so taking a single coin is already too much, and the refusal leaves
  // it unchanged.
  EXPECT_EQ(balance(ticket), 0);
}

// While client writes of "Coins" are let through (the game still writes its own balance) each
// coin count is an entry that moves the balance to it. Anything else is stored as written, as
// before the ledger, and the balance stays where it was: never below 0, never past what the game
// reads.
// An older game's writes, while the operator lets them through.
class LedgerClientWrites : public Ledger {
  // The base settings are applied first, so the starting balance of 0 is kept and only the
  // treatment of client writes differs.
  void tweak(server::Settings& s) override {
    Ledger::tweak(s);
    s.ledgerRefuseClientCoinWrites = false;
  }
};

// Here the record and the ledger may disagree: an odd value stays in the record as written while
// the balance holds still, until the next ledger entry overwrites the record.
TEST_P(LedgerClientWrites, ClientWritesOfCoinsAreEntriesWhenTheyAreCoinCounts) {
  auto [id, ticket] = d->guest("writer");
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Coins", "120"}}}}, ticket).status, 200);
  // None of these is a plain count in range: a sign, an exponent, a leading space, trailing
  // letters, or a number too large. 2147483648 is just one past the largest accepted value, which
  // is tried further down.
  for (const char* odd : {"-50", "1e9", "2147483648", "99999999999", " 5", "+5", "12x", ""}) {
    auto r = d->post("/account/data/update", {{"data", {{"Coins", odd}}}}, ticket);
    EXPECT_EQ(r.status, 200) << odd;
    EXPECT_EQ(recordCoins(ticket), odd);
    EXPECT_EQ(balance(ticket), 120) << odd;
  }
  // The next entry writes the balance back.
  EXPECT_EQ(d->post("/account/coins/advert", {{"requestId", "ad"}}, ticket).body["balance"], 170);
  // 120 + 50: the reward is added to the ledger's balance, not to whatever text the record held
  // last.
  EXPECT_EQ(recordCoins(ticket), "170");

  // The largest value of a signed 32-bit integer is still taken as a count. The advert's 50 on top
  // would pass it, so that credit is refused with 409.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Coins", "2147483647"}}}}, ticket).status, 200);
  EXPECT_EQ(balance(ticket), 2147483647);
  auto over = d->post("/account/coins/advert", {{"requestId", "ad-2"}}, ticket);
  EXPECT_EQ(over.status, 409);
  EXPECT_EQ(over.body["error"], "BalanceTooLarge");
  // A client write sets the balance instead of adding to it, so this brings it down to 40. It also
  // makes the entry private for the checks that follow.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Coins", "40"}}}, {"permission", "Private"}}, ticket).status,
            200);
  EXPECT_EQ(balance(ticket), 40);
  auto stranger = d->guest("stranger");
  EXPECT_FALSE(d->post("/account/data/get", {{"accountId", id}}, stranger.second).body["data"].contains("Coins"))
      << "the ledger keeps the permission the record was written with";
  // A grant rewrites the record's "Coins" from the server's side, to 40 + 2 = 42, and must not
  // turn the private entry public in doing so.
  grant(id, 2);
  EXPECT_FALSE(d->post("/account/data/get", {{"accountId", id}}, stranger.second).body["data"].contains("Coins"));
  EXPECT_EQ(recordCoins(ticket), "42");
}

// Sends each request that reads or moves coins with the victim's accountId and the thief's ticket,
// then again with no ticket. The first must be 403 and the second 401.
TEST_P(Ledger, NoRequestMovesAnotherAccountsCoins) {
  auto [victim, victimTicket] = d->guest("victim");
  auto [thief, thiefTicket] = d->guest("thief");
  grant(victim, 700);
  const std::pair<const char*, json> requests[] = {
      {"/account/coins/balance", json::object()},
      {"/account/coins/advert", {{"requestId", "a"}}},
      {"/account/coins/gift", {{"requestId", "g"}}},
      {"/account/coins/invite", {{"requestId", "i"}}},
      {"/account/coins/purchase", {{"requestId", "p"}, {"kind", "cue"}, {"index", 1}}},
      {"/account/data/update", {{"data", {{"Coins", "0"}}}}},
  };
  // Path and body are copied for each round, as the table is const and the body gets the victim's
  // id added.
  for (auto [path, body] : requests) {
    body["accountId"] = victim;
    auto r = d->post(path, body, thiefTicket);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(r.body["error"], "NotOwner") << path;
    EXPECT_EQ(d->post(path, body).status, 401) << path << " without a ticket";
  }
  EXPECT_EQ(balance(victimTicket), 700);
  // Advert, gift and invite would each have paid something, so a 0 here shows that the refused
  // requests weren't credited to the caller instead.
  EXPECT_EQ(balance(thiefTicket), 0);
}

// Eight threads send 125 requests each, 1000 in all, for one account. The limit must be checked
// together with the credit: checked separately, several threads could each see five rewards paid
// and all take the sixth.
TEST_P(Ledger, AdvertRewardsStopAtTheLimitHoweverFastTheyCome) {
  auto [id, ticket] = d->guest("watcher");
  std::atomic<int> paid{0}, limited{0}, other{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 125; ++i) {
        // Thread and round make each id unique, so no request is answered as a replay and counted
        // as paid twice.
        auto r = d->post("/account/coins/advert", {{"requestId", "ad-" + std::to_string(t) + "-" + std::to_string(i)}},
                         ticket);
        if (r.status == 200)
          ++paid;
        else if (r.status == 429 && r.body["error"] == "AdvertLimit")
          ++limited;
        else
          ++other;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(paid.load(), 6) << "ledger_adverts_per_hour";
  EXPECT_EQ(limited.load(), 1000 - 6);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(balance(ticket), 6 * 50);
}

// Tells apart what the gift is tied to: a new session or a new request id doesn't earn a second
// one, but another account does.
TEST_P(Ledger, TheGiftIsPaidOncePerAccountWhateverTheDevice) {
  auto [id, ticket] = d->guest("gifted");
  auto gift = d->post("/account/coins/gift", {{"requestId", "g1"}}, ticket);
  ASSERT_EQ(gift.status, 200) << gift.body.dump();
  EXPECT_EQ(gift.body["amount"], 300) << "the FreeCoin of the remote settings, as the game shows it";
  // Switch User and back: a new session, the same account.
  auto again = d->guest("gifted");
  ASSERT_EQ(again.first, id);
  // A fresh id, because g1 again would be a replay and answer 200. Only the account's earlier gift
  // can refuse this one.
  auto second = d->post("/account/coins/gift", {{"requestId", "g2"}}, again.second);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["error"], "GiftAlreadyTaken");
  EXPECT_EQ(balance(again.second), 300);

  auto other = d->guest("other-device");
  // Another account may use g1 as well, so request ids are told apart per account.
  EXPECT_EQ(d->post("/account/coins/gift", {{"requestId", "g1"}}, other.second).status, 200);
  // Works on a copy of the running settings and closes the gift by a reload, without a restart.
  server::Settings closed = d->daemon().settings();
  closed.remoteConfig["FreeCoin"]["Android"]["IsOpen"] = false;
  d->daemon().reloadRemoteConfig(closed, "test");
  // A new account is needed here: one that already had the gift could be refused for that reason
  // instead of GiftClosed.
  auto late = d->guest("late");
  auto none = d->post("/account/coins/gift", {{"requestId", "g1"}}, late.second);
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.body["error"], "GiftClosed");
}

// Invitee 1001 is paid once and refused once. Eleven more invitees, 1002 to 1012, then ask under
// ids i3 to i13, and nine of them fill the day's limit of ten.
TEST_P(Ledger, InviteRewardsPayOncePerInviteeWithinTheDailyLimit) {
  auto [id, ticket] = d->guest("inviter");
  EXPECT_EQ(d->post("/account/coins/invite", {{"requestId", "i1"}, {"invitee", "1001"}}, ticket).status, 200);
  auto twice = d->post("/account/coins/invite", {{"requestId", "i2"}, {"invitee", "1001"}}, ticket);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.body["error"], "AlreadyRewarded");
  for (int i = 2; i <= 12; ++i)
    d->post("/account/coins/invite",
            {{"requestId", "i" + std::to_string(i + 1)}, {"invitee", std::to_string(1000 + i)}}, ticket);
  EXPECT_EQ(balance(ticket), 10 * 50) << "ledger_invites_per_day";
}

// Takes two players through a win, a failed opening and a refund. Coins only move between the two
// balances and the escrow, so their sum must stay 500 + 150 = 650 at each check.
TEST_P(Ledger, StakesPrizesAndRefundsConserveCoins) {
  auto [a, ta] = d->guest("player-a");
  auto [b, tb] = d->guest("player-b");
  grant(a, 500);
  grant(b, 150);
  auto total = [&] { return store().coinBalance(a) + store().coinBalance(b) + store().coinsInEscrow(); };
  ASSERT_EQ(total(), 650);

  ASSERT_TRUE(escrow().open("frame-1", a, b, 100));
  EXPECT_FALSE(escrow().open("frame-1", a, b, 100)) << "opened once";
  EXPECT_EQ(balance(ta), 400);
  EXPECT_EQ(balance(tb), 50);
  EXPECT_EQ(store().coinsInEscrow(), 200);
  EXPECT_EQ(total(), 650);
  try {
    // Asks the store directly to pay an account that has no stake in the frame. It must throw and
    // leave the stakes in place, since the settlement below still has to succeed.
    store().settleEscrow("frame-1", "0123456789ABCDEF");
    ADD_FAILURE() << "a stranger won";
  } catch (const server::LedgerRefused& e) {
    EXPECT_EQ(e.code, "NotInFrame");
  }
  EXPECT_TRUE(escrow().settle("frame-1", b));
  // Once settled, a frame is closed: a second settlement and a refund both return false and pay
  // nothing.
  EXPECT_FALSE(escrow().settle("frame-1", b));
  EXPECT_FALSE(escrow().refund("frame-1"));
  // b had 50 left after staking and receives both stakes, 50 + 200 = 250.
  EXPECT_EQ(balance(tb), 250);
  EXPECT_EQ(total(), 650);

  // One who cannot pay: neither stake is taken.
  try {
    // a holds 400 and could pay, b holds only 250. Whatever was taken from a must therefore be
    // undone along with the failed opening.
    escrow().open("frame-2", a, b, 300);
    ADD_FAILURE() << "opened without b's stake";
  } catch (const server::LedgerRefused& e) {
    EXPECT_EQ(e.code, "NotEnoughCoins");
  }
  EXPECT_TRUE(store().escrow("frame-2").empty());
  EXPECT_EQ(balance(ta), 400);

  // The stake equals b's whole balance, which is allowed and leaves exactly 0.
  ASSERT_TRUE(escrow().open("frame-3", a, b, 250));
  EXPECT_EQ(balance(tb), 0);
  EXPECT_TRUE(escrow().refund("frame-3"));
  // A refunded frame can't be won afterwards, the mirror image of refunding a settled one above.
  EXPECT_FALSE(escrow().settle("frame-3", a));
  EXPECT_EQ(balance(ta), 400);
  EXPECT_EQ(balance(tb), 250);
  EXPECT_EQ(total(), 650);
  EXPECT_EQ(recordCoins(tb), "250");
}

// For each frame four threads try to close it at once: two settle for b, one settles for a and one
// refunds. Any of them may come first, but just one may be told it succeeded.
TEST_P(Ledger, SettlementsRacingForOneFramePayOnce) {
  auto [a, ta] = d->guest("racer-a");
  auto [b, tb] = d->guest("racer-b");
  grant(a, 1000);
  grant(b, 1000);
  for (int f = 0; f < 10; ++f) {
    const std::string frame = "race-" + std::to_string(f);
    ASSERT_TRUE(escrow().open(frame, a, b, 50));
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        // Thread 3 refunds, thread 1 names a as the winner, and threads 0 and 2 name b.
        bool ok = t == 3 ? store().refundEscrow(frame) : store().settleEscrow(frame, t % 2 ? a : b);
        if (ok) ++done;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 1) << frame;
  }
  // Who won each frame is left to chance, so only the sum is checked: the 1000 granted to each.
  EXPECT_EQ(store().coinBalance(a) + store().coinBalance(b), 2000);
  EXPECT_EQ(store().coinsInEscrow(), 0);
}

TEST_P(Ledger, ARestartedDaemonRefundsTheEscrowItsPredecessorLeftOpen) {
  auto [a, ta] = d->guest("left-a");
  auto [b, tb] = d->guest("left-b");
  grant(a, 100);
  grant(b, 100);
  ASSERT_TRUE(escrow().open("frame-left", a, b, 100));
  // Past the grace, a live daemon's own frame stays open: it keeps it alive.
  std::this_thread::sleep_for(1500ms);
  // The sleep was longer than the 1 s grace, so a frame judged by its age alone would be swept
  // here. The sweep must report that it refunded none.
  EXPECT_EQ(escrow().sweep(), 0u);
  EXPECT_EQ(store().coinsInEscrow(), 200);

  d->restart();
  // The refund comes some time after the new daemon starts, so the test polls. The ten seconds
  // only bound a failure and don't measure speed.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (store().coinsInEscrow() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(store().coinsInEscrow(), 0);
  // The tickets from before the restart are used again here, so they have to outlive the daemon
  // that issued them.
  EXPECT_EQ(balance(ta), 100);
  EXPECT_EQ(balance(tb), 100);
  for (const auto& s : store().escrow("frame-left")) EXPECT_EQ(s.state, "refund");
}

// A store written before the ledger: every recorded "Coins" becomes the account's opening
// balance, once, read as kindly as the game's own reader would.
TEST_P(Ledger, ExistingRecordedCoinsOpenTheLedgerOnce) {
  // Negative text and non-numbers open at 0, and a number too large is cut to 2147483647, the
  // highest balance the ledger holds.
  struct Case {
    const char* recorded;
    std::int64_t opening;
  } cases[] = {{"1234", 1234}, {"-50", 0}, {"abc", 0}, {"99999999999", 2147483647}, {"0", 0}};
  std::vector<std::pair<std::string, std::string>> accounts;  // id, ticket
  for (const auto& c : cases) accounts.push_back(d->guest(std::string("old-") + c.recorded));
  const std::string url = d->daemon().settings().storeUrl;
  // The callback has to change the store before the new daemon opens it, because the opening
  // balances are taken from the records at that start.
  d->restart([&] {
    auto db = server::isPostgresUrl(url) ? server::openPostgresConnection(url)
                                         : server::openSqliteConnection(url.substr(std::string("sqlite:").size()));
    // Dropping the ledger's tables and writing bare "Coins" records in one transaction gives the
    // store the shape it had before there was a ledger.
    db->transaction([&] {
      for (const char* t : {"ledger_entries", "ledger_balances", "ledger_escrow"})
        db->query(std::string("DROP TABLE ") + t, {});
      for (std::size_t i = 0; i < accounts.size(); ++i)
        db->query(
            "INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, 'Coins', ?, 'Public')",
            {accounts[i].first, cases[i].recorded});
    });
  });
  for (std::size_t i = 0; i < accounts.size(); ++i)
    EXPECT_EQ(balance(accounts[i].second), cases[i].opening) << cases[i].recorded;
  d->restart();
  EXPECT_EQ(balance(accounts[0].second), 1234) << "opened once, not again at the next start";
  // 1234 + 50: an opened balance takes further entries like any other.
  EXPECT_EQ(d->post("/account/coins/advert", {{"requestId", "ad"}}, accounts[0].second).body["balance"], 1284);
}

// Runs each of the fixture's tests once per store. The derived fixtures need lines of their own,
// and the tests written for Ledger aren't repeated under them.
INSTANTIATE_TEST_SUITE_P(Stores, Ledger, ::testing::Values("sqlite", "postgres"), storeName);
INSTANTIATE_TEST_SUITE_P(Stores, LedgerClientWrites, ::testing::Values("sqlite", "postgres"), storeName);

// Client writes of "Coins" are refused here. The base tweak isn't called, so the grace and the
// remote settings keep their defaults, and the starting coins have to be set to 0 again.
class LedgerEnforced : public Ledger {
  void tweak(server::Settings& s) override {
    s.ledgerRefuseClientCoinWrites = true;
    s.ledgerStartingCoins = 0;
  }
};

// A write that includes "Coins" fails as a whole, so the "Cues" sent along with it must not be
// stored either. Even "0", which equals the balance, is refused.
TEST_P(LedgerEnforced, ClientWritesOfCoinsAreRefusedWholeWhenTheSettingIsOn) {
  auto [id, ticket] = d->guest("modified-client");
  for (const char* coins : {"1000000000", "2147483647", "0"}) {
    auto r = d->post("/account/data/update", {{"data", {{"Coins", coins}, {"Cues", "'0';'7'"}}}}, ticket);
    EXPECT_EQ(r.status, 403) << coins;
    EXPECT_EQ(r.body["error"], "CoinsReadOnly");
  }
  // A write without "Coins" still goes through, and the advert at the end shows that the server's
  // own entries do too.
  EXPECT_EQ(d->post("/account/data/update", {{"data", {{"UsedCue", "'0';'0';'0';'0'"}}}}, ticket).status, 200);
  auto record = d->post("/account/data/get", json::object(), ticket).body["data"];
  EXPECT_FALSE(record.contains("Cues"));
  EXPECT_EQ(balance(ticket), 0);
  EXPECT_EQ(d->post("/account/coins/advert", {{"requestId", "ad"}}, ticket).body["balance"], 50);
}

INSTANTIATE_TEST_SUITE_P(Stores, LedgerEnforced, ::testing::Values("sqlite", "postgres"), storeName);

// Two daemons on one PostgreSQL: a frame one of them opened is settled once, whichever asks.
TEST(LedgerMultiDaemon, TwoDaemonsRacingOneSettlementPayOnce) {
  auto tmp = std::filesystem::temp_directory_path() / ("rackline-ledger-" + server::randomHex(6));
  std::filesystem::create_directories(tmp);
  const std::string url = freshStoreUrl("postgresql", tmp);
  if (url.empty()) GTEST_SKIP() << "RACKLINE_TEST_PG_URL is not set; several daemons on one store not tested";
  // Both daemons use one secret file. The ticket that the first issues to a is later sent to the
  // second as well.
  auto shared = [&](server::Settings& s) {
    s.secretFile = tmp / "secret.key";
    s.ledgerStartingCoins = 0;  // the grants below are all they hold
  };
  {
    // The daemons live in an inner scope, so both are gone before their directory is removed.
    TestDaemon one(url, shared), two(url, shared);
    auto [a, ta] = one.guest("multi-a");
    auto [b, tb] = two.guest("multi-b");
    server::Store& s1 = one.daemon().store();
    server::Store& s2 = two.daemon().store();
    // Both accounts are granted under the same reference, and both must receive their 1000 for the
    // sum at the end to hold.
    s1.creditCoins({a, server::coin_reason::Grant, "grant:1", "", 1000, {}, false});
    s2.creditCoins({b, server::coin_reason::Grant, "grant:1", "", 1000, {}, false});
    for (int f = 0; f < 10; ++f) {
      const std::string frame = "multi-" + std::to_string(f);
      // Both daemons open it at once: the stakes are taken once.
      std::atomic<int> opened{0}, paid{0};
      {
        // open returns true only to the daemon that took the stakes, so adding up the two results
        // counts the successful openings.
        std::thread t1([&] { opened += one.daemon().escrow().open(frame, a, b, 40); });
        std::thread t2([&] { opened += two.daemon().escrow().open(frame, a, b, 40); });
        t1.join();
        t2.join();
      }
      ASSERT_EQ(opened.load(), 1) << frame;
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
          // Odd threads go through the first daemon and even ones through the second, so the race
          // crosses processes' worth of state and only the shared database can decide it.
          server::Escrow& e = (t % 2 ? one : two).daemon().escrow();
          // Thread 3 asks for a refund while the others name the same winner: a in odd frames, b
          // in even ones.
          if (t == 3 ? e.refund(frame) : e.settle(frame, f % 2 ? a : b)) ++paid;
        });
      for (auto& t : threads) t.join();
      EXPECT_EQ(paid.load(), 1) << frame;
    }
    // Each balance is read through a different daemon, so neither may answer from a figure of its
    // own that the other has made stale.
    EXPECT_EQ(s1.coinBalance(a) + s2.coinBalance(b), 2000);
    EXPECT_EQ(s2.coinsInEscrow(), 0);
    // Advert limits hold across daemons too.
    std::atomic<int> ads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 10; ++i)
          if ((t % 2 ? one : two)
                  .post("/account/coins/advert", {{"requestId", "m" + std::to_string(t * 10 + i)}}, ta)
                  .status == 200)
            ++ads;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ads.load(), 6);
  }
  std::error_code ec;
  // Uses the overload that reports through ec, so a failed cleanup doesn't throw and fail the
  // test.
  std::filesystem::remove_all(tmp, ec);
}

// The daemon charges what the game shows: the chat packs' prices in its data file are the game's.
TEST(LedgerCatalogue, TheDataFilesPriceWhatTheGameSells) {
  const std::filesystem::path assets = std::filesystem::path(RACKLINE_TEST_ASSETS);
  auto c = server::loadCatalogue(assets / "cues.json", assets / "chats.json", assets / "tables.json");
  const auto& packs = menu::chatCatalogue();
  // Equal sizes together with the price check for each of the game's packs leave no room for a
  // pack that only one side knows.
  ASSERT_EQ(c.chats.size(), packs.size());
  for (const auto& pack : packs) EXPECT_EQ(c.chatPrice(pack.index), pack.price) << "chat pack " << pack.index;
  EXPECT_EQ(c.cuePrice(7), 100000);
  // The rewards the game promises on its buttons are the daemon's defaults.
  EXPECT_EQ(server::Settings{}.ledgerAdvertReward, StaticStrings::rewardForVideoAd);
  EXPECT_EQ(server::Settings{}.ledgerInviteReward, StaticStrings::rewardCoinsForFriendInvite);
  EXPECT_EQ(server::Settings{}.ledgerShareReward, StaticStrings::rewardCoinsForShare);
  EXPECT_EQ(server::Settings{}.ledgerStartingCoins, StaticStrings::initCoinsCount);
  EXPECT_EQ(c.tableFee(1), 50);

  auto bad = std::filesystem::temp_directory_path() / ("rackline-cat-" + server::randomHex(6) + ".json");
  // Four broken chat files: a negative price, one index listed twice, an object where a list
  // belongs, and text that isn't JSON.
  for (const char* text : {R"({"packs": [{"index": 0, "price": -1}]})", R"({"packs": [{"index": 0, "price": 1},
      {"index": 0, "price": 2}]})",
                           R"({"packs": {}})", "not json"}) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is loaded. Opening it anew also empties the file of the previous text.
    std::ofstream(bad) << text;
    // The cue and table files are the good ones loaded above, so only the chat file can be what
    // makes this throw.
    EXPECT_THROW(server::loadCatalogue(assets / "cues.json", bad, assets / "tables.json"), std::runtime_error) << text;
  }
  std::filesystem::remove(bad);
}

}  // namespace
}  // namespace rl::test

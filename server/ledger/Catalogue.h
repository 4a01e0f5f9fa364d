#pragma once
// The prices the ledger charges, read from the data files the game is built from: cues
// (assets/cues.json), chat packs (assets/chats.json) and the tables' entry fees (assets/tables.json).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

namespace rl::server {

struct Catalogue {
  std::map<int, std::int64_t> cues, chats;  // index -> price
  std::map<int, std::int64_t> tableFees;    // table number -> entry fee (the stake)

  std::optional<std::int64_t> cuePrice(int index) const { return find(cues, index); }
  std::optional<std::int64_t> chatPrice(int index) const { return find(chats, index); }
  std::optional<std::int64_t> tableFee(int number) const { return find(tableFees, number); }

 private:
  static std::optional<std::int64_t> find(const std::map<int, std::int64_t>& m, int k) {
    auto it = m.find(k);
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
};

// Throws std::runtime_error naming the file and what is wrong: a daemon that cannot price what
// it sells does not start.
Catalogue loadCatalogue(const std::filesystem::path& cues, const std::filesystem::path& chats,
                        const std::filesystem::path& tables);

}  // namespace rl::server

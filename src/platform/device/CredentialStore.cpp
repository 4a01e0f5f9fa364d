/*
 * Keeps secrets in a map in memory and mirrors them to one sealed file, whose key lives in a
 * second file. The constructor loads the map, and reads are then answered from memory without
 * touching the disk. A change copies the map, edits the copy and hands it to commit, which has it
 * sealed and written before it becomes the current map. loadKey serves both directions but may
 * create a key only for a write, since a fresh key could not open an existing store.
 */
#include "platform/device/CredentialStore.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/device/DataDir.h"
#include "platform/services/wire/JsonDepth.h"

namespace rl {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// File layout: magic, then the nonce, then the secretbox (MAC followed by ciphertext)
// of a JSON object mapping keys to secrets.
constexpr std::string_view kMagic = "RLCS\x01";

// Calling clear alone would leave the characters in the buffer. sodium_memzero is used because the
// compiler does not optimise it away, and it must run before clear, while size() still covers the
// secret.
void wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

void wipeAll(std::map<std::string, std::string, std::less<>>& secrets) {
  for (auto& entry : secrets) wipe(entry.second);
  secrets.clear();
}

}  // namespace

CredentialStore::CredentialStore(fs::path folder, Options options)
    : folder_(std::move(folder)),
      storeFile_(folder_ / kStoreFileName),
      keyFile_(folder_ / kKeyFileName),
      options_(std::move(options)) {
  if (sodium_init() < 0) {
    // Without libsodium nothing can be sealed; the store stays empty and writes fail.
    log("credentials: libsodium failed to initialise");
    return;
  }
  load();
}

CredentialStore::~CredentialStore() {
  wipeAll(secrets_);
  wipe(key_);
}

// The path is read once, on the first call; a later DataDir::setOverride does not move this store.
CredentialStore& CredentialStore::device() {
  static CredentialStore store(DataDir::path());
  return store;
}

void CredentialStore::log(const std::string& line) const {
  if (options_.log) {
    options_.log(line);
  } else {
    logToStderr(line);
  }
}

bool CredentialStore::loadKey(bool createIfMissing) {
  // Once loaded, the key is kept for the object's life and its file is not read again.
  if (key_.size() == crypto_secretbox_KEYBYTES) return true;
  removeStaleTemps(keyFile_);
  std::string bytes;
  bool missing = false;
  if (IoStatus s = readWholeFile(keyFile_, bytes, missing); !s) {
    log("credentials: " + s.error);
    return false;
  }
  // A key of the wrong size is set aside rather than overwritten, and if that move fails no new
  // key is created. Otherwise it counts as missing: load then gets no key, while a write makes a
  // new one.
  if (!missing && bytes.size() != crypto_secretbox_KEYBYTES) {
    wipe(bytes);
    IoStatus moved;
    fs::path aside = moveAside(keyFile_, moved);
    log("credentials: key file " + keyFile_.string() + " has the wrong size; " +
        (moved ? "moved it to " + aside.string() : moved.error));
    if (!moved) return false;
    missing = true;
  }
  if (missing) {
    if (!createIfMissing) return false;
    if (IoStatus s = DataDir::ensure(folder_); !s) {
      log("credentials: " + s.error);
      return false;
    }
    bytes.resize(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(bytes.data()));
    // The key must be on disk before key_ is set, so that no store is sealed with a key that was
    // not saved.
    if (IoStatus s = writeFileAtomic(keyFile_, bytes, 0600, options_.write); !s) {
      wipe(bytes);
      log("credentials: cannot create the key file: " + s.error);
      return false;
    }
  } else {
    // Someone loosened the key file's mode: take it back.
    struct stat st {};
    // The mask tests the group and other bits: 0644 gives 044 and is reset to 0600, while 0400
    // gives 0 and is kept.
    if (::stat(keyFile_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(keyFile_.c_str(), 0600);
  }
  key_ = std::move(bytes);
  return true;
}

void CredentialStore::load() {
  removeStaleTemps(storeFile_);
  std::string sealed;
  bool missing = false;
  if (IoStatus s = readWholeFile(storeFile_, sealed, missing); !s) {
    log("credentials: " + s.error + "; secrets read as absent");
    return;
  }
  if (missing) return;

  std::string why;
  std::string plain;
  const std::size_t header = kMagic.size() + crypto_secretbox_NONCEBYTES;
  // The smallest valid file has 5 + 24 + 16 = 45 bytes for magic, nonce and MAC. Checking this
  // first keeps the size subtractions below from wrapping around.
  if (sealed.size() < header + crypto_secretbox_MACBYTES || sealed.compare(0, kMagic.size(), kMagic) != 0) {
    why = "not a credential store";
  } else if (!loadKey(/*createIfMissing=*/false)) {
    why = "its key file is missing or unreadable";
  } else {
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
    const auto* box = reinterpret_cast<const unsigned char*>(sealed.data() + header);
    const std::size_t boxSize = sealed.size() - header;
    plain.resize(boxSize - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize, nonce,
                                   reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
      why = "it failed authentication (tampered, or sealed with another key)";
    } else {
      json doc = wire::parseJson(plain);
      if (doc.is_object()) {
        for (const auto& [key, value] : doc.items()) {
          // Entries that are not text are skipped, and the rest still load.
          if (value.is_string()) secrets_.emplace(key, value.get<std::string>());
        }
      } else {
        why = "its contents are malformed";
      }
    }
  }
  wipe(plain);
  if (why.empty()) return;

  wipeAll(secrets_);
  IoStatus moved;
  fs::path aside = moveAside(storeFile_, moved);
  log("credentials: cannot open " + storeFile_.string() + ": " + why + "; secrets read as absent" +
      (moved ? "; moved it to " + aside.string() : "; " + moved.error));
}

std::optional<std::string> CredentialStore::get(std::string_view key) const {
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool CredentialStore::has(std::string_view key) const { return secrets_.find(key) != secrets_.end(); }

IoStatus CredentialStore::write(const Secrets& secrets) {
  if (sodium_init() < 0) return IoStatus::fail("libsodium failed to initialise");
  if (!loadKey(/*createIfMissing=*/true)) return IoStatus::fail("no usable key file in " + folder_.string());

  json doc = json::object();
  for (const auto& [key, value] : secrets) doc[key] = value;
  std::string plain = doc.dump(-1, ' ', false, json::error_handler_t::replace);

  std::string sealed(kMagic);
  const std::size_t header = sealed.size();
  // The box is 16 bytes longer than its plaintext. {"a":"b"} has 9 bytes, so the file takes 5 + 24
  // + 16 + 9 = 54, and load gets back 54 - 29 - 16 = 9.
  sealed.resize(header + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data() + header);
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key_.data()));
  wipe(plain);
  return writeFileAtomic(storeFile_, sealed, 0600, options_.write);
}

IoStatus CredentialStore::commit(Secrets next) {
  IoStatus status = write(next);
  if (!status) {
    wipeAll(next);
    log("credentials: save failed: " + status.error);
    return status;
  }
  // The old values are zeroed before the assignment, which could otherwise release their memory
  // with the contents intact.
  wipeAll(secrets_);
  secrets_ = std::move(next);
  return status;
}

IoStatus CredentialStore::set(std::string_view key, std::string_view secret) {
  Secrets next = secrets_;
  next.insert_or_assign(std::string(key), std::string(secret));
  return commit(std::move(next));
}

IoStatus CredentialStore::erase(std::string_view key) {
  // An absent key counts as success and causes no write, so no key file is created for it.
  if (!has(key)) return {};
  Secrets next = secrets_;
  next.erase(next.find(key));
  return commit(std::move(next));
}

IoStatus CredentialStore::clear() {
  std::error_code ec;
  // Nothing stored yet: do not create a key just to seal an empty store.
  if (secrets_.empty() && !fs::exists(storeFile_, ec)) return {};
  // Seals an empty object and keeps the key file. This also replaces a store file that load could
  // not read and left in place.
  return commit({});
}

}  // namespace rl

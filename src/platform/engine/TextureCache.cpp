/*
 * Keeps pictures by key so that each is painted as rarely as possible: cachedTexture looks in
 * memory, then in a folder on disk, and calls the maker only when both miss. The disk folder is
 * named after the executable and its build id, so a new build starts with an empty one. An empty
 * folder path means no disk cache, and failures on disk lead to painting again rather than to an
 * error. The memory map and the folder path are function statics, set up on first use and shared
 * by the whole process.
 */
#include "platform/engine/TextureCache.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

namespace rl::engine {
namespace {

std::map<std::string, TexturePtr>& memory() {
  static std::map<std::string, TexturePtr> cache;
  return cache;
}

// The main executable's GNU build id, hex: it changes whenever the code that paints does.
std::string buildId() {
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) -> int {
        // The first object listed is the executable itself.
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
          const auto* end = p + ph.p_memsz;
          while (p + sizeof(ElfW(Nhdr)) <= end) {
            // Copied out, so the header need not be aligned in the segment.
            ElfW(Nhdr) n;
            std::memcpy(&n, p, sizeof n);
            const auto* name = p + sizeof n;
            // Name and descriptor are each padded to 4 bytes: a name of 4 bytes takes 4, one of 5
            // takes 8.
            const auto* desc = name + ((n.n_namesz + 3) & ~3u);
            if (desc + n.n_descsz > end) break;
            if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              static const char* hex = "0123456789abcdef";
              auto& s = *static_cast<std::string*>(out);
              for (std::uint32_t k = 0; k < n.n_descsz; ++k) {
                s += hex[desc[k] >> 4];
                s += hex[desc[k] & 15];
              }
              return 1;
            }
            p = desc + ((n.n_descsz + 3) & ~3u);
          }
        }
        // Non-zero ends the walk, so shared libraries are not looked at. Without a build id note
        // the string stays empty and folderUnder gives no folder.
        return 1;
      },
      &id);
  return id;
}

std::string executableName() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("rackline") : exe.filename().string();
}

// This build's folder under `dir`, made if need be; empty when there is none to use.
std::filesystem::path folderUnder(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  const std::string id = buildId();
  if (id.empty()) return {};  // nothing tells this build's pictures from another's
  const std::string prefix = executableName() + "-";
  const auto folder = dir / (prefix + id);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // True only when this call made the folder, so the cleanup runs on a build's first start and not
  // on later ones.
  if (std::filesystem::create_directory(folder, ec)) {
    // Older builds of this executable will not run again.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const auto name = e.path().filename().string();
      // The length test spares other programs: for "game" the prefix "game-" also starts
      // "game-tools-" plus an id, but that name is longer.
      if (name != folder.filename().string() && name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + id.size())
        std::filesystem::remove_all(e.path(), ec);
    }
  }
  // Asks the disk again because create_directory also returns false for a folder that already
  // exists.
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

std::filesystem::path& diskFolder() {
  // The environment is read once, on the first call; setTextureDiskCache replaces the result
  // afterwards.
  static std::filesystem::path folder = [] {
    const char* dir = std::getenv("RACKLINE_ART_CACHE");
    return dir && *dir ? folderUnder(dir) : std::filesystem::path();
  }();
  return folder;
}

std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::filesystem::path fileFor(const std::string& key) {
  char name[32];
  // 16 hex digits, ".tex" and the terminator take 21 of the 32 bytes.
  std::snprintf(name, sizeof name, "%016llx.tex", static_cast<unsigned long long>(fnv1a(key)));
  return diskFolder() / name;
}

constexpr char kMagic[8] = {'R', 'L', 'T', 'E', 'X', '1', 0, 0};

// The file holds its key, so two keys that hash alike never read each other's picture; a
// file that is short, long or of another layout is no picture.
std::optional<TexturePtr> readPicture(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  char magic[8];
  std::uint32_t keyLen = 0, w = 0, h = 0;
  std::uint8_t linear = 0;
  in.read(magic, 8);
  in.read(reinterpret_cast<char*>(&keyLen), 4);
  // Comparing the length before allocating keeps a damaged file from asking for a huge string.
  if (!in || std::memcmp(magic, kMagic, 8) != 0 || keyLen != key.size()) return std::nullopt;
  std::string storedKey(keyLen, '\0');
  in.read(storedKey.data(), keyLen);
  in.read(reinterpret_cast<char*>(&w), 4);
  in.read(reinterpret_cast<char*>(&h), 4);
  in.read(reinterpret_cast<char*>(&linear), 1);
  // The sizes are checked before the texture is made: zero would leave at(0, 0) without a pixel,
  // and the upper limit caps the pixels at 16384 * 16384 * 4 bytes, 1 GiB.
  if (!in || storedKey != key || w == 0 || h == 0 || w > 16384 || h > 16384 || linear > 1) return std::nullopt;
  auto tex = std::make_shared<Texture>(static_cast<int>(w), static_cast<int>(h));
  in.read(reinterpret_cast<char*>(&tex->at(0, 0)), static_cast<std::streamsize>(std::size_t(w) * h * 4));
  if (!in || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  tex->linearFilter = linear == 1;
  return tex;
}

// Written aside and renamed into place: a process running beside this one sees the whole
// picture or none.
void writePicture(const std::filesystem::path& file, const std::string& key, const Texture& tex) {
  // readPicture refuses an empty picture, so storing one would be pointless.
  if (tex.width() <= 0 || tex.height() <= 0) return;
  static std::atomic<unsigned> serial{0};
  auto tmp = file;
  // The process id keeps processes apart and the serial keeps writes within one process apart.
  tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const auto keyLen = static_cast<std::uint32_t>(key.size());
    const auto w = static_cast<std::uint32_t>(tex.width()), h = static_cast<std::uint32_t>(tex.height());
    const std::uint8_t linear = tex.linearFilter ? 1 : 0;
    // Same order as readPicture, with numbers in the machine's byte order. A 5-byte key and a 2x2
    // picture give 8 + 4 + 5 + 4 + 4 + 1 + 16 = 42 bytes.
    out.write(kMagic, 8);
    out.write(reinterpret_cast<const char*>(&keyLen), 4);
    out.write(key.data(), keyLen);
    out.write(reinterpret_cast<const char*>(&w), 4);
    out.write(reinterpret_cast<const char*>(&h), 4);
    out.write(reinterpret_cast<const char*>(&linear), 1);
    out.write(reinterpret_cast<const char*>(tex.pixels().data()),
              static_cast<std::streamsize>(tex.pixels().size() * 4));
    if (!out.flush()) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  // A failed rename costs only the disk copy; the caller still has the picture.
  if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace

// Textures already in memory stay there and are still found first.
void setTextureDiskCache(const std::filesystem::path& dir) { diskFolder() = folderUnder(dir); }

// Files on disk stay, and textures that callers still hold live on.
void forgetCachedTextures() { memory().clear(); }

TexturePtr cachedTexture(const std::string& key, const std::function<TexturePtr()>& make) {
  auto& cache = memory();
  auto it = cache.find(key);
  // A null from make is remembered too, so a failed maker is not called again until the memory is
  // cleared.
  if (it != cache.end()) return it->second;
  if (diskFolder().empty()) return cache[key] = make();
  const auto file = fileFor(key);
  if (auto stored = readPicture(file, key)) return cache[key] = *stored;
  TexturePtr made = make();
  if (made) writePicture(file, key, *made);
  return cache[key] = made;
}

}  // namespace rl::engine

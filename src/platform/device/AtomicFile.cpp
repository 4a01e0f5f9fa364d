/*
 * Replaces, reads and sets aside whole files, reporting failures as an IoStatus that carries the
 * system's error text. A write goes to a temporary beside the target, because a rename cannot
 * cross file systems, and ends by syncing the folder. The content is synced before the rename, so
 * the target's name does not come to point at data that is still unwritten. removeStaleTemps goes
 * by name alone, so it must run while no write to the same target is under way.
 */
#include "platform/device/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace rl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempInfix = ".tmp-";

std::string describe(std::string_view what, const fs::path& path, int err) {
  std::string s(what);
  s += ' ';
  s += path.string();
  s += ": ";
  s += std::strerror(err);
  return s;
}

// A write may take fewer bytes than asked: with 10000 bytes and a first return of 4096, the next
// call starts at offset 4096 with 5904 left. Empty input makes no call and succeeds.
IoStatus writeAll(int fd, std::string_view bytes, const WriteFn& write, const fs::path& tmp) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write ? write(fd, bytes.data() + done, bytes.size() - done)
                      : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoStatus::fail(describe("cannot write", tmp, errno));
    }
    // A zero return sets no errno and could repeat forever, so it is reported as a full disk.
    if (n == 0) return IoStatus::fail(describe("cannot write", tmp, ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The rename is only durable once the folder entry itself reaches the disk.
IoStatus syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return IoStatus::fail(describe("cannot open folder", folder, errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename has still happened.
  if (rc != 0 && err != EINVAL && err != EROFS) {
    return IoStatus::fail(describe("cannot sync folder", folder, err));
  }
  return {};
}

}  // namespace

IoStatus writeFileAtomic(const fs::path& target, std::string_view bytes, mode_t mode, const WriteFn& write) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = target.string();
  pattern += kTempInfix;
  pattern += "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return IoStatus::fail(describe("cannot create a file in", folder, errno));
  const fs::path tmp(name.data());

  // Callers build the error message before this runs, so its close and unlink cannot alter the
  // errno being reported.
  auto abandon = [&](IoStatus status) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return status;
  };

  if (::fchmod(fd, mode) != 0) return abandon(IoStatus::fail(describe("cannot set mode of", tmp, errno)));
  if (IoStatus s = writeAll(fd, bytes, write, tmp); !s) return abandon(std::move(s));
  if (::fsync(fd) != 0) return abandon(IoStatus::fail(describe("cannot sync", tmp, errno)));
  int rc = ::close(fd);
  // Marks the descriptor as closed so that abandon does not close it again; the number may by then
  // belong to another file.
  fd = -1;
  if (rc != 0) return abandon(IoStatus::fail(describe("cannot close", tmp, errno)));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return abandon(IoStatus::fail(describe("cannot replace", target, errno)));
  }
  return syncFolder(folder);
}

IoStatus readWholeFile(const fs::path& file, std::string& out, bool& missing) {
  out.clear();
  missing = false;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return {};
    }
    return IoStatus::fail(describe("cannot open", file, errno));
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return IoStatus::fail(describe("cannot read", file, err));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {};
}

fs::path moveAside(const fs::path& file, IoStatus& status) {
  status = {};
  // A rename silently replaces an existing file, so taken numbers are skipped: with copies 1 and 2
  // present, the file becomes copy 3. A failed existence check counts as taken.
  for (int n = 1; n < 10000; ++n) {
    fs::path aside = file;
    aside += ".corrupt-" + std::to_string(n);
    std::error_code ec;
    if (fs::exists(aside, ec) || ec) continue;
    if (::rename(file.c_str(), aside.c_str()) != 0) {
      status = IoStatus::fail(describe("cannot move aside", file, errno));
      return {};
    }
    return aside;
  }
  status = IoStatus::fail("cannot move aside " + file.string() + ": too many earlier copies");
  return {};
}

void removeStaleTemps(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = target.filename().string() + std::string(kTempInfix);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkostemp fills in six characters, so a match has exactly six after the prefix: for
    // credentials.key the prefix has 20 characters and a temporary 26.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace rl

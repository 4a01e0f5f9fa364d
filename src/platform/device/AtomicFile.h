#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the same folder, are synced, and only then renamed over the target.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace rl {

// Outcome of a file operation: empty `error` means it worked.
struct IoStatus {
  std::string error;
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
  static IoStatus fail(std::string message) { return IoStatus{std::move(message)}; }
};

// The raw write(2) used for file contents. Tests substitute one that fails part-way,
// which is the only honest way to get a full disk while running as root.
using WriteFn = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Replaces `target` with `bytes` atomically; the new file gets permission bits `mode`.
// On any error the previous file is untouched and no temporary file remains.
IoStatus writeFileAtomic(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                         const WriteFn& write = {});

// Reads the whole file into `out`. `missing` is set when the file does not exist
// (which is not an error).
IoStatus readWholeFile(const std::filesystem::path& file, std::string& out, bool& missing);

// Renames `file` to the first free "<name>.corrupt-<n>" beside it (n from 1) and returns
// the new path, or an empty path with `status` holding the error.
std::filesystem::path moveAside(const std::filesystem::path& file, IoStatus& status);

// Deletes temporary files a crash may have left beside `target`.
void removeStaleTemps(const std::filesystem::path& target);

}  // namespace rl

#pragma once
// write(2) stand-ins that fail the way a full disk does, so a failed save is real even
// when the tests run as root.

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/AtomicFile.h"

namespace rl::testing {

struct FailingWriter {
  std::string name;
  WriteFn write;
};

inline std::vector<FailingWriter> failingWriters() {
  return {
      {"FailsAtOnce",
       [](int, const void*, std::size_t) -> ssize_t {
         errno = ENOSPC;
         return -1;
       }},
      {"FailsHalfWay",
       [calls = std::make_shared<int>(0)](int fd, const void* data, std::size_t size) -> ssize_t {
         // Each file gets half its bytes, then the disk is full.
         if ((*calls)++ % 2 == 0 && size > 1) return ::write(fd, data, size / 2);
         errno = ENOSPC;
         return -1;
       }},
      {"WritesNothing", [](int, const void*, std::size_t) -> ssize_t { return 0; }},
  };
}

}  // namespace rl::testing

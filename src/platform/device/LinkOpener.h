#pragma once
// Opening a web address (or a store page) in the system's browser or store app.

#include <string>

namespace rl {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // False when the system could not hand the address to any application.
  virtual bool openUrl(const std::string& url) = 0;
};

// The system shell's way of opening links (SystemShell::openUrl), as this interface; lives for
// the whole process.
LinkOpener& systemLinkOpener();

}  // namespace rl

#pragma once
// The applications installed on the device, by package name, and the app's own package.

#include <string>
#include <vector>

namespace rl {

class InstalledApplications {
 public:
  virtual ~InstalledApplications() = default;
  virtual std::vector<std::string> packageNames() = 0;
  virtual std::string ownPackage() const = 0;
};

// A desktop has no package manager to ask: no other game counts as installed.
class DesktopApplications : public InstalledApplications {
 public:
  static constexpr const char* kOwnPackage = "org.rackline.pool";
  std::vector<std::string> packageNames() override { return {}; }
  std::string ownPackage() const override { return kOwnPackage; }
};

}  // namespace rl

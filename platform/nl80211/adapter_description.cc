#include "adapter_description.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace wlannl {

namespace {

// A kernel interface name as a path component: it never holds a slash, and
// "." and ".." are not names.
bool PathSafe(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string LinkName(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
  if (size <= 0) return {};
  const std::string link(target, static_cast<std::size_t>(size));
  return link.substr(link.find_last_of('/') + 1);
}

}  // namespace

std::string DescribeAdapter(const InterfaceState& state) {
  std::string driver;
  std::string phy;
  if (PathSafe(state.name)) {
    const std::string base = "/sys/class/net/" + state.name;
    driver = LinkName(base + "/device/driver");
    phy = FirstLine(base + "/phy80211/name");
  }
  if (phy.empty() && state.wiphy) phy = "phy" + std::to_string(*state.wiphy);
  if (driver.empty()) return phy;
  return phy.empty() ? driver : driver + " (" + phy + ")";
}

}  // namespace wlannl

#include "machine_wiphys.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <memory>

namespace wlannl {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Calls `each` with the names in `path` but "." and "..", until it returns
// true; whether one did. A folder that cannot be read has none.
template <typename Each>
bool AnyEntry(const std::string& path, Each each) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return false;
  // readdir on a stream of its own is thread-safe (POSIX.1-2008 TC2).
  while (const dirent* entry = readdir(dir.get())) {  // NOLINT(concurrency-mt-unsafe)
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (each(name)) return true;
  }
  return false;
}

// The switch's device is a wiphy when its link passes through the
// ieee80211 class folder of the radio's device.
bool OfWiphy(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
  if (size <= 0) return false;
  return std::string(target, static_cast<std::size_t>(size)).find("/ieee80211/") !=
         std::string::npos;
}

}  // namespace

bool MachineHasWiphys(const std::string& sysfs) {
  if (AnyEntry(sysfs + "/class/ieee80211", [](const std::string&) { return true; })) return true;
  const std::string switches = sysfs + "/class/rfkill/";
  return AnyEntry(switches, [&](const std::string& name) { return OfWiphy(switches + name); });
}

}  // namespace wlannl

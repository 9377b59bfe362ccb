#include "rfkill_sysfs.h"

#include <dirent.h>
#include <limits.h>
#include <linux/rfkill.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace wlannl {

namespace {

const char kRfkillClass[] = "/sys/class/rfkill";

std::string DevicePath(uint32_t idx) {
  return std::string(kRfkillClass) + "/rfkill" + std::to_string(idx);
}

std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  return line;
}

std::optional<uint32_t> Number(const std::string& path) {
  const std::optional<std::string> text = FirstLine(path);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string LinkName(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
  if (size <= 0) return {};
  const std::string link(target, static_cast<std::size_t>(size));
  return link.substr(link.find_last_of('/') + 1);
}

// The type's name as sysfs writes it ("wlan", "all", ...).
std::optional<uint8_t> TypeOf(uint32_t idx) {
  const std::optional<std::string> name = FirstLine(DevicePath(idx) + "/type");
  if (!name) return std::nullopt;
  if (*name == "wlan") return static_cast<uint8_t>(RFKILL_TYPE_WLAN);
  if (*name == "all") return static_cast<uint8_t>(RFKILL_TYPE_ALL);
  return static_cast<uint8_t>(NUM_RFKILL_TYPES);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::optional<uint32_t> RfkillWiphy(uint32_t idx) {
  // cfg80211 registers a phy's rfkill device as the phy's child; a
  // driver's or a platform's may hang elsewhere.
  const std::string device = DevicePath(idx) + "/device";
  if (LinkName(device + "/subsystem") != "ieee80211") return std::nullopt;
  return Number(device + "/index");
}

std::optional<std::pair<bool, bool>> RfkillSwitches(uint32_t idx) {
  const std::optional<uint32_t> soft = Number(DevicePath(idx) + "/soft");
  const std::optional<uint32_t> hard = Number(DevicePath(idx) + "/hard");
  if (!soft || !hard) return std::nullopt;
  return std::make_pair(*soft != 0, *hard != 0);
}

std::optional<RadioSwitches> RadioOfWiphy(uint32_t wiphy) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(kRfkillClass));
  if (!dir) return std::nullopt;
  // As the devices' first events would tell them: only this phy's.
  RfkillDevices devices(
      [wiphy](uint32_t idx) -> std::optional<uint32_t> {
        const std::optional<uint32_t> of = RfkillWiphy(idx);
        if (of != wiphy) return std::nullopt;
        return of;
      },
      nullptr);
  const std::string prefix = "rfkill";
  // readdir is safe on a stream that no other thread reads (glibc); its
  // reentrant form is deprecated.
  while (const dirent* entry = readdir(dir.get())) {  // NOLINT(concurrency-mt-unsafe)
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const auto idx = static_cast<uint32_t>(std::stoul(digits));
    const std::optional<uint8_t> type = TypeOf(idx);
    const std::optional<std::pair<bool, bool>> switches = RfkillSwitches(idx);
    if (!type || !switches) continue;
    RfkillEvent added;
    added.idx = idx;
    added.type = *type;
    added.op = RFKILL_OP_ADD;
    added.soft = switches->first;
    added.hard = switches->second;
    devices.Apply(added);
  }
  return devices.RadioOf(wiphy);
}

}  // namespace wlannl

// libFuzzer target: ParseMessages, the events the reader makes of them
// (EventMaker) and the Native Wifi records the stand-in makes of those
// (NotificationMaker), and ParseDumpPart, on arbitrary datagrams as the kernel's
// multicast groups and dump replies could deliver them.
#include <linux/netlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "event_maker.h"
#include "fuzz_checks.h"
#include "nl80211_messages.h"
#include "nl80211_notifications.h"
#include "wlanapi.h"

namespace {

// The family id that the seed datagrams (test/nl80211.test.js) are sent as.
constexpr uint16_t kFamily = 0x1c;
// A netlink message header and a generic-netlink header: the least a
// parsed message takes.
constexpr std::size_t kSmallestMessage = NLMSG_HDRLEN + 4;
// The records an event makes at most (a connection: MSM twice, then ACM).
constexpr std::size_t kMostRecordsPerEvent = 3;
// The events a message makes at most.
constexpr std::size_t kMostEventsPerMessage = 1;

std::vector<wlannl::Message> Parse(const uint8_t* data, std::size_t size, std::size_t shift,
                                   uint16_t family) {
  fuzz::ExactCopy copy(data, size, shift);
  return wlannl::ParseMessages(copy.data(), copy.length(), family);
}

bool SameInfo(const wlannl::EventInfo& a, const wlannl::EventInfo& b) {
  return a.ifindex == b.ifindex && a.wiphy == b.wiphy && a.iftype == b.iftype &&
         a.ifname == b.ifname && a.mac == b.mac && a.ssid == b.ssid && a.status == b.status &&
         a.reason == b.reason && a.byAp == b.byAp && a.timedOut == b.timedOut &&
         a.bssid == b.bssid && a.associated == b.associated && a.bssSsid == b.bssSsid;
}

bool Same(const wlannl::Message& a, const wlannl::Message& b) {
  return a.kind == b.kind && a.command == b.command && SameInfo(a.info, b.info);
}

bool SameList(const std::vector<wlannl::Message>& a, const std::vector<wlannl::Message>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), Same);
}

// The payload a record of this source and code must carry, by its size.
std::size_t PayloadSize(const WLAN_NOTIFICATION_DATA& record) {
  if (record.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM) {
    return sizeof(WLAN_MSM_NOTIFICATION_DATA);
  }
  switch (record.NotificationCode) {
    case wlan_notification_acm_scan_fail:
      return sizeof(WLAN_REASON_CODE);
    case wlan_notification_acm_connection_complete:
    case wlan_notification_acm_disconnected:
      return sizeof(WLAN_CONNECTION_NOTIFICATION_DATA);
    case wlan_notification_acm_scan_complete:
    case wlan_notification_acm_interface_arrival:
    case wlan_notification_acm_interface_removal:
      return 0;
    default:
      FUZZ_CHECK(!"an auto-configuration code the backend never reports");
      return 0;
  }
}

void CheckRecord(const WLAN_NOTIFICATION_DATA& record, const uint8_t* data, std::size_t size) {
  const bool msm = record.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM;
  FUZZ_CHECK(msm || record.NotificationSource == WLAN_NOTIFICATION_SOURCE_ACM);
  if (msm) {
    switch (record.NotificationCode) {
      case wlan_notification_msm_associated:
      case wlan_notification_msm_connected:
      case wlan_notification_msm_roaming_start:
      case wlan_notification_msm_roaming_end:
      case wlan_notification_msm_disconnected:
        break;
      default:
        FUZZ_CHECK(!"a media-specific code the backend never reports");
    }
  }
  const std::size_t expected = PayloadSize(record);
  FUZZ_CHECK(record.dwDataSize == expected);
  FUZZ_CHECK((record.pData != nullptr) == (expected != 0));
  const DOT11_SSID* ssid = nullptr;
  if (msm) {
    const auto* payload = static_cast<const WLAN_MSM_NOTIFICATION_DATA*>(record.pData);
    ssid = &payload->dot11Ssid;
    // A BSSID is all zeros or came from the bytes.
    static const uint8_t zero[6] = {};
    FUZZ_CHECK(std::memcmp(payload->dot11MacAddr, zero, 6) == 0 ||
               fuzz::Contains(data, size, payload->dot11MacAddr, 6));
  } else if (expected == sizeof(WLAN_CONNECTION_NOTIFICATION_DATA)) {
    ssid = &static_cast<const WLAN_CONNECTION_NOTIFICATION_DATA*>(record.pData)->dot11Ssid;
  }
  if (ssid != nullptr) {
    FUZZ_CHECK(ssid->uSSIDLength <= DOT11_SSID_MAX_LENGTH);
    FUZZ_CHECK(ssid->uSSIDLength == 0 ||
               fuzz::Contains(data, size, ssid->ucSSID, ssid->uSSIDLength));
  }
}

// An event names an adapter by a name that came from the bytes (or the
// stand-in names above), its SSID at most 32 bytes of them, its BSSID six.
void CheckEvent(const wifi::Event& event, const uint8_t* data, std::size_t size) {
  const wifi::EventDetails& details = event.Details();
  FUZZ_CHECK(!details.hasSsid || (details.ssidLength >= 1 && details.ssidLength <= 32 &&
                                  fuzz::Contains(data, size, details.ssid, details.ssidLength)));
  FUZZ_CHECK(!event.hasBssid || fuzz::Contains(data, size, event.bssid, 6));
  if (event.adapter != nullptr) {
    const std::string& name = event.adapter->name;
    FUZZ_CHECK(!name.empty() && name.find('\0') == std::string::npos);
    FUZZ_CHECK(event.adapter->description == "described");
  }
  FUZZ_CHECK(event.reason.space != wifi::ReasonSpace::kIeee80211 || event.reason.code <= 0xFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<wlannl::Message> messages = Parse(data, size, 0, kFamily);
  FUZZ_CHECK(messages.size() <= size / kSmallestMessage);

  // No alignment is assumed of the buffer.
  FUZZ_CHECK(SameList(Parse(data, size, 1, kFamily), messages));

  // Cutting the datagram short loses the messages that no longer fit and
  // invents none: what is left is a prefix of the whole's.
  const std::size_t cut = fuzz::CutPoint(data, size);
  const std::vector<wlannl::Message> head = Parse(data, cut, 0, kFamily);
  FUZZ_CHECK(head.size() <= messages.size());
  FUZZ_CHECK(std::equal(head.begin(), head.end(), messages.begin(), Same));

  // Netlink's own message types are never a family, and without a family
  // only the controller's notices are left.
  std::vector<wlannl::Message> notices;
  for (const wlannl::Message& message : messages) {
    if (message.kind == wlannl::Message::kFamilyChanged) {
      FUZZ_CHECK(fuzz::Contains(data, size, "nl80211", 8));
      notices.push_back(message);
    } else {
      FUZZ_CHECK(message.kind == wlannl::Message::kEvent);
      // A name is what the bytes held before a NUL.
      const std::string& name = message.info.ifname;
      FUZZ_CHECK(name.find('\0') == std::string::npos);
      FUZZ_CHECK(name.empty() || fuzz::Contains(data, size, name.c_str(), name.size() + 1));
    }
  }
  FUZZ_CHECK(SameList(Parse(data, size, 0, NLMSG_DONE), notices));
  FUZZ_CHECK(SameList(Parse(data, size, 0, 0), notices));

  // The events, and the records made of them: known codes, each with the
  // payload its code carries.
  wlannl::EventMaker maker(
      [](uint32_t ifindex) {
        return ifindex % 2 == 0 ? std::string() : "wlan" + std::to_string(ifindex);
      },
      [](const wlannl::InterfaceState&) { return std::string("described"); });
  wlanstandin::NotificationMaker notifications;
  auto check = [&](const std::vector<wifi::Event>& events) {
    for (const wifi::Event& event : events) {
      CheckEvent(event, data, size);
      const auto records = notifications.Make(event);
      FUZZ_CHECK(records.size() <= kMostRecordsPerEvent);
      for (const auto& record : records) CheckRecord(record->Record(), data, size);
    }
  };
  for (const wlannl::Message& message : messages) {
    const std::vector<wifi::Event> events = maker.Map(message, 1);
    FUZZ_CHECK(events.size() <= kMostEventsPerMessage);
    check(events);
  }
  check(maker.Reset({}, true, 2));

  // As a dump's answer: what it parses is the family's messages of that
  // sequence number, and it is done at most once.
  const wlannl::DumpPart part = wlannl::ParseDumpPart(data, size, kFamily, 0);
  FUZZ_CHECK(part.error >= 0 && (part.error == 0 || part.done));
  FUZZ_CHECK(part.messages.size() <= size / kSmallestMessage);
  for (const wlannl::Message& message : part.messages) {
    FUZZ_CHECK(message.kind == wlannl::Message::kEvent);
    FUZZ_CHECK(message.info.ssid == std::nullopt || message.info.ssid->size() <= 32);
    FUZZ_CHECK(message.info.bssSsid == std::nullopt || message.info.bssSsid->size() <= 32);
  }
  return 0;
}

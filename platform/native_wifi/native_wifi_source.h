// The watcher's events from Native Wifi: Windows' own service, or on other
// systems the stand-in (the simulated service, or the system's stack behind
// it). One client handle registered for ACM and MSM notifications, decoded
// on the notification thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/event/event_source.h"
#include "platform/native_wifi/native_wifi.h"
#include "platform/native_wifi/notification_decoder.h"

namespace nativewifi {

// Every raw notification of the open sources, before it is decoded, for a
// recorder: called on the notification thread, with its time; it must not
// block. One at a time per process; null: none.
using RawTap = void (*)(const WLAN_NOTIFICATION_DATA& data, double time);
void SetRawTap(RawTap tap);

class NativeWifiSource final : public wifi::EventSource {
 public:
  NativeWifiSource();
  ~NativeWifiSource() override;
  NativeWifiSource(const NativeWifiSource&) = delete;
  NativeWifiSource& operator=(const NativeWifiSource&) = delete;

  // WlanOpenHandle, WlanRegisterNotification (ACM | MSM), and the adapters'
  // names as they are at the opening.
  wifi::OpenFailure Open(wifi::EventSink* sink) override;
  void Close() override;
  // On a client handle of its own (WlanOpenHandle, WlanEnumInterfaces,
  // WlanQueryInterface for the connected ones).
  wifi::OpenFailure Query(std::vector<wifi::AdapterState>* adapters) override;
  std::vector<std::shared_ptr<const wifi::Adapter>> Known() override;
  // WlanEnumInterfaces on the handle: ERROR_INVALID_HANDLE says the
  // service has dropped it (it never calls again).
  bool Probes() const override { return true; }
  wifi::OpenFailure Probe() override;
  // "location" when Windows refused the MSM registration for want of
  // location consent, and ACM alone was registered.
  const char* Withheld() override { return withheld; }

 private:
  static void WINAPI OnNotification(PWLAN_NOTIFICATION_DATA data, PVOID context);
  void Handle(const WLAN_NOTIFICATION_DATA& data);
  // An arrival (its adapters enumerated first) or a notification the raw
  // tap sees: off the common path.
  void HandleRare(const WLAN_NOTIFICATION_DATA& data, RawTap tap);
  static bool IsArrival(const WLAN_NOTIFICATION_DATA& data);
  DWORD Register(HANDLE client, DWORD sources);

  uintptr_t context = 0;  // the registration's context (context_slots.h) while open
  HANDLE handle = nullptr;
  wifi::EventSink* sink = nullptr;
  const char* withheld = nullptr;

  // Decoding and the hand-over to the sink, one notification at a time, so
  // that the duplicate rule and the BSSID see them in one order: under the
  // sink's own lock where it lends one, else under `mutex`.
  std::mutex mutex;
  std::mutex* order = &mutex;
  NotificationDecoder decoder;
};

}  // namespace nativewifi

// A watcher's record, built from the event alone: the one place that names
// its fields. No system call, no lock: the event holds everything.
#pragma once

#include <napi.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/event/wifi_event.h"

namespace wlanwatch {

// What every record uses, made once per environment: the functions that
// make its objects, each one object literal generated from the one table
// of the record's fields (record.cc), nested objects and all, so that V8
// builds a record in one call as fast as a literal written in JavaScript;
// and the strings, kept in an array that the makers hold. A record passes
// its strings by index into it (a small integer each), so that a turn
// loads none of them: Node-API 8 has no references to strings, and each
// read of the array from here costs some 600 instructions, a fifth of a
// record's build. An adapter's id and names are made once while it is
// among the last few seen, not per record.
class RecordStrings {
 public:
  explicit RecordStrings(Napi::Env env);
  // A record's shapes: the common fields, and those of some kinds besides.
  enum : int { kPlainMaker, kOutcomeMaker, kRadioMaker, kMakers };
  napi_value Maker(int which) const { return makers[which].Value(); }
  // Indexes of the fixed entries; kNull holds null.
  enum : uint32_t { kNull, kWlan, kIeee80211, kOn, kOff, kCount };
  // The index of the kind's and the code's names, made at first use;
  // kFailed with an exception pending when Node-API fails.
  static constexpr uint32_t kFailed = UINT32_MAX;
  uint32_t Kind(Napi::Env env, wifi::EventKind kind);
  uint32_t Code(Napi::Env env, wifi::CodeSource source, uint16_t code);
  // The index of the adapter's id; its name and description (null for a
  // name not known) follow it. kFailed as above.
  uint32_t AdapterTexts(Napi::Env env, const std::shared_ptr<const wifi::Adapter>& adapter);

 private:
  static constexpr uint32_t kAdapterSlots = 4;
  // Array indexes: the fixed entries, three per adapter slot, then the
  // kinds' and codes' names as they are made.
  static constexpr uint32_t kFirstAdapter = kCount;
  static constexpr uint32_t kFirstNamed = kFirstAdapter + 3 * kAdapterSlots;

  uint32_t Named(Napi::Env env, uint32_t& index, const char* text);

  Napi::FunctionReference makers[kMakers];
  Napi::ObjectReference strings;
  // A kind's or code's string: its index in `strings` (0: not made yet),
  // by the kind, else by the code's source and value; codes past the
  // table's end (none that makes an event) by the map.
  static constexpr uint32_t kDirectCodes = 256;
  uint32_t kindIndex[16] = {};
  uint32_t codeIndex[2][kDirectCodes] = {};
  std::map<uint32_t, uint32_t> otherCodes;
  uint32_t named = 0;  // strings made by Named
  // Kept alive, so that its address names it while it is in its slot.
  std::shared_ptr<const wifi::Adapter> adapters[kAdapterSlots];
  uint32_t nextSlot = 0;  // the slot a new adapter takes, in turn
};

// JS thread: { type, kind, code, interface: { id, name, description },
// ssid, ssidBytes, bssid, profile, reason: { code, text, space, byPeer },
// time }, and `attempts` in connected and connect-failed, `radio: {
// software, hardware }` in radio; null for what the OS did not give. Null with an exception
// pending when Node-API fails.
napi_value BuildRecord(napi_env env, RecordStrings& strings, const wifi::Event& event);

}  // namespace wlanwatch

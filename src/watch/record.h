// A watcher's record, built from the event alone: the one place that names
// its fields. No system call, no lock: the event holds everything.
#pragma once

#include <napi.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/event/wifi_event.h"

namespace wlanwatch {

// What every record uses, made once per environment: the functions that
// make its objects, each an object literal generated from the one table of
// its fields (record.cc), so that V8 builds a record as fast as a literal
// written in JavaScript; and the strings, kept in an array (Node-API 8 has
// no references to strings) and loaded into each delivery turn's scope.
class RecordStrings {
 public:
  explicit RecordStrings(Napi::Env env);
  // JS thread, at the start of a turn: what Get returns is valid in it.
  void Load(Napi::Env env);
  napi_value Get(int which) const { return loaded[which]; }
  // The makers of the record, its interface and its reason: called with
  // the values in their table's order.
  napi_value Maker(int which) const { return makers[which].Value(); }
  enum : int { kRecordMaker, kInterfaceMaker, kReasonMaker, kMakers };
  // The kind's and the code's names, made at first use.
  napi_value Kind(Napi::Env env, wifi::EventKind kind);
  napi_value Code(Napi::Env env, wifi::CodeSource source, uint16_t code);

  enum : int {
    kType,
    kKind,
    kCode,
    kInterface,
    kId,
    kName,
    kDescription,
    kSsid,
    kSsidBytes,
    kBssid,
    kProfile,
    kReason,
    kText,
    kSpace,
    kByPeer,
    kTime,
    kWlan,
    kIeee80211,
    kChange,  // the delivery's name of a record
    kCount
  };

 private:
  napi_value Named(Napi::Env env, uint32_t key, const char* text);

  Napi::FunctionReference makers[kMakers];
  Napi::ObjectReference strings;
  std::map<uint32_t, uint32_t> indexes;  // a kind's or code's string: its index in `strings`
  std::vector<napi_value> loaded;
};

// JS thread: { type, kind, code, interface: { id, name, description },
// ssid, ssidBytes, bssid, profile, reason: { code, text, space, byPeer },
// time }, and `attempts` in connected and connect-failed, `radio: {
// software, hardware }` in radio; null for what the OS did not give. Null with an exception
// pending when Node-API fails.
napi_value BuildRecord(napi_env env, RecordStrings& strings, const wifi::Event& event);

}  // namespace wlanwatch

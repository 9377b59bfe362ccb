#include "watch/interfaces_query.h"

#include <memory>
#include <string>
#include <vector>

#include "napi/namespace_warning.h"
#include "platform/event/wifi_text.h"
#include "watch/system_source.h"

namespace wlanwatch {

namespace {

class InterfacesWorker : public Napi::AsyncWorker {
 public:
  explicit InterfacesWorker(Napi::Env env)
      : Napi::AsyncWorker(env, "wlan-watch/interfaces"),
        deferred(Napi::Promise::Deferred::New(env)) {}

  Napi::Promise Promise() { return deferred.Promise(); }

 protected:
  void Execute() override { failure = MakeSystemSource()->Query(&adapters); }

  void OnOK() override {
    Napi::Env env = Env();
    if (failure.call != nullptr) {
      Napi::Object out = Napi::Object::New(env);
      out.Set("call", Napi::String::New(env, failure.call));
      out.Set("result", Napi::Number::New(env, failure.result));
      deferred.Reject(out);
      return;
    }
    // An empty list may be a sandbox's: said once, as when a watcher starts.
    WarnOfNamespaceWithoutAdapters(env);
    Napi::Array out = Napi::Array::New(env, adapters.size());
    auto text = [&env](const std::string* value) -> Napi::Value {
      if (value == nullptr || value->empty()) return env.Null();
      return Napi::String::New(env, *value);
    };
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      const wifi::AdapterState& adapter = adapters[i];
      Napi::Object entry = Napi::Object::New(env);
      entry.Set("id", Napi::String::New(env, wifi::IdText(adapter.adapter->id)));
      entry.Set("name", text(&adapter.adapter->name));
      entry.Set("description", text(&adapter.adapter->description));
      entry.Set("state", Napi::String::New(env, adapter.state));
      Napi::Value ssid = env.Null();
      Napi::Value ssidBytes = env.Null();
      if (adapter.hasSsid) {
        ssidBytes = Napi::Buffer<uint8_t>::Copy(env, adapter.ssid, adapter.ssidLength);
        if (wifi::IsUtf8(adapter.ssid, adapter.ssidLength)) {
          ssid = Napi::String::New(env, reinterpret_cast<const char*>(adapter.ssid),
                                   adapter.ssidLength);
        }
      }
      entry.Set("ssid", ssid);
      entry.Set("ssidBytes", ssidBytes);
      entry.Set("bssid", adapter.hasBssid ? Napi::String::New(env, wifi::MacText(adapter.bssid))
                                          : env.Null());
      entry.Set("profile", text(adapter.profile.get()));
      Napi::Value radio = env.Null();
      if (adapter.hasRadio) {
        auto name = [&env](wifi::RadioState state) -> Napi::Value {
          if (state == wifi::RadioState::kOn) return Napi::String::New(env, "on");
          if (state == wifi::RadioState::kOff) return Napi::String::New(env, "off");
          return env.Null();
        };
        Napi::Object switches = Napi::Object::New(env);
        switches.Set("software", name(adapter.software));
        switches.Set("hardware", name(adapter.hardware));
        radio = switches;
      }
      entry.Set("radio", radio);
      if (adapter.withheld != nullptr)
        entry.Set("withheld", Napi::String::New(env, adapter.withheld));
      out.Set(static_cast<uint32_t>(i), entry);
    }
    deferred.Resolve(out);
  }

  void OnError(const Napi::Error& error) override { deferred.Reject(error.Value()); }

 private:
  Napi::Promise::Deferred deferred;
  wifi::OpenFailure failure;
  std::vector<wifi::AdapterState> adapters;
};

}  // namespace

Napi::Promise QueryInterfaces(Napi::Env env) {
  // Deletes itself once it has settled the promise.
  auto* worker = new InterfacesWorker(env);
  Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

}  // namespace wlanwatch

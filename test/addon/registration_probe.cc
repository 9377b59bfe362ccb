// Opens, registers, unregisters and closes Native Wifi handles of the
// stand-in directly, with callbacks that record what reaches them, so that
// the tests can check the stand-in's handle and registration rules (and the
// payloads of the simulated service) without a module in between.
#include <dlfcn.h>
#include <napi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wlanapi.h"
#include "wlansim.h"

namespace {

// Selects what OnNotification does besides storing the notification: nothing more, close its own
// client's handle, end its own registration, or block inside the client's first call so that
// CloseWhileCalled can close around it.
enum class Behaviour { kRecord, kCloseSelf, kUnregisterSelf, kHoldFirst };

// One notification as a callback received it. The payload bytes are copied, so a record stays
// readable after the callback's own data is gone.
struct Record {
  DWORD source;
  DWORD code;
  GUID guid;
  std::vector<uint8_t> data;
};

// State shared between the thread that runs the exported functions and whichever threads run the
// callbacks. Its address is the callback context, so it must stay at one place in memory while a
// registration may still call back.
struct Client {
  // Keeps its value after a successful close, so a second close of the same id passes the same
  // handle value again.
  HANDLE handle = nullptr;
  Behaviour behaviour = Behaviour::kRecord;
  std::atomic<uint64_t> calls{0};
  // Set once WlanCloseHandle or unregistration has returned: a callback
  // that sees it at its start or end ran after that return.
  std::atomic<bool> withdrawn{false};
  // Raised wherever a callback finds itself running past the end of its registration. One call can
  // add more than once, for instance in Hold and again at the end of OnNotification, so this tells
  // zero from nonzero rather than counting calls.
  std::atomic<uint64_t> late{0};

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Record> records;     // guarded by mutex
  std::vector<DWORD> selfResults;  // guarded by mutex
  // The three flags form a one-way handshake over changed: the held callback sets entered,
  // CloseWhileCalled answers with closing, and sets returned after its API call is back. None of
  // them is ever reset.
  bool entered = false;            // guarded by mutex
  bool closing = false;            // guarded by mutex
  bool returned = false;           // guarded by mutex
};

// Clients live as long as the process, and past it: a late callback (the
// fault the tests look for), or a background burst's while the process
// exits, must still find its context. Never destroyed, hence new.
std::mutex& clientsMutex = *new std::mutex;           // NOLINT(cppcoreguidelines-owning-memory)
// A list because Client holds a mutex and atomics and so cannot be moved, and because appending
// leaves references to older elements valid. Nothing is erased, which keeps an id equal to its
// position.
std::list<Client>& clients = *new std::list<Client>;  // NOLINT(cppcoreguidelines-owning-memory)

// Looks a client up by the id that Open gave out, counting list positions from 0. The lock covers
// only the walk; the returned reference stays good without it because elements neither move nor go
// away. An unknown id becomes a JavaScript exception.
Client& Find(const Napi::CallbackInfo& info) {
  uint32_t id = info[0].As<Napi::Number>().Uint32Value();
  std::lock_guard<std::mutex> lock(clientsMutex);
  uint32_t i = 0;
  for (Client& client : clients) {
    if (i++ == id) return client;
  }
  throw Napi::Error::New(info.Env(), "no such client");
}

// Keeps the first callback running across a close. If the close waits for callbacks, returned
// stays false, the 200 ms run out, the callback ends and late is untouched. If the close comes
// back early, returned wakes this wait and the overlap is counted. Both waits release the mutex,
// which the closer needs to set its flags.
void Hold(Client& client) {
  std::unique_lock<std::mutex> lock(client.mutex);
  client.entered = true;
  client.changed.notify_all();
  client.changed.wait(lock, [&] { return client.closing; });
  // The closer is on its way in: a close that waits for this call cannot
  // return while it lasts. Bounded, so that the waiting close ends.
  if (client.changed.wait_for(lock, std::chrono::milliseconds(200),
                              [&] { return client.returned; })) {
    client.late.fetch_add(1);
  }
}

// The callback behind every registration made by Register. It checks withdrawn on entry and again
// on exit, so a call that began in time but outlived the close or unregistration is noticed as
// well.
void WINAPI OnNotification(PWLAN_NOTIFICATION_DATA data, PVOID context) {
  auto& client = *static_cast<Client*>(context);
  if (client.withdrawn.load()) client.late.fetch_add(1);
  // The value before the increment is this call's index, so exactly one call gets 0 even when
  // several threads arrive together. The count runs over the client's whole life, not per
  // registration.
  const uint64_t call = client.calls.fetch_add(1);
  switch (client.behaviour) {
    case Behaviour::kRecord:
      break;
    case Behaviour::kCloseSelf: {
      // Called without the client's mutex: other callbacks of this client need that mutex to store
      // their records, and could not finish if it were held across an API call that waits for
      // them.
      DWORD result = WlanCloseHandle(client.handle, nullptr);
      std::lock_guard<std::mutex> lock(client.mutex);
      client.selfResults.push_back(result);
      break;
    }
    case Behaviour::kUnregisterSelf: {
      DWORD result = WlanRegisterNotification(client.handle, WLAN_NOTIFICATION_SOURCE_NONE, FALSE,
                                              nullptr, nullptr, nullptr, nullptr);
      std::lock_guard<std::mutex> lock(client.mutex);
      client.selfResults.push_back(result);
      break;
    }
    case Behaviour::kHoldFirst:
      if (call == 0) Hold(client);
      break;
  }
  if (data != nullptr) {
    // Built before the lock is taken, so the payload copy does not hold up other callbacks. A
    // notification without a payload is stored with empty data.
    Record record{data->NotificationSource, data->NotificationCode, data->InterfaceGuid, {}};
    if (data->dwDataSize > 0 && data->pData != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(data->pData);
      record.data.assign(bytes, bytes + data->dwDataSize);
    }
    std::lock_guard<std::mutex> lock(client.mutex);
    client.records.push_back(std::move(record));
  }
  if (client.withdrawn.load()) client.late.fetch_add(1);
}

Napi::Number Dword(Napi::Env env, DWORD value) { return Napi::Number::New(env, value); }

// Opens a handle, asking for client version 2, and adds a client for it. A failed open returns
// only the result, without an id, and adds nothing to the list.
Napi::Value Open(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  HANDLE handle = nullptr;
  DWORD version = 0;
  DWORD result = WlanOpenHandle(2, nullptr, &version, &handle);
  Napi::Object out = Napi::Object::New(env);
  out.Set("result", Dword(env, result));
  if (result == ERROR_SUCCESS) {
    std::lock_guard<std::mutex> lock(clientsMutex);
    clients.emplace_back();
    clients.back().handle = handle;
    // Read under the same lock as the append, so the size still refers to this client: the first
    // open yields 0, the second 1.
    out.Set("id", Napi::Number::New(env, static_cast<double>(clients.size() - 1)));
  }
  return out;
}

// A missing argument, a value that is not a string and an unknown name all give plain recording.
Behaviour ParseBehaviour(const Napi::Value& value) {
  std::string name = value.IsString() ? value.As<Napi::String>().Utf8Value() : "record";
  if (name == "close-self") return Behaviour::kCloseSelf;
  if (name == "unregister-self") return Behaviour::kUnregisterSelf;
  if (name == "hold-first") return Behaviour::kHoldFirst;
  return Behaviour::kRecord;
}

// register(id, sources, ignoreDuplicate, behaviour?)
Napi::Value Register(const Napi::CallbackInfo& info) {
  Client& client = Find(info);
  // Must come before the registration call, since a callback may start as soon as that takes
  // effect and reads this field without a lock.
  client.behaviour = ParseBehaviour(info[3]);
  // Preset to a recognisable value, so that the tests can see whether the call wrote the previous
  // sources at all.
  DWORD previous = 0xFFFFFFFFu;
  DWORD result = WlanRegisterNotification(client.handle, info[1].As<Napi::Number>().Uint32Value(),
                                          info[2].As<Napi::Boolean>().Value() ? TRUE : FALSE,
                                          OnNotification, &client, nullptr, &previous);
  Napi::Object out = Napi::Object::New(info.Env());
  out.Set("result", Dword(info.Env(), result));
  out.Set("previous", Dword(info.Env(), previous));
  return out;
}

// Ends the registration by registering for no sources, with the handle left open.
Napi::Value Unregister(const Napi::CallbackInfo& info) {
  Client& client = Find(info);
  DWORD previous = 0xFFFFFFFFu;
  DWORD result = WlanRegisterNotification(client.handle, WLAN_NOTIFICATION_SOURCE_NONE, FALSE,
                                          nullptr, nullptr, nullptr, &previous);
  // Set only after the call has succeeded, so callbacks that run while it is still in progress are
  // not taken for late ones.
  if (result == ERROR_SUCCESS) client.withdrawn.store(true);
  Napi::Object out = Napi::Object::New(info.Env());
  out.Set("result", Dword(info.Env(), result));
  out.Set("previous", Dword(info.Env(), previous));
  return out;
}

Napi::Value Close(const Napi::CallbackInfo& info) {
  Client& client = Find(info);
  DWORD result = WlanCloseHandle(client.handle, nullptr);
  if (result == ERROR_SUCCESS) client.withdrawn.store(true);
  return Dword(info.Env(), result);
}

// A handle value no open ever returned.
Napi::Value CloseUnknown(const Napi::CallbackInfo& info) {
  uintptr_t value = static_cast<uintptr_t>(info[0].As<Napi::Number>().Int64Value());
  return Dword(info.Env(), WlanCloseHandle(reinterpret_cast<HANDLE>(value), nullptr));  // NOLINT
}

// Writes the GUID in lower case without braces. The first two bytes of Data4 make the fourth group
// and the other six the last: bytes 01 to 08 come out as 0102-030405060708.
std::string FormatGuid(const GUID& guid) {
  // 32 hex digits, 4 hyphens and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// The reverse of FormatGuid. All eleven fields must convert, otherwise it returns false and leaves
// guid as it was. Text after the last field is not looked at.
bool ParseGuid(const std::string& text, WlanSimGuid& guid) {
  unsigned parts[11];
  if (std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &parts[0], &parts[1],
                  &parts[2], &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8],
                  &parts[9], &parts[10]) != 11) {
    return false;
  }
  guid.Data1 = parts[0];
  guid.Data2 = static_cast<uint16_t>(parts[1]);
  guid.Data3 = static_cast<uint16_t>(parts[2]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(parts[3 + i]);
  return true;
}

// Returns everything recorded so far, in the order the records were stored; reading does not clear
// the list. The lock is held throughout, so callbacks that want to add a record wait until the
// copy is done.
Napi::Value Records(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Client& client = Find(info);
  std::lock_guard<std::mutex> lock(client.mutex);
  Napi::Array out = Napi::Array::New(env, client.records.size());
  for (uint32_t i = 0; i < client.records.size(); ++i) {
    const Record& record = client.records[i];
    Napi::Object item = Napi::Object::New(env);
    item.Set("source", Dword(env, record.source));
    item.Set("code", Dword(env, record.code));
    item.Set("guid", FormatGuid(record.guid));
    item.Set("data", Napi::Buffer<uint8_t>::Copy(env, record.data.data(), record.data.size()));
    out.Set(i, item);
  }
  return out;
}

// The two counters are read before the lock is taken, so while callbacks are running they may
// belong to a slightly earlier moment than selfResults.
Napi::Value Stats(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Client& client = Find(info);
  Napi::Object out = Napi::Object::New(env);
  out.Set("calls", Napi::Number::New(env, static_cast<double>(client.calls.load())));
  out.Set("late", Napi::Number::New(env, static_cast<double>(client.late.load())));
  std::lock_guard<std::mutex> lock(client.mutex);
  Napi::Array results = Napi::Array::New(env, client.selfResults.size());
  for (uint32_t i = 0; i < client.selfResults.size(); ++i) {
    results.Set(i, Dword(env, client.selfResults[i]));
  }
  out.Set("selfResults", results);
  return out;
}

// Stops at the first zero or after capacity units, so a fixed-size field that is filled
// completely, with no terminator, is still read within its bounds.
std::u16string Wide(const WCHAR* text, size_t capacity) {
  std::u16string out;
  for (size_t i = 0; i < capacity && text[i] != 0; ++i)
    out.push_back(static_cast<char16_t>(text[i]));
  return out;
}

Napi::String WideString(Napi::Env env, const WCHAR* text, size_t capacity) {
  return Napi::String::New(env, Wide(text, capacity));
}

// enumInterfaces(id) -> { result, interfaces: [{ guid, description, state }] }
Napi::Value EnumInterfaces(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Client& client = Find(info);
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  DWORD result = WlanEnumInterfaces(client.handle, nullptr, &list);
  Napi::Object out = Napi::Object::New(env);
  out.Set("result", Dword(env, result));
  // On failure there is no list to read or free, so the object carries the result alone.
  if (result != ERROR_SUCCESS) return out;
  Napi::Array items = Napi::Array::New(env, list->dwNumberOfItems);
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_INTERFACE_INFO& entry = list->InterfaceInfo[i];  // NOLINT: runs past [1]
    Napi::Object item = Napi::Object::New(env);
    item.Set("guid", FormatGuid(entry.InterfaceGuid));
    item.Set("description", WideString(env, entry.strInterfaceDescription, WLAN_MAX_NAME_LENGTH));
    item.Set("state", Dword(env, entry.isState));
    items.Set(i, item);
  }
  // The list belongs to the caller and is released here, after its strings and GUIDs have been
  // copied into JavaScript values.
  WlanFreeMemory(list);
  out.Set("interfaces", items);
  return out;
}

// query(id, guid, opcode) -> { result, size, bytes: Buffer, valueType }
Napi::Value Query(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Client& client = Find(info);
  WlanSimGuid parsed{};
  ParseGuid(info[1].As<Napi::String>().Utf8Value(), parsed);
  GUID guid{};
  static_assert(sizeof guid == sizeof parsed, "GUID layout");
  // The two GUID types are distinct to the compiler, so the bytes are copied across; the assertion
  // above stops the build if their sizes ever differ.
  std::memcpy(&guid, &parsed, sizeof guid);
  DWORD size = 0;
  PVOID data = nullptr;
  WLAN_OPCODE_VALUE_TYPE valueType = wlan_opcode_value_type_invalid;
  DWORD result = WlanQueryInterface(
      client.handle, &guid, static_cast<WLAN_INTF_OPCODE>(info[2].As<Napi::Number>().Uint32Value()),
      nullptr, &size, &data, &valueType);
  Napi::Object out = Napi::Object::New(env);
  out.Set("result", Dword(env, result));
  if (result != ERROR_SUCCESS) return out;
  out.Set("size", Dword(env, size));
  // Copied into a buffer that JavaScript owns, because the original block is freed two lines
  // further on.
  out.Set("bytes", Napi::Buffer<uint8_t>::Copy(env, static_cast<uint8_t*>(data), size));
  out.Set("valueType", Dword(env, valueType));
  WlanFreeMemory(data);
  return out;
}

// reasonText(code, bufferSize) -> { result, text }
Napi::Value ReasonText(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const DWORD size = info[1].As<Napi::Number>().Uint32Value();
  // With size 4 the vector has 5 units and index 4 is the guard, while the call is told of only 4.
  // The extra unit also keeps buffer[size] valid when size is 0.
  std::vector<WCHAR> buffer(size + 1, 0xFFFF);  // one unit past the end, to see overruns
  DWORD result = WlanReasonCodeToString(info[0].As<Napi::Number>().Uint32Value(), size,
                                        size == 0 ? nullptr : buffer.data(), nullptr);
  Napi::Object out = Napi::Object::New(env);
  out.Set("result", Dword(env, result));
  if (result == ERROR_SUCCESS) out.Set("text", WideString(env, buffer.data(), size));
  out.Set("overrun", Napi::Boolean::New(env, buffer[size] != 0xFFFF));
  return out;
}

// alias(guid, length) -> { result, luidResult, alias }
Napi::Value Alias(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  WlanSimGuid parsed{};
  ParseGuid(info[0].As<Napi::String>().Utf8Value(), parsed);
  GUID guid{};
  std::memcpy(&guid, &parsed, sizeof guid);
  NET_LUID luid{};
  Napi::Object out = Napi::Object::New(env);
  DWORD result = ConvertInterfaceGuidToLuid(&guid, &luid);
  out.Set("luidResult", Dword(env, result));
  if (result != ERROR_SUCCESS) return out;
  const SIZE_T length = info[1].As<Napi::Number>().Uint32Value();
  std::vector<WCHAR> alias(length + 1, 0xFFFF);
  result = ConvertInterfaceLuidToAlias(&luid, alias.data(), length);
  out.Set("result", Dword(env, result));
  if (result == ERROR_SUCCESS) out.Set("alias", WideString(env, alias.data(), length));
  out.Set("overrun", Napi::Boolean::New(env, alias[length] != 0xFFFF));
  return out;
}

// The stand-in's failure injection, where this build has it.
using InjectFailure = void (*)(uint32_t, uint32_t, uint32_t);
// Finds the hook at run time, so the probe also links against a build that lacks it; the result is
// then null. The type given to the symbol is not checked by anything and must be kept in step with
// the hook by hand.
InjectFailure FindInjector() {
  Dl_info where{};
  if (dladdr(reinterpret_cast<void*>(&WlanOpenHandle), &where) == 0) return nullptr;  // NOLINT
  // dladdr names the file that WlanOpenHandle really came from, and RTLD_NOLOAD only accepts a
  // library that is already loaded. The hook therefore acts on the same instance, and the same
  // state, that the probe calls.
  void* library = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  // The library stays loaded (the probe links it): the extra reference is
  // never dropped.
  return reinterpret_cast<InjectFailure>(dlsym(library, "WlanSimTestInjectFailure"));  // NOLINT
}

// waitScans() -> how many times the stand-in's waits looked at the callbacks
// they wait for, or null where the build has no hooks.
Napi::Value WaitScansCall(const Napi::CallbackInfo& info) {
  using WaitScans = uint64_t (*)();
  // Looked up once, on the first call; a null result is remembered too.
  static auto scans = [] {
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(&WlanOpenHandle), &where) == 0)
      return WaitScans{};  // NOLINT
    void* library = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return WaitScans{};
    return reinterpret_cast<WaitScans>(dlsym(library, "WlanSimTestWaitScans"));  // NOLINT
  }();
  if (scans == nullptr) return info.Env().Null();
  return Napi::Number::New(info.Env(), static_cast<double>(scans()));
}

// injectFailure(point, passes, failures)
void InjectFailureCall(const Napi::CallbackInfo& info) {
  static InjectFailure inject = FindInjector();
  if (inject == nullptr) throw Napi::Error::New(info.Env(), "this build has no failure hooks");
  inject(info[0].As<Napi::Number>().Uint32Value(), info[1].As<Napi::Number>().Uint32Value(),
         info[2].As<Napi::Number>().Uint32Value());
}

// notifyRecord(source, code, guid | null, data | null) -> callback calls
Napi::Value NotifyRecord(const Napi::CallbackInfo& info) {
  WlanSimGuid guid{};
  const bool withGuid = info[2].IsString();
  if (withGuid && !ParseGuid(info[2].As<Napi::String>().Utf8Value(), guid)) {
    throw Napi::TypeError::New(info.Env(), "not a GUID");
  }
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (info[3].IsBuffer()) {
    auto buffer = info[3].As<Napi::Buffer<uint8_t>>();
    data = buffer.Data();
    size = static_cast<uint32_t>(buffer.Length());
  }
  uint64_t calls = WlanSimNotifyRecord(info[0].As<Napi::Number>().Uint32Value(),
                                       info[1].As<Napi::Number>().Uint32Value(),
                                       withGuid ? &guid : nullptr, data, size);
  return Napi::Number::New(info.Env(), static_cast<double>(calls));
}

// closeWhileCalled(id, how, threads, perThread): a burst runs on a thread of
// its own while this thread closes (how = "close") or unregisters the
// client once its first callback has started; that first call lasts until
// the closer is on its way in. Returns the closing call's result.
Napi::Value CloseWhileCalled(const Napi::CallbackInfo& info) {
  Client& client = Find(info);
  const bool close = info[1].As<Napi::String>().Utf8Value() == "close";
  WlanSimBurstOptions options{};
  options.threads = info[2].As<Napi::Number>().Uint32Value();
  options.perThread = static_cast<uint64_t>(info[3].As<Napi::Number>().Int64Value());
  options.source = WLAN_NOTIFICATION_SOURCE_ACM;
  const uint32_t codes[] = {wlan_notification_acm_scan_complete};
  options.codes = codes;
  options.codeCount = 1;
  // The burst thread works on options and codes in this stack frame, so it has to be joined before
  // the function returns.
  std::thread burst([&options] { WlanSimBurst(&options); });
  {
    std::unique_lock<std::mutex> lock(client.mutex);
    client.changed.wait(lock, [&] { return client.entered; });
    // Set while the held callback is known to be inside Hold, and just before the API call. The
    // block then ends to release the mutex, without which the callback could not wake from its
    // waits and a close that waits for it would never return.
    client.closing = true;
    client.changed.notify_all();
  }
  DWORD result = close ? WlanCloseHandle(client.handle, nullptr)
                       : WlanRegisterNotification(client.handle, WLAN_NOTIFICATION_SOURCE_NONE,
                                                  FALSE, nullptr, nullptr, nullptr, nullptr);
  // Stored before returned is set, so a callback woken by returned also finds withdrawn set when
  // it makes its check on exit.
  client.withdrawn.store(true);
  {
    std::lock_guard<std::mutex> lock(client.mutex);
    client.returned = true;
    client.changed.notify_all();
  }
  burst.join();
  return Dword(info.Env(), result);
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("open", Napi::Function::New(env, Open, "open"));
  exports.Set("register", Napi::Function::New(env, Register, "register"));
  exports.Set("unregister", Napi::Function::New(env, Unregister, "unregister"));
  exports.Set("close", Napi::Function::New(env, Close, "close"));
  exports.Set("closeUnknown", Napi::Function::New(env, CloseUnknown, "closeUnknown"));
  exports.Set("records", Napi::Function::New(env, Records, "records"));
  exports.Set("stats", Napi::Function::New(env, Stats, "stats"));
  exports.Set("notifyRecord", Napi::Function::New(env, NotifyRecord, "notifyRecord"));
  exports.Set("closeWhileCalled", Napi::Function::New(env, CloseWhileCalled, "closeWhileCalled"));
  exports.Set("enumInterfaces", Napi::Function::New(env, EnumInterfaces, "enumInterfaces"));
  exports.Set("query", Napi::Function::New(env, Query, "query"));
  exports.Set("reasonText", Napi::Function::New(env, ReasonText, "reasonText"));
  exports.Set("alias", Napi::Function::New(env, Alias, "alias"));
  exports.Set("injectFailure", Napi::Function::New(env, InjectFailureCall, "injectFailure"));
  exports.Set("waitScans", Napi::Function::New(env, WaitScansCall, "waitScans"));
  // Lets the tests find out beforehand whether injectFailure would throw for lack of the hook.
  exports.Set("hooks", Napi::Boolean::New(env, FindInjector() != nullptr));
  return exports;
}

}  // namespace

NODE_API_MODULE(registration_probe, Init)

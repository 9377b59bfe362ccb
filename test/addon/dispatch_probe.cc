// Drives the dispatcher directly, with receivers, producers and completion
// handlers that the module itself never uses.
#include <napi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "event_listener/dispatch/cross_thread_callback.h"
#include "event_listener/dispatch/test_hooks.h"

using wlanwatch::ArgumentProducer;
using wlanwatch::CompletionHandler;
using wlanwatch::CrossThreadCallback;

namespace {

using Handle = std::shared_ptr<CrossThreadCallback>;

struct ProbeState {
  std::map<uint32_t, Handle> handles;
  uint32_t nextId = 1;
  Napi::FunctionReference recorder;
};

ProbeState& State(const Napi::CallbackInfo& info) {
  return *info.Env().GetInstanceData<ProbeState>();
}

Handle& Find(const Napi::CallbackInfo& info, size_t i) {
  auto& handles = State(info).handles;
  auto found = handles.find(info[i].As<Napi::Number>().Uint32Value());
  if (found == handles.end()) throw Napi::Error::New(info.Env(), "no such dispatcher");
  return found->second;
}

Napi::Value Keep(const Napi::CallbackInfo& info, Handle handle) {
  ProbeState& state = State(info);
  uint32_t id = state.nextId++;
  state.handles.emplace(id, std::move(handle));
  return Napi::Number::New(info.Env(), id);
}

// create(receiver, fn); `undefined` in the first position when the probe is
// told to pass an empty receiver, the string "empty" for an empty function.
Napi::Value Create(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  bool emptyReceiver = info[2].IsBoolean() && info[2].As<Napi::Boolean>().Value();
  Napi::Value receiver = emptyReceiver ? Napi::Value(env, nullptr) : info[0];
  Napi::Value function = info[1];
  if (function.IsString() && function.As<Napi::String>().Utf8Value() == "empty") {
    function = Napi::Value(env, nullptr);
  }
  return Keep(info, std::make_shared<CrossThreadCallback>(receiver, function));
}

ArgumentProducer Producer(Napi::Env env, const std::string& shape, double seq) {
  if (shape == "none") return ArgumentProducer{};
  if (shape == "empty") return [](Napi::Env, std::vector<napi_value>&) {};
  if (shape == "two") {
    return [seq](Napi::Env e, std::vector<napi_value>& args) {
      args.push_back(Napi::Number::New(e, seq));
      args.push_back(Napi::String::New(e, "second"));
    };
  }
  if (shape == "raise") {
    return [](Napi::Env e, std::vector<napi_value>&) -> void {
      throw Napi::Error::New(e, "producer failed on purpose");
    };
  }
  if (shape == "raise-std") {
    return [](Napi::Env, std::vector<napi_value>&) -> void {
      throw std::runtime_error("standard failure on purpose");
    };
  }
  if (shape == "raise-other") {
    return [](Napi::Env, std::vector<napi_value>&) -> void { throw 42; };
  }
  throw Napi::Error::New(env, "unknown producer shape " + shape);
}

// queue(id, shape, seq, withCompletion)
void Queue(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Handle& handle = Find(info, 0);
  std::string shape = info[1].As<Napi::String>().Utf8Value();
  double seq = info[2].As<Napi::Number>().DoubleValue();
  bool withCompletion = info[3].IsBoolean() && info[3].As<Napi::Boolean>().Value();
  ArgumentProducer producer = Producer(env, shape, seq);
  if (!withCompletion) {
    handle->call(std::move(producer));
    return;
  }
  ProbeState* state = &State(info);
  handle->call(std::move(producer), [state, seq](Napi::Value& result, Napi::Error& error) {
    Napi::Env e = result.Env();
    bool pending = false;
    napi_is_exception_pending(e, &pending);
    Napi::Value resultValue = result.IsEmpty() ? e.Undefined() : result;
    Napi::Value errorValue = error.IsEmpty() ? e.Undefined() : Napi::Value(error.Value());
    state->recorder.Call({Napi::Number::New(e, seq), Napi::Boolean::New(e, result.IsEmpty()),
                          resultValue, Napi::Boolean::New(e, error.IsEmpty()), errorValue,
                          Napi::Boolean::New(e, pending)});
  });
}

void SetRecorder(const Napi::CallbackInfo& info) {
  State(info).recorder = Napi::Persistent(info[0].As<Napi::Function>());
}

// queueFromThreads(id, threads, perThread): each call carries (thread, seq).
void QueueFromThreads(const Napi::CallbackInfo& info) {
  Handle handle = Find(info, 0);
  uint32_t threads = info[1].As<Napi::Number>().Uint32Value();
  uint32_t perThread = info[2].As<Napi::Number>().Uint32Value();
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([handle, t, perThread] {
      for (uint32_t seq = 0; seq < perThread; ++seq) {
        handle->call([t, seq](Napi::Env e, std::vector<napi_value>& args) {
          args.push_back(Napi::Number::New(e, t));
          args.push_back(Napi::Number::New(e, seq));
        });
      }
    });
  }
  for (auto& worker : workers) worker.join();
}

void Release(const Napi::CallbackInfo& info) {
  auto& handles = State(info).handles;
  handles.erase(info[0].As<Napi::Number>().Uint32Value());
}

// Drops the last owner on a native thread.
void ReleaseOnThread(const Napi::CallbackInfo& info) {
  Handle handle = std::move(Find(info, 0));
  State(info).handles.erase(info[0].As<Napi::Number>().Uint32Value());
  std::thread([owned = std::move(handle)]() mutable { owned.reset(); }).join();
}

// Moves the handle into a new one; reports what the moved-from handle does.
Napi::Value Move(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Handle& source = Find(info, 0);
  auto target = std::make_shared<CrossThreadCallback>(std::move(*source));
  Napi::Object out = Napi::Object::New(env);
  try {
    source->call(ArgumentProducer{});
    out.Set("callError", env.Null());
  } catch (const std::runtime_error& e) {
    out.Set("callError", Napi::String::New(env, e.what()));
  }
  out.Set("target", Keep(info, std::move(target)));
  return out;
}

// Stress with replacement. The dispatchers handed to stressStart are installed
// one after another in a slot of the probe's own, one every `periodUs` on a
// native thread, while `threads` native threads each queue `perThread` calls
// through whatever the slot holds at the time, as the module's notification
// threads do with its listener slot. Each call carries (thread, seq, index of
// the dispatcher it was queued on). A replaced dispatcher's last owner is let
// go on whichever native thread held it last.
struct StressRun {
  std::mutex lock;
  uint32_t currentIndex = 0;  // guarded by lock
  Handle current;             // guarded by lock
  std::vector<Handle> pool;   // the replacer's only; handed back at the end
  std::atomic<uint32_t> askingLeft{0};
  std::atomic<uint32_t> replacements{0};
  std::vector<std::thread> threads;
};

std::unique_ptr<StressRun> stressRun;  // one at a time, JavaScript thread only

void StressAsk(StressRun* run, uint32_t thread, uint32_t perThread) {
  for (uint32_t seq = 0; seq < perThread; ++seq) {
    uint32_t index;
    Handle target;
    {
      std::lock_guard<std::mutex> guard(run->lock);
      index = run->currentIndex;
      target = run->current;
    }
    target->call([thread, seq, index](Napi::Env e, std::vector<napi_value>& args) {
      args.push_back(Napi::Number::New(e, thread));
      args.push_back(Napi::Number::New(e, seq));
      args.push_back(Napi::Number::New(e, index));
    });
  }
  run->askingLeft.fetch_sub(1);
}

void StressReplace(StressRun* run, uint32_t periodUs) {
  for (uint32_t index = 1; index < run->pool.size(); ++index) {
    std::this_thread::sleep_for(std::chrono::microseconds(periodUs));
    if (run->askingLeft.load() == 0) return;
    Handle previous = std::move(run->pool[index]);
    {
      std::lock_guard<std::mutex> guard(run->lock);
      run->currentIndex = index;
      run->current.swap(previous);
    }
    run->replacements.fetch_add(1);
    // `previous` goes here unless an asking thread still holds a copy.
  }
}

// stressStart([ids], threads, perThread, periodUs): returns at once.
void StressStart(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (stressRun) throw Napi::Error::New(env, "a stress run is already going");
  Napi::Array ids = info[0].As<Napi::Array>();
  uint32_t threads = info[1].As<Napi::Number>().Uint32Value();
  uint32_t perThread = info[2].As<Napi::Number>().Uint32Value();
  uint32_t periodUs = info[3].As<Napi::Number>().Uint32Value();
  auto run = std::make_unique<StressRun>();
  auto& handles = State(info).handles;
  for (uint32_t i = 0; i < ids.Length(); ++i) {
    auto found = handles.find(ids.Get(i).As<Napi::Number>().Uint32Value());
    if (found == handles.end()) throw Napi::Error::New(env, "no such dispatcher");
    run->pool.push_back(std::move(found->second));
    handles.erase(found);
  }
  if (run->pool.empty()) throw Napi::Error::New(env, "no dispatchers");
  run->current = std::move(run->pool[0]);
  run->askingLeft = threads;
  StressRun* raw = run.get();
  for (uint32_t t = 0; t < threads; ++t) run->threads.emplace_back(StressAsk, raw, t, perThread);
  run->threads.emplace_back(StressReplace, raw, periodUs);
  stressRun = std::move(run);
}

// stressStatus(): { asking, replacements }.
Napi::Value StressStatus(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!stressRun) throw Napi::Error::New(env, "no stress run");
  Napi::Object out = Napi::Object::New(env);
  out.Set("asking", Napi::Number::New(env, stressRun->askingLeft.load()));
  out.Set("replacements", Napi::Number::New(env, stressRun->replacements.load()));
  return out;
}

// stressFinish(): joins the threads and lets go of every dispatcher of the
// run; returns the number of replacements made.
Napi::Value StressFinish(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!stressRun) throw Napi::Error::New(env, "no stress run");
  std::unique_ptr<StressRun> run = std::move(stressRun);
  for (auto& thread : run->threads) thread.join();
  return Napi::Number::New(env, run->replacements.load());
}

// The window between a worker's loop side closing its dispatcher and letting
// go of the core. A handle parked here, outside any environment, is the last
// owner; the test hook drops it while the worker's thread sits in the window,
// on a native thread or, waiting for it, on the main thread (dropParked).
struct Window {
  std::mutex lock;
  std::condition_variable changed;
  Handle parked;              // guarded by lock
  bool opened = false;        // guarded by lock
  bool dropped = false;       // guarded by lock: the parked handle is gone
  bool byMainThread = false;  // guarded by lock
};

Window& TheWindow() {
  static auto* window = new Window;  // never freed: ending workers use it
  return *window;
}

void DropParkedInWindow() {
  wlanwatch::testhooks::loopSideClosed.store(nullptr);  // once
  Window& window = TheWindow();
  std::unique_lock<std::mutex> lock(window.lock);
  window.opened = true;
  window.changed.notify_all();
  if (window.byMainThread) {
    // Bounded, so that a fault shows as a failed check rather than a hang.
    window.changed.wait_for(lock, std::chrono::seconds(30), [&] { return window.dropped; });
    return;
  }
  Handle owned = std::move(window.parked);
  lock.unlock();
  std::thread([owned = std::move(owned)]() mutable { owned.reset(); }).join();
}

// armWindow(byMainThread): the next loop side to close opens the window.
void ArmWindow(const Napi::CallbackInfo& info) {
  Window& window = TheWindow();
  {
    std::lock_guard<std::mutex> guard(window.lock);
    window.byMainThread = info[0].As<Napi::Boolean>().Value();
    window.opened = false;
    window.dropped = false;
  }
  wlanwatch::testhooks::loopSideClosed.store(DropParkedInWindow);
}

// park(id): the handle leaves this environment for the window.
void Park(const Napi::CallbackInfo& info) {
  Handle handle = std::move(Find(info, 0));
  State(info).handles.erase(info[0].As<Napi::Number>().Uint32Value());
  Window& window = TheWindow();
  std::lock_guard<std::mutex> guard(window.lock);
  window.parked = std::move(handle);
}

void DropParked(const Napi::CallbackInfo&) {
  Window& window = TheWindow();
  Handle owned;
  {
    std::lock_guard<std::mutex> guard(window.lock);
    owned = std::move(window.parked);
  }
  owned.reset();
  std::lock_guard<std::mutex> guard(window.lock);
  window.dropped = true;
  window.changed.notify_all();
}

// windowState(): { opened, parked, liveCores }.
Napi::Value WindowState(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Window& window = TheWindow();
  Napi::Object out = Napi::Object::New(env);
  std::lock_guard<std::mutex> guard(window.lock);
  out.Set("opened", Napi::Boolean::New(env, window.opened));
  out.Set("parked", Napi::Boolean::New(env, window.parked != nullptr));
  out.Set("liveCores",
          Napi::Number::New(env, static_cast<double>(wlanwatch::testhooks::liveCores.load())));
  return out;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  env.SetInstanceData(new ProbeState);
  exports.Set("create", Napi::Function::New(env, Create, "create"));
  exports.Set("queue", Napi::Function::New(env, Queue, "queue"));
  exports.Set("setRecorder", Napi::Function::New(env, SetRecorder, "setRecorder"));
  exports.Set("queueFromThreads", Napi::Function::New(env, QueueFromThreads, "queueFromThreads"));
  exports.Set("release", Napi::Function::New(env, Release, "release"));
  exports.Set("releaseOnThread", Napi::Function::New(env, ReleaseOnThread, "releaseOnThread"));
  exports.Set("move", Napi::Function::New(env, Move, "move"));
  exports.Set("stressStart", Napi::Function::New(env, StressStart, "stressStart"));
  exports.Set("stressStatus", Napi::Function::New(env, StressStatus, "stressStatus"));
  exports.Set("stressFinish", Napi::Function::New(env, StressFinish, "stressFinish"));
  exports.Set("armWindow", Napi::Function::New(env, ArmWindow, "armWindow"));
  exports.Set("park", Napi::Function::New(env, Park, "park"));
  exports.Set("dropParked", Napi::Function::New(env, DropParked, "dropParked"));
  exports.Set("windowState", Napi::Function::New(env, WindowState, "windowState"));
  return exports;
}

}  // namespace

NODE_API_MODULE(dispatch_probe, Init)

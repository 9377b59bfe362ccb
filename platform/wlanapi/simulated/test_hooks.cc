#include "test_hooks.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>

#include "callback_slots.h"
#include "wlansim.h"

#ifdef WLAN_WATCH_TEST_HOOKS
namespace wlansim {

namespace {
struct Plan {
  std::atomic<uint32_t> passes{0};  // still to pass before failing
  std::atomic<uint32_t> failures{0};
};
Plan plans[4];
}  // namespace

void MaybeFail(FailurePoint point) {
  Plan& plan = plans[static_cast<uint32_t>(point)];
  if (plan.failures.load() == 0) return;
  uint32_t passes = plan.passes.load();
  while (passes > 0) {
    if (plan.passes.compare_exchange_weak(passes, passes - 1)) return;
  }
  uint32_t failures = plan.failures.load();
  while (failures > 0) {
    if (plan.failures.compare_exchange_weak(failures, failures - 1)) {
      if (point == FailurePoint::kThreadStart) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread creation (test hook)");
      }
      throw std::bad_alloc();
    }
  }
}

}  // namespace wlansim

extern "C" void WlanSimTestInjectFailure(uint32_t point, uint32_t passes, uint32_t failures) {
  if (point == 0 || point > 3) return;
  auto& plan = wlansim::plans[point];
  plan.failures.store(0);
  plan.passes.store(passes);
  plan.failures.store(failures);
}

extern "C" uint64_t WlanSimTestWaitScans(void) { return wlanstandin::WaitScans(); }
#endif

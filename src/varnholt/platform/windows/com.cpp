#include "varnholt/platform/windows/com.hpp"

#include <exception>
#include <thread>

#include "varnholt/platform/thread_teardown.hpp"

namespace varnholt::platform::windows {

namespace {

// Whether this thread's CoInitializeEx is ours to balance. A plain flag: per-thread storage with a destructor
// would run after the thread's storage is gone on this runtime.
thread_local bool joined = false;

void keep_multithreaded_apartment() {
  // Never decremented: the process ends without tearing COM down.
  static const bool kept = [] {
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    check(CoIncrementMTAUsage(&cookie), "CoIncrementMTAUsage");
    return true;
  }();
  (void)kept;
}

}  // namespace

void ComApartment::ensure() {
  if (joined) return;
  keep_multithreaded_apartment();
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A thread the window toolkit put into a single-threaded apartment keeps it; COM works there as well.
  if (result == RPC_E_CHANGED_MODE) return;
  check(result, "CoInitializeEx");
  joined = true;
}

void ComApartment::leave() noexcept {
  if (!joined) return;
  joined = false;
  CoUninitialize();
}

void run_in_shell_apartment(const std::function<void()>& work) {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), "CoInitializeEx");
    } catch (...) {
      failure = std::current_exception();
      return;
    }
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    CoUninitialize();
  }).join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace varnholt::platform::windows

namespace varnholt::platform {

void end_thread_platform_state() noexcept { windows::ComApartment::leave(); }

}  // namespace varnholt::platform

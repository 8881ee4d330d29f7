#include "varnholt/platform/windows/com.hpp"

namespace varnholt::platform::windows {

namespace {

// Balances the thread's CoInitializeEx when the thread ends.
struct ThreadApartment {
  bool joined = false;
  ~ThreadApartment() {
    if (joined) CoUninitialize();
  }
};

}  // namespace

void ComApartment::ensure() {
  thread_local ThreadApartment apartment;
  if (apartment.joined) return;
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A thread the window toolkit put into a single-threaded apartment keeps it; COM works there as well.
  if (result == RPC_E_CHANGED_MODE) return;
  check(result, "CoInitializeEx");
  apartment.joined = true;
}

}  // namespace varnholt::platform::windows

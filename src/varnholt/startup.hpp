// The start-up preparation: on a thread of its own it finds the logged-in QQ main window to drive (starting
// QQ.exe when there is none, handing several back for a choice), takes or makes the batch store and builds
// the capture worker, which it hands to the main window unstarted. Everything it has to say is an event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/background_thread.hpp"
#include "varnholt/models.hpp"
#include "varnholt/platform/platform.hpp"
#include "varnholt/result_store.hpp"
#include "varnholt/worker.hpp"
#include "varnholt/worker_event.hpp"

namespace varnholt {

// Everything one start needs. Shared read-only by the window, the preparation and the payloads.
struct StartupRequest {
  std::int64_t generation = 0;
  std::vector<std::string> numbers;
  PositionMap index_by_qq;
  std::optional<std::filesystem::path> qq_exe;
  std::shared_ptr<BatchStore> store;  // null: a new batch; given: a retry that continues this store
  std::optional<std::int64_t> window_handle;
  std::string log_message;

  // A copy bound to the window `handle`; this request does not change.
  StartupRequest for_window(std::int64_t handle) const;

  bool operator==(const StartupRequest&) const = default;
};

// The payload of "startup_windows": at least two candidates, in listing order.
struct StartupWindows {
  std::int64_t generation = 0;
  std::shared_ptr<const StartupRequest> request;
  std::vector<QQWindowInfo> candidates;
};

// The payload of "startup_ready": the run's store and its worker, not started.
struct StartupReady {
  std::int64_t generation = 0;
  std::shared_ptr<const StartupRequest> request;
  std::shared_ptr<BatchStore> store;
  std::shared_ptr<CaptureWorker> worker;
};

// The replaceable kind of automation: listing the main windows, starting QQ.exe, and making the automation
// object of one window.
struct AutomationType {
  std::function<std::vector<QQWindowInfo>()> list_main_windows;
  std::function<void(const std::filesystem::path& executable)> launch;
  std::function<std::unique_ptr<Automation>(std::int64_t main_window_handle)> create;

  // QQAutomation on the bundle's desktop, process starter and clock.
  static AutomationType qq(platform::Platform platform);
};

// Makes the store of a new batch from its numbers.
using StoreType = std::function<std::shared_ptr<BatchStore>(std::vector<std::string> numbers)>;
// Makes the run's worker from the numbers, the positions, the automation, the store and the emit callback.
using CaptureWorkerType = std::function<std::shared_ptr<CaptureWorker>(
    std::vector<std::string>, PositionMap, std::shared_ptr<Automation>, std::shared_ptr<BatchStore>, Emit)>;

// The automation object of one QQ main window, made at the first lookup on the calling thread (the capture
// worker's), so that its UI Automation objects belong to that thread. A failed creation is tried again at the
// next lookup. Not thread-safe: one thread calls it.
class DeferredAutomation : public Automation {
 public:
  DeferredAutomation(std::function<std::unique_ptr<Automation>(std::int64_t)> automation_type, std::int64_t handle);
  // Creates the object when there is none yet, then its lookup; every error passes unchanged.
  CaptureOutcome query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path) override;

  const std::function<std::unique_ptr<Automation>(std::int64_t)> automation_type;
  const std::int64_t main_window_handle;

 private:
  std::unique_ptr<Automation> _instance;
};

class StartupPreparation : public BackgroundThread {
 public:
  // Kinds left empty (each member of automation_type on its own) take the system's defaults over `platform`:
  // QQAutomation, a BatchStore in the default output root, a CaptureWorker, all on the bundle's clock. The
  // thread is named "qq-startup-<generation>". Throws TypeError for a null request. Starts nothing; make it
  // with std::make_shared (start() needs a shared owner). `platform`'s backends must outlive the thread.
  struct Kinds {
    AutomationType automation_type;
    StoreType store_type;
    CaptureWorkerType capture_worker_type;
  };
  StartupPreparation(std::shared_ptr<const StartupRequest> request, Emit emit, platform::Platform platform,
                     Kinds kinds = {});

  // The preparation; ends with exactly one of "startup_login_required", "startup_windows", "startup_ready"
  // and "startup_error".
  void run() override;

  const std::shared_ptr<const StartupRequest> request;
  const Emit emit;
  const AutomationType automation_type;
  const StoreType store_type;
  const CaptureWorkerType capture_worker_type;

 private:
  void _emit(const std::string& kind, const std::string& message);
};

}  // namespace varnholt

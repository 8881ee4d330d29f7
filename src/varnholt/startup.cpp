#include "varnholt/startup.hpp"

#include <exception>
#include <utility>

#include "varnholt/errors.hpp"
#include "varnholt/qq_automation.hpp"

namespace varnholt {

namespace {

constexpr const char* LOOKING_FOR_WINDOWS = "正在检测已登录的 QQ 窗口…";
constexpr const char* BUILDING_THE_RUN = "正在初始化截图和图标识别组件…";

// QQAutomation seen through the worker's Automation interface.
class BoundQQAutomation : public Automation {
 public:
  BoundQQAutomation(platform::Desktop& desktop, platform::Clock& clock, std::int64_t handle)
      : _automation(desktop, clock, handle) {}
  CaptureOutcome query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path) override {
    return _automation.query_and_capture(qq, screenshot_path);
  }

 private:
  QQAutomation _automation;
};

AutomationType with_defaults(AutomationType given, const platform::Platform& platform) {
  AutomationType defaults = AutomationType::qq(platform);
  if (!given.list_main_windows) given.list_main_windows = std::move(defaults.list_main_windows);
  if (!given.launch) given.launch = std::move(defaults.launch);
  if (!given.create) given.create = std::move(defaults.create);
  return given;
}

StoreType store_with_default(StoreType given, platform::Clock& clock) {
  if (given) return given;
  return [&clock](std::vector<std::string> numbers) { return std::make_shared<BatchStore>(std::move(numbers), clock); };
}

CaptureWorkerType worker_with_default(CaptureWorkerType given, platform::Clock& clock) {
  if (given) return given;
  return [&clock](std::vector<std::string> numbers, PositionMap index_by_qq, std::shared_ptr<Automation> automation,
                  std::shared_ptr<BatchStore> store, Emit emit) {
    return std::make_shared<CaptureWorker>(std::move(numbers), std::move(index_by_qq), std::move(automation),
                                           std::move(store), std::move(emit), clock);
  };
}

const std::shared_ptr<const StartupRequest>& required(const std::shared_ptr<const StartupRequest>& request) {
  if (!request) throw TypeError("StartupPreparation needs a request");
  return request;
}

}  // namespace

StartupRequest StartupRequest::for_window(std::int64_t handle) const {
  StartupRequest bound = *this;
  bound.window_handle = handle;
  return bound;
}

AutomationType AutomationType::qq(platform::Platform platform) {
  platform::Desktop& desktop = platform.desktop;
  platform::Clock& clock = platform.clock;
  platform::ProcessStarter& processes = platform.processes;
  return {
      .list_main_windows = [&desktop] { return QQAutomation::list_main_windows(desktop); },
      .launch = [&processes](const std::filesystem::path& executable) { QQAutomation::launch(processes, executable); },
      .create = [&desktop, &clock](std::int64_t handle) -> std::unique_ptr<Automation> {
        return std::make_unique<BoundQQAutomation>(desktop, clock, handle);
      },
  };
}

DeferredAutomation::DeferredAutomation(std::function<std::unique_ptr<Automation>(std::int64_t)> automation_type,
                                       std::int64_t handle)
    : automation_type(std::move(automation_type)), main_window_handle(handle) {}

CaptureOutcome DeferredAutomation::query_and_capture(const std::string& qq,
                                                     const std::filesystem::path& screenshot_path) {
  if (!_instance) _instance = automation_type(main_window_handle);
  return _instance->query_and_capture(qq, screenshot_path);
}

StartupPreparation::StartupPreparation(std::shared_ptr<const StartupRequest> request, Emit emit,
                                       platform::Platform platform, Kinds kinds)
    : BackgroundThread("qq-startup-" + std::to_string(required(request)->generation)),
      request(std::move(request)),
      emit(std::move(emit)),
      automation_type(with_defaults(std::move(kinds.automation_type), platform)),
      store_type(store_with_default(std::move(kinds.store_type), platform.clock)),
      capture_worker_type(worker_with_default(std::move(kinds.capture_worker_type), platform.clock)) {}

void StartupPreparation::_emit(const std::string& kind, const std::string& message) {
  emit({kind, EventMap{{"generation", request->generation}, {"message", message}}});
}

void StartupPreparation::run() {
  const StartupRequest& asked = *request;
  try {
    std::optional<std::int64_t> handle = asked.window_handle;
    if (!handle) {
      _emit("startup_stage", LOOKING_FOR_WINDOWS);
      std::vector<QQWindowInfo> candidates = automation_type.list_main_windows();
      if (candidates.empty()) {
        bool launched = false;
        if (asked.qq_exe) {
          automation_type.launch(*asked.qq_exe);
          launched = true;
        }
        emit({"startup_login_required", EventMap{{"generation", asked.generation}, {"launched", launched}}});
        return;
      }
      if (candidates.size() > 1) {
        emit({"startup_windows",
              std::make_shared<const StartupWindows>(StartupWindows{asked.generation, request, std::move(candidates)})});
        return;
      }
      handle = candidates.front().handle;
    }

    _emit("startup_stage", BUILDING_THE_RUN);
    auto automation = std::make_shared<DeferredAutomation>(automation_type.create, *handle);
    std::shared_ptr<BatchStore> store = asked.store ? asked.store : store_type(asked.numbers);
    if (!store) throw TypeError("store_type made no store");
    std::shared_ptr<CaptureWorker> worker = capture_worker_type(asked.numbers, asked.index_by_qq, automation, store, emit);
    if (!worker) throw TypeError("capture_worker_type made no worker");
    emit({"startup_ready", std::make_shared<const StartupReady>(StartupReady{asked.generation, request, store, worker})});
  } catch (...) {
    emit({"startup_error", EventMap{{"generation", asked.generation}, {"error", error_text(std::current_exception())}}});
  }
}

}  // namespace varnholt

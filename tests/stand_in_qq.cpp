#include "stand_in_qq.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "varnholt/platform/windows/top_level_windows.hpp"

namespace varnholt::testing {

StandInQQ::StandInQQ() {
  std::wstring command = L"\"" + std::filesystem::path(VARNHOLT_TEST_HELPER_PATH).wstring() + L"\" qq";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &_process)) {
    throw std::runtime_error("cannot start the stand-in QQ");
  }
}

StandInQQ::~StandInQQ() {
  TerminateProcess(_process.hProcess, 0);
  WaitForSingleObject(_process.hProcess, 5000);
  CloseHandle(_process.hThread);
  CloseHandle(_process.hProcess);
}

std::int64_t StandInQQ::main_window() const { return window_titled("QQ", 10.0); }

bool StandInQQ::none_titled(const std::string& title, double limit_s) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  while (window_titled(title, 0.0) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::int64_t StandInQQ::window_titled(const std::string& title, double limit_s) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  while (true) {
    for (const auto& window : platform::windows::find_windows("TXGuiFoundation", title)) {
      if (window->process_id() == static_cast<std::int64_t>(_process.dwProcessId)) return window->handle();
    }
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace varnholt::testing

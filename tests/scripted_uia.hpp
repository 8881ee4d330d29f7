// A scripted UI Automation server for the Windows test program: while one lives, it is the class object of
// CUIAutomation for the multithreaded apartment, so the Windows desktop's CoCreateInstance gets its objects
// (on Wine, which has no UI Automation, and on Windows alike). Its elements stand for the real Win32 windows
// on the desktop, of any process; each object counts its references, and the server fails the running test
// for a call after an object's final release, for a method it does not serve, and for objects still held
// when it ends. Windows test program only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

namespace varnholt::testing {

// What a scripted call answers instead of serving: success with a null out-pointer (a zero value, or no
// action for a call without one), UIA_E_ELEMENTNOTAVAILABLE, or E_FAIL.
enum class UiaAnswer { NullSuccess, ElementNotAvailable, Fail };

// The message the server's SetFocus sends to a child window; the stand-in windows answer it by taking the
// keyboard focus on their own thread.
UINT focus_message();

class ScriptedUia {
 public:
  // Registers the class object from a thread of the multithreaded apartment that lives as long as this.
  ScriptedUia();
  // Revokes the registration, then fails the running test for every object that is still referenced.
  ~ScriptedUia();
  ScriptedUia(const ScriptedUia&) = delete;
  ScriptedUia& operator=(const ScriptedUia&) = delete;

  // The next `times` calls of the method named `method` as the interface names it ("ElementFromHandle",
  // "SetFocus", "get_CurrentProcessId", ...) answer so; with `window`, only calls about that window count.
  void answer_next(const std::string& method, UiaAnswer answer, int times = 1, HWND window = nullptr);

  // The objects still referenced, one "Kind(references)" each, in creation order; empty when balanced.
  std::string unreleased() const;

  struct State;

 private:
  std::shared_ptr<State> _state;
  HANDLE _stop = nullptr;
  std::thread _apartment;
};

}  // namespace varnholt::testing

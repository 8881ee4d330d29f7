// The thin COM layer: each thread that uses COM joins the multithreaded apartment once and leaves it where its
// body ends, owned interface pointers release themselves, and a failed HRESULT becomes a DesktopError.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform::windows {

class ComApartment {
 public:
  // Initialises COM on the calling thread unless it already is (in any apartment). The first call also keeps
  // the process's multithreaded apartment alive for good, so that an object made there on one thread (the
  // desktop's automation object) stays usable after that thread has left COM, from any later thread.
  // Throws DesktopError.
  static void ensure();
  // Balances this thread's ensure(), if it joined COM there; a no-op otherwise. Called where a background
  // thread's body ends (end_thread_platform_state). Objects of the apartment may still be released later.
  static void leave() noexcept;
};

// Runs `work` on a short thread of its own in a single-threaded apartment initialised with
// COINIT_DISABLE_OLE1DDE, as ShellExecuteEx wants it (shell extensions may need a message-pumping apartment
// and must not meet DDE), and waits for it to end. Passes on what `work` throws; throws DesktopError when the
// apartment cannot be made and std::system_error when no thread can.
void run_in_shell_apartment(const std::function<void()>& work);

// An owned interface pointer.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(Interface* owned) : _pointer(owned) {}
  ComRef(const ComRef& other) : _pointer(other._pointer) {
    if (_pointer != nullptr) _pointer->AddRef();
  }
  ComRef(ComRef&& other) noexcept : _pointer(std::exchange(other._pointer, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(_pointer, other._pointer);
    return *this;
  }
  ~ComRef() {
    if (_pointer != nullptr) _pointer->Release();
  }

  Interface* get() const { return _pointer; }
  Interface* operator->() const { return _pointer; }
  explicit operator bool() const { return _pointer != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  Interface** put() {
    *this = ComRef();
    return &_pointer;
  }

 private:
  Interface* _pointer = nullptr;
};

// A BSTR that frees itself.
class Bstr {
 public:
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(_text); }
  BSTR* put() {
    SysFreeString(_text);
    _text = nullptr;
    return &_text;
  }
  std::wstring wide() const { return _text == nullptr ? std::wstring() : std::wstring(_text, SysStringLen(_text)); }

 private:
  BSTR _text = nullptr;
};

// Throws DesktopError naming `what` unless the call succeeded.
inline void check(HRESULT result, const std::string& what) {
  if (FAILED(result)) throw desktop_error(what, result);
}

}  // namespace varnholt::platform::windows

// What a background thread gives back to the platform as its body ends. Called by BackgroundThread alone,
// after run() has returned and its locals are gone. Per-thread platform state is a plain flag or pointer
// (never per-thread storage with a destructor: on the Windows runtime such destructors run after the thread's
// storage is gone), so it is released here explicitly.
#pragma once

namespace varnholt::platform {

// Leaves what the calling thread joined on the way (Windows: its COM apartment). Never throws; the thread
// may join again afterwards.
void end_thread_platform_state() noexcept;

}  // namespace varnholt::platform

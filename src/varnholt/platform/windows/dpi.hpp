// Per-monitor DPI awareness, so that UI Automation rectangles, window rectangles, the cursor and screen
// copies all speak physical pixels. Set once per process, before the first such call.
#pragma once

namespace varnholt::platform::windows {

// The newest awareness the system offers (per-monitor v2, per-monitor, then system-wide); later calls do
// nothing. Never throws: an older system keeps what it has.
void ensure_dpi_awareness();

}  // namespace varnholt::platform::windows

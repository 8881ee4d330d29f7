// The platform as one bundle: the desktop, the clock, the process starter and the shell, handed down from the
// caller to every component that needs one of them. The entry point builds the real bundle; tests build a
// simulated one (sim/sim_platform.hpp). Nothing inside the system reaches for a real backend by itself.
#pragma once

#include "varnholt/platform/clock.hpp"
#include "varnholt/platform/desktop.hpp"
#include "varnholt/platform/process.hpp"
#include "varnholt/platform/shell.hpp"

namespace varnholt::platform {

// References only: whoever builds the bundle keeps the backends alive for as long as any holder uses it.
struct Platform {
  Desktop& desktop;
  Clock& clock;
  ProcessStarter& processes;
  Shell& shell;
};

// The running system's own backends. Called by the entry point alone.
Platform real_platform();

}  // namespace varnholt::platform

// A whole simulated platform for tests: the virtual clock, the simulated desktop on it, a recording process
// starter and a recording shell, handed to the system as one Platform bundle.
#pragma once

#include "varnholt/platform/platform.hpp"
#include "varnholt/platform/sim/sim_desktop.hpp"
#include "varnholt/platform/sim/sim_processes.hpp"
#include "varnholt/platform/sim/sim_shell.hpp"

namespace varnholt::platform::sim {

struct SimPlatform {
  VirtualClock clock;
  SimDesktop desktop{clock};
  SimProcesses processes;
  SimShell shell;

  // Refers to this object's members: keep the SimPlatform alive while the bundle is used.
  Platform platform() { return {desktop, clock, processes, shell}; }
};

}  // namespace varnholt::platform::sim

// Naming the calling thread for debuggers and process listings. Used by the background threads.
#pragma once

#include <string>

namespace varnholt::platform {

// Gives the calling thread `name`, cut to what the OS holds (Linux: the first 15 bytes). Never throws; a
// refusal of the OS is ignored, since the name is only a help for people looking at the process.
void name_current_thread(const std::string& name) noexcept;

}  // namespace varnholt::platform

// What the fuzz targets share: a private scratch folder per process, file writes, a run on a thread with a
// small stack, the count of open file descriptors and the repair of PNG checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace varnholt::fuzz {

// A folder of this process's own, made on first use (in /dev/shm when there is one) and removed at exit.
const std::filesystem::path& scratch_dir();

void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// Runs `work` on a thread with a 1 MiB stack, the default of a Windows thread, and rethrows what it threw.
void run_on_small_stack(const std::function<void()>& work);

// The number of file descriptors this process holds open.
int open_descriptor_count();

// `bytes` with the CRC of every whole chunk after a PNG signature set right, so that mutations reach past the
// checksums; other bytes unchanged.
std::string with_png_checksums(std::string_view bytes);

// Ends the process with a message on stderr: the fuzzer reports it as a crash and keeps the input.
[[noreturn]] void fail(const std::string& message);

}  // namespace varnholt::fuzz

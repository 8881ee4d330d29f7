#include "fuzz_support.hpp"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>

namespace varnholt::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t SMALL_STACK_BYTES = 1u << 20;

void remove_scratch() {
  std::error_code code;
  fs::remove_all(scratch_dir(), code);
}

std::uint32_t png_crc(const unsigned char* bytes, std::size_t count) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  return ~crc;
}

// One thread with a small stack that runs the work handed to it, one piece at a time: starting a thread per
// input would cost more than most inputs take.
class SmallStackThread {
 public:
  SmallStackThread() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, SMALL_STACK_BYTES);
    if (pthread_create(&_thread, &attributes, &SmallStackThread::loop, this) != 0) fail("cannot start a thread");
    pthread_attr_destroy(&attributes);
  }

  void run(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(_mutex);
    _work = &work;
    _error = nullptr;
    _changed.notify_all();
    _changed.wait(lock, [&] { return _work == nullptr; });
    if (_error) std::rethrow_exception(_error);
  }

 private:
  static void* loop(void* self) {
    auto* thread = static_cast<SmallStackThread*>(self);
    std::unique_lock<std::mutex> lock(thread->_mutex);
    for (;;) {
      thread->_changed.wait(lock, [&] { return thread->_work != nullptr; });
      try {
        (*thread->_work)();
      } catch (...) {
        thread->_error = std::current_exception();
      }
      thread->_work = nullptr;
      thread->_changed.notify_all();
    }
  }

  pthread_t _thread;
  std::mutex _mutex;
  std::condition_variable _changed;
  const std::function<void()>* _work = nullptr;
  std::exception_ptr _error;
};

}  // namespace

const fs::path& scratch_dir() {
  static const fs::path dir = [] {
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path made = base / ("varnholt-fuzz-" + std::to_string(getpid()));
    fs::create_directories(made);
    std::atexit(remove_scratch);
    return made;
  }();
  return dir;
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) fail("cannot write " + path.string());
}

void run_on_small_stack(const std::function<void()>& work) {
  static SmallStackThread* thread = new SmallStackThread();  // runs until the process ends
  thread->run(work);
}

int open_descriptor_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::string with_png_checksums(std::string_view bytes) {
  std::string fixed(bytes);
  if (fixed.size() < 8 || fixed.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return fixed;
  auto* data = reinterpret_cast<unsigned char*>(fixed.data());
  std::size_t at = 8;
  while (at + 12 <= fixed.size()) {
    const std::uint64_t length = std::uint64_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    if (length > fixed.size() - at - 12) break;
    const std::uint32_t crc = png_crc(data + at + 4, 4 + length);
    unsigned char* stored = data + at + 8 + length;
    stored[0] = static_cast<unsigned char>(crc >> 24);
    stored[1] = static_cast<unsigned char>(crc >> 16);
    stored[2] = static_cast<unsigned char>(crc >> 8);
    stored[3] = static_cast<unsigned char>(crc);
    at += 12 + length;
  }
  return fixed;
}

void fail(const std::string& message) {
  std::fprintf(stderr, "fuzz target: %s\n", message.c_str());
  std::abort();
}

}  // namespace varnholt::fuzz

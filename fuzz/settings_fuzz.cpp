// The settings file on any bytes, loaded on a thread with a small stack as the window's start-up may be: loading
// never fails, gives an object, and that object can be copied and written back as the window would save it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/json_writer.hpp"
#include "varnholt/settings.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LOCALAPPDATA", varnholt::fuzz::scratch_dir().c_str(), 1);
  std::filesystem::create_directories(varnholt::settings_path().parent_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  fuzz::write_bytes(settings_path(), std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::run_on_small_stack([] {
    SettingsMap settings = load_settings();
    if (!settings.is_object()) fuzz::fail("settings that are no object");
    SettingsMap copy = settings;
    copy["qq_exe"] = "C:\\QQ\\Bin\\QQ.exe";
    write_json(copy);
  });
  return 0;
}

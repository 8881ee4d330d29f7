// The number list reader on any bytes: the first byte picks TXT or CSV, the rest is the file. Only the errors
// that load_numbers names may come out, and a summary must hold each valid number once.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/input_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  if (size == 0) return 0;
  const std::filesystem::path path = fuzz::scratch_dir() / (data[0] & 1 ? "list.csv" : "list.txt");
  fuzz::write_bytes(path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    ImportSummary summary = load_numbers(path);
    std::set<std::string> seen;
    for (const std::string& number : summary.numbers) {
      if (!QQ_PATTERN.full_match(number)) fuzz::fail("kept an entry that is no number: " + number);
      if (!seen.insert(number).second) fuzz::fail("kept a number twice: " + number);
    }
    if (summary.duplicate_count < 0 || summary.invalid_count < 0) fuzz::fail("negative count");
  } catch (const ValueError&) {  // UnicodeDecodeError included
  } catch (const OSError&) {
  }
  return 0;
}

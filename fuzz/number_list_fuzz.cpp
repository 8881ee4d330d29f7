// The number list reader on any bytes. The first byte picks TXT or CSV and, for one input in four, a run of
// empty lines before the list that puts it across a power-of-two offset from 4 KiB to 1 MiB (the second and
// third bytes pick which and how far before it), so that entries, line ends and characters cut by the end of
// a read piece are reached too; the others start at once, which keeps most inputs fast. Only the errors that load_numbers names may come out, and a summary must hold
// each valid number once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/input_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::string text;
  std::size_t skip = 1;
  if ((mode & 6) == 6) {
    if (size < 3) return 0;
    const std::size_t boundary = std::size_t{1} << (12 + data[1] % 9);
    text.assign(boundary - data[2] % 32, '\n');
    skip = 3;
  }
  text.append(reinterpret_cast<const char*>(data + skip), size - skip);
  const std::filesystem::path path = fuzz::scratch_dir() / (mode & 1 ? "list.csv" : "list.txt");
  fuzz::write_bytes(path, text);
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

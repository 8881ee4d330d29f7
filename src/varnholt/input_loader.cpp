#include "varnholt/input_loader.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace fs = std::filesystem;

namespace {

// The last dot of the file name starts the extension unless it is the name's first or last character.
std::string extension_of(const fs::path& path) {
  std::string name = path_to_utf8(normal_path(path).filename());
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
  return name.substr(dot);
}

// The first field of every record in the spreadsheet dialect: comma delimiter, double-quote quoting with
// doubled quotes, records ending at CR, LF or CR LF outside quotes. Malformed quoting is read leniently, as
// spreadsheet programs do: a quote inside an unquoted field is a plain character, text after a closing quote
// joins the field, and a quoted field still open at the end of the file ends there.
class FirstFieldReader {
 public:
  explicit FirstFieldReader(std::string_view text) : text_(text) {}

  std::vector<std::string> read() {
    std::vector<std::string> firsts;
    size_t i = 0;
    while (i < text_.size()) i = read_record(i, firsts);
    return firsts;
  }

 private:
  enum class State { start_field, in_field, in_quoted, quote_in_quoted };

  // Reads one record from `i`, appends its first field (empty for an empty line) and returns where the next
  // record begins.
  size_t read_record(size_t i, std::vector<std::string>& firsts) {
    std::string first;
    bool in_first = true;
    State state = State::start_field;
    auto keep = [&](char c) {
      if (in_first) first.push_back(c);
    };
    for (; i < text_.size(); ++i) {
      char c = text_[i];
      switch (state) {
        case State::start_field:
        case State::in_field:
          if (c == '\r' || c == '\n') {
            firsts.push_back(std::move(first));
            return skip_line_end(i);
          }
          if (c == ',') {
            in_first = false;
            state = State::start_field;
          } else if (c == '"' && state == State::start_field) {
            state = State::in_quoted;
          } else {
            keep(c);
            state = State::in_field;
          }
          break;
        case State::in_quoted:
          if (c == '"') {
            state = State::quote_in_quoted;
          } else {
            keep(c);
          }
          break;
        case State::quote_in_quoted:
          if (c == '"') {
            keep(c);
            state = State::in_quoted;
          } else if (c == ',') {
            in_first = false;
            state = State::start_field;
          } else if (c == '\r' || c == '\n') {
            firsts.push_back(std::move(first));
            return skip_line_end(i);
          } else {
            keep(c);
            state = State::in_field;
          }
          break;
      }
    }
    firsts.push_back(std::move(first));
    return i;
  }

  size_t skip_line_end(size_t i) const {
    if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') return i + 2;
    return i + 1;
  }

  std::string_view text_;
};

// The file's text after one optional byte-order mark; the whole file must be UTF-8.
std::string read_utf8_text(const fs::path& path) {
  std::string bytes = read_file(path, MAX_NUMBER_FILE_BYTES);
  if (!is_valid_utf8(bytes)) utf8_to_u32(bytes);  // throws the UnicodeDecodeError naming the bad byte
  if (has_utf8_bom(bytes)) bytes.erase(0, 3);
  return bytes;
}

// The entry without the white space around it, as a view into `raw` (valid UTF-8).
std::string_view stripped_view(std::string_view raw) {
  auto plain = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !is_unicode_space(static_cast<char32_t>(c));
  };
  if (raw.empty() || (plain(raw.front()) && plain(raw.back()))) return raw;
  // UTF-8 is self-synchronising and the stripped text begins with a character that is not white space, so
  // its first occurrence in the raw entry is where stripping left it.
  std::string stripped = strip(raw);
  if (stripped.empty()) return {};
  return raw.substr(raw.find(stripped), stripped.size());
}

// The kept numbers and the set of those seen. A list may hold a million entries, so the set is a flat
// open-addressing table kept at most half full: node-based sets spent most of a large import on cache
// misses and frees.
class Normaliser {
 public:
  Normaliser() : slots_(1024) {}

  void add(std::string_view raw) {
    if (!is_valid_utf8(raw)) {
      ++invalid_;
      return;
    }
    std::string_view entry = stripped_view(raw);
    if (entry.empty()) return;
    // A digit string is never a header word, so only non-numbers need lower-casing.
    if (!QQ_PATTERN.full_match(entry)) {
      std::string lowered = to_lower(entry);
      if (std::find(HEADER_VALUES.begin(), HEADER_VALUES.end(), lowered) == HEADER_VALUES.end()) ++invalid_;
      return;
    }
    if (!insert(entry)) ++duplicates_;
  }

  ImportSummary summary() && {
    return ImportSummary{.numbers = std::move(numbers_), .duplicate_count = duplicates_, .invalid_count = invalid_};
  }

 private:
  struct Slot {
    size_t hash = 0;
    size_t number = 0;  // 1 + the index into numbers_; 0 for an empty slot
  };

  // Appends `entry` to numbers_ unless it is there already; true when appended.
  bool insert(std::string_view entry) {
    size_t hash = std::hash<std::string_view>{}(entry);
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      if (slots_[i].number == 0) {
        numbers_.emplace_back(entry);
        slots_[i] = Slot{hash, numbers_.size()};
        if (2 * numbers_.size() >= slots_.size()) grow();
        return true;
      }
      if (slots_[i].hash == hash && numbers_[slots_[i].number - 1] == entry) return false;
    }
  }

  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(2 * slots_.size()));
    for (const Slot& slot : old) {
      if (slot.number == 0) continue;
      size_t i = slot.hash & mask();
      while (slots_[i].number != 0) i = (i + 1) & mask();
      slots_[i] = slot;
    }
  }

  size_t mask() const { return slots_.size() - 1; }

  std::vector<std::string> numbers_;
  std::vector<Slot> slots_;
  std::int64_t duplicates_ = 0;
  std::int64_t invalid_ = 0;
};

}  // namespace

bool NumberPattern::full_match(std::string_view text) const {
  if (text.size() < min_digits) return false;
  std::size_t digits = 0;
  for (char ch : text) {
    // Without a multi-byte sequence the text is ASCII and the digits are 0 to 9.
    if (static_cast<unsigned char>(ch) >= 0x80) {
      if (!is_valid_utf8(text)) return false;
      std::u32string points = utf8_to_u32(text);
      if (points.size() < min_digits || points.size() > max_digits) return false;
      return std::all_of(points.begin(), points.end(), is_decimal_digit);
    }
    if (ch < '0' || ch > '9') return false;
    ++digits;
  }
  return digits >= min_digits && digits <= max_digits;
}

ImportSummary normalise_numbers(const std::vector<std::optional<std::string>>& values) {
  Normaliser normaliser;
  for (const std::optional<std::string>& value : values) normaliser.add(value ? std::string_view(*value) : "");
  return std::move(normaliser).summary();
}

ImportSummary normalise_numbers(const std::vector<std::string>& values) {
  Normaliser normaliser;
  for (const std::string& value : values) normaliser.add(value);
  return std::move(normaliser).summary();
}

ImportSummary load_numbers(const fs::path& path) {
  // A link that loops leads to no file or folder either; other failures to look are read errors.
  std::error_code code;
  if (!fs::exists(path, code) &&
      (!code || code == std::errc::no_such_file_or_directory || code == std::errc::too_many_symbolic_link_levels)) {
    throw FileNotFoundError("找不到号码文件：" + path_to_utf8(path));
  }
  std::string extension = to_lower(extension_of(path));
  if (extension != ".txt" && extension != ".csv") throw ValueError("只支持 TXT 或 CSV 文件");
  std::string text = read_utf8_text(path);
  if (extension == ".csv") return normalise_numbers(FirstFieldReader(text).read());
  return normalise_numbers(split_lines(text));
}

}  // namespace varnholt

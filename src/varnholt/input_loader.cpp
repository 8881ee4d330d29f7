#include "varnholt/input_loader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace fs = std::filesystem;

namespace {

// Pieces small enough to stay in the cache while they are checked, split and cleaned.
constexpr size_t PIECE_BYTES = 256 * 1024;

// A character cut by the end of a piece is carried over to the next one: at most 3 of its 4 bytes.
constexpr size_t MAX_CARRIED_BYTES = 3;

using ByteSet = std::array<bool, 256>;

constexpr ByteSet byte_set(std::string_view bytes) {
  ByteSet set{};
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// Bytes that can end a TXT line: the one-byte breaks, and the last bytes of U+0085, U+2028 and U+2029.
constexpr ByteSet TXT_ENDS = byte_set("\n\r\v\f\x1c\x1d\x1e\x85\xA8\xA9");
// Bytes that can start a TXT line break: the one-byte breaks and the lead bytes of the longer ones.
constexpr ByteSet TXT_BREAK_STARTS = byte_set("\n\r\v\f\x1c\x1d\x1e\xC2\xE2");
// Bytes that can end a CSV record, and those that end an unquoted field.
constexpr ByteSet CSV_ENDS = byte_set("\r\n");
constexpr ByteSet CSV_FIELD_ENDS = byte_set(",\r\n");
constexpr ByteSet NO_BREAKS{};
constexpr ByteSet CSV_BREAKS = byte_set(",");

// The last dot of the file name starts the extension unless it is the name's first or last character.
std::string extension_of(const fs::path& path) {
  std::string name = path_to_utf8(normal_path(path).filename());
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
  return name.substr(dot);
}

// The list file, opened for reading; a folder is refused as reading one would be.
class ListFile {
 public:
  explicit ListFile(const fs::path& path) : _path(path), _in(open_input_file(path)) {
    std::error_code code;
    if (fs::is_directory(path, code)) throw_os_error(std::make_error_code(std::errc::is_a_directory), path);
  }

  // Reads up to `size` bytes into `into` and returns how many; fewer only at the end of the file.
  size_t read(char* into, size_t size) {
    _in.read(into, static_cast<std::streamsize>(size));
    if (_in.bad()) throw_os_error(std::make_error_code(std::errc::io_error), _path);
    return static_cast<size_t>(_in.gcount());
  }

  // Back to the first byte, for a second pass over the same file.
  void rewind() {
    _in.clear();
    _in.seekg(0);
    if (!_in) throw_os_error(std::make_error_code(std::errc::io_error), _path);
  }

 private:
  fs::path _path;
  std::ifstream _in;
};

// How many numbers the list can hold at most, from one quick pass over its bytes. A number is at least
// min_digits bytes without a line end or a byte of `breaks` (bytes no digit uses: in a CSV list the comma,
// which the first field of a record cannot hold unquoted and a number never holds), so only an entry with a
// stretch that long between them can hold one: those entries are counted, and a list of blank lines or of
// short words needs no room at all. The count sizes the table of numbers before the first is kept, so that
// nothing grows (and copies) while the list is read. Of `ends`, a byte from 0x80 up ends an entry only as the
// last byte of a line break of several bytes (U+0085, U+2028, U+2029); elsewhere it is part of a character.
size_t most_numbers(ListFile& file, const ByteSet& ends, const ByteSet& breaks) {
  std::array<unsigned char, 256> kind{};  // 0: part of a stretch, 1: breaks it, 2: may end the entry too
  for (int c = 0; c < 256; ++c) kind[c] = ends[c] ? 2 : breaks[c] ? 1 : 0;
  std::string piece(PIECE_BYTES, '\0');
  size_t candidates = 0;
  size_t bytes = 0;              // read before this piece
  size_t stretch_start = 0;      // offset of the current stretch's first byte
  bool counted = false;          // the entry has had a long enough stretch
  unsigned char previous = 0, before_previous = 0;  // the bytes before the piece
  for (size_t got = PIECE_BYTES; got == PIECE_BYTES; bytes += got) {
    got = file.read(piece.data(), PIECE_BYTES);
    const auto at = [&](size_t i, size_t back) {
      return i >= back ? static_cast<unsigned char>(piece[i - back]) : back - i == 1 ? previous : before_previous;
    };
    for (size_t i = 0; i < got; ++i) {
      const auto byte = static_cast<unsigned char>(piece[i]);
      if (kind[byte] == 0) continue;
      bool ends_entry = kind[byte] == 2;
      if (byte >= 0x80) {
        ends_entry = byte == 0x85 ? at(i, 1) == 0xC2 : at(i, 1) == 0x80 && at(i, 2) == 0xE2;
        if (!ends_entry) continue;
      }
      if (bytes + i - stretch_start >= QQ_PATTERN.min_digits && !counted) {
        ++candidates;
        counted = true;
      }
      stretch_start = bytes + i + 1;
      if (ends_entry) counted = false;
    }
    if (got >= 2) {
      previous = static_cast<unsigned char>(piece[got - 1]);
      before_previous = static_cast<unsigned char>(piece[got - 2]);
    } else if (got == 1) {
      before_previous = previous;
      previous = static_cast<unsigned char>(piece[0]);
    }
  }
  if (bytes - stretch_start >= QQ_PATTERN.min_digits && !counted) ++candidates;
  // A number takes at least min_digits bytes and a line end before the next one.
  return std::min(candidates, (bytes + 1) / (QQ_PATTERN.min_digits + 1));
}

// Reads the list's text in pieces that end on whole characters and hands each to `consume`, the byte-order
// mark at the start dropped. The whole file must be UTF-8: a bad byte throws the UnicodeDecodeError that
// names its offset in the file, once the pieces before it have been consumed.
template <typename Consume>
void read_text_pieces(ListFile& file, Consume&& consume) {
  std::string buffer(MAX_CARRIED_BYTES + PIECE_BYTES, '\0');
  size_t carried = 0;
  size_t offset = 0;  // of buffer[0] in the file
  for (bool first = true, end = false; !end; first = false) {
    size_t got = file.read(buffer.data() + carried, PIECE_BYTES);
    end = got < PIECE_BYTES;
    std::string_view bytes(buffer.data(), carried + got);
    size_t valid = valid_utf8_prefix(bytes);
    // With 4 bytes left the character at `valid` is whole and bad; with fewer it may go on in the next piece.
    if (valid < bytes.size() && (end || bytes.size() - valid > MAX_CARRIED_BYTES)) throw_invalid_utf8(offset + valid);
    size_t start = first && has_utf8_bom(bytes) ? 3 : 0;
    consume(bytes.substr(start, valid - start));
    carried = bytes.size() - valid;
    std::memmove(buffer.data(), buffer.data() + valid, carried);
    offset += valid;
  }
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

struct FreeSlots {
  void operator()(void* slots) const { std::free(slots); }
};

// The kept numbers and the set of those seen: a flat open-addressing table kept at most half full. Sized
// up front for the most numbers the input can hold, a large import neither rehashes nor chases nodes; a
// bound that proves short only costs growing. Its zeroed memory comes from calloc, whose untouched pages
// cost nothing. A big table's slots are cache misses: each number waits in a short queue while its slot
// is fetched, and the queue is taken in order, so first occurrences and repeats stay as they came.
class Normaliser {
 public:
  explicit Normaliser(size_t most_numbers) {
    _numbers.reserve(most_numbers);
    allocate(std::bit_ceil(std::max<size_t>(MIN_SLOTS, 2 * most_numbers)));
  }

  // An entry of valid UTF-8.
  void add(std::string_view raw) {
    std::string_view entry = stripped_view(raw);
    if (entry.empty()) return;
    // A digit string is never a header word, so only non-numbers need lower-casing.
    if (!QQ_PATTERN.full_match(entry)) {
      std::string lowered = to_lower(entry);
      if (std::find(HEADER_VALUES.begin(), HEADER_VALUES.end(), lowered) == HEADER_VALUES.end()) ++_invalid;
      return;
    }
    if (_queued == QUEUE_LENGTH) insert(_queue[_queue_head]);
    Queued& queued = _queue[_queue_head];
    queued.hash = std::hash<std::string_view>{}(entry);
    queued.size = entry.size();
    std::memcpy(queued.bytes, entry.data(), entry.size());
    __builtin_prefetch(&_slots.get()[queued.hash & _mask]);
    _queue_head = (_queue_head + 1) % QUEUE_LENGTH;
    _queued = std::min(_queued + 1, QUEUE_LENGTH);
  }

  // An entry that may not be UTF-8; such an entry is invalid.
  void add_unverified(std::string_view raw) {
    if (is_valid_utf8(raw)) {
      add(raw);
    } else {
      ++_invalid;
    }
  }

  ImportSummary summary() && {
    for (; _queued > 0; --_queued) insert(_queue[(_queue_head + QUEUE_LENGTH - _queued) % QUEUE_LENGTH]);
    // The reservation was a bound; a list of few numbers keeps no room for many. The table goes first, so
    // that it and both copies of the numbers are never held at once.
    _slots.reset();
    if (_numbers.capacity() > 2 * _numbers.size()) _numbers.shrink_to_fit();
    return ImportSummary{.numbers = std::move(_numbers), .duplicate_count = _duplicates, .invalid_count = _invalid};
  }

 private:
  static constexpr size_t MIN_SLOTS = 16;
  // Enough numbers ahead to cover a fetch from memory.
  static constexpr size_t QUEUE_LENGTH = 16;
  // A number is at most max_digits characters of at most 4 bytes each.
  static constexpr size_t MAX_NUMBER_BYTES = 4 * QQ_PATTERN.max_digits;

  struct Slot {
    std::uint32_t tag;     // the hash's high half, so that most mismatches need no text comparison
    std::uint32_t number;  // 1 + the index into _numbers; 0 for an empty slot
  };

  // A number whose slot is being fetched, with a copy of its text: the entry it came from may be gone.
  struct Queued {
    std::uint64_t hash;
    size_t size;
    char bytes[MAX_NUMBER_BYTES];
  };

  // Appends the number to _numbers unless it is there already, when it counts as a duplicate.
  void insert(const Queued& queued) {
    const std::string_view entry(queued.bytes, queued.size);
    const auto tag = static_cast<std::uint32_t>(queued.hash >> 32);
    for (size_t i = queued.hash & _mask;; i = (i + 1) & _mask) {
      Slot& slot = _slots.get()[i];
      if (slot.number == 0) {
        if (_numbers.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::bad_alloc();
        _numbers.emplace_back(entry);
        slot = Slot{tag, static_cast<std::uint32_t>(_numbers.size())};
        if (2 * _numbers.size() > _mask + 1) grow();
        return;
      }
      if (slot.tag == tag && _numbers[slot.number - 1] == entry) {
        ++_duplicates;
        return;
      }
    }
  }

  void allocate(size_t slot_count) {
    _slots.reset(static_cast<Slot*>(std::calloc(slot_count, sizeof(Slot))));
    if (!_slots) throw std::bad_alloc();
    _mask = slot_count - 1;
  }

  void grow() {
    std::unique_ptr<Slot, FreeSlots> old = std::move(_slots);
    const size_t old_count = _mask + 1;
    allocate(2 * old_count);
    for (size_t k = 0; k < old_count; ++k) {
      const Slot& slot = old.get()[k];
      if (slot.number == 0) continue;
      const std::uint64_t hash = std::hash<std::string_view>{}(_numbers[slot.number - 1]);
      size_t i = hash & _mask;
      while (_slots.get()[i].number != 0) i = (i + 1) & _mask;
      _slots.get()[i] = slot;
    }
  }

  std::vector<std::string> _numbers;
  std::unique_ptr<Slot, FreeSlots> _slots;
  size_t _mask = 0;
  std::array<Queued, QUEUE_LENGTH> _queue;
  size_t _queue_head = 0;  // where the next number goes; the oldest is _queued places before it
  size_t _queued = 0;
  std::int64_t _duplicates = 0;
  std::int64_t _invalid = 0;
};

// The lines of a TXT list as they arrive in pieces. A line that ends within its piece is passed on as a
// view into it; only one that runs on into the next piece is copied.
class LineSplitter {
 public:
  explicit LineSplitter(Normaliser& normaliser) : _normaliser(normaliser) {}

  void feed(std::string_view piece) {
    size_t line_start = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
      if (!TXT_BREAK_STARTS[static_cast<unsigned char>(piece[i])]) continue;
      size_t length = break_length(piece, i);
      if (length == 0) continue;
      end_line(piece.substr(line_start, i - line_start));
      i += length - 1;
      line_start = i + 1;
    }
    _partial.append(piece.substr(line_start));
  }

  // A line end after the last line adds no entry: an empty one would count nowhere anyway.
  void finish() {
    if (!_partial.empty()) _normaliser.add(_partial);
  }

 private:
  // The length of the line break at `i`, or 0. The piece is whole characters of valid UTF-8, so a lead byte
  // has its continuation bytes after it. CR LF may count as two breaks: the empty line between them is an
  // empty entry, and those count nowhere.
  static size_t break_length(std::string_view piece, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(piece[k]); };
    if (byte(i) == 0xC2) return byte(i + 1) == 0x85 ? 2 : 0;
    if (byte(i) == 0xE2) return byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3 : 0;
    return 1;
  }

  void end_line(std::string_view rest) {
    if (_partial.empty()) {
      _normaliser.add(rest);
      return;
    }
    _partial.append(rest);
    _normaliser.add(_partial);
    _partial.clear();
  }

  Normaliser& _normaliser;
  std::string _partial;
};

// The first field of every record in the spreadsheet dialect, as the records arrive in pieces: comma
// delimiter, double-quote quoting with doubled quotes, records ending at CR, LF or CR LF outside quotes.
// Malformed quoting is read leniently, as spreadsheet programs do: a quote inside an unquoted field is a
// plain character, text after a closing quote joins the field, and a quoted field still open at the end of
// the file ends there. CR LF may end a record and then an empty one: an empty first field counts nowhere.
class FirstFieldReader {
 public:
  explicit FirstFieldReader(Normaliser& normaliser) : _normaliser(normaliser) {}

  void feed(std::string_view piece) {
    for (size_t i = 0; i < piece.size();) {
      const char c = piece[i];
      switch (_state) {
        case State::start_field:
        case State::in_field:
          if (c == '\r' || c == '\n') {
            end_record();
          } else if (c == ',') {
            _in_first = false;
            _state = State::start_field;
          } else if (c == '"' && _state == State::start_field) {
            _state = State::in_quoted;
          } else {
            // The plain run up to the field's end, at once.
            size_t end = i + 1;
            while (end < piece.size() && !CSV_FIELD_ENDS[static_cast<unsigned char>(piece[end])]) ++end;
            keep(piece.substr(i, end - i));
            _state = State::in_field;
            i = end;
            continue;
          }
          break;
        case State::in_quoted: {
          size_t quote = piece.find('"', i);
          keep(piece.substr(i, quote == std::string_view::npos ? std::string_view::npos : quote - i));
          if (quote == std::string_view::npos) return;
          _state = State::quote_in_quoted;
          i = quote + 1;
          continue;
        }
        case State::quote_in_quoted:
          if (c == '"') {
            keep(piece.substr(i, 1));
            _state = State::in_quoted;
          } else if (c == ',') {
            _in_first = false;
            _state = State::start_field;
          } else if (c == '\r' || c == '\n') {
            end_record();
          } else {
            keep(piece.substr(i, 1));
            _state = State::in_field;
          }
          break;
      }
      ++i;
    }
  }

  void finish() { end_record(); }

 private:
  enum class State { start_field, in_field, in_quoted, quote_in_quoted };

  void keep(std::string_view text) {
    if (_in_first) _first.append(text);
  }

  void end_record() {
    _normaliser.add(_first);
    _first.clear();
    _in_first = true;
    _state = State::start_field;
  }

  Normaliser& _normaliser;
  std::string _first;
  bool _in_first = true;
  State _state = State::start_field;
};

template <typename Reader>
ImportSummary read_list(const fs::path& path, const ByteSet& ends, const ByteSet& breaks) {
  ListFile file(path);
  Normaliser normaliser(most_numbers(file, ends, breaks));
  file.rewind();
  Reader reader(normaliser);
  read_text_pieces(file, [&](std::string_view piece) { reader.feed(piece); });
  reader.finish();
  return std::move(normaliser).summary();
}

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

// Entries already in memory get no pass for a bound: the table grows as it fills, as it does for a file
// that grows while it is read.
ImportSummary normalise_numbers(const std::vector<std::optional<std::string>>& values) {
  Normaliser normaliser(0);
  for (const std::optional<std::string>& value : values) {
    normaliser.add_unverified(value ? std::string_view(*value) : "");
  }
  return std::move(normaliser).summary();
}

ImportSummary normalise_numbers(const std::vector<std::string>& values) {
  Normaliser normaliser(0);
  for (const std::string& value : values) normaliser.add_unverified(value);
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
  if (extension == ".csv") return read_list<FirstFieldReader>(path, CSV_ENDS, CSV_BREAKS);
  return read_list<LineSplitter>(path, TXT_ENDS, NO_BREAKS);
}

}  // namespace varnholt

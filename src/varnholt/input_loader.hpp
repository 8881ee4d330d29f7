// The number list reader: reads the user's TXT or CSV list of QQ numbers and keeps every valid number once,
// in first-seen order, counting repeated and invalid entries. Used by the main window's import command.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnholt/models.hpp"

namespace varnholt {

// The number pattern: 5 to 12 decimal digits of any script (Unicode general category Nd) and nothing else.
// A matched entry is kept exactly as written (full-width digits and leading zeros stay).
struct NumberPattern {
  std::size_t min_digits;
  std::size_t max_digits;

  // True when the whole UTF-8 text matches; false for any other text, invalid UTF-8 included.
  bool full_match(std::string_view text) const;
};

inline constexpr NumberPattern QQ_PATTERN{5, 12};

// Header words, compared with an entry's lower-cased form.
inline constexpr std::array<std::string_view, 5> HEADER_VALUES = {"qq号码", "号码", "qq号", "qq", "uin"};

// Reads the list at `path` (".txt": one entry per line; ".csv": the first field of every record; the
// extension compared without regard to case; UTF-8 with one optional byte-order mark) and cleans it.
// Throws FileNotFoundError "找不到号码文件：<path>" when nothing exists there, ValueError "只支持 TXT 或 CSV
// 文件" for another extension, UnicodeDecodeError for a file that is not UTF-8, the OSError of a failed read
// (a folder, an unreadable file) and std::bad_alloc for a list that does not fit in memory. Any size that
// fits is read: the file is read in pieces and never held whole. Returns the whole file's summary or
// throws: never part.
ImportSummary load_numbers(const std::filesystem::path& path);

// Cleans raw entries in file order: blanks around an entry are stripped; empty entries and header words are
// skipped uncounted; entries that do not match QQ_PATTERN count as invalid; a repeated valid entry counts as a
// duplicate. An absent entry is the empty text; an entry that is not valid UTF-8 counts as invalid. Throws
// nothing of its own.
ImportSummary normalise_numbers(const std::vector<std::optional<std::string>>& values);
ImportSummary normalise_numbers(const std::vector<std::string>& values);

}  // namespace varnholt

// The CSV list's record form: comma-separated fields, a field quoted only when it holds a comma, a double
// quote, CR or LF (its quotes doubled), each record ended by CR LF. Used by the batch store.
#pragma once

#include <string>
#include <string_view>

namespace varnholt {

void append_csv_field(std::string& out, std::string_view field);

// Appends `fields` separated by commas and the closing CR LF.
template <typename Fields>
void append_csv_record(std::string& out, const Fields& fields) {
  bool first = true;
  for (const auto& field : fields) {
    if (!first) out.push_back(',');
    first = false;
    append_csv_field(out, field);
  }
  out += "\r\n";
}

}  // namespace varnholt

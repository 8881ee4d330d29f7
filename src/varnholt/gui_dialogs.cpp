#include "varnholt/gui_dialogs.hpp"

namespace varnholt {

std::string TkDialogs::_message_box(const char* icon, const char* type, const std::string& title,
                                    const std::string& message) {
  return _tk.call(
      {"tk_messageBox", "-parent", _parent, "-icon", icon, "-type", type, "-title", title, "-message", message});
}

void TkDialogs::show_info(const std::string& title, const std::string& message) {
  _message_box("info", "ok", title, message);
}

void TkDialogs::show_warning(const std::string& title, const std::string& message) {
  _message_box("warning", "ok", title, message);
}

void TkDialogs::show_error(const std::string& title, const std::string& message) {
  _message_box("error", "ok", title, message);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& message) {
  return _message_box("question", "yesno", title, message) == "yes";
}

std::string TkDialogs::ask_open_file(const std::string& title, const std::vector<FileType>& file_types) {
  std::vector<TclWord> types;
  for (const FileType& type : file_types) {
    std::vector<TclWord> patterns(type.patterns.begin(), type.patterns.end());
    types.push_back(TclWord::list({type.label, TclWord::list(patterns)}));
  }
  return _tk.call({"tk_getOpenFile", "-parent", _parent, "-title", title, "-filetypes", TclWord::list(types)});
}

}  // namespace varnholt

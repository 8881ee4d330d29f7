// The main window's message boxes and open-file dialog behind one small interface, so that tests answer
// them. TkDialogs is the real one (tk_messageBox, tk_getOpenFile over the main window). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "varnholt/tk_interp.hpp"

namespace varnholt {

// One entry of an open-file dialog's type list: a label and its patterns ("*.txt").
struct FileType {
  std::string label;
  std::vector<std::string> patterns;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Modal boxes; each returns once the user has closed it.
  virtual void show_info(const std::string& title, const std::string& message) = 0;
  virtual void show_warning(const std::string& title, const std::string& message) = 0;
  virtual void show_error(const std::string& title, const std::string& message) = 0;
  // True for "yes".
  virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;
  // The chosen file's name exactly as the dialog gives it, or the empty text when the user cancelled.
  virtual std::string ask_open_file(const std::string& title, const std::vector<FileType>& file_types) = 0;
};

// The toolkit's own dialogs, parented to `parent` of `tk`, which must outlive this object.
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(TkInterp& tk, std::string parent = ".") : _tk(tk), _parent(std::move(parent)) {}
  void show_info(const std::string& title, const std::string& message) override;
  void show_warning(const std::string& title, const std::string& message) override;
  void show_error(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& message) override;
  std::string ask_open_file(const std::string& title, const std::vector<FileType>& file_types) override;

 private:
  std::string _message_box(const char* icon, const char* type, const std::string& title, const std::string& message);

  TkInterp& _tk;
  const std::string _parent;
};

}  // namespace varnholt

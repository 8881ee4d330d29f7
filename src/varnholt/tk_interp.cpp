#include "varnholt/tk_interp.hpp"

#include <tcl.h>
#include <tk.h>

#include <filesystem>
#include <mutex>

#include "varnholt/paths.hpp"
#include "varnholt/platform/tcl_library.hpp"

namespace varnholt {

namespace {

std::string result_text(Tcl_Interp* interp) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
  return std::string(text, static_cast<std::size_t>(length));
}

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto& body = *static_cast<TkInterp::CommandBody*>(data);
  std::vector<std::string> arguments;
  arguments.reserve(objc > 0 ? static_cast<std::size_t>(objc - 1) : 0);
  for (int i = 1; i < objc; ++i) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(objv[i], &length);
    arguments.emplace_back(text, static_cast<std::size_t>(length));
  }
  // No C++ exception may cross the C library's frames.
  try {
    std::string result = body(arguments);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
    return TCL_OK;
  } catch (...) {
    std::string text = error_text(std::current_exception());
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_ERROR;
  }
}

}  // namespace

TclWord::TclWord(Tcl_Obj* object) : _object(object) { Tcl_IncrRefCount(_object); }
TclWord::TclWord(std::string_view text) : TclWord(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
TclWord::TclWord(std::int64_t value) : TclWord(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))) {}
TclWord::TclWord(double value) : TclWord(Tcl_NewDoubleObj(value)) {}

TclWord TclWord::list(const std::vector<TclWord>& items) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const TclWord& item : items) Tcl_ListObjAppendElement(nullptr, list, item.object());
  return TclWord(list);
}

TclWord::TclWord(const TclWord& other) : TclWord(other._object) {}
TclWord& TclWord::operator=(const TclWord& other) {
  Tcl_IncrRefCount(other._object);
  Tcl_DecrRefCount(_object);
  _object = other._object;
  return *this;
}
TclWord::~TclWord() { Tcl_DecrRefCount(_object); }

TkInterp::TkInterp() {
  // Tcl finds its own library from the executable's location; it must learn it once per process.
  static std::once_flag found;
  std::call_once(found, [] { Tcl_FindExecutable(nullptr); });
  _interp = Tcl_CreateInterp();
  // A program that carries Tcl statically (Windows) brings its scripts beside itself; Tk's lie next to them.
  if (auto library = platform::bundled_tcl_library()) {
    const std::string folder = path_to_utf8(std::filesystem::path(library->generic_u8string()));
    Tcl_SetVar2(_interp, "tcl_library", nullptr, folder.c_str(), TCL_GLOBAL_ONLY);
  }
  if (Tcl_Init(_interp) != TCL_OK || Tk_Init(_interp) != TCL_OK) {
    std::string message = result_text(_interp);
    Tcl_DeleteInterp(_interp);
    throw TclError(message);
  }
}

TkInterp::~TkInterp() {
  if (main_window_exists()) Tcl_Eval(_interp, "destroy .");
  Tcl_DeleteInterp(_interp);
}

std::string TkInterp::call(const std::vector<TclWord>& words) {
  std::vector<Tcl_Obj*> objects;
  objects.reserve(words.size());
  for (const TclWord& word : words) objects.push_back(word.object());
  if (Tcl_EvalObjv(_interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw TclError(result_text(_interp));
  }
  return result_text(_interp);
}

std::vector<std::string> TkInterp::call_list(std::initializer_list<TclWord> words) {
  call(words);
  Tcl_Obj* result = Tcl_GetObjResult(_interp);
  Tcl_IncrRefCount(result);
  int count = 0;
  Tcl_Obj** items = nullptr;
  std::vector<std::string> texts;
  if (Tcl_ListObjGetElements(_interp, result, &count, &items) == TCL_OK) {
    for (int i = 0; i < count; ++i) texts.emplace_back(Tcl_GetString(items[i]));
  }
  Tcl_DecrRefCount(result);
  return texts;
}

void TkInterp::set_var(const std::string& name, const TclWord& value) {
  if (Tcl_SetVar2Ex(_interp, name.c_str(), nullptr, value.object(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    throw TclError(result_text(_interp));
  }
}

std::string TkInterp::get_var(const std::string& name) {
  Tcl_Obj* value = Tcl_GetVar2Ex(_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) throw TclError(result_text(_interp));
  int length = 0;
  const char* text = Tcl_GetStringFromObj(value, &length);
  return std::string(text, static_cast<std::size_t>(length));
}

void TkInterp::create_command(const std::string& name, CommandBody body) {
  _commands.push_back(std::make_unique<CommandBody>(std::move(body)));
  Tcl_CreateObjCommand(_interp, name.c_str(), run_command, _commands.back().get(), nullptr);
}

bool TkInterp::do_one_event(bool wait) {
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT);
}

void TkInterp::process_pending() {
  while (do_one_event(false)) {
  }
}

void TkInterp::main_loop() { Tk_MainLoop(); }

bool TkInterp::main_window_exists() const {
  bool exists = Tk_MainWindow(_interp) != nullptr;
  // Tk_MainWindow leaves a message in the result when there is none.
  Tcl_ResetResult(_interp);
  return exists;
}

}  // namespace varnholt

// The thin C++ face of one embedded Tcl/Tk 8.6 interpreter, used by the main window and its dialogs.
// Commands are run word by word as Tcl objects and variables are set as objects, so data (paths, file
// names, numbers) never becomes script text; C++ functions become Tcl commands. Belongs to the thread that
// made it: every call must come from that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varnholt/errors.hpp"

struct Tcl_Interp;
struct Tcl_Obj;

namespace varnholt {

// A command of the toolkit that failed; the message is the interpreter's.
class TclError : public RuntimeError {
 public:
  explicit TclError(const std::string& message) : RuntimeError("TclError", message) {}
};

// One word of a Tcl command: a text, an integer, a real number or a list of words. Holds a reference to
// its Tcl object; copies share it.
class TclWord {
 public:
  TclWord(std::string_view text);
  TclWord(const std::string& text) : TclWord(std::string_view(text)) {}
  TclWord(const char* text) : TclWord(std::string_view(text)) {}
  TclWord(int value) : TclWord(static_cast<std::int64_t>(value)) {}
  TclWord(std::int64_t value);
  TclWord(double value);
  static TclWord list(const std::vector<TclWord>& items);

  TclWord(const TclWord& other);
  TclWord& operator=(const TclWord& other);
  ~TclWord();

  Tcl_Obj* object() const { return _object; }

 private:
  explicit TclWord(Tcl_Obj* object);
  Tcl_Obj* _object;
};

class TkInterp {
 public:
  // A C++ command: gets the words after the command's name, returns the command's result text. An
  // exception that leaves it becomes the command's Tcl error, with the exception's error text.
  using CommandBody = std::function<std::string(const std::vector<std::string>& arguments)>;

  // Creates the interpreter and loads Tcl and Tk into it; the main window "." exists afterwards. Throws
  // TclError when either cannot start (no display, no Tcl library).
  TkInterp();
  // Deletes the interpreter, destroying "." first when it still exists.
  ~TkInterp();
  TkInterp(const TkInterp&) = delete;
  TkInterp& operator=(const TkInterp&) = delete;

  // Runs the command made of `words` at global level and returns its result. Throws TclError.
  std::string call(const std::vector<TclWord>& words);
  std::string call(std::initializer_list<TclWord> words) { return call(std::vector<TclWord>(words)); }
  // The result as a list of texts.
  std::vector<std::string> call_list(std::initializer_list<TclWord> words);

  // Global variables. get_var throws TclError for a variable that does not exist.
  void set_var(const std::string& name, const TclWord& value);
  std::string get_var(const std::string& name);

  // Makes `name` a Tcl command that runs `body`; the body lives as long as the interpreter.
  void create_command(const std::string& name, CommandBody body);

  // Handles one event of the toolkit (waiting for one when `wait`); returns whether one was handled.
  bool do_one_event(bool wait);
  // Handles every event that is due now, without waiting.
  void process_pending();
  // Runs the toolkit's event loop until no main window is left.
  void main_loop();
  // Whether "." still exists.
  bool main_window_exists() const;

  Tcl_Interp* raw() const { return _interp; }

 private:
  Tcl_Interp* _interp = nullptr;
  std::vector<std::unique_ptr<CommandBody>> _commands;
};

}  // namespace varnholt

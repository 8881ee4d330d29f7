#include "varnholt/gui.hpp"

#include <cstdio>

#include "varnholt/text.hpp"
#include "varnholt/version.hpp"

namespace varnholt {

CaptureApp::CaptureApp(platform::Platform platform, std::unique_ptr<Dialogs> dialogs, StartupPreparation::Kinds kinds)
    : _platform(platform), _tk(std::make_unique<TkInterp>()), _dialogs(std::move(dialogs)), _kinds(std::move(kinds)) {
  if (!_dialogs) _dialogs = std::make_unique<TkDialogs>(*_tk);
  _tk->call({"wm", "title", ".", "Varnholt " + std::string(version)});
  _tk->call({"wm", "geometry", ".", "820x620"});
  _tk->call({"wm", "minsize", ".", 760, 560});
  _register("varnholt_on_close", [this] { _on_close(); });
  _tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW", "varnholt_on_close"});
  settings = load_settings();
  events = std::make_shared<EventQueue>();
  _build_ui();
  _detect_qq(true);
  _register("varnholt_accept_window", [this] { _accept_window(); });
  _register("varnholt_wait_then_close", [this] { _wait_then_close(); });
  _register(_poll_command, [this] { _poll_events(); });
  _after(_poll_interval_ms, _poll_command);
}

// A worker waiting in the queue inside its "startup_ready" holds the queue through its emit callback: drop
// what was never handled, so that neither outlives the window.
CaptureApp::~CaptureApp() {
  while (events->get_nowait()) {
  }
}

void CaptureApp::mainloop() { _tk->main_loop(); }

void CaptureApp::withdraw() { _tk->call({"wm", "withdraw", "."}); }

void CaptureApp::update_idletasks() { _tk->call({"update", "idletasks"}); }

void CaptureApp::destroy() {
  if (_destroyed) return;
  _destroyed = true;
  _tk->call({"destroy", "."});
}

void CaptureApp::_register(const std::string& name, std::function<void()> action) {
  _tk->create_command(name, [this, action = std::move(action)](const std::vector<std::string>&) {
    try {
      action();
    } catch (...) {
      _report_failure(std::current_exception());
    }
    return std::string();
  });
}

// A failed callback must neither end the program nor pass silently: the trace goes to standard error (as
// the toolkit's own report would), and while the window stands the user sees the error in the log and in
// a box. The poll goes on either way.
void CaptureApp::_report_failure(const std::exception_ptr& error) {
  const std::string text = error_text(error);
  std::fprintf(stderr, "Varnholt: error in a window callback:\n%s\n", error_trace(error).c_str());
  std::fflush(stderr);
  if (_destroyed) return;
  try {
    _append_log("程序内部错误：" + text);
    _dialogs->show_error("程序内部错误", text);
  } catch (...) {
    std::fprintf(stderr, "Varnholt: the error could not be shown: %s\n", error_text(std::current_exception()).c_str());
  }
}

void CaptureApp::_set_text(const char* variable, const std::string& text) { _tk->set_var(variable, text); }

void CaptureApp::_set_state(const char* widget, bool enabled) {
  _tk->call({widget, "configure", "-state", enabled ? "normal" : "disabled"});
}

void CaptureApp::_after(int delay_ms, const char* command) { _tk->call({"after", delay_ms, command}); }

void CaptureApp::_build_ui() {
  TkInterp& tk = *_tk;
  auto theme_names = tk.call_list({"ttk::style", "theme", "names"});
  for (const std::string& name : theme_names) {
    if (name == "vista") tk.call({"ttk::style", "theme", "use", "vista"});
  }

  tk.call({"ttk::frame", ".container", "-padding", 16});
  tk.call({"pack", ".container", "-fill", "both", "-expand", 1});
  const TclWord section_gap = TclWord::list({12, 0});
  tk.call({"ttk::labelframe", ".container.qq", "-text", "1. QQ 环境", "-padding", 10});
  tk.call({"pack", ".container.qq", "-fill", "x"});
  tk.call({"ttk::labelframe", ".container.input", "-text", "2. 导入号码", "-padding", 10});
  tk.call({"pack", ".container.input", "-fill", "x", "-pady", section_gap});
  tk.call({"ttk::labelframe", ".container.action", "-text", "3. 执行任务", "-padding", 10});
  tk.call({"pack", ".container.action", "-fill", "x", "-pady", section_gap});
  tk.call({"ttk::frame", ".container.progress"});
  tk.call({"pack", ".container.progress", "-fill", "x", "-pady", section_gap});
  tk.call({"ttk::labelframe", ".container.log", "-text", "运行日志", "-padding", 8});
  tk.call({"pack", ".container.log", "-fill", "both", "-expand", 1, "-pady", section_gap});

  // QQ environment.
  _set_text(qq_status, "正在检测 QQ…");
  tk.call({"grid", "columnconfigure", ".container.qq", 0, "-weight", 1});
  tk.call({"ttk::label", ".container.qq.status", "-textvariable", qq_status});
  tk.call({"grid", ".container.qq.status", "-row", 0, "-column", 0, "-sticky", "w", "-padx", TclWord::list({0, 8})});
  _register("varnholt_detect_qq", [this] { _detect_qq(false); });
  _register("varnholt_choose_qq_exe", [this] { _choose_qq_exe(); });
  _register("varnholt_install_qq", [this] { _install_qq(); });
  tk.call({"ttk::button", ".container.qq.detect", "-text", "重新检测", "-command", "varnholt_detect_qq"});
  tk.call({"grid", ".container.qq.detect", "-row", 0, "-column", 1, "-padx", 4});
  tk.call({"ttk::button", ".container.qq.choose", "-text", "选择 QQ.exe", "-command", "varnholt_choose_qq_exe"});
  tk.call({"grid", ".container.qq.choose", "-row", 0, "-column", 2, "-padx", 4});
  tk.call({"ttk::button", install_button, "-text", "安装 QQ 9.7.21", "-command", "varnholt_install_qq"});
  tk.call({"grid", install_button, "-row", 0, "-column", 3, "-padx", 4});

  // Number import.
  _set_text(input_path, "");
  _set_text(import_status, "尚未导入号码");
  tk.call({"grid", "columnconfigure", ".container.input", 0, "-weight", 1});
  tk.call({"ttk::entry", ".container.input.path", "-textvariable", input_path});
  tk.call({"grid", ".container.input.path", "-row", 0, "-column", 0, "-sticky", "ew", "-padx", TclWord::list({0, 8})});
  _register("varnholt_choose_input", [this] { _choose_input(); });
  tk.call({"ttk::button", ".container.input.choose", "-text", "选择 TXT/CSV", "-command", "varnholt_choose_input"});
  tk.call({"grid", ".container.input.choose", "-row", 0, "-column", 1});
  tk.call({"ttk::label", ".container.input.status", "-textvariable", import_status, "-foreground", "#555555"});
  tk.call({"grid", ".container.input.status", "-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady",
           TclWord::list({8, 0})});

  // Actions, in one row.
  struct Action {
    const char* widget;
    const char* text;
    const char* command;
    std::function<void()> run;
    const char* state;
    TclWord padx;
  };
  const Action actions[] = {
      {start_button, "开始截图", "varnholt_start", [this] { _start(); }, "normal", TclWord::list({0, 6})},
      {pause_button, "暂停", "varnholt_toggle_pause", [this] { _toggle_pause(); }, "disabled", 6},
      {stop_button, "停止", "varnholt_stop", [this] { _stop(); }, "disabled", 6},
      {retry_button, "重试失败号码", "varnholt_retry_failed", [this] { _retry_failed(); }, "disabled", 6},
      {open_folder_button, "打开结果目录", "varnholt_open_result_folder", [this] { _open_result_folder(); }, "disabled",
       6},
      {open_xlsx_button, "打开图片表格", "varnholt_open_xlsx", [this] { _open_xlsx(); }, "disabled",
       TclWord::list({6, 0})},
  };
  int column = 0;
  for (const Action& action : actions) {
    _register(action.command, action.run);
    tk.call({"ttk::button", action.widget, "-text", action.text, "-command", action.command, "-state", action.state});
    tk.call({"grid", action.widget, "-row", 0, "-column", column++, "-padx", action.padx});
  }

  // Progress.
  _set_text(current_status, "等待开始");
  _set_text(count_status, "成功 0\u3000失败 0\u3000已完成 0/0");
  tk.call({"ttk::label", ".container.progress.current", "-textvariable", current_status});
  tk.call({"pack", ".container.progress.current", "-anchor", "w"});
  tk.call({"ttk::progressbar", progress, "-mode", "determinate", "-maximum", 100, "-value", 0});
  tk.call({"pack", progress, "-fill", "x", "-pady", TclWord::list({6, 4})});
  tk.call({"ttk::label", ".container.progress.count", "-textvariable", count_status});
  tk.call({"pack", ".container.progress.count", "-anchor", "w"});

  // The run log.
  tk.call({"text", log_text, "-height", 13, "-wrap", "word", "-state", "disabled", "-font",
           TclWord::list({"Microsoft YaHei UI", 9})});
  tk.call({"ttk::scrollbar", ".container.log.scroll", "-orient", "vertical", "-command",
           TclWord::list({log_text, "yview"})});
  tk.call({log_text, "configure", "-yscrollcommand", TclWord::list({".container.log.scroll", "set"})});
  tk.call({"pack", log_text, "-side", "left", "-fill", "both", "-expand", 1});
  tk.call({"pack", ".container.log.scroll", "-side", "right", "-fill", "y"});
}

void CaptureApp::_append_log(const std::string& text) {
  _tk->call({log_text, "configure", "-state", "normal"});
  _tk->call({log_text, "insert", "end", rstrip(text) + "\n"});
  _tk->call({log_text, "see", "end"});
  _tk->call({log_text, "configure", "-state", "disabled"});
}

void CaptureApp::_set_preparing(bool preparing) {
  _set_state(start_button, !preparing);
  _tk->call({pause_button, "configure", "-state", "disabled", "-text", "暂停"});
  _set_state(stop_button, false);
  if (preparing) _set_state(retry_button, false);
}

void CaptureApp::_set_running(bool running) {
  preparation = nullptr;
  _set_state(start_button, !running);
  _tk->call({pause_button, "configure", "-state", running ? "normal" : "disabled", "-text", "暂停"});
  _set_state(stop_button, running);
  if (running) _set_state(retry_button, false);
}

void CaptureApp::_finish_preparing(const std::string& status) {
  preparation = nullptr;
  _set_text(current_status, status);
  _set_preparing(false);
  if (store) _set_state(retry_button, !store->failed_numbers().empty());
}

}  // namespace varnholt
